// Choosing files for a configuration: a project file from a tree (FilePickerDialog), a saved
// configuration below a folder (SavedConfigPicker) and a resource file copied into the
// project's `resources` folder (ResourceFilePicker).
import { useState } from "react";
import { joinPath, lastComponent } from "../../../core/fileSystem";
import { type FileEntry, FileType, FileTypeTable } from "../../../core/fileTypes";
import { displayNameBelow, pathOfDisplayName, resourceCopyName } from "../../../core/testData";
import { Button, ButtonVariant, Link, MessageBar, Text, TextInput, useTheme } from "../../../kit";
import { open as openDialog } from "../../../platform/dialog";
import { openPath } from "../../../platform/opener";
import { useFileOpen, useProject, useProjectFs } from "../../contexts";
import { FileTreePicker } from "../../explorer/FileTreePicker";
import { DialogFrame } from "../../../kit/DialogFrame";

export const RESOURCES_FOLDER = "resources";

/** A tree of the project folder's files of the given kinds; with `FileType.DIR` it picks folders. */
export function FilePickerDialog({
  fileTypes,
  baseDirectory,
  onDismiss,
  onFileSelected,
  label = "Pick a file",
}: {
  fileTypes: readonly FileType[];
  baseDirectory: string;
  onDismiss: () => void;
  onFileSelected: (entry: FileEntry) => void;
  label?: string;
}) {
  const project = useProject();
  const [selected, setSelected] = useState<FileEntry | undefined>(undefined);
  const foldersOnly = fileTypes.length === 1 && fileTypes[0] === FileType.DIR;
  const allowed = selected !== undefined && fileTypes.includes(selected.type);
  return (
    <DialogFrame title={label} onDismiss={onDismiss} width={520} testId="file-picker-dialog">
      <FileTreePicker
        baseDirectory={baseDirectory}
        rootPath={project.path}
        fileTypes={foldersOnly ? [FileType.DIR] : [FileType.DIR, ...fileTypes]}
        selected={selected?.path}
        onSelect={setSelected}
        hideEmptyDir={!foldersOnly}
      />
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 12 }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
        <Button
          text="Select"
          disabled={!allowed}
          onClick={() => {
            if (selected && allowed) onFileSelected(selected);
          }}
        />
      </div>
    </DialogFrame>
  );
}

/** A saved configuration chosen below a base folder, stored as its display name there. */
export function SavedConfigPicker({
  currentFile,
  fileType,
  baseDirectory,
  onFileChange,
  readOnly,
}: {
  currentFile?: string;
  fileType: FileType;
  baseDirectory: string;
  onFileChange: (displayName: string | undefined) => void;
  readOnly?: boolean;
}) {
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  const [picking, setPicking] = useState(false);
  const label = FileTypeTable[fileType].label;
  const base = joinPath(project.path, baseDirectory);
  const openCurrent = () => {
    if (!currentFile) return;
    const path = pathOfDisplayName(project.path, baseDirectory, currentFile, fileType);
    onFileOpen({ name: lastComponent(path), path, type: fileType });
  };
  const shortName = currentFile?.split(">").pop()?.trim();
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, minHeight: 32 }} data-testid="saved-config-picker">
      <Text variant="smallSemiBold">{`${label} config:`}</Text>
      {currentFile ? (
        <>
          <Link onClick={openCurrent} underline>
            {shortName}
          </Link>
          {!readOnly && (
            <Button variant={ButtonVariant.action} text="Remove file" onClick={() => onFileChange(undefined)} />
          )}
        </>
      ) : (
        !readOnly && (
          <Button
            variant={ButtonVariant.action}
            text={`Choose a saved ${label} config`}
            onClick={() => setPicking(true)}
          />
        )
      )}
      {picking && (
        <FilePickerDialog
          fileTypes={[fileType]}
          baseDirectory={baseDirectory}
          onDismiss={() => setPicking(false)}
          onFileSelected={(entry) => {
            setPicking(false);
            onFileChange(displayNameBelow(base, entry.path));
          }}
        />
      )}
    </div>
  );
}

