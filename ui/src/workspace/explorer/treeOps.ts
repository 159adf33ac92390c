// The explorer's file operations: create, rename with companions, delete with companions,
// duplicate. Each answers a result record; nothing throws to the screen.
import { planRenameCompanions, renamedPath, companionsOf } from "../../core/fileMoves";
import { joinPath, lastComponent } from "../../core/fileSystem";
import { type FileEntry, FileType, fileTypeOfPath } from "../../core/fileTypes";
import { ReservedNames, validateFileName } from "../../core/names";
import { type ProjectFs, fileWriteErrorMessage } from "../../core/projectFs";
import {
  type FileChange,
  fileReferenceOf,
  findFileUsages,
  renameReferences,
  renamedDisplay,
  revertFileChanges,
} from "../../core/references";
import type { Result } from "../../core/result";
import { isPathSegment } from "../../core/pathSegment";
import type { ProjectConfig } from "../../core/project";
import { TestCaseCache } from "../../core/preferences";
import { featureDisplayName, moveFeatureOfTests, syncFunctionNodesOfPage } from "../../core/renameLinks";
import { renameTestInSuites } from "../../core/suites";
import type { UsageFile, Usages } from "../../core/usages";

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

/** The checks before a rename (and before its usage check): answers the new path. */
export async function checkRename(pfs: ProjectFs, entry: FileEntry, newName: string): Promise<OpResult<string>> {
  const typed = newName.trim();
  if (entry.type === FileType.DIR && typed === ReservedNames.SNAPSHOTS)
    return { success: false, error: "snapshots is a reserved keyword" };
  if (entry.type !== FileType.UNKNOWN) {
    const valid = validateFileName(typed);
    if (!valid.valid) return { success: false, error: valid.error || "not valid name" };
  }
  const newPath = renamedPath(entry.path, entry.type, typed);
  if (newPath !== entry.path && newPath.toLowerCase() !== entry.path.toLowerCase() && (await pfs.exists(newPath))) {
    return { success: false, error: entry.type === FileType.DIR ? "Folder already exisits" : "File already exists" };
  }
  return { success: true, data: newPath };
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
  const checked = await checkRename(pfs, entry, newName);
  if (!checked.success) return checked;
  const newPath = checked.data;
  if (newPath === entry.path) return { success: true, data: { entry } };
  // Data under the short name would stay behind under the old name.
  await pfs.adoptShortNameData(entry.path);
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

/** The usages of an entry before its rename or delete; none for kinds nothing refers to. */
export function findUsages(pfs: ProjectFs, projectDir: string, entry: FileEntry): Promise<Result<Usages>> {
  return findFileUsages(pfs, projectDir, entry);
}

export const USAGE_UPDATE_FAILED = "Error updating usages!! Please try again.";

/**
 * "Update usages and rename": every using file is rewritten (all or none), then, 200 ms later,
 * the file is renamed. A rename that fails puts the using files back, so no reference points
 * at a name the file does not have.
 */
export async function renameWithUsages(
  pfs: ProjectFs,
  projectDir: string,
  entry: FileEntry,
  newName: string,
  usages: readonly UsageFile[],
  pause = 200,
): Promise<OpResult<{ entry: FileEntry; warning?: string; changed: string[] }>> {
  const checked = await checkRename(pfs, entry, newName);
  if (!checked.success) return checked;
  const ref = fileReferenceOf(projectDir, entry.path, entry.type);
  const changes: FileChange[] = [];
  if (ref) {
    const to = renamedDisplay(ref.display, newName.trim());
    try {
      const r = await renameReferences(pfs, projectDir, usages, {
        scope: ref.scope,
        from: ref.display,
        to,
        prefix: true,
      });
      if (!r.success) return { success: false, error: fileWriteErrorMessage(r.errorCode, r.paths.join(", ")).message };
      changes.push(...r.changes);
    } catch {
      return { success: false, error: USAGE_UPDATE_FAILED };
    }
  }
  await new Promise((done) => setTimeout(done, pause));
  const renamed = await renameEntry(pfs, entry, newName);
  if (!renamed.success) {
    const stuck = await revertFileChanges(pfs, changes);
    const also = stuck.length > 0 ? `; these keep the new name: ${stuck.join(", ")}` : "";
    return { success: false, error: renamed.error + also };
  }
  return { success: true, data: { ...renamed.data, changed: changes.map((c) => c.path) } };
}

export async function deleteEntry(pfs: ProjectFs, entry: FileEntry): Promise<OpResult> {
  // Data under the short name goes with the test, unless a test of another kind still names it.
  await pfs.adoptShortNameData(entry.path);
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
  FileType.FUNCTION,
  FileType.IMPORT_CONFIG,
  FileType.CSV_IMPORT_CONFIG,
];

const PAGE_FILE_KINDS: readonly FileType[] = [
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
];
const TEST_KINDS: readonly FileType[] = [FileType.WEB_TEST_CASE, FileType.API_TEST_CASE, FileType.MOBILE_TEST_CASE];

/**
 * What names a file elsewhere and follows it once the file itself moved or went: suites (tests),
 * flow-graph rows (pages), the feature line of tests and the cached generated tests (features).
 * Answers the warnings to show; nothing here undoes the rename.
 */
export async function followMove(
  pfs: ProjectFs,
  project: ProjectConfig,
  from: FileEntry,
  toPath: string | undefined,
): Promise<string[]> {
  const warnings: string[] = [];
  if (!project.path) return warnings;
  const isDir = from.type === FileType.DIR;
  const testFolder = joinPath(project.path, "test");
  if (toPath && from.path.startsWith(testFolder + "/") && (isDir || TEST_KINDS.includes(from.type))) {
    // Suites name tests by display name: a renamed test or test folder is renamed there too.
    const r = await renameTestInSuites(pfs, project.path, from.path, toPath, isDir);
    if (r.failed.length > 0) warnings.push(`Suites not updated: ${r.failed.join(", ")}`);
  }
  if (PAGE_FILE_KINDS.includes(from.type))
    await syncFunctionNodesOfPage(pfs, pfs.env.commands, project.path, from.path, toPath ? "rename" : "delete", toPath);
  if (from.type === FileType.FEATURE) {
    const featureFolder = joinPath(project.path, "feature");
    const oldName = featureDisplayName(from.path, featureFolder);
    const newName = toPath ? featureDisplayName(toPath, featureFolder) : "";
    const failed = await moveFeatureOfTests(pfs, project.path, oldName, newName);
    if (failed.length > 0) warnings.push(`Feature not updated in: ${failed.join(", ")}`);
    if (isPathSegment(project.id)) {
      const cache = new TestCaseCache(pfs);
      const oldCache = cache.folderOf(project.path, from.path, project.id);
      if (await pfs.exists(oldCache)) {
        const r = toPath
          ? await pfs.renamePath([oldCache], [cache.folderOf(project.path, toPath, project.id)])
          : await pfs.deletePath({ path: oldCache, type: FileType.DIR });
        if (!r.success) warnings.push("Generated tests of the feature could not follow");
      }
    }
  }
  return warnings;
}
