// Files that travel with a file: a test's data file and snapshot folder, a page's snapshot
// store, a feature's attachment folders. Planned here; the explorer applies the moves.
import { joinPath, lastComponent, parentDir } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import { ReservedNames, splitAtFirstDot } from "./names";

export interface Companion {
  path: string;
  isDir: boolean;
}
export interface PathMove {
  from: string;
  to: string;
  isDir: boolean;
}

const TEST_KINDS: readonly FileType[] = [
  FileType.WEB_TEST_CASE,
  FileType.API_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.TEST_CASE,
];
const PAGE_KINDS: readonly FileType[] = [
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
];

/** The companions of a file, whether or not they exist. */
export function companionsOf(path: string, type: FileType): Companion[] {
  const dir = parentDir(path);
  const [stem, rest] = splitAtFirstDot(lastComponent(path));
  if (TEST_KINDS.includes(type)) {
    // "a.web.tc.vqmx" has the data file "a.web.td.vqmx" and the snapshots "snapshots/a.web".
    const kind = rest.endsWith(".tc.vqmx") ? rest.slice(0, -".tc.vqmx".length) : "";
    return [
      { path: joinPath(dir, `${stem}${kind}.td.vqmx`), isDir: false },
      { path: joinPath(dir, ReservedNames.SNAPSHOTS, `${stem}${kind}`), isDir: true },
    ];
  }
  if (PAGE_KINDS.includes(type)) return [{ path: joinPath(dir, ReservedNames.AUTOHEAL_STORE, stem), isDir: true }];
  if (type === FileType.FEATURE) {
    return [
      { path: joinPath(dir, ReservedNames.IMAGES_PREFIX + stem), isDir: true },
      { path: joinPath(dir, ReservedNames.ATTACHMENTS_PREFIX + stem), isDir: true },
    ];
  }
  return [];
}

const TEST_EXTENSIONS = [".web.tc.vqmx", ".api.tc.vqmx", ".mobile.tc.vqmx", ".tc.vqmx"];

/**
 * Where earlier versions kept a typed test's data: "a.td.vqmx" for "a.web.tc.vqmx" (none for a
 * plain "a.tc.vqmx", whose data has that name anyway), and the tests of other kinds that name
 * the same file, so that it is copied rather than moved while one of them is there.
 */
export function shortDataFileOf(path: string): { path: string; sharedWith: string[] } | undefined {
  const ext = TEST_EXTENSIONS.find((e) => path.endsWith(e));
  if (!ext || ext === ".tc.vqmx") return undefined;
  const stem = path.slice(0, -ext.length);
  return { path: `${stem}.td.vqmx`, sharedWith: TEST_EXTENSIONS.filter((e) => e !== ext).map((e) => stem + e) };
}

/** The path a file takes when renamed to `newName` (an unknown file keeps the typed name as it is). */
export function renamedPath(path: string, type: FileType, newName: string): string {
  if (type === FileType.UNKNOWN || type === FileType.DIR) return joinPath(parentDir(path), newName);
  return joinPath(parentDir(path), newName + extensionOf(type));
}

/** The companion moves of a rename, in the order to apply them (after the file's own rename). */
export function planRenameCompanions(path: string, type: FileType, newPath: string): PathMove[] {
  const from = companionsOf(path, type);
  const to = companionsOf(newPath, type);
  return from.map((c, i) => ({ from: c.path, to: to[i].path, isDir: c.isDir }));
}
