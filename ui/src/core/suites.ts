// Suite files and keeping them in step with renamed tests.
import { SEP, joinPath, pathTrail, relativePath } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import { FILE_NOT_PRESENT, type ProjectFs, type ReadResult, type WriteResult, errorText } from "./projectFs";
import { validateName } from "./nameCheck";
import { testsCsvText } from "./testsCsv";
import { type DetailedStep, type TestCaseMetaData, readTestMetaData } from "./testCase";

export interface SuiteGroup {
  name: string;
  files: string[];
}
export interface Suite {
  testType?: string;
  description?: string;
  mobileOs?: string;
  priority?: string[];
  features?: string[];
  testFolders?: string[];
  tags?: string[][];
  additionalTests?: string[];
  hooks?: "all" | "none" | string[];
  groups?: SuiteGroup[];
  [member: string]: unknown;
}

/** "checkout > Cart.web" for `<test folder>/checkout/Cart.web.tc.vqmx`. */
export function testDisplayName(path: string, testFolder: string): string {
  const base = testFolder.endsWith(SEP) ? testFolder : testFolder + SEP;
  const rel = path.startsWith(base) ? path.slice(base.length) : path;
  const named = rel.endsWith(".tc.vqmx") ? rel.slice(0, -".tc.vqmx".length) : rel;
  return pathTrail(named);
}

export async function readSuiteFile(pfs: ProjectFs, path: string): Promise<ReadResult<Suite>> {
  const r = await pfs.readKindJson<Suite>(path, FileType.TEST_SUITE);
  return r.success || r.error !== FILE_NOT_PRESENT ? r : { success: false, error: FILE_NOT_PRESENT };
}

/**
 * The suite with a renamed test (or folder of tests) in its groups and additional tests. Only
 * entries equal to the old name change; for a folder, entries below it (" > " after the name).
 * Answers undefined when nothing changed.
 */
export function renameInSuite(suite: Suite, oldName: string, newName: string, isFolder: boolean): Suite | undefined {
  let changed = false;
  const rename = (entry: string) => {
    if (entry === oldName) {
      changed = true;
      return newName;
    }
    if (isFolder && entry.startsWith(oldName + " > ")) {
      changed = true;
      return newName + entry.slice(oldName.length);
    }
    return entry;
  };
  const next: Suite = { ...suite };
  if (Array.isArray(suite.additionalTests)) next.additionalTests = suite.additionalTests.map(rename);
  if (Array.isArray(suite.groups))
    next.groups = suite.groups.map((g) => ({ ...g, files: Array.isArray(g.files) ? g.files.map(rename) : g.files }));
  return changed ? next : undefined;
}

/** Rewrites every suite of the project that names the renamed test or folder; answers the suites written. */
export async function renameTestInSuites(
  pfs: ProjectFs,
  projectPath: string,
  oldPath: string,
  newPath: string,
  isFolder: boolean,
): Promise<{ written: string[]; failed: string[] }> {
  const testFolder = joinPath(projectPath, "test");
  const oldName = testDisplayName(oldPath, testFolder);
  const newName = testDisplayName(newPath, testFolder);
  const written: string[] = [];
  const failed: string[] = [];
  let paths: string[] = [];
  try {
    paths = await pfs.searchTextInFiles(oldName, joinPath(projectPath, "test-suite"), [".suite.vqmx"], true);
  } catch (e) {
    console.error("Searching the suites failed:", errorText(e));
    return { written, failed };
  }
  for (const path of paths) {
    const suite = await readSuiteFile(pfs, path);
    if (!suite.success) continue;
    const next = renameInSuite(suite.data, oldName, newName, isFolder);
    if (!next) continue;
    const r = await pfs.writeJsonFile(next, path);
    (r.success ? written : failed).push(path);
  }
  if (failed.length > 0) console.error("Suites not updated:", failed.join(", "));
  return { written, failed };
}

// ---------------------------------------------------------------- saving