/**
 * A resource file: chosen with the system dialog and copied into `resources` under its own
 * name (another, typed one when that is taken). In import mode the file is used where it lies.
 */
export function ResourceFilePicker({
  file,
  onFileChange,
  typeLabel = "CSV",
  extensions = ["csv"],
  dialogTitle = "Choose csv file",
  importMode,
  readOnly,
}: {
  /** The name inside `resources`, or in import mode the file's own path. */
  file?: string;
  onFileChange: (file: string | undefined) => void;
  typeLabel?: string;
  extensions?: string[];
  dialogTitle?: string;
  importMode?: boolean;
  readOnly?: boolean;
}) {
  const pfs = useProjectFs();
  const project = useProject();
  const palette = useTheme();
  const [error, setError] = useState("");
  const [renaming, setRenaming] = useState<string | undefined>(undefined);
  const [typed, setTyped] = useState("");
  const [renameError, setRenameError] = useState("");
  const resources = joinPath(project.path, RESOURCES_FOLDER);
  const fullPath = file === undefined ? undefined : importMode ? file : joinPath(resources, file);

  const copy = async (from: string, name: string) => {
    if (!pfs) return false;
    const r = await pfs.copyPath(from, joinPath(resources, name));
    if (!r.success) {
      setError(`The file could not be copied: ${r.error ?? "unknown error"}`);
      return false;
    }
    setError("");
    onFileChange(name);
    return true;
  };

  const choose = async () => {
    setError("");
    let chosen: string | null;
    try {
      chosen = await openDialog({
        title: dialogTitle,
        multiple: false,
        filters: [{ name: "Data files", extensions }],
      });
    } catch (e) {
      setError(`The file dialog failed: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    if (!chosen) return;
    if (importMode) return onFileChange(chosen);
    if (!pfs) return;
    try {
      await pfs.ensureDir(resources);
    } catch {
      setError("The resources folder could not be created.");
      return;
    }
    const name = lastComponent(chosen);
    if (await pfs.exists(joinPath(resources, name))) {
      setTyped("");
      setRenameError("");
      setRenaming(chosen);
      return;
    }
    await copy(chosen, name);
  };

  const confirmRename = async () => {
    if (!renaming || !pfs) return;
    const name = resourceCopyName(typed, renaming);
    if (!name.success) return setRenameError(name.error);
    if (await pfs.exists(joinPath(resources, name.data))) return setRenameError("File name already exists");
    if (await copy(renaming, name.data)) setRenaming(undefined);
  };

  return (
    <div data-testid="resource-file-picker">
      <div style={{ display: "flex", alignItems: "center", gap: 8, minHeight: 32 }}>
        <Text variant="smallSemiBold">{`${typeLabel} File:`}</Text>
        {file ? (
          <>
            <Link underline onClick={() => fullPath && void openPath(fullPath)}>
              {lastComponent(file)}
            </Link>
            {!readOnly && (
              <Button variant={ButtonVariant.action} text="Remove file" onClick={() => onFileChange(undefined)} />
            )}
          </>
        ) : (
          !readOnly && (
            <Button variant={ButtonVariant.action} text={`Choose a ${typeLabel} File`} onClick={() => void choose()} />
          )
        )}
      </div>
      {error && (
        <MessageBar type="error" noBg>
          {error}
        </MessageBar>
      )}
      {renaming && (
        <DialogFrame
          title="Copy file"
          onDismiss={() => setRenaming(undefined)}
          width={420}
          testId="resource-rename-dialog"
        >
          <Text variant="small" block style={{ marginBottom: 8, color: palette.neutralPrimary }}>
            File name already exists. Enter a file name:
          </Text>
          <TextInput
            value={typed}
            autoFocus
            placeHolder="Enter file name"
            error={renameError}
            onChange={(v) => {
              setTyped(v);
              setRenameError("");
            }}
            onKeyDown={(e) => e.key === "Enter" && void confirmRename()}
          />
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 12 }}>
            <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setRenaming(undefined)} />
            <Button text="Save" onClick={() => void confirmRename()} />
          </div>
        </DialogFrame>
      )}
    </div>
  );
}
