// Operations of a list of functions (page, custom, hook or API functions): commit with the
// duplicate check, delete, add, paste, the save-time fix-ups of a page function, the panels'
// expand preferences, the rewrite of references after a rename and the flow-graph links.
import { keptComment } from "./formatLimits";
import { type ApiFunction, newApiFunction } from "./apiCollection";
import { ApiStepTemplates } from "./catalogue";
import type { Commands } from "./commands";
import { type FileSystem, SEP, joinPath, pathTrail } from "./fileSystem";
import type { PageFunction } from "./page";
import { type ProjectSessionPreferences, clearExpandPreference, setExpandPreference } from "./preferences";
import { IO_LIMIT, type ProjectFs, eachLimited } from "./projectFs";
import { type Result, fail, ok } from "./result";
import { type AdvancedTemplate, type Step, StepPartType, returnStepTemplate } from "./steps";
import { LIBRARY_EXTENSIONS, LIBRARY_FOLDERS, TEST_EXTENSIONS } from "./usages";

export type FunctionSource = "page" | "api";
export type ListFunction = PageFunction | ApiFunction;

export const DUPLICATE_FUNCTION_NAME = "Duplicate function name";

// ---------------------------------------------------------------- list operations

export type CommitOutcome<F> =
  { success: true; data: F[]; renamed?: { from: string; to: string } } | { success: false; error: string };

/** Replaces the function at `index`; a name another function of the list has is refused. */
export function commitFunction<F extends { name: string }>(list: readonly F[], index: number, fn: F): CommitOutcome<F> {
  const name = fn.name.trim();
  if (name !== "" && list.some((other, i) => i !== index && other.name.trim() === name))
    return { success: false, error: DUPLICATE_FUNCTION_NAME };
  const before = list[index];
  const data = list.map((f, i) => (i === index ? fn : f));
  if (before && before.name !== "" && before.name !== fn.name)
    return { success: true, data, renamed: { from: before.name, to: fn.name } };
  return { success: true, data };
}

export const deleteFunction = <F>(list: readonly F[], index: number): F[] => list.filter((_, i) => i !== index);

export const emptyPageFunction = (customType?: string): PageFunction =>
  customType === undefined ? { name: "", params: [], steps: [] } : { name: "", params: [], steps: [], customType };

/** The list with a new function at its end, and the usage event the add sends. */
export function addFunction(
  list: readonly ListFunction[],
  source: FunctionSource,
  testType: string,
): { list: ListFunction[]; index: number; event: { name: string; properties?: Record<string, unknown> } } {
  const fn = source === "api" ? newApiFunction() : emptyPageFunction();
  return {
    list: [...list, fn],
    index: list.length,
    event: source === "api" ? { name: "added_api" } : { name: "added_function", properties: { testType } },
  };
}

/** "{name}_copy", then "{name}_copy1", "{name}_copy2"… the first no function of the list has. */
export function copyName(name: string, taken: readonly string[]): string {
  const names = new Set(taken);
  if (!names.has(name)) return name;
  let candidate = `${name}_copy`;
  for (let n = 1; names.has(candidate); n++) candidate = `${name}_copy${n}`;
  return candidate;
}

export type ClipboardFunction = { type: string; data?: unknown };

/** Whether the clipboard holds a function this list may paste. */
export function canPasteFunction(clipboard: ClipboardFunction, source: FunctionSource): boolean {
  const kind = source === "api" ? "api" : "page_fn";
  if (clipboard.type !== kind) return false;
  const data = clipboard.data as { name?: unknown; customType?: unknown } | null;
  if (!data || typeof data.name !== "string" || data.name === "") return false;
  return source === "api" || data.customType === undefined;
}

/** The list with the clipboard's function appended, or `clear` when the clipboard does not fit. */
export function pasteFunction(
  list: readonly ListFunction[],
  clipboard: ClipboardFunction,
  source: FunctionSource,
): { list: ListFunction[]; index: number } | { clear: true } {
  if (!canPasteFunction(clipboard, source)) return { clear: true };
  const copy = structuredClone(clipboard.data) as ListFunction;
  copy.name = copyName(
    copy.name,
    list.map((f) => f.name),
  );
  return { list: [...list, copy], index: list.length };
}