/** The suite with the defaults a saved suite always carries. */
export function withSuiteDefaults(suite: Suite): Suite {
  return {
    ...suite,
    testType: suite.testType ?? "web",
    priority: suite.priority ?? [],
    testFolders: suite.testFolders ?? [],
    tags: suite.tags ?? [],
    additionalTests: suite.additionalTests ?? [],
    groups: suite.groups ?? [],
  };
}

/** Writes the suite with its defaults filled in; the caller awaits the write and reports a failure. */
export function saveSuite(pfs: ProjectFs, suite: Suite, path: string): Promise<WriteResult> {
  return pfs.writeJsonFile(withSuiteDefaults(suite), path);
}

// ---------------------------------------------------------------- the suite's tests

const SUITE_TEST_KIND: Readonly<Record<string, FileType>> = {
  api: FileType.API_TEST_CASE,
  mobile: FileType.MOBILE_TEST_CASE,
  web: FileType.WEB_TEST_CASE,
};
export const suiteTestKind = (testType: string | undefined): FileType =>
  SUITE_TEST_KIND[testType ?? "web"] ?? FileType.WEB_TEST_CASE;

/** ".web", ".api" or ".mobile": the ending of the display names of a type's tests. */
export const suiteTypeSuffix = (testType: string | undefined): string => "." + (testType ?? "web");

/** A folder display name ("a > b") as a path below the folder. */
export const pathOfDisplayName = (name: string, base: string): string =>
  joinPath(base, ...name.split(">").map((p) => p.trim()));

/** "checkout > Checkout" for `<feature folder>/checkout/Checkout.feature.vqmx`. */
export function featureDisplayName(path: string, featureFolder: string): string {
  const rel = relativePath(path, featureFolder) ?? path;
  const ext = extensionOf(FileType.FEATURE);
  return pathTrail(rel.endsWith(ext) ? rel.slice(0, -ext.length) : rel);
}

/** Folders of `test` below the folder as display names, for the folder filter. */
export function folderDisplayName(path: string, testFolder: string): string {
  return pathTrail(relativePath(path, testFolder) ?? path);
}

const nonEmptyLists = (tags: Suite["tags"]): string[][] =>
  (Array.isArray(tags) ? tags : []).filter((l) => Array.isArray(l) && l.length > 0);

/** Whether a test's metadata passes the suite's OS, feature, priority and tag filters. */
export function testMatchesSuite(meta: TestCaseMetaData, suite: Suite): boolean {
  if (suite.testType === "mobile" && suite.mobileOs) {
    const os = meta.mobileOs ?? [];
    if (os.length > 0 && !os.includes(suite.mobileOs)) return false;
  }
  if (suite.features && suite.features.length > 0) {
    if (typeof meta.feature !== "string" || !suite.features.includes(meta.feature)) return false;
  }
  if (suite.priority && suite.priority.length > 0) {
    const p = meta.priority === undefined || meta.priority === null ? "" : String(meta.priority).trim();
    if (p === "" || !suite.priority.some((e) => e.replace(/^P/, "") === p)) return false;
  }
  const tags = meta.tags ?? [];
  for (const list of nonEmptyLists(suite.tags)) if (!list.some((t) => tags.includes(t))) return false;
  return true;
}

const needsMetadata = (suite: Suite) =>
  (suite.testType === "mobile" && !!suite.mobileOs) ||
  (suite.features?.length ?? 0) > 0 ||
  (suite.priority?.length ?? 0) > 0 ||
  nonEmptyLists(suite.tags).length > 0;

/** The test files of the suite's type that its folder filter selects, in order, each once. */
export async function suiteTestFiles(pfs: ProjectFs, suite: Suite, projectPath: string): Promise<string[]> {
  const testFolder = joinPath(projectPath, "test");
  const kind = suiteTestKind(suite.testType);
  const folders = Array.isArray(suite.testFolders) ? suite.testFolders : [];
  if (folders.length === 0) return (await pfs.listFilesOfTypes([kind], [testFolder])).map((f) => f.path);
  const lists = await Promise.all(
    folders.map(async (name) => {
      const dir = pathOfDisplayName(name, testFolder);
      if (relativePath(dir, testFolder) === null || !(await pfs.exists(dir))) return [];
      return (await pfs.listFilesOfTypes([kind], [dir])).map((f) => f.path);
    }),
  );
  return [...new Set(lists.flat())];
}

