// The editors of constants, URL-constants and secrets files: the file's groups, every change
// written whole; a file that cannot be read or parsed is shown with its error and never written.
import { useEffect, useState } from "react";
import { type ConstantGroup, type ConstantVariable, groupsOfText, listProjectConstants } from "../../../core/constants";
import type { FileEntry } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import { Text } from "../../../kit";
import { useProject, useProjectFs, useReloadVersion } from "../../contexts";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { ConstantGroupsEditor } from "./ConstantGroupsEditor";

export async function readGroupsFile(pfs: ProjectFs, file: FileEntry, type: string) {
  const text = await pfs.readText(file.path, undefined, true);
  return text.success ? groupsOfText(text.data, type) : text;
}

export const writeGroupsFile = (pfs: ProjectFs, file: FileEntry, groups: ConstantGroup[]) =>
  pfs.writeJsonFile(groups, file.path, true);

/** The project's constant variables, for value suggestions. */
export function useProjectConstants(): ConstantVariable[] {
  const pfs = useProjectFs();
  const project = useProject();
  const { reloadVersion } = useReloadVersion();
  const [list, setList] = useState<ConstantVariable[]>([]);
  useEffect(() => {
    if (!pfs || !project.path) return;
    let live = true;
    void listProjectConstants(pfs, project.path).then((l) => live && setList(l));
    return () => {
      live = false;
    };
  }, [pfs, project.path, reloadVersion]);
  return list;
}

function GroupsFileEditor({ file, type, isSecrets }: { file: FileEntry; type?: string; isSecrets?: boolean }) {
  const editor = useFileEditor<ConstantGroup[]>({
    file,
    read: (pfs, f) => readGroupsFile(pfs, f, type ?? "text"),
    write: writeGroupsFile,
  });
  const suggestions = useProjectConstants();
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} />;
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