// ---------------------------------------------------------------- saving a page function

const isReturnStep = (s: Step) => s.returnStep === true || s.key === "return";

function fixReturnSteps(steps: readonly Step[], returnType: string | undefined): Step[] {
  if (!returnType || returnType === "none") return steps.filter((s) => !isReturnStep(s));
  if (steps.some(isReturnStep)) return [...steps];
  const next = steps.reduce((max, s) => Math.max(max, s.index ?? 0), 0) + 1;
  return [...steps, { ...returnStepTemplate(returnType), index: next }];
}

/** Return steps follow the return type; an advanced function that keeps its arguments gets `savedArgs`. */
export function preparePageFunctionForSave(fn: PageFunction, advanced?: AdvancedTemplate): PageFunction {
  const type = fn.returnData?.type;
  const out: PageFunction = { ...fn, steps: fixReturnSteps(fn.steps, type) };
  // The comment line is read back trimmed.
  if (fn.comment !== undefined) out.comment = keptComment(fn.comment);
  if (fn.secondary) out.secondary = { ...fn.secondary, steps: fixReturnSteps(fn.secondary.steps, type) };
  if (advanced?.preserveArgs) {
    const data = typeof fn.advancedData === "object" && fn.advancedData !== null ? fn.advancedData : {};
    out.advancedData = {
      ...data,
      savedArgs: Object.fromEntries(fn.params.map((p) => [p.name, "::" + p.name])),
    };
  }
  return out;
}

// ---------------------------------------------------------------- expand preferences

export const MANUAL_EXPAND_LIMIT = 3;
export const RENAME_EXPAND_LIMIT = 4;

/** A function a user has not filled in yet: it opens expanded. */
export function isNewFunction(fn: ListFunction, source: FunctionSource): boolean {
  if (source === "api") {
    const api = fn as ApiFunction;
    return !api.name || !api.baseUrl || (api.params ?? []).some((p) => !p.name);
  }
  return ((fn as PageFunction).steps ?? []).length === 0;
}

export function expandedFunctionNames(prefs: ProjectSessionPreferences, filePath: string): Set<string> {
  const rec = prefs.expandPreferences?.[filePath];
  return new Set([...(rec?.default ?? []), ...(rec?.manual ?? [])]);
}

export function expandFunctionByHand(prefs: ProjectSessionPreferences, filePath: string, name: string) {
  return setExpandPreference(prefs, filePath, name, "manual", MANUAL_EXPAND_LIMIT);
}

export function collapseFunction(prefs: ProjectSessionPreferences, filePath: string, name: string) {
  clearExpandPreference(prefs, filePath, name, "default");
  return clearExpandPreference(prefs, filePath, name, "manual");
}

export function expandNewFunction(prefs: ProjectSessionPreferences, filePath: string, name: string) {
  return setExpandPreference(prefs, filePath, name, "default");
}

/** A renamed function stays open under its new name. */
export function renameExpandedFunction(prefs: ProjectSessionPreferences, filePath: string, from: string, to: string) {
  const wasOpen = expandedFunctionNames(prefs, filePath).has(from);
  collapseFunction(prefs, filePath, from);
  return wasOpen ? setExpandPreference(prefs, filePath, to, "manual", RENAME_EXPAND_LIMIT) : prefs;
}

// ---------------------------------------------------------------- references

export type ReferenceKind = "function" | "api";

/** How a rename shows in step lines: the whole reference between its delimiters. */
export interface ReferenceRename {
  kind: ReferenceKind;
  from: string;
  to: string;
}

const API_ACTIONS = ApiStepTemplates.filter(
  (t) => t.parts[0]?.type === StepPartType.action && t.parts[1]?.type === StepPartType.api,
).map((t) => "--" + (t.parts[0].content ?? "") + "--");

