// What else names a file and follows its rename or delete: the tests of a feature (their
// `feature` metadata line) and the flow-graph rows of a page's functions.
import type { Commands, FunctionNodes } from "./commands";
import { joinPath } from "./fileSystem";
import { pageDisplayName } from "./page";
import type { ProjectFs } from "./projectFs";
import { featureDisplayName } from "./suites";

const FEATURE_LINE = ">>feature:";

export { featureDisplayName };

/**
 * The test text with its `feature` metadata line set to `next` (empty clears it), only when that
 * line names `current`; other lines, the summary among them, are never touched. Undefined when
 * the test does not belong to the feature.
 */
export function withFeatureLine(text: string, current: string, next: string): string | undefined {
  const lines = text.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (!line.startsWith(">>")) {
      if (line.trim() === "" && i > 0) break;
      continue;
    }
    if (!line.startsWith(FEATURE_LINE)) continue;
    if (line.slice(FEATURE_LINE.length).trim() !== current) return undefined;
    lines[i] = FEATURE_LINE + " " + next;
    return lines.join("\n");
  }
  return undefined;
}

/** Tests whose `feature` line names the feature. */
export async function testsOfFeature(pfs: ProjectFs, projectDir: string, display: string): Promise<string[]> {
  const found = await pfs.searchTextInFiles(
    display,
    joinPath(projectDir, "test"),
    [".web.tc.vqmx", ".api.tc.vqmx", ".mobile.tc.vqmx"],
    true,
  );
  const out: string[] = [];
  for (const path of found) {
    const r = await pfs.readText(path);
    if (r.success && withFeatureLine(r.data, display, display) !== undefined) out.push(path);
  }
  return out;
}

/** Points the feature's tests at its new name (or clears the line on delete); answers the paths not written. */
export async function moveFeatureOfTests(
  pfs: ProjectFs,
  projectDir: string,
  oldDisplay: string,
  newDisplay: string,
): Promise<string[]> {
  const failed: string[] = [];
  for (const path of await testsOfFeature(pfs, projectDir, oldDisplay)) {
    const r = await pfs.readKindText(path);
    const next = r.success ? withFeatureLine(r.data, oldDisplay, newDisplay) : undefined;
    if (next === undefined) continue;
    const w = await pfs.writeText(path, next);
    if (!w.success) failed.push(path);
  }
  return failed;
}

/** The row's new `file_path`, when it belongs to the page (the display name, then " > " or the end). */
export function movedFunctionPath(filePath: string, oldDisplay: string, newDisplay: string): string | undefined {
  if (filePath === oldDisplay) return newDisplay;
  if (filePath.startsWith(oldDisplay + " > ")) return newDisplay + filePath.slice(oldDisplay.length);
  return undefined;
}

/**
 * Keeps the flow graph's function rows in step with a renamed or deleted page; only when the
 * project has a `database.db`. Failures are logged: the graph is a view, the page already moved.
 */
export async function syncFunctionNodesOfPage(
  pfs: ProjectFs,
  commands: Pick<Commands, "call">,
  projectDir: string,
  pagePath: string,
  action: "rename" | "delete",
  newPath?: string,
): Promise<void> {
  if (!(await pfs.exists(joinPath(projectDir, "database.db")))) return;
  const pageDir = joinPath(projectDir, "page");
  const oldDisplay = pageDisplayName(pagePath, pageDir);
  const newDisplay = newPath ? pageDisplayName(newPath, pageDir) : "";
  const rows = await commands.call("find_functions_in_files", { projPath: projectDir, filePath: oldDisplay });
  if (!rows.success) return console.error("Flow-graph rows not read:", rows.error);
  for (const row of (Array.isArray(rows.data) ? rows.data : []) as FunctionNodes[]) {
    let updatedParams: Record<string, unknown>;
    if (action === "delete") updatedParams = { fn_id: row.id, status: "0", file_path: "", function_arguments: [] };
    else {
      const moved = movedFunctionPath(row.file_path, oldDisplay, newDisplay);
      if (moved === undefined) continue;
      updatedParams = { fn_id: row.id, file_path: moved };
    }
    const r = await commands.call("update_fnnodes_by_id", { projPath: projectDir, updatedParams });
    if (!r.success) console.error("Flow-graph row not updated:", r.error);
  }
}
