// Where an element, API or function is referred to (before a delete or rename); the rename itself
// is `renameReferences`.
import type { Commands } from "./commands";
import type { FileSystem } from "./fileSystem";
import { SEP, joinPath, relativePath } from "./fileSystem";
import { type PageFunction, ProjectStepLookup, pageDisplayName, parsePage } from "./page";
import { type Result, fail, ok } from "./result";
import { type Step, type StepPart, StepPartType, cloneStep } from "./steps";
import {
  type ParseContext,
  type StepLookup,
  TestCaseSyntax as S,
  parseStepLine,
  parseSteps,
  testTypeOfPath,
} from "./testCase";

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

/**
 * Starts the reads that parsing references to the file `display` looks up, so they run beside
 * the search instead of waiting behind the reads of every found file.
 */
export function prefetchLookup(lookup: StepLookup, scope: "page" | "custom" | "api", display: string): void {
  const started =
    scope === "page"
      ? [lookup.elementExists(display + " > ", undefined, "web"), lookup.pageFunctions(display, "web")]
      : scope === "custom"
        ? [lookup.allFunctions("web")]
        : [lookup.apiFunction(display + " > ")];
  for (const p of started) void p.catch(() => undefined);
}

/** Whether a line may be a comment (numbered as no step): the parser decides for these. */
function mayBeComment(line: string): boolean {
  const eq = line.indexOf("=");
  const text = line.startsWith(S.variable.start) && eq >= 0 ? line.slice(eq + 1).trim() : line;
  return text.startsWith(S.comment.start);
}

/**
 * The steps of a test whose lines hold `needle`, numbered as in the whole test: only those are
 * parsed, the others only walked, so a long test that refers once costs one step's parse.
 */
export async function stepsHolding(text: string, needle: string, ctx: ParseContext): Promise<Step[]> {
  if (!text.includes(needle)) return [];
  const lines = text.split("\n");
  // Each unit is one step of the test: a line, or a code block with its delimiters.
  const units: { lines: string[]; held: boolean }[] = [];
  for (let i = 0; i < lines.length; i++) {
    const trimmed = lines[i].trim();
    if (trimmed.startsWith(S.code_block.start)) {
      let j = i + 1;
      while (j < lines.length && lines[j].trim() !== S.code_block.end) j++;
      const block = lines.slice(i, j + 1);
      units.push({ lines: block, held: block.some((l) => l.includes(needle)) });
      i = j;
    } else if (trimmed.startsWith(S.detailedSteps.start)) {
      while (i + 1 < lines.length && lines[i + 1].trim() !== S.detailedSteps.end) i++;
      i++;
    } else if (trimmed !== "" && !trimmed.startsWith(S.metaData.start)) {
      units.push({ lines: [trimmed], held: trimmed.includes(needle) });
    }
  }
  const held = units.filter((u) => u.held);
  // One step per unit, in order.
  const steps = await parseSteps(
    held.flatMap((u) => u.lines),
    ctx,
  );
  let index = 1;
  let k = 0;
  for (const unit of units) {
    let numbered: boolean;
    if (unit.held) {
      const step = steps[k++];
      numbered = step.key !== "comment";
      if (numbered) step.index = index;
    } else if (unit.lines.length > 1 || !mayBeComment(unit.lines[0])) numbered = true;
    else numbered = (await parseStepLine(unit.lines[0], ctx)).key !== "comment";
    if (numbered) index++;
  }
  return steps;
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
  const fileDisplay = displayName.slice(0, displayName.lastIndexOf(" > "));
  const custom = target.kind === "function" && isUnder(target.filePath, functionsDir(projectDir));
  prefetchLookup(lookup, target.kind === "api" ? "api" : custom ? "custom" : "page", fileDisplay);
  const files: UsageFile[] = [];
  const add = (path: string, steps: Step[]) => {
    if (steps.length > 0) files.push({ path, relativePath: relativePath(path, projectDir) ?? path, steps });
  };

  const testExtensions = target.kind === "element" ? TEST_EXTENSIONS : [...TEST_EXTENSIONS, ".api.tc.vqmx"];
  const searches = await Promise.all([
    search(commands, searchText, joinPath(projectDir, "test"), testExtensions),
    ...LIBRARY_FOLDERS.map((folder) =>
      search(commands, searchText, joinPath(projectDir, ...folder), LIBRARY_EXTENSIONS),
    ),
  ]);
  for (const found of searches) if (!found.success) return found;
  const [tests, ...libraries] = searches.map((found) => (found.success ? found.data : []));
  const refers = (s: Step) => stepRefersTo(s, target.kind, displayName);
  // Every read is asked for at once (the shell answers them in batches); each file is parsed as
  // soon as its text is in, while the later ones are still on their way.
  const testTexts = tests.map((path) => readText(fs, path));
  const libraryPaths = libraries.flat().filter((path) => path !== target.filePath);
  const libraryTexts = libraryPaths.map((path) => readText(fs, path));
  const ownText = readText(fs, target.filePath);
  for (const [i, path] of tests.entries()) {
    const text = await testTexts[i];
    if (text === undefined) continue;
    const ctx = { testType: testTypeOfPath(path), lookup, filePath: path };
    add(path, (await stepsHolding(text, searchText, ctx)).filter(refers));
  }
  for (const [i, path] of libraryPaths.entries()) {
    const text = await libraryTexts[i];
    if (text === undefined) continue;
    const page = await parsePage(text, {
      testType: fileTestType(path),
      filePath: path,
      lookup,
      textFilter: searchText,
    });
    add(path, functionSteps(page.functions).filter(refers));
  }

  const own = await ownText;
  if (own !== undefined) {
    const page = await parsePage(own, { testType: fileTestType(target.filePath), filePath: target.filePath, lookup });
    const steps = functionSteps(page.functions)
      .filter((s) => stepRefersTo(s, target.kind, target.name) || refers(s))
      .map((s) => ({ ...cloneStep(s), index: 0 }));
    add(target.filePath, steps);
  }
  return ok({ displayName, searchText, files });
}
