// Creates one new file of a kind in a chosen folder and opens it.
import { useContext, useState } from "react";
import { joinPath } from "../../core/fileSystem";
import { type FileEntry, FileType, FileTypeTable, creationDirectoryOf } from "../../core/fileTypes";
import { validateFileName } from "../../core/names";
import { Button, CodeColor, Text, TextInput } from "../../kit";
import { FileOpenContext, FileTreeVersionContext, ProjectContext, ProjectFsContext } from "../contexts";
import { FileTreePicker } from "../explorer/FileTreePicker";
import { DialogFrame } from "../../kit/DialogFrame";

export interface CreateFileDialogProps {
  fileType: FileType;
  onDismiss: () => void;
  dontOpen?: boolean;
  /** Whiteboard node creation: called with the new file instead of opening it. */
  type?: "nodes";
  nodeId?: string;
  onNodeUpdate?: (nodeId: string, file: FileEntry) => void | Promise<void>;
  allNodes?: unknown[];
  onCreated?: (file: FileEntry) => void;
}

export function CreateFileDialog({
  fileType,
  onDismiss,
  dontOpen,
  type,
  nodeId,
  onNodeUpdate,
  onCreated,
}: CreateFileDialogProps) {
  const project = useContext(ProjectContext);
  const pfs = useContext(ProjectFsContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const base = creationDirectoryOf(fileType);
  const [folder, setFolder] = useState(joinPath(project.path, base));
  const [name, setName] = useState("");
  const [error, setError] = useState<string | boolean>(false);
  const [busy, setBusy] = useState(false);
  const label = FileTypeTable[fileType].label;

  const create = async () => {
    const typed = name.trim();
    // An empty name is told, not only marked: the field's frame alone is easily missed.
    if (typed === "") return setError(`${label} name is required`);
    const valid = validateFileName(typed);
    if (!valid.valid) return setError(valid.error);
    if (!pfs) return;
    setBusy(true);
    try {
      if (await pfs.fileNameExists(typed, fileType, [folder]))
        return setError("Duplicate name! Enter a different file name.");
      const made = await pfs.createFile(typed, fileType, [folder]);
      if (!made.success) return setError(made.error);
      const entry: FileEntry = { name: made.name, path: made.path, type: fileType };
      setFileTreeVersion((v) => v + 1);
      if (type === "nodes" && nodeId && onNodeUpdate) await onNodeUpdate(nodeId, entry);
      onCreated?.(entry);
      if (!dontOpen) onFileOpen(entry);
      onDismiss();
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame title={`Create new ${label}`} onDismiss={onDismiss} width={460} testId="create-file-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <FileTreePicker
          label="Choose directory:"
          baseDirectory={base}
          rootPath={project.path}
          fileTypes={[FileType.DIR]}
          selected={folder}
          onSelect={(e) => setFolder(e.path)}
        />
        <div>
          <Text variant="small" block style={{ marginBottom: 4 }}>{`Enter ${label} name:`}</Text>
          <TextInput
            autoFocus
            value={name}
            onChange={(v) => {
              setName(v);
              setError(false);
            }}
            onKeyDown={(e) => e.key === "Enter" && void create()}
            placeHolder={`${label} name`}
            error={error}
            width="100%"
          />
        </div>
        <Text variant="small" codeVariant={CodeColor.grey}>
          {folder}
        </Text>
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <Button text="Create" disabled={busy} onClick={() => void create()} />
        </div>
      </div>
    </DialogFrame>
  );
}
