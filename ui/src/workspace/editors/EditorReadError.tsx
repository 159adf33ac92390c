import { CONFLICT_MARKERS_ERROR } from "../../core/fileShape";
import { Button, ButtonVariant, MessageBar } from "../../kit";
import { slots } from "../slots";

/**
 * A file that exists but could not be read: its error and a way to read it again; nothing is
 * written meanwhile. A file left by a merge also offers its conflict editor (given its path).
 */
export function EditorReadError({ error, onReload, path }: { error: string; onReload: () => void; path?: string }) {
  return (
    <div data-testid="editor-read-error">
      <MessageBar
        type="error"
        actions={
          <>
            {path && error === CONFLICT_MARKERS_ERROR && <slots.MergeConflictOffer path={path} />}
            <Button variant={ButtonVariant.secondary} text="Reload" onClick={onReload} />
          </>
        }
      >
        {`This file could not be read and is not changed until it reads again: ${error}`}
      </MessageBar>
    </div>
  );
}