/** The display names of the suite's tests: its additional tests first, then the filtered ones. */
export async function suiteTests(pfs: ProjectFs, suite: Suite, projectPath: string): Promise<string[]> {
  const testFolder = joinPath(projectPath, "test");
  let paths = await suiteTestFiles(pfs, suite, projectPath);
  if (needsMetadata(suite)) {
    // Unreadable tests never match.
    const metas = (await pfs.readTexts(paths)).map((r) => (r.success ? readTestMetaData(r.data) : undefined));
    paths = paths.filter((_, i) => metas[i] !== undefined && testMatchesSuite(metas[i], suite));
  }
  const out = [...(Array.isArray(suite.additionalTests) ? suite.additionalTests : [])];
  const seen = new Set(out);
  for (const p of paths) {
    const name = testDisplayName(p, testFolder);
    if (!seen.has(name)) {
      seen.add(name);
      out.push(name);
    }
  }
  return out;
}

// ---------------------------------------------------------------- editing rules

/** A new test type drops the additional tests of other types. */
export function changeSuiteType(suite: Suite, testType: string): Suite {
  const suffix = suiteTypeSuffix(testType);
  return {
    ...suite,
    testType,
    additionalTests: (suite.additionalTests ?? []).filter((t) => t.endsWith(suffix)),
  };
}

/** The hooks picker's choices for the stored value (absent reads as "all"). */
export function hooksSelection(hooks: Suite["hooks"]): string[] {
  if (Array.isArray(hooks)) return hooks.length > 0 ? hooks : ["all"];
  return [hooks === "none" ? "none" : "all"];
}

/** What the suite stores after the picker went from one choice list to the next. */
export function hooksFromSelection(previous: readonly string[], next: readonly string[]): "all" | "none" | string[] {
  if (next.length === 0) return "all";
  const added = next.filter((h) => !previous.includes(h));
  if (added.includes("all")) return "all";
  if (added.includes("none")) return "none";
  const hooks = next.filter((h) => h !== "all" && h !== "none");
  return hooks.length > 0 ? hooks : next[next.length - 1] === "none" ? "none" : "all";
}

/** Groups without the tests that left the list; empty groups dropped. Undefined when nothing changed. */
export function pruneGroups(groups: readonly SuiteGroup[], tests: readonly string[]): SuiteGroup[] | undefined {
  const keep = new Set(tests);
  let changed = false;
  const out: SuiteGroup[] = [];
  for (const g of groups) {
    const files = (g.files ?? []).filter((f) => keep.has(f));
    if (files.length !== (g.files ?? []).length) changed = true;
    if (files.length === 0) {
      changed = true;
      continue;
    }
    out.push(files.length === g.files.length ? g : { ...g, files });
  }
  return changed ? out : undefined;
}

/** A line of a suite's test list: a group's header, or a test numbered across the whole list. */
export type SuiteListItem =
  | { kind: "group"; group: SuiteGroup; index: number }
  | { kind: "test"; name: string; n: number; groupIndex?: number; last?: boolean; first?: boolean };

/** The groups with their listed tests in order (empty groups left out), then the other tests. */
export function suiteListItems(tests: readonly string[], groups: readonly SuiteGroup[]): SuiteListItem[] {
  const listed = new Set(tests);
  const out: SuiteListItem[] = [];
  let n = 0;
  const grouped = new Set<string>();
  groups.forEach((group, index) => {
    const files = group.files.filter((f) => listed.has(f));
    if (files.length === 0) return;
    out.push({ kind: "group", group, index });
    files.forEach((name, i) => {
      grouped.add(name);
      out.push({ kind: "test", name, n: ++n, groupIndex: index, first: i === 0, last: i === files.length - 1 });
    });
  });
  for (const name of tests) if (!grouped.has(name)) out.push({ kind: "test", name, n: ++n });
  return out;
}

