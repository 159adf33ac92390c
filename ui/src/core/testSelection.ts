// Test display names and the filters that pick tests for suites and runs. The filters read only
// the metadata lines of a test; a test that cannot be read never matches.
import { SEP, joinPath } from "./fileSystem";
import { type FileEntry, FileType, extensionOf } from "./fileTypes";
import type { ProjectFs } from "./projectFs";
import { featureDisplayName, testDisplayName } from "./suites";
import { type TestCaseMetaData, readTestMetaData } from "./testCase";

export { testDisplayName };

const TC_EXT = extensionOf(FileType.TEST_CASE);
const TEST_KINDS: readonly FileType[] = [
  FileType.WEB_TEST_CASE,
  FileType.API_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.TEST_CASE,
];

export interface Match {
  isMatching: boolean;
  file?: FileEntry;
}

export { featureDisplayName };

/** The pieces of a display name, or undefined when one could leave the folder it names. */
function namePieces(displayName: string, separator: string): string[] | undefined {
  const pieces = displayName
    .trim()
    .split(separator)
    .map((p) => p.trim());
  return pieces.some((p) => p === "" || p === "." || p === ".." || p.includes(SEP)) ? undefined : pieces;
}

/** The path a display name stands for; undefined for a name that would reach outside `test`. */
export function testPathOfDisplayName(displayName: string, projectPath: string): string | undefined {
  const pieces = namePieces(displayName, ">");
  return pieces && joinPath(projectPath, "test", ...pieces) + TC_EXT;
}

const typeOfTestPath = (path: string): FileType =>
  path.endsWith(extensionOf(FileType.API_TEST_CASE))
    ? FileType.API_TEST_CASE
    : path.endsWith(extensionOf(FileType.MOBILE_TEST_CASE))
      ? FileType.MOBILE_TEST_CASE
      : FileType.WEB_TEST_CASE;

/** Walks `test` below the base one name piece at a time; the first piece with a point is the file. */
export async function findTestByDisplayName(
  pfs: ProjectFs,
  displayName: string,
  baseParts: readonly string[],
): Promise<FileEntry | undefined> {
  const pieces = namePieces(displayName, ">");
  if (!pieces) return undefined;
  let dir = joinPath(...baseParts, "test");
  for (const piece of pieces) {
    if (piece.includes(".")) {
      const path = joinPath(dir, piece + TC_EXT);
      if (!(await pfs.exists(path))) return undefined;
      return { name: piece + TC_EXT, path, type: typeOfTestPath(path) };
    }
    dir = joinPath(dir, piece);
  }
  return undefined;
}

/** Lists the tests below the folder; their metadata is kept from then on while the folder is watched. */
export async function listTestFiles(pfs: ProjectFs, baseParts: readonly string[]): Promise<FileEntry[]> {
  keepMetaDataOf(pfs, joinPath(...baseParts));
  return pfs.listFilesOfTypes(TEST_KINDS, baseParts);
}

export function suiteTestType(suite: { testType?: string }): FileType {
  if (suite.testType === "api") return FileType.API_TEST_CASE;
  if (suite.testType === "mobile") return FileType.MOBILE_TEST_CASE;
  return FileType.WEB_TEST_CASE;
}

export async function listTestFilesOfSuiteType(
  pfs: ProjectFs,
  suite: { testType?: string },
  baseParts: readonly string[],
): Promise<FileEntry[]> {
  return pfs.listFilesOfTypes([suiteTestType(suite)], baseParts);
}

// ---------------------------------------------------------------- kept metadata

/**
 * The metadata of the tests below one folder, kept while a watch of the folder runs: every
 * change the watch reports drops all of it, and a read that was under way when a change came
 * is not kept. Without a watch nothing is kept.
 */
interface KeptMetaData {
  folder: string;
  /** Set once the watch runs; reads that start before are not kept. */
  watching: boolean;
  /** Bumped by every reported change. */
  generation: number;
  metas: Map<string, TestCaseMetaData>;
  stop?: Promise<(() => Promise<void>) | undefined>;
}

const KEPT = new WeakMap<ProjectFs, KeptMetaData>();
/** Bounded: a project's tests, not every file ever read. */
const KEPT_LIMIT = 50000;

