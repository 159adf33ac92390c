import { Button, ButtonVariant, MessageBar } from "../../kit";

/** A file that exists but could not be read: its error and a way to read it again; nothing is written meanwhile. */
export function EditorReadError({ error, onReload }: { error: string; onReload: () => void }) {
  return (
    <div data-testid="editor-read-error">
      <MessageBar type="error" actions={<Button variant={ButtonVariant.secondary} text="Reload" onClick={onReload} />}>
        {`This file could not be read and is not changed until it reads again: ${error}`}
      </MessageBar>
    </div>
  );
}