// A step starts after an optional "#" (disabled), "::" (a call inside a code block) and "::name =".
const ASSIGNED_PREFIX = /^\s*#?(?:::)?::\s*[\w$]+\s*=\s*/;
const PLAIN_PREFIX = /^\s*#?(?:::)?\s*/;

function renameInLine(line: string, r: ReferenceRename): string | null {
  const prefix = (ASSIGNED_PREFIX.exec(line) ?? PLAIN_PREFIX.exec(line))?.[0] ?? "";
  let at = prefix.length;
  if (r.kind === "api") {
    const action = API_ACTIONS.find((a) => line.startsWith(a, at));
    if (!action) return null;
    at += action.length;
    while (line[at] === " " || line[at] === "\t") at++;
  }
  const [start, end] = r.kind === "api" ? ["{{", "}}"] : ["__", "__"];
  if (!line.startsWith(start, at)) return null;
  const close = line.indexOf(end, at + start.length);
  if (close < 0) return null;
  if (line.slice(at + start.length, close).trim() !== r.from) return null;
  return line.slice(0, at + start.length) + r.to + line.slice(close);
}

/** The text with every step reference equal to `from` replaced, and how many were replaced. */
export function renameReferencesInText(text: string, rename: ReferenceRename): { text: string; count: number } {
  let count = 0;
  const lines = text.split("\n").map((line) => {
    const next = renameInLine(line, rename);
    if (next === null) return line;
    count++;
    return next;
  });
  return { text: count === 0 ? text : lines.join("\n"), count };
}

function renameParts(
  step: Step,
  match: (content: string, fnType: string | undefined) => boolean,
  to: string,
  kind: ReferenceKind,
) {
  let n = 0;
  const type = kind === "api" ? StepPartType.api : StepPartType.custom_function;
  for (const part of step.parts ?? []) {
    if (part.type === type && typeof part.content === "string" && match(part.content.trim(), part.customFnType)) {
      part.content = to;
      n++;
    }
    if (step.key === "code" && part.customFunction) n += renameParts(part.customFunction, match, to, kind);
  }
  return n;
}

/** Renames the calls among already read steps, in place; `fnType` limits custom-function calls to one type. */
export function renameReferencesInSteps(
  steps: readonly Step[],
  kind: ReferenceKind,
  froms: readonly string[],
  to: (from: string) => string,
  fnType?: string,
): number {
  let n = 0;
  for (const step of steps)
    for (const from of froms)
      n += renameParts(step, (c, t) => c === from && (fnType === undefined || (t ?? "") === fnType), to(from), kind);
  return n;
}

export interface RenameTarget {
  kind: ReferenceKind;
  /** The file that defines the function: its own writes are the editor's. */
  filePath: string;
  /** References before and after, without delimiters: "Login > login", "Common::utils > add". */
  from: string;
  to: string;
}

export interface RenameReport {
  changed: string[];
  failed: { path: string; error: string }[];
}