function keepMetaDataOf(pfs: ProjectFs, folder: string): void {
  const watch = pfs.env.watch;
  const old = KEPT.get(pfs);
  if (!watch || old?.folder === folder) return;
  if (old) forget(pfs, old);
  const kept: KeptMetaData = { folder, watching: false, generation: 0, metas: new Map() };
  KEPT.set(pfs, kept);
  const changed = (paths: readonly string[]) => {
    kept.generation++;
    kept.metas.clear();
    // The folder itself moved or went: its watch may have ended with it.
    if (paths.some((p) => folder === p || folder.startsWith(p + SEP))) forget(pfs, kept);
  };
  kept.stop = watch(folder, (e) => changed(e.paths ?? []), { recursive: true, debounceMs: 0 }).then(
    (stop) => {
      if (KEPT.get(pfs) === kept) kept.watching = true;
      else void stop().catch(() => undefined);
      return stop;
    },
    () => {
      if (KEPT.get(pfs) === kept) KEPT.delete(pfs);
      return undefined;
    },
  );
}

function forget(pfs: ProjectFs, kept: KeptMetaData): void {
  if (KEPT.get(pfs) === kept) KEPT.delete(pfs);
  kept.watching = false;
  kept.metas.clear();
  void kept.stop?.then((stop) => stop?.().catch(() => undefined));
}

async function metaDataOf(pfs: ProjectFs, path: string): Promise<TestCaseMetaData | undefined> {
  const kept = KEPT.get(pfs);
  const inside = kept !== undefined && kept.watching && path.startsWith(kept.folder + SEP);
  if (inside) {
    const known = kept.metas.get(path);
    if (known) return known;
  }
  const generation = kept?.generation;
  const r = await pfs.readText(path);
  if (!r.success) return undefined;
  const meta = readTestMetaData(r.data);
  // Kept only when no change was reported while the file was read.
  if (inside && kept.watching && kept.generation === generation && KEPT.get(pfs) === kept) {
    if (kept.metas.size >= KEPT_LIMIT) kept.metas.clear();
    kept.metas.set(path, meta);
  }
  return meta;
}

export async function testsOfFeature(pfs: ProjectFs, featurePath: string, projectPath: string): Promise<string[]> {
  const name = featureDisplayName(featurePath, joinPath(projectPath, "feature"));
  const tests = await listTestFiles(pfs, [projectPath, "test"]);
  const reads = await pfs.readTexts(tests.map((t) => t.path));
  return tests
    .filter((_, i) => {
      const r = reads[i];
      return r.success && readTestMetaData(r.data)?.feature === name;
    })
    .map((t) => t.path);
}

export async function testsInFolders(
  pfs: ProjectFs,
  folders: readonly string[],
  suite: { testType?: string },
  baseParts: readonly string[],
): Promise<FileEntry[]> {
  const out: FileEntry[] = [];
  for (const folder of folders) {
    const pieces = namePieces(folder, " > ");
    if (!pieces) continue;
    const dir = joinPath(...baseParts, "test", ...pieces);
    if (!(await pfs.exists(dir))) continue;
    out.push(...(await listTestFilesOfSuiteType(pfs, suite, [dir])));
  }
  return out;
}

async function matchOn(pfs: ProjectFs, file: FileEntry, test: (meta: TestCaseMetaData) => boolean): Promise<Match> {
  const meta = await metaDataOf(pfs, file.path);
  return meta && test(meta) ? { isMatching: true, file } : { isMatching: false };
}

export const testMatchesFeature = (pfs: ProjectFs, file: FileEntry, features: readonly string[]) =>
  matchOn(pfs, file, (m) => !!m.feature && features.includes(m.feature));

export const testMatchesMobileOs = (pfs: ProjectFs, file: FileEntry, os: readonly string[]) =>
  matchOn(
    pfs,
    file,
    (m) => !m.mobileOs || m.mobileOs.length === 0 || os.length === 0 || os.some((o) => m.mobileOs!.includes(o)),
  );

export const testMatchesPriority = (pfs: ProjectFs, file: FileEntry, priorities: readonly string[]) =>
  matchOn(
    pfs,
    file,
    (m) => m.priority !== undefined && String(m.priority) !== "" && priorities.includes(String(m.priority)),
  );

export const testMatchesTags = (pfs: ProjectFs, file: FileEntry, tagLists: readonly (readonly string[])[]) =>
  matchOn(pfs, file, (m) => {
    const tags = m.tags ?? [];
    return tagLists.every((list) => list.length === 0 || list.some((t) => tags.includes(t)));
  });
