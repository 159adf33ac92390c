// Custom-functions files (`.fn.vqmx`) and hooks files (`.hook.vqmx`): both hold function blocks
// of the page format; hooks add their test types and whether they apply to every test.
import { type FileSystem, joinPath, pathTrail, relativePath } from "./fileSystem";
import type { FileEntry } from "./fileTypes";
import { type PageFunction, ProjectStepLookup, parsePage, serializeFunction, serializePage } from "./page";
import { FILE_NOT_PRESENT, type ProjectFs, type WriteResult } from "./projectFs";
import type { Result } from "./result";
import type { AdvancedParam } from "./steps";
import type { StepLookup } from "./testCase";

export const FUNCTIONS_FOLDER = ["custom-functions", "functions"] as const;
export const HOOKS_FOLDER = ["custom-functions", "hooks"] as const;
export const HOOKS_EXTENSION = ".hook.vqmx";

export interface CustomFunctionsFile {
  metadata: { summary: string };
  functions: PageFunction[];
}

export const HOOK_NAMES = ["beforeAll", "beforeEach", "afterEach", "afterAll"] as const;
export type HookName = (typeof HOOK_NAMES)[number];

export interface HooksFile {
  testTypes: string[];
  forAllTests: boolean;
  beforeAll?: PageFunction;
  beforeEach?: PageFunction;
  afterEach?: PageFunction;
  afterAll?: PageFunction;
}

export interface FunctionFileReadOptions {
  lookup?: StepLookup;
}

const lookupFor = (pfs: ProjectFs, projectDir: string, opts: FunctionFileReadOptions) =>
  opts.lookup ?? new ProjectStepLookup(pfs.fs, projectDir);

export async function readCustomFunctionsFile(
  pfs: ProjectFs,
  entry: FileEntry,
  projectDir: string,
  opts: FunctionFileReadOptions = {},
): Promise<Result<CustomFunctionsFile>> {
  const read = await pfs.readKindText(entry.path);
  if (!read.success) return { success: false, error: read.error };
  const page = await parsePage(read.data, {
    testType: "web",
    filePath: entry.path,
    lookup: lookupFor(pfs, projectDir, opts),
  });
  return {
    success: true,
    data: { metadata: { summary: String(page.metaData.summary ?? "") }, functions: page.functions },
  };
}

export function serializeCustomFunctions(file: CustomFunctionsFile): string {
  return serializePage({
    metaData: { summary: file.metadata?.summary ?? "" },
    elements: [],
    functions: file.functions,
  });
}

export const writeCustomFunctionsFile = (pfs: ProjectFs, file: CustomFunctionsFile, entry: FileEntry) =>
  pfs.writeTextInDir(serializeCustomFunctions(file), entry.path, undefined, true);

// ---------------------------------------------------------------- hooks

interface HooksMeta {
  testTypes: string[];
  forAllTests: boolean;
}

function readHooksMeta(text: string): HooksMeta {
  const meta: HooksMeta = { testTypes: [], forAllTests: true };
  for (const line of text.split("\n")) {
    if (!line.startsWith(">>")) continue;
    const body = line.slice(2);
    const colon = body.indexOf(":");
    const key = (colon < 0 ? body : body.slice(0, colon)).trim();
    const value = colon < 0 ? "" : body.slice(colon + 1).trim();
    if (key === "testTypes")
      meta.testTypes = value
        .split(",")
        .map((s) => s.trim())
        .filter((s) => s !== "");
    else if (key === "forAllTests") meta.forAllTests = value !== "false";
  }
  return meta;
}

/** The catalogue the hook steps are read with. */
export const hooksTestType = (testTypes: readonly string[]) =>
  testTypes.includes("mobile") && !testTypes.includes("web") ? "mobile" : "web";

export async function parseHooksText(text: string, filePath: string, lookup?: StepLookup): Promise<HooksFile> {
  const meta = readHooksMeta(text);
  const page = await parsePage(text, { testType: hooksTestType(meta.testTypes), filePath, lookup });
  const out: HooksFile = { testTypes: meta.testTypes, forAllTests: meta.forAllTests };
  for (const fn of page.functions)
    if ((HOOK_NAMES as readonly string[]).includes(fn.name)) out[fn.name as HookName] = fn;
  return out;
}