/** Rewrites the references in every test and library file except the defining one. */
export async function renameFunctionReferences(
  pfs: ProjectFs,
  commands: Pick<Commands, "call">,
  projectDir: string,
  target: RenameTarget,
): Promise<Result<RenameReport>> {
  const searches: [string, string[]][] = [
    [joinPath(projectDir, "test"), [...TEST_EXTENSIONS, ".api.tc.vqmx"]],
    ...LIBRARY_FOLDERS.map((f): [string, string[]] => [joinPath(projectDir, ...f), LIBRARY_EXTENSIONS]),
  ];
  // The searches narrow the files to read; they run side by side, each one round trip.
  const found = await Promise.all(
    searches.map(async ([basePath, fileExtensions]) =>
      (await pfs.exists(basePath))
        ? commands.call("search_text_in_files", { text: target.from, basePath, fileExtensions, matchContent: true })
        : ok<string[]>([]),
    ),
  );
  const paths: string[] = [];
  const seen = new Set<string>();
  for (const reply of found) {
    if (!reply.success) return fail(reply.error);
    for (const p of reply.data)
      if (p !== target.filePath && !seen.has(p)) {
        seen.add(p);
        paths.push(p);
      }
  }
  // Read everything first, so a file that cannot be read stops the rename before any write.
  const reads = await pfs.readTexts(paths);
  const texts: string[] = [];
  for (const [i, r] of reads.entries()) {
    if (!r.success) return fail(`${paths[i]}: ${r.error}`);
    texts.push(r.data);
  }
  const rewrites: { path: string; text: string }[] = [];
  paths.forEach((path, i) => {
    const out = renameReferencesInText(texts[i], target);
    if (out.count > 0) rewrites.push({ path, text: out.text });
  });
  const outcomes = new Array<string | undefined>(rewrites.length);
  await eachLimited(rewrites.length, IO_LIMIT, async (i) => {
    const written = await pfs.writeText(rewrites[i].path, rewrites[i].text);
    outcomes[i] = written.success ? undefined : written.errorCode;
  });
  const report: RenameReport = { changed: [], failed: [] };
  rewrites.forEach(({ path }, i) => {
    const error = outcomes[i];
    if (error === undefined) report.changed.push(path);
    else report.failed.push({ path, error });
  });
  return ok(report);
}

/** The reference of a function of a file, as calls write it. */
export function functionReference(projectDir: string, filePath: string, name: string, customType?: string): string {
  const bases: [string, string[]][] = [
    ["custom", ["custom-functions", "functions"]],
    ["api", ["api"]],
    ["page", ["page"]],
  ];
  for (const [kind, parts] of bases) {
    const base = joinPath(projectDir, ...parts) + SEP;
    if (!filePath.startsWith(base)) continue;
    let rel = filePath.slice(base.length);
    rel = rel.replace(/\.(page|component|mpage|mcomponent|fn|api)\.vqmx$/, "");
    const display = pathTrail(rel) + " > " + name;
    return kind === "custom" ? `${customType || "Common"}::${display}` : display;
  }
  return name;
}

// ---------------------------------------------------------------- flow-graph links

export type FlowGraphChange =
  | { type: "params"; display: string; params: { name: string; type: string }[] }
  | { type: "rename"; display: string; newDisplay: string; newName: string }
  | { type: "delete"; display: string };

/** Brings the flow-graph nodes of a function up to date; only when the project has a `database.db`. */
export async function syncFunctionNodes(
  fs: FileSystem,
  commands: Pick<Commands, "call">,
  projectDir: string,
  change: FlowGraphChange,
  log: (message: string) => void = () => undefined,
): Promise<void> {
  try {
    if (!(await fs.exists(joinPath(projectDir, "database.db")))) return;
    const found = await commands.call("find_functions", { projPath: projectDir, name: change.display });
    if (!found.success) return log(`find_functions failed: ${found.error}`);
    for (const row of found.data) {
      let updatedParams: Record<string, unknown>;
      if (change.type === "params") {
        const old = Array.isArray(row.function_arguments) ? (row.function_arguments as { value?: unknown }[]) : [];
        updatedParams = {
          fn_id: row.id,
          function_arguments: change.params.map((p, i) => ({ name: p.name, type: p.type, value: old[i]?.value ?? "" })),
        };
      } else if (change.type === "rename") {
        updatedParams = { fn_id: row.id, label: change.newName, file_path: change.newDisplay };
      } else {
        updatedParams = { fn_id: row.id, status: "0", file_path: "", function_arguments: [] };
      }
      const updated = await commands.call("update_fnnodes_by_id", { projPath: projectDir, updatedParams });
      if (!updated.success) log(`update_fnnodes_by_id failed: ${updated.error}`);
      if (change.type === "delete") {
        const cleared = await commands.call("update_test_case_path", {
          projPath: projectDir,
          newValue: "",
          nodeId: row.node_id,
        });
        if (!cleared.success) log(`update_test_case_path failed: ${cleared.error}`);
      }
    }
  } catch (e) {
    log(`flow-graph update failed: ${e instanceof Error ? e.message : String(e)}`);
  }
}