export const groupOfTest = (groups: readonly SuiteGroup[], test: string): SuiteGroup | undefined =>
  groups.find((g) => g.files.includes(test));

/** The group that holds every selected test, if one does. */
export function selectionGroup(groups: readonly SuiteGroup[], selected: readonly string[]): SuiteGroup | undefined {
  if (selected.length === 0) return undefined;
  const group = groupOfTest(groups, selected[0]);
  return group && selected.every((t) => group.files.includes(t)) ? group : undefined;
}

/** Check boxes keep a selection inside one group, or outside every group. */
export function checkboxDisabled(groups: readonly SuiteGroup[], selected: readonly string[], test: string): boolean {
  if (selected.length === 0) return false;
  const group = selectionGroup(groups, selected);
  if (group) return !group.files.includes(test);
  return groupOfTest(groups, test) !== undefined;
}

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** The error of a new group's name, or undefined. */
export function newGroupNameError(name: string, groups: readonly SuiteGroup[]): string | undefined {
  if (name.trim() === "") return "Group name cannot be empty";
  if (groups.some((g) => sameName(g.name, name))) return "Group with this name already exists";
  const v = validateName(name);
  return v.error ? (v.reason ?? "Unknown error") : undefined;
}

/** The error of a group renamed to `name`, or undefined. */
export function renameGroupError(name: string, groups: readonly SuiteGroup[], index: number): string | undefined {
  if (groups.some((g, i) => i !== index && sameName(g.name, name))) return `A group named "${name}" already exists.`;
  const v = validateName(name);
  return v.error ? (v.reason ?? "Unknown error") : undefined;
}

/** Appends the tests to the group of that name (ignoring case), or creates it; a test sits in one group only. */
export function addToGroup(groups: readonly SuiteGroup[], name: string, tests: readonly string[]): SuiteGroup[] {
  const moving = new Set(tests);
  const at = groups.findIndex((g) => sameName(g.name, name));
  const out = groups
    .map((g, i) => (i === at ? g : { ...g, files: g.files.filter((f) => !moving.has(f)) }))
    .map((g, i) => (i === at ? { ...g, files: [...g.files, ...tests.filter((t) => !g.files.includes(t))] } : g));
  if (at < 0) out.push({ name, files: [...tests] });
  return out.filter((g) => g.files.length > 0);
}

export function removeFromGroups(groups: readonly SuiteGroup[], tests: readonly string[]): SuiteGroup[] {
  const leaving = new Set(tests);
  return groups.map((g) => ({ ...g, files: g.files.filter((f) => !leaving.has(f)) })).filter((g) => g.files.length > 0);
}

/** Swaps a test of a group with its neighbour (delta -1 up, +1 down). */
export function moveInGroup(
  groups: readonly SuiteGroup[],
  groupIndex: number,
  test: string,
  delta: -1 | 1,
): SuiteGroup[] {
  return groups.map((g, i) => {
    if (i !== groupIndex) return g;
    const at = g.files.indexOf(test);
    const to = at + delta;
    if (at < 0 || to < 0 || to >= g.files.length) return g;
    const files = [...g.files];
    [files[at], files[to]] = [files[to], files[at]];
    return { ...g, files };
  });
}

// ---------------------------------------------------------------- CSV export

export interface SuiteCsvTest {
  name: string;
  type?: string;
  summary?: string;
  priority?: string | number;
  automated: boolean;
  tags?: string[];
  detailedSteps: DetailedStep[];
}

export function suiteCsvText(tests: readonly SuiteCsvTest[]): string {
  return testsCsvText(
    tests.map((t) => ({ ...t, file: t.name, type: t.type ?? "Unknown" })),
    { oneLineCells: false, endWithNewline: false },
  );
}