export async function readHooksFile(
  pfs: ProjectFs,
  entry: FileEntry,
  projectDir: string,
  opts: FunctionFileReadOptions = {},
): Promise<Result<HooksFile>> {
  const read = await pfs.readKindText(entry.path);
  if (!read.success) return { success: false, error: read.error };
  return { success: true, data: await parseHooksText(read.data, entry.path, lookupFor(pfs, projectDir, opts)) };
}

export function serializeHooks(hooks: HooksFile): string {
  let out =
    ">>testTypes: " +
    (hooks.testTypes ?? []).join(", ") +
    "\n>>forAllTests: " +
    (hooks.forAllTests === false ? "false" : "true");
  for (const name of HOOK_NAMES) {
    const fn = hooks[name];
    if (fn) out += serializeFunction(fn);
  }
  return out;
}

export const writeHooksFile = (pfs: ProjectFs, hooks: HooksFile, entry: FileEntry): Promise<WriteResult> =>
  pfs.writeTextInDir(serializeHooks(hooks), entry.path, undefined, true);

/** Display name of a hooks file: its path below the hooks folder, " > " between folders. */
export function hooksDisplayName(path: string, projectDir: string): string {
  const rel = relativePath(path, joinPath(projectDir, ...HOOKS_FOLDER)) ?? path;
  const stem = rel.endsWith(HOOKS_EXTENSION) ? rel.slice(0, -HOOKS_EXTENSION.length) : rel;
  return pathTrail(stem);
}

/** The hooks a suite may add: not applied to every test, and for the given test type. */
export async function listOptionalHooks(fs: FileSystem, projectDir: string, testType: string): Promise<string[]> {
  const dir = joinPath(projectDir, ...HOOKS_FOLDER);
  try {
    if (!(await fs.exists(dir))) return [];
    const entries = (await fs.readDir(dir, true)).filter((e) => !e.isDir && e.name.endsWith(HOOKS_EXTENSION));
    entries.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
    const out: string[] = [];
    for (const e of entries) {
      let text: string;
      try {
        text = await fs.readTextFile(e.path);
      } catch {
        continue;
      }
      const meta = readHooksMeta(text);
      if (meta.forAllTests) continue;
      if (meta.testTypes.length > 0 && !meta.testTypes.includes(testType)) continue;
      out.push(hooksDisplayName(e.path, projectDir));
    }
    return out;
  } catch {
    return [];
  }
}

// ---------------------------------------------------------------- advanced function data

const ITEM_START: Record<string, string> = { text: "[[", number: "[[", element: "{{", variable: "::" };
const ITEM_END: Record<string, string> = { text: "]]", number: "]]", element: "}}", variable: "::" };

/** What a datum's field shows: array items wrapped in their type's keys and joined with ",". */
export function advancedShownValue(field: AdvancedParam, value: unknown): string {
  if (value === undefined || value === null) return "";
  if (Array.isArray(value)) {
    const t = field.arrayType ?? "text";
    return value.map((v) => (ITEM_START[t] ?? "[[") + String(v) + (ITEM_END[t] ?? "]]")).join(",");
  }
  return String(value);
}

function scalarValue(type: string, text: string): unknown {
  if (type === "number" && !text.startsWith("::") && text.trim() !== "" && Number.isFinite(Number(text)))
    return Number(text);
  if (type === "boolean") return text.trim().toLowerCase() === "true";
  return text;
}

/** The stored value of a field's text: arrays cut at their end keys, each item converted like a single value. */
export function advancedStoredValue(field: AdvancedParam, text: string): unknown {
  if (field.type !== "array") return scalarValue(field.type, text);
  const t = field.arrayType ?? "text";
  const start = ITEM_START[t] ?? "[[";
  return text
    .split(ITEM_END[t] ?? "]]")
    .map((item) => item.replace(/^[,\s]+/, ""))
    .map((item) => (item.startsWith(start) ? item.slice(start.length) : item))
    .filter((item) => item !== "")
    .map((item) => scalarValue(t, item));
}

export { FILE_NOT_PRESENT };
