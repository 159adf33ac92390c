// The project's resource files and visual-testing snapshots: browse, open with the system, add.
import { useContext, useState } from "react";
import { joinPath, parentDir } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import type { ProjectConfig } from "../../core/project";
import { type AddedFiles, addResourceFiles } from "../../core/resourceFiles";
import { open as openDialog } from "../../platform/dialog";
import { Button, ButtonVariant, CodeColor, Icon, Text, useTheme } from "../../kit";
import { ProjectFsContext } from "../contexts";
import { DialogFrame } from "../../kit/DialogFrame";
import { FileTreePicker } from "./FileTreePicker";

const FOLDERS = [
  { id: "resources", label: "Resource Files", dir: "resources", canAdd: true },
  { id: "snapshots", label: "Visual Testing Snapshots", dir: "test", canAdd: false },
] as const;

// An empty kind list lists every file; the snapshots live in folders the explorer hides.
const ALL_FILES: FileType[] = [];
const PNG_ONLY = [FileType.PNG];

function MessagesDialog({ result, onDismiss }: { result: AddedFiles; onDismiss: () => void }) {
  const lines = [...result.messages, { kind: "success" as const, text: `Added ${result.added} files` }];
  return (
    <DialogFrame title="Add files" onDismiss={onDismiss} width={480} testId="resource-add-messages">
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        {lines.map((m, i) => (
          <div key={i} style={{ display: "flex", gap: 8, alignItems: "center" }}>
            <Icon
              name={m.kind === "success" ? "action-tick" : "action-warning"}
              color={m.kind === "success" ? "codeGreen" : m.kind === "warning" ? "codeOrange" : "codeRed"}
              size={14}
            />
            <Text variant="small" codeVariant={m.kind === "error" ? CodeColor.red : undefined}>
              {m.text}
            </Text>
          </div>
        ))}
        <div>
          <Button text="OK" onClick={onDismiss} />
        </div>
      </div>
    </DialogFrame>
  );
}

export function ResourceFilesScreen({ project }: { project: ProjectConfig }) {
  const pfs = useContext(ProjectFsContext);
  const palette = useTheme();
  const [folderId, setFolderId] = useState<(typeof FOLDERS)[number]["id"]>("resources");
  const [selected, setSelected] = useState<FileEntry | undefined>(undefined);
  const [version, setVersion] = useState(0);
  const [result, setResult] = useState<AddedFiles | undefined>(undefined);
  const [error, setError] = useState("");
  const folder = FOLDERS.find((f) => f.id === folderId) ?? FOLDERS[0];
  const root = joinPath(project.path, folder.dir);

  const add = async () => {
    if (!pfs) return;
    setError("");
    let chosen: string[] | null;
    try {
      chosen = await openDialog({ title: "Choose files", multiple: true });
    } catch (e) {
      setError(`The file dialog failed: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    const sources = chosen ? (Array.isArray(chosen) ? chosen : [chosen]) : [];
    if (sources.length === 0) return;
    // Into the selected folder, or the folder of the selected file; the resources root otherwise.
    const target = !selected ? root : selected.type === FileType.DIR ? selected.path : parentDir(selected.path);
    setResult(await addResourceFiles(pfs, sources, target));
    setVersion((v) => v + 1);
  };

  return (
    <div data-testid="resource-files" style={{ display: "flex", gap: 16, height: "100%", minHeight: 360 }}>
      <div role="listbox" aria-label="Folders" style={{ width: 220, display: "flex", flexDirection: "column", gap: 2 }}>
        {FOLDERS.map((f) => (
          <div
            key={f.id}
            role="option"
            aria-selected={f.id === folderId}
            tabIndex={0}
            data-testid={`resource-folder-${f.id}`}
            onClick={() => {
              setFolderId(f.id);
              setSelected(undefined);
            }}
            onKeyDown={(e) => e.key === "Enter" && (setFolderId(f.id), setSelected(undefined))}
            style={{
              padding: "6px 10px",
              borderRadius: 6,
              cursor: "pointer",
              background: f.id === folderId ? palette.secondaryHover : undefined,
            }}
          >
            <Text variant={f.id === folderId ? "smallSemiBold" : "small"}>{f.label}</Text>
          </div>
        ))}
      </div>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 8 }}>
        <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
          <Button
            variant={ButtonVariant.action2}
            text="Open"
            iconProps={{ name: "action-folder" }}
            disabled={!selected}
            onClick={() => selected && void pfs?.env.openPath?.(selected.path)}
          />
          {folder.canAdd && (
            <Button
              variant={ButtonVariant.action2}
              text="Add file"
              iconProps={{ name: "action-add-file" }}
              onClick={() => void add()}
            />
          )}
          {!selected && (
            <Text variant="small" codeVariant={CodeColor.grey}>
              Select a file / directory
            </Text>
          )}
        </div>
        {error && (
          <Text variant="small" codeVariant={CodeColor.red}>
            {error}
          </Text>
        )}
        <FileTreePicker
          key={`${folder.id}:${version}`}
          baseDirectory={folder.dir}
          rootPath={project.path}
          rootName={folder.label}
          fileTypes={folder.canAdd ? ALL_FILES : PNG_ONLY}
          allowAllFiles
          onlyTypedFiles={!folder.canAdd}
          hideEmptyDir
          expandAll
          selected={selected?.path}
          onSelect={setSelected}
          height="60vh"
        />
      </div>
      {result && <MessagesDialog result={result} onDismiss={() => setResult(undefined)} />}
    </div>
  );
}
