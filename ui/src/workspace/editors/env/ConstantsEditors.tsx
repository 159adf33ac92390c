// The editors of constants, URL-constants and secrets files: the file's groups, every change
// written whole; a file that cannot be read or parsed is shown with its error and never written.
import { useEffect, useState } from "react";
import {
  type ConstantGroup,
  type ConstantVariable,
  constantsFileText,
  groupsOfText,
  listProjectConstants,
} from "../../../core/constants";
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

// Written as `writeJsonFile` would, reusing the text of the constants a commit left unchanged.
export const writeGroupsFile = (pfs: ProjectFs, file: FileEntry, groups: ConstantGroup[]) =>
  pfs.writeTextInDir(constantsFileText(groups), file.path, undefined, true);

const sameVariables = (a: readonly ConstantVariable[], b: readonly ConstantVariable[]) =>
  a.length === b.length && a.every((v, i) => v.name === b[i].name && v.type === b[i].type);

/**
 * The project's constant variables, for value suggestions; read once `enabled` (an editor asks
 * after its own file is shown, so the two reads do not compete). An equal list read again keeps
 * the old one, so the rows holding it are not drawn again.
 */
export function useProjectConstants(enabled = true): ConstantVariable[] {
  const pfs = useProjectFs();
  const project = useProject();
  const { reloadVersion } = useReloadVersion();
  const [list, setList] = useState<ConstantVariable[]>([]);
  useEffect(() => {
    if (!enabled || !pfs || !project.path) return;
    let live = true;
    void listProjectConstants(pfs, project.path).then(
      (l) => live && setList((old) => (sameVariables(old, l) ? old : l)),
    );
    return () => {
      live = false;
    };
  }, [enabled, pfs, project.path, reloadVersion]);
  return list;
}

function GroupsFileEditor({ file, type, isSecrets }: { file: FileEntry; type?: string; isSecrets?: boolean }) {
  const editor = useFileEditor<ConstantGroup[]>({
    file,
    read: (pfs, f) => readGroupsFile(pfs, f, type ?? "text"),
    write: writeGroupsFile,
  });
  const suggestions = useProjectConstants(editor.status === "ready" && !isSecrets);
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
