// The editors of constants, URL-constants and secrets files: the file's groups, every change
// written whole; a file that cannot be read or parsed is shown with its error and never written.
import { type ConstantGroup, constantsFileText, groupsOfText } from "../../../core/constants";
import type { FileEntry } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import { Text } from "../../../kit";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { useProjectConstants } from "../useProjectConstants";
import { ConstantGroupsEditor } from "./ConstantGroupsEditor";

export async function readGroupsFile(pfs: ProjectFs, file: FileEntry, type: string) {
  const text = await pfs.readKindText(file.path, true);
  return text.success ? groupsOfText(text.data, type) : text;
}

// Written as `writeJsonFile` would, reusing the text of the constants a commit left unchanged.
export const writeGroupsFile = (pfs: ProjectFs, file: FileEntry, groups: ConstantGroup[]) =>
  pfs.writeTextInDir(constantsFileText(groups), file.path, undefined, true);

function GroupsFileEditor({ file, type, isSecrets }: { file: FileEntry; type?: string; isSecrets?: boolean }) {
  const editor = useFileEditor<ConstantGroup[]>({
    file,
    read: (pfs, f) => readGroupsFile(pfs, f, type ?? "text"),
    write: writeGroupsFile,
  });
  const suggestions = useProjectConstants(editor.status === "ready" && !isSecrets);
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  return (
    <div style={{ padding: "12px 4px", maxWidth: 1100 }} data-testid={`constants-editor-${file.type}`}>
      <ConstantGroupsEditor
        constants={editor.content}
        constantsType={type}
        isSecrets={isSecrets}
        valueSuggestions={isSecrets ? undefined : suggestions}
        onUpdate={(groups) => void editor.change(groups)}
      />
    </div>
  );
}

export const ConstantsEditor = ({ file }: { file: FileEntry }) => <GroupsFileEditor file={file} />;
export const UrlConstantsEditor = ({ file }: { file: FileEntry }) => <GroupsFileEditor file={file} type="url" />;
export const SecretsEditor = ({ file }: { file: FileEntry }) => <GroupsFileEditor file={file} type="text" isSecrets />;
