// Where an element, API or function is referred to (before a delete or rename); the rename itself
// is `renameReferences`.
import type { Commands } from "./commands";
import type { FileSystem } from "./fileSystem";
import { SEP, joinPath, relativePath } from "./fileSystem";
import { type PageFunction, ProjectStepLookup, pageDisplayName, parsePage } from "./page";
import { type Result, fail, ok } from "./result";
import { type Step, type StepPart, StepPartType, cloneStep } from "./steps";
import { parseTestCase, testTypeOfPath } from "./testCase";

/** The search needs one command of the port. */
export type UsageCommands = Pick<Commands, "call">;

export type UsageKind = "element" | "api" | "function";

export interface UsageTarget {
  kind: UsageKind;
  /** The page, component, API or function file that defines the object. */
  filePath: string;
  /** The object's own name in that file. */
  name: string;
  /** "Common" or "Web" for custom functions. */
  customFnType?: string;
}

export interface UsageFile {
  path: string;
  /** Relative to the project, as the tree shows it. */
  relativePath: string;
  steps: Step[];
}

export interface Usages {
  displayName: string;
  searchText: string;
  files: UsageFile[];
}

export const TEST_EXTENSIONS = [".web.tc.vqmx", ".mobile.tc.vqmx"];
export const LIBRARY_FOLDERS = [["page"], ["custom-functions", "functions"], ["custom-functions", "hooks"]];
export const LIBRARY_EXTENSIONS = [
  ".page.vqmx",
  ".component.vqmx",
  ".api.vqmx",
  ".fn.vqmx",
  ".hook.vqmx",
  ".mpage.vqmx",
  ".mcomponent.vqmx",
];

const functionsDir = (projectDir: string) => joinPath(projectDir, "custom-functions", "functions");
const isUnder = (path: string, dir: string) => path.startsWith(dir + SEP);

/** The display name a reference uses: relative to `page`, `api` or `custom-functions/functions`. */
export function usageDisplayName(projectDir: string, target: UsageTarget): string {
  let base = joinPath(projectDir, "page");
  if (target.kind === "api") base = joinPath(projectDir, "api");
  else if (target.kind === "function" && isUnder(target.filePath, functionsDir(projectDir)))
    base = functionsDir(projectDir);
  return pageDisplayName(target.filePath, base) + " > " + target.name;
}

/** The reference in its delimiters; a custom function carries its own type prefix. */
export function usageSearchText(projectDir: string, target: UsageTarget): string {
  const display = usageDisplayName(projectDir, target);
  if (target.kind === "element" || target.kind === "api") return "{{" + display + "}}";
  const isCustom = isUnder(target.filePath, functionsDir(projectDir));
  const prefix = isCustom ? (target.customFnType || "Common") + "::" : "";
  return "__" + prefix + display + "__";
}

function partRefers(part: StepPart, kind: UsageKind, name: string): boolean {
  if (kind === "element") return part.type === StepPartType.element && part.content === name;
  if (kind === "function") return part.type === StepPartType.custom_function && part.content === name;
  if (part.type !== StepPartType.api) return false;
  const nestedName = part.customFunction?.parts[0]?.content ?? part.content ?? "";
  return nestedName.includes(name);
}

/** Whether the step refers to the object (for a code step, through one of its calls). */
export function stepRefersTo(step: Step, kind: UsageKind, name: string): boolean {
  if (step.key === "code") {
    return step.parts.some(
      (p) =>
        p.type === StepPartType.custom_function &&
        !!p.customFunction &&
        p.customFunction.parts.some((n) => partRefers(n, kind, name)),
    );
  }
  return step.parts.some((p) => partRefers(p, kind, name));
}

const fileTestType = (path: string) =>
  path.endsWith(".mpage.vqmx") || path.endsWith(".mcomponent.vqmx") ? "mobile" : "web";

function functionSteps(fns: readonly PageFunction[]): Step[] {
  const out: Step[] = [];
  for (const fn of fns) {
    out.push(...fn.steps);
    if (fn.secondary) out.push(...fn.secondary.steps);
  }
  return out;
}

async function search(
  commands: UsageCommands,
  text: string,
  basePath: string,
  extensions: readonly string[],
): Promise<Result<string[]>> {
  const reply = await commands.call("search_text_in_files", {
    text,
    basePath,
    fileExtensions: [...extensions],
    matchContent: true,
  });
  if (!reply.success) return fail(reply.error);
  return ok(Array.isArray(reply.data) ? reply.data : []);
}

async function readText(fs: FileSystem, path: string): Promise<string | undefined> {
  try {
    return await fs.readTextFile(path);
  } catch {
    return undefined;
  }
}

/** The usages in tests, in library files and in the object's own file (shown with index 0). */
export async function findUsages(
  fs: FileSystem,
  commands: UsageCommands,
  projectDir: string,
  target: UsageTarget,
): Promise<Result<Usages>> {
  const displayName = usageDisplayName(projectDir, target);
  const searchText = usageSearchText(projectDir, target);
  const lookup = new ProjectStepLookup(fs, projectDir);
  const files: UsageFile[] = [];
  const add = (path: string, steps: Step[]) => {
    if (steps.length > 0) files.push({ path, relativePath: relativePath(path, projectDir) ?? path, steps });
  };

  const testExtensions = target.kind === "element" ? TEST_EXTENSIONS : [...TEST_EXTENSIONS, ".api.tc.vqmx"];
  const tests = await search(commands, searchText, joinPath(projectDir, "test"), testExtensions);
  if (!tests.success) return tests;
  // The tests are read a few at a time (each read is a round trip to the native side), listed in order.
  const found: (Step[] | undefined)[] = new Array(tests.data.length);
  let next = 0;
  const worker = async () => {
    while (next < tests.data.length) {
      const i = next++;
      const path = tests.data[i];
      const text = await readText(fs, path);
      if (text === undefined) continue;
      const tc = await parseTestCase(text, { testType: testTypeOfPath(path), lookup, filePath: path });
      found[i] = tc.steps.filter((s) => stepRefersTo(s, target.kind, displayName));
    }
  };
  await Promise.all(Array.from({ length: Math.min(16, tests.data.length) }, worker));
  tests.data.forEach((path, i) => found[i] && add(path, found[i]));

  for (const folder of LIBRARY_FOLDERS) {
    const found = await search(commands, searchText, joinPath(projectDir, ...folder), LIBRARY_EXTENSIONS);
    if (!found.success) return found;
    for (const path of found.data) {
      if (path === target.filePath) continue;
      const text = await readText(fs, path);
      if (text === undefined) continue;
      const page = await parsePage(text, {
        testType: fileTestType(path),
        filePath: path,
        lookup,
        textFilter: searchText,
      });
      add(
        path,
        functionSteps(page.functions).filter((s) => stepRefersTo(s, target.kind, displayName)),
      );
    }
  }

  const own = await readText(fs, target.filePath);
  if (own !== undefined) {
    const page = await parsePage(own, { testType: fileTestType(target.filePath), filePath: target.filePath, lookup });
    const steps = functionSteps(page.functions)
      .filter((s) => stepRefersTo(s, target.kind, target.name) || stepRefersTo(s, target.kind, displayName))
      .map((s) => ({ ...cloneStep(s), index: 0 }));
    add(target.filePath, steps);
  }
  return ok({ displayName, searchText, files });
}
