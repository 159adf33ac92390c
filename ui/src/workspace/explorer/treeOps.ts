// The explorer's file operations: create, rename with companions, delete with companions,
// duplicate. Each answers a result record; nothing throws to the screen.
import { planRenameCompanions, renamedPath, companionsOf } from "../../core/fileMoves";
import { joinPath, lastComponent } from "../../core/fileSystem";
import { type FileEntry, FileType, fileTypeOfPath } from "../../core/fileTypes";
import { ReservedNames, validateFileName } from "../../core/names";
import type { ProjectFs } from "../../core/projectFs";

export type OpResult<T = undefined> = { success: true; data: T } | { success: false; error: string };

export async function createEntry(
  pfs: ProjectFs,
  folder: string,
  name: string,
  type: FileType,
): Promise<OpResult<FileEntry>> {
  const typed = name.trim();
  if (type === FileType.DIR && typed === ReservedNames.SNAPSHOTS)
    return { success: false, error: "snapshots is a reserved keyword" };
  const valid = validateFileName(typed);
  if (!valid.valid) return { success: false, error: valid.error || "not valid name" };
  if (
    type === FileType.DIR ? await pfs.exists(joinPath(folder, typed)) : await pfs.fileNameExists(typed, type, [folder])
  ) {
    return { success: false, error: type === FileType.DIR ? "Folder already exisits" : "File already exists" };
  }
  const made = await pfs.createFile(typed, type, [folder]);
  if (!made.success) return { success: false, error: made.error || "Error adding" };
  return { success: true, data: { name: made.name, path: made.path, type } };
}

/**
 * Renames the file first; its companions follow only once that succeeded. Companions that
 * cannot move are named in the error, the file's rename stands.
 */
export async function renameEntry(
  pfs: ProjectFs,
  entry: FileEntry,
  newName: string,
): Promise<OpResult<{ entry: FileEntry; warning?: string }>> {
  const typed = newName.trim();
  if (entry.type === FileType.DIR && typed === ReservedNames.SNAPSHOTS)
    return { success: false, error: "snapshots is a reserved keyword" };
  if (entry.type !== FileType.UNKNOWN) {
    const valid = validateFileName(typed);
    if (!valid.valid) return { success: false, error: valid.error || "not valid name" };
  }
  const newPath = renamedPath(entry.path, entry.type, typed);
  if (newPath === entry.path) return { success: true, data: { entry } };
  if (newPath.toLowerCase() !== entry.path.toLowerCase() && (await pfs.exists(newPath))) {
    return { success: false, error: entry.type === FileType.DIR ? "Folder already exisits" : "File already exists" };
  }
  const moved = await pfs.renamePath([entry.path], [newPath]);
  if (!moved.success) return { success: false, error: "Error renaming file" };
  const stuck: string[] = [];
  for (const m of planRenameCompanions(entry.path, entry.type, newPath)) {
    if (!(await pfs.exists(m.from))) continue;
    if (await pfs.exists(m.to)) {
      stuck.push(lastComponent(m.from));
      continue;
    }
    const r = await pfs.renamePath([m.from], [m.to]);
    if (!r.success) stuck.push(lastComponent(m.from));
  }
  const renamed: FileEntry = { ...entry, name: lastComponent(newPath), path: newPath, key: newPath };
  return {
    success: true,
    data: {
      entry: renamed,
      warning: stuck.length > 0 ? `Renamed, but these could not follow: ${stuck.join(", ")}` : undefined,
    },
  };
}

export async function deleteEntry(pfs: ProjectFs, entry: FileEntry): Promise<OpResult> {
  for (const c of companionsOf(entry.path, entry.type))
    await pfs.deletePath({ path: c.path, type: c.isDir ? FileType.DIR : FileType.UNKNOWN });
  const r = await pfs.deletePath({ path: entry.path, type: entry.type });
  return r.success ? { success: true, data: undefined } : { success: false, error: "Error deleting file" };
}

export async function duplicateEntry(pfs: ProjectFs, entry: FileEntry): Promise<OpResult<FileEntry>> {
  try {
    const copy = await pfs.duplicateFile(entry.path);
    return {
      success: true,
      data: {
        name: copy.name,
        path: copy.path,
        type: entry.type === FileType.UNKNOWN ? FileType.UNKNOWN : fileTypeOfPath(copy.path),
      },
    };
  } catch (e) {
    return { success: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/** Kinds the explorer lets the user rename, delete and duplicate. */
export const EDITABLE_KINDS: readonly FileType[] = [
  FileType.WEB_TEST_CASE,
  FileType.API_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.APIS,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
  FileType.TEST_SUITE,
  FileType.RUN_PROFILE,
  FileType.FEATURE,
  FileType.HOOKS,
  FileType.IMPORT_CONFIG,
  FileType.CSV_IMPORT_CONFIG,
];
