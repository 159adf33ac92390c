// The element snapshots test runs keep beside a page ("ke__autoheal/<page>/ke__snaps.json"),
// kept in step with the element table: renames, deletions, copies and moves.
import { type FileEntry, FileType } from "./fileTypes";
import { joinPath, lastComponent, parentDir } from "./fileSystem";
import { ReservedNames } from "./names";
import type { ProjectFs } from "./projectFs";
import { snapshotStorePath } from "./runner/panel";

export interface SnapshotEntry {
  testLabel?: string;
  snapshot?: string;
  [key: string]: unknown;
}
export type SnapshotFile = Record<string, SnapshotEntry[]>;

const PAGE_SUFFIXES = [".page.vqmx", ".component.vqmx", ".mpage.vqmx", ".mcomponent.vqmx"];
export const isPagePath = (path: string) => PAGE_SUFFIXES.some((s) => path.endsWith(s));

/** The snapshot folder of a page: "ke__autoheal/<name without its extension>" beside it. */
export function snapshotFolderOfPage(pagePath: string): string | undefined {
  if (!isPagePath(pagePath)) return undefined;
  const stem = lastComponent(pagePath).split(".")[0];
  return joinPath(parentDir(pagePath), ReservedNames.AUTOHEAL_STORE, stem);
}

export function snapshotFileOfPage(pagePath: string): string | undefined {
  const folder = snapshotFolderOfPage(pagePath);
  return folder && joinPath(folder, ReservedNames.AUTOHEAL_FILE);
}

/** From an element's display name ("Login > form > user"): its snapshot file and own name. */
export function snapshotFileOfElement(display: string, pageDir: string) {
  const found = snapshotStorePath(pageDir, display);
  return found && { file: found.store, elementName: found.elementName };
}

/**
 * Image names come from a file the runs write; only a bare file name inside the snapshot folder
 * is ever copied or deleted.
 */
export const isBareImageName = (name: unknown): name is string =>
  typeof name === "string" &&
  name !== "" &&
  name !== "." &&
  name !== ".." &&
  !name.includes("/") &&
  !name.includes("\\") &&
  !name.includes("\0");

export async function readSnapshots(pfs: ProjectFs, file: string): Promise<SnapshotFile | undefined> {
  if (!(await pfs.exists(file))) return undefined;
  const r = await pfs.readJsonFile<unknown>(file);
  if (!r.success || typeof r.data !== "object" || r.data === null || Array.isArray(r.data)) return undefined;
  const out: SnapshotFile = {};
  for (const [k, v] of Object.entries(r.data as Record<string, unknown>))
    out[k] = Array.isArray(v) ? (v.filter((e) => typeof e === "object" && e !== null) as SnapshotEntry[]) : [];
  return out;
}

export const writeSnapshots = (pfs: ProjectFs, file: string, store: SnapshotFile) =>
  pfs.writeJsonFile(store, file, true);

export type StoreOutcome = { success: true; changed: boolean } | { success: false; path: string };

const failed = (path: string): StoreOutcome => ({ success: false, path });
const unchanged: StoreOutcome = { success: true, changed: false };

/** Moves the entries of the old name to the new name, within the page's own snapshot file. */
export async function renameElementSnapshots(
  pfs: ProjectFs,
  pagePath: string,
  oldName: string,
  newName: string,
): Promise<StoreOutcome> {
  const file = snapshotFileOfPage(pagePath);
  if (!file || oldName === newName) return unchanged;
  const store = await readSnapshots(pfs, file);
  if (!store || !(oldName in store)) return unchanged;
  store[newName] = [...(store[newName] ?? []), ...store[oldName]];
  delete store[oldName];
  const w = await writeSnapshots(pfs, file, store);
  return w.success ? { success: true, changed: true } : failed(file);
}

/** Deletes the image files of the element's entries, then its key. */
export async function deleteElementSnapshots(pfs: ProjectFs, pagePath: string, name: string): Promise<StoreOutcome> {
  const file = snapshotFileOfPage(pagePath);
  if (!file) return unchanged;
  const store = await readSnapshots(pfs, file);
  if (!store || !(name in store)) return unchanged;
  const folder = parentDir(file);
  for (const entry of store[name]) {
    if (!isBareImageName(entry.snapshot)) continue;
    const d = await pfs.deletePath({ path: joinPath(folder, entry.snapshot), type: FileType.UNKNOWN });
    if (!d.success) return failed(joinPath(folder, entry.snapshot));
  }
  delete store[name];
  const w = await writeSnapshots(pfs, file, store);
  return w.success ? { success: true, changed: true } : failed(file);
}

/** Copies an element's entries (and their images) to another page or name. */
export async function copyElementSnapshots(
  pfs: ProjectFs,
  from: { pagePath: string; name: string },
  to: { pagePath: string; name: string },
): Promise<StoreOutcome> {
  const fromFile = snapshotFileOfPage(from.pagePath);
  const toFile = snapshotFileOfPage(to.pagePath);
  if (!fromFile || !toFile || (fromFile === toFile && from.name === to.name)) return unchanged;
  const source = await readSnapshots(pfs, fromFile);
  const entries = source?.[from.name];
  if (!entries || entries.length === 0) return unchanged;
  const fromFolder = parentDir(fromFile);
  const toFolder = parentDir(toFile);
  const target = (fromFile === toFile ? source : await readSnapshots(pfs, toFile)) ?? {};
  await pfs.ensureDir(toFolder);
  const copies: SnapshotEntry[] = [];
  for (const entry of entries) {
    if (!isBareImageName(entry.snapshot)) continue;
    let image = entry.snapshot;
    if (fromFolder !== toFolder || from.name !== to.name) {
      if (fromFolder === toFolder) image = copyImageName(image, to.name);
      const c = await pfs.copyPath(joinPath(fromFolder, entry.snapshot), joinPath(toFolder, image));
      if (!c.success) return failed(joinPath(toFolder, image));
    }
    copies.push({ ...entry, snapshot: image });
  }
  if (copies.length === 0) return unchanged;
  target[to.name] = [...(target[to.name] ?? []), ...copies];
  const w = await writeSnapshots(pfs, toFile, target);
  return w.success ? { success: true, changed: true } : failed(toFile);
}

/** A copy within one folder needs its own image file. */
function copyImageName(image: string, name: string): string {
  const dot = image.lastIndexOf(".");
  return dot > 0 ? `${image.slice(0, dot)}_${name}${image.slice(dot)}` : `${image}_${name}`;
}

/** A move: the entries are copied to the destination first and leave the source only then. */
export async function moveElementSnapshots(
  pfs: ProjectFs,
  from: { pagePath: string; name: string },
  to: { pagePath: string; name: string },
): Promise<StoreOutcome> {
  const copied = await copyElementSnapshots(pfs, from, to);
  if (!copied.success || !copied.changed) return copied;
  return deleteElementSnapshots(pfs, from.pagePath, from.name);
}

export const pageEntryOf = (path: string, type: FileType): FileEntry => ({ name: lastComponent(path), path, type });
