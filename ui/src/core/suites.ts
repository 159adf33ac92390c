// Suite files and keeping them in step with renamed tests.
import { SEP, joinPath } from "./fileSystem";
import { FILE_NOT_PRESENT, type ProjectFs, type ReadResult, errorText } from "./projectFs";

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
  return named.split(SEP).join(" > ");
}

export async function readSuiteFile(pfs: ProjectFs, path: string): Promise<ReadResult<Suite>> {
  const r = await pfs.readText(path);
  if (!r.success) return { success: false, error: FILE_NOT_PRESENT };
  try {
    return { success: true, data: r.data.trim() === "" ? {} : (JSON.parse(r.data) as Suite) };
  } catch (e) {
    return { success: false, error: errorText(e) };
  }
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
