// The conflict editor of a file a pull left with conflict markers: the two sides compared by the
// file's kind and resolved leaf by leaf, or the raw text edited; "Save & Stage" writes the file in
// its kind's format and stages it.
import { useContext, useMemo, useState } from "react";
import type { FileEntry } from "../core/fileTypes";
import { filePathOf } from "../core/git";
import { splitConflictMarkers } from "../core/gitDiff";
import { type MergeNode, resolveConflict, resolvedValue } from "../core/gitMerge";
import { Button, ButtonVariant, CodeEditor, MessageBar, Spinner, Text } from "../kit";
import { FileOpenContext } from "../workspace";
import { useGit } from "./GitContext";
import type { GitDiffFile } from "./diffFile";
import { KindMergeView } from "./merge/KindViews";
import { type MergeActions, MergeActionsContext } from "./merge/MergeRows";
import type { MergeLoad } from "./merge/useMergeTree";
import { lastComponent } from "../core/fileSystem";

export const CORRUPTED_TEXT =
  "Please open the plain text editor to edit the conflicts as the file seems to have been corrupted.";

export default function ConflictEditor({ file, text, merge }: { file: GitDiffFile; text: string; merge: MergeLoad }) {
  const git = useGit();
  const { onFileClose } = useContext(FileOpenContext);
  const [edited, setEdited] = useState<MergeNode | undefined>(undefined);
  const [textMode, setTextMode] = useState(false);
  const [saving, setSaving] = useState(false);
  const target = filePathOf(file);
  const relativePath = String(file.relativePath ?? "");
  const tree = merge.state === "ready" ? (edited ?? merge.tree) : undefined;

  const actions: MergeActions = useMemo(
    () => ({
      resolve: (action, side, path, isLeaf) =>
        setEdited((old) => {
          const base = old ?? (merge.state === "ready" ? merge.tree : undefined);
          return base ? resolveConflict(base, action, side, path, isLeaf) : old;
        }),
    }),
    [merge],
  );

  const close = () => onFileClose(file as unknown as FileEntry);
  const stage = async (content: string) => {
    setSaving(true);
    const reply = await git.service.saveAndStage(git.gitMetadata.repoPath, target, relativePath, content);
    setSaving(false);
    if (reply.code !== 0) return;
    void git.getRepoStatus();
    close();
  };
  const saveTree = () => {
    if (merge.state !== "ready" || !tree) return;
    const value = resolvedValue(tree);
    if (!value.success) {
      git.notify({ type: "error", title: value.error });
      return;
    }
    void stage(merge.write(value.data));
  };
  const abort = async () => {
    const reply = await git.abortMerge();
    if (reply.code === 0) close();
  };

  if (textMode)
    return (
      <TextModeEditor text={text} saving={saving} onCancel={() => setTextMode(false)} onSave={(t) => void stage(t)} />
    );
  return (
    <div
      data-testid="conflict-editor"
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 12px" }}>
        <Text variant="mediumSemiBold" style={{ flex: 1 }}>
          {String(file.name ?? lastComponent(target))}
        </Text>
        <Button variant={ButtonVariant.secondary} text="Abort Merge" onClick={() => void abort()} />
        <Button variant={ButtonVariant.secondary} text="Edit as text" onClick={() => setTextMode(true)} />
        <Button
          variant={ButtonVariant.secondary}
          text="Reset"
          disabled={edited === undefined || merge.state !== "ready"}
          onClick={() => setEdited(undefined)}
        />
        <Button
          variant={ButtonVariant.primary}
          text="Save & Stage"
          disabled={merge.state !== "ready" || saving}
          onClick={saveTree}
        />
      </div>
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {merge.state === "unreadable" ? (
          <div style={{ padding: 12 }}>
            <MessageBar type="warning">{CORRUPTED_TEXT}</MessageBar>
          </div>
        ) : merge.state === "loading" || !tree ? (
          <div style={{ padding: 24 }}>
            <Spinner label="Loading..." />
          </div>
        ) : (
          <MergeActionsContext.Provider value={actions}>
            <KindMergeView view={merge.view} tree={tree} fileName={lastComponent(target)} />
          </MergeActionsContext.Provider>
        )}
      </div>
    </div>
  );
}

/** The raw file in a code editor; "Save & Stage" only once no conflict block is left. */
function TextModeEditor({
  text,
  saving,
  onCancel,
  onSave,
}: {
  text: string;
  saving: boolean;
  onCancel: () => void;
  onSave: (text: string) => void;
}) {
  const [content, setContent] = useState(text);
  const left = useMemo(() => splitConflictMarkers(content).conflicts, [content]);
  return (
    <div
      data-testid="conflict-text-editor"
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 12px" }}>
        <Text variant="small" style={{ flex: 1 }}>
          {left > 0 ? `${left} conflict${left === 1 ? "" : "s"} left` : "No conflicts left"}
        </Text>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onCancel} />
        <Button
          variant={ButtonVariant.primary}
          text="Save & Stage"
          disabled={left > 0 || saving}
          onClick={() => onSave(content)}
        />
      </div>
      <div style={{ flex: 1, minHeight: 0, overflow: "auto", padding: "0 12px 12px" }}>
        <CodeEditor content={content} onChange={(t) => setContent(t)} styles={{ width: "100%", minHeight: "100%" }} />
      </div>
    </div>
  );
}
