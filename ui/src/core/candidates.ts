// Finding runs of steps that an existing page function already performs, and replacing each
// run by one call of that function. The native search finds windows by step keys; the checks
// here bind the function's parameters to the values the steps use.
import { MobileStepTemplates, WebStepTemplates } from "./catalogue";
import type { Commands, SearchedFunction } from "./commands";
import { type FileSystem, joinPath } from "./fileSystem";
import { FileType } from "./fileTypes";
import {
  type Page,
  type PageFiles,
  type PageFunction,
  ProjectStepLookup,
  pagePathOfDisplayName,
  parsePage,
} from "./page";
import { type Step, type StepPart, type StepTemplate, StepPartType, cloneStep } from "./steps";
import { type StepLookup, TestCaseSyntax } from "./testCase";

export type { SearchedFunction };

/** A parameter of a candidate, bound to the text the steps use. */
export interface BoundParam {
  name: string;
  value: string;
  type: string;
}

export interface Candidate extends SearchedFunction {
  params: BoundParam[];
  steps: Step[];
}

/** What the search needs of the outside: the native port and the project's files. */
export interface CandidateEnv extends PageFiles {
  commands: Pick<Commands, "call">;
}

export interface ReuseResult {
  newSteps: Step[];
  /** By the 1-based line of each inserted call. */
  newCandidates: Record<number, Candidate>;
}

// ---------------------------------------------------------------- step-key patterns

const escapeRegex = (text: string) => text.replace(/[\\^$.|?*+()[\]{}]/g, "\\$&");
const VALUE = String.raw`(?:\[\[.+\]\]|::.+::)`;
const ARRAY = String.raw`(?:\{\[.+\]\}|\[\[.+\]\]|::.+::)`;
const BRACED = String.raw`\{\{.+\}\}`;
const VALUE_TYPES = new Set(["url", "text", "variable", "number", "keyboard_keys"]);
const BRACED_TYPES = new Set(["element", "network_log", "console_log", "soft_assert"]);
// A step that keeps its result is written "::name = " in front of its parts.
const RESULT_PREFIX = String.raw`(?:::\S+ = )?`;

function delimiters(type: string): [string, string] {
  const syntax = (TestCaseSyntax as Record<string, unknown>)[type] as { start?: string; end?: string } | undefined;
  if (syntax && typeof syntax.start === "string") return [syntax.start, syntax.end ?? ""];
  return [TestCaseSyntax.text.start, TestCaseSyntax.text.end];
}

function partPattern(part: StepPart): string {
  if (part.type === StepPartType.array) return ARRAY;
  if (VALUE_TYPES.has(part.type)) return VALUE;
  if (part.type === StepPartType.comparator) return ".+";
  if (BRACED_TYPES.has(part.type)) return BRACED;
  const [start, end] = delimiters(part.type);
  // A slot without fixed content holds a value or a variable.
  if (part.content === undefined || part.content === "") return `(?:${escapeRegex(start)}.+${escapeRegex(end)}|::.+::)`;
  return escapeRegex(start + part.content + end);
}

export function templatePattern(template: StepTemplate): string {
  return "^" + (template.returnData ? RESULT_PREFIX : "") + template.parts.map(partPattern).join(" ") + "$";
}

/** Template key → pattern over one step line, in catalogue order, then "function" and "comments". */
export function stepKeyPatterns(testType: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const t of testType === "mobile" ? MobileStepTemplates : WebStepTemplates) out[t.key] = templatePattern(t);
  out.function = "^__.*__.*(.* )*$";
  out.comments = "^#.*$";
  return out;
}

// ---------------------------------------------------------------- native search

export async function findCandidateFunctions(
  commands: Pick<Commands, "call">,
  projectDir: string,
  stepKeys: readonly string[],
  testType: string,
  pages?: readonly string[],
): Promise<SearchedFunction[]> {
  const reply = await commands.call("get_candidate_fns", {
    projPath: projectDir,
    testSteps: [...stepKeys],
    syntaxPatterns: stepKeyPatterns(testType),
    testCaseType: testType,
    ...(pages ? { pages: [...pages] } : {}),
  });
  return reply.success && Array.isArray(reply.data) ? reply.data : [];
}

// ---------------------------------------------------------------- small helpers

/** A comparable form of an address: host without "www.", clean path, sorted query. */
export function urlToName(text: string): string | undefined {
  const raw = text.startsWith("http://") || text.startsWith("https://") ? text : "http://" + text;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return undefined;
  }
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    path = url.pathname;
  }
  path = path.replace(/\/+/g, "/");
  if (path.endsWith("/")) path = path.slice(0, -1);
  const host = url.host.startsWith("www.") ? url.host.slice(4) : url.host;
  const params = [...url.searchParams.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const query = params.length > 0 ? "?" + params.map(([k, v]) => `${k}=${v}`).join("&") : "";
  return host + path + query;
}

const lastPiece = (display: string) => (display.split(" > ").pop() ?? "").trim();
const isVariable = (content: string | undefined) => (content ?? "").startsWith("::");
export const isCallStep = (step: Step) => step.parts[0]?.type === StepPartType.custom_function;
const DROPPED_FIRST: readonly string[] = [
  StepPartType.disabled_action,
  StepPartType.code_block,
  StepPartType.comment,
  StepPartType.disabled_function,
];
const isDropped = (step: Step) =>
  !!step.disabled || step.type === "code" || DROPPED_FIRST.includes(step.parts[0]?.type ?? "");

/** The called function's display name ("page > fn"); a bare name is on the caller's page. */
export function calleeName(step: Step, callerDisplay: string): string {
  const name = (step.parts[0]?.content ?? step.key).trim();
  if (name.includes(" > ")) return name;
  const pieces = callerDisplay.split(" > ");
  pieces[pieces.length - 1] = name;
  return pieces.join(" > ");
}

/** A call of the candidate's function with its bound parameters. */
export function functionCallStep(candidate: Pick<Candidate, "funcName" | "params">): Step {
  return {
    category: "Page",
    key: candidate.funcName,
    name: candidate.funcName,
    type: "customFunction",
    parts: [
      { type: StepPartType.custom_function, content: candidate.funcName, isCustomFunction: false },
      ...candidate.params.map((p) => ({
        type: p.type,
        placeholder: p.name,
        content: p.value,
        showLabel: true,
      })),
    ],
  };
}

const PAGE_KINDS: Record<string, [string, FileType][]> = {
  web: [
    [".page.vqmx", FileType.PAGE],
    [".component.vqmx", FileType.COMPONENT],
  ],
  mobile: [
    [".mpage.vqmx", FileType.MOBILE_PAGE],
    [".mcomponent.vqmx", FileType.MOBILE_COMPONENT],
  ],
};

export const pageTypeOfPath = (path: string): FileType =>
  path.endsWith(".component.vqmx")
    ? FileType.COMPONENT
    : path.endsWith(".mpage.vqmx")
      ? FileType.MOBILE_PAGE
      : path.endsWith(".mcomponent.vqmx")
        ? FileType.MOBILE_COMPONENT
        : FileType.PAGE;

/** Reads and parses one page file; undefined when it is missing or unreadable. */
export async function readPageAt(files: PageFiles, path: string): Promise<Page | undefined> {
  const read = await files.pfs.readText(path);
  if (!read.success) return undefined;
  const mobile = path.endsWith(".mpage.vqmx") || path.endsWith(".mcomponent.vqmx");
  return parsePage(read.data, { testType: mobile ? "mobile" : "web", filePath: path, lookup: files.lookup });
}

/** Resolves calls but takes every element as present: comparing steps needs no element check. */
function withoutElementChecks(lookup: StepLookup): StepLookup {
  return {
    pageFunctions: (d, t) => lookup.pageFunctions(d, t),
    localFunctions: (f, t) => lookup.localFunctions(f, t),
    allFunctions: (t) => lookup.allFunctions(t),
    apiFunction: (n) => lookup.apiFunction(n),
    dbQuery: (n) => lookup.dbQuery(n),
    elementExists: async () => true,
  };
}

/** The functions of the page file that holds the function of that display name. */
export async function pageFunctionsOf(
  files: PageFiles,
  functionDisplay: string,
  testType: string,
): Promise<{ path: string; functions: PageFunction[] } | undefined> {
  const pieces = functionDisplay.split(" > ").map((p) => p.trim());
  const stem = joinPath(files.projectDir, "page", ...pieces.slice(0, -1));
  for (const [ext] of PAGE_KINDS[testType === "mobile" ? "mobile" : "web"]) {
    const page = await readPageAt(files, stem + ext);
    if (page) return { path: stem + ext, functions: page.functions };
  }
  return undefined;
}

/** The page files that the element parts of a function's steps refer to. */
export async function elementsUsedBySteps(
  fn: Pick<PageFunction, "steps">,
  projectDir: string,
  fs: FileSystem,
): Promise<string[]> {
  const out: string[] = [];
  for (const step of fn.steps)
    for (const part of step.parts) {
      if (part.type !== StepPartType.element || !part.content || isVariable(part.content)) continue;
      const pieces = part.content.split(">").map((p) => p.trim());
      if (pieces.length < 2) continue;
      const path = await pagePathOfDisplayName(fs, ["page", ...pieces.slice(0, -1)].join(" > "), projectDir);
      if (!out.includes(path)) out.push(path);
    }
  return out;
}

// ---------------------------------------------------------------- expansion

type Expanded = { success: true; steps: Step[] } | { success: false };

/** Expands page functions into their plain steps, remembering each by name; stops at a cycle. */
export class FunctionExpander {
  private readonly done = new Map<string, Expanded>();
  private readonly active = new Set<string>();
  private readonly pages = new Map<string, Promise<{ path: string; functions: PageFunction[] } | undefined>>();

  constructor(
    private readonly files: PageFiles,
    private readonly testType: string,
  ) {}

  /** Seeds a function already read (a candidate's), so it is not looked up again. */
  async expandKnown(display: string, fn: PageFunction): Promise<Expanded> {
    const known = this.done.get(display);
    if (known) return known;
    if (this.active.has(display)) return { success: false };
    this.active.add(display);
    const out: Step[] = [];
    let ok = true;
    for (const step of fn.steps) {
      if (isDropped(step)) continue;
      if (isCallStep(step)) {
        const inner = await this.expand(calleeName(step, display));
        if (!inner.success) {
          ok = false;
          break;
        }
        out.push(...inner.steps);
      } else out.push(step);
    }
    this.active.delete(display);
    const result: Expanded = ok ? { success: true, steps: out } : { success: false };
    this.done.set(display, result);
    return result;
  }

  async expand(display: string): Promise<Expanded> {
    const known = this.done.get(display);
    if (known) return known;
    if (this.active.has(display)) return { success: false };
    const fn = await this.lookup(display);
    if (!fn) {
      this.done.set(display, { success: false });
      return { success: false };
    }
    return this.expandKnown(display, fn);
  }

  async lookup(display: string): Promise<PageFunction | undefined> {
    const pageKey = display.split(" > ").slice(0, -1).join(" > ");
    let page = this.pages.get(pageKey);
    if (!page) {
      page = pageFunctionsOf(this.files, display, this.testType);
      this.pages.set(pageKey, page);
    }
    return (await page)?.functions.find((f) => f.name.trim() === lastPiece(display));
  }
}

// ---------------------------------------------------------------- checks

const sameList = (a?: readonly string[], b?: readonly string[]) =>
  (a ?? []).length === (b ?? []).length && (a ?? []).every((v, i) => v === (b ?? [])[i]);
const arrayMeta = (p: StepPart) => p.arrayType ?? p.metadata?.arrayType;
const hasNestedCall = (p: StepPart) => p.customFunction !== undefined || !!p.isCustomFunction;
const elementName = (content: string) => (content.split(">").pop() ?? "").trim();

/**
 * Binds the function's parameters to the window's values; undefined when the window does not
 * do what the function does.
 */
export function bindWindow(
  windowSteps: readonly Step[],
  fnSteps: readonly Step[],
  params: readonly { name: string; type: string }[],
): BoundParam[] | undefined {
  if (windowSteps.length !== fnSteps.length) return undefined;
  const bound = new Map<string, string>();
  for (let i = 0; i < fnSteps.length; i++) {
    const s = windowSteps[i];
    const f = fnSteps[i];
    if (s.key !== f.key || s.parts.length !== f.parts.length) return undefined;
    for (let j = 0; j < f.parts.length; j++) {
      const sp = s.parts[j];
      const fp = f.parts[j];
      if (sp.type !== fp.type || sp.placeholder !== fp.placeholder) return undefined;
      if (!sameList(sp.definedValues, fp.definedValues) || arrayMeta(sp) !== arrayMeta(fp)) return undefined;
      if (hasNestedCall(sp) || hasNestedCall(fp)) return undefined;
      const sc = sp.content;
      const fc = fp.content;
      if (sc && fc && sc !== fc && isVariable(fc)) {
        const name = fc.slice(2);
        if (!params.some((p) => p.name === name && p.type === fp.type)) return undefined;
        const before = bound.get(name);
        if (before !== undefined && before !== sc) return undefined;
        bound.set(name, sc);
      } else if (fp.type === StepPartType.url) {
        const a = urlToName(sc ?? "");
        if (a === undefined || a !== urlToName(fc ?? "")) return undefined;
      } else if (fp.type === StepPartType.element) {
        if (elementName(sc ?? "") !== elementName(fc ?? "")) return undefined;
      } else if ((sc ?? "") !== (fc ?? "")) return undefined;
    }
  }
  const out: BoundParam[] = [];
  for (const p of params) {
    const value = bound.get(p.name);
    if (value === undefined) return undefined;
    out.push({ name: p.name, value, type: p.type });
  }
  return out;
}

/** Longest first (then earliest); each taken when neither its first nor last line is covered. */
export function chooseCandidates<C extends SearchedFunction>(candidates: readonly C[]): Map<number, C> {
  const order = [...candidates].sort(
    (a, b) => b.endIdx - b.startIdx - (a.endIdx - a.startIdx) || a.startIdx - b.startIdx,
  );
  const covered = new Set<number>();
  const chosen = new Map<number, C>();
  for (const c of order) {
    const last = c.endIdx - 1;
    if (covered.has(c.startIdx) || covered.has(last) || chosen.has(c.startIdx)) continue;
    for (let line = c.startIdx; line <= last; line++) covered.add(line);
    chosen.set(c.startIdx, c);
  }
  return chosen;
}

// ---------------------------------------------------------------- reuse

/** Replaces each run of steps that an existing page function performs by a call of it. */
export async function reuseFunctionsInSteps(
  env: CandidateEnv,
  steps: readonly Step[],
  testType = "web",
  pages?: readonly string[],
): Promise<ReuseResult> {
  const result: ReuseResult = { newSteps: [], newCandidates: {} };
  if (steps.length === 0) return result;
  const found = await findCandidateFunctions(
    env.commands,
    env.projectDir,
    steps.map((s) => s.key),
    testType,
    pages,
  );
  const checked = found.length > 0 ? await checkCandidates(env, steps, found, testType) : [];
  const chosen = chooseCandidates(checked);
  for (let i = 0; i < steps.length; i++) {
    const c = chosen.get(i + 1);
    if (!c) {
      result.newSteps.push(steps[i]);
      continue;
    }
    result.newSteps.push(functionCallStep(c));
    const line = result.newSteps.length;
    result.newCandidates[line] = { ...c, startIdx: line, endIdx: line + 1, steps: c.steps.map((s) => cloneStep(s)) };
    i = c.endIdx - 2;
  }
  return result;
}

/**
 * The candidates whose windows check out, with their parameters bound: the first of each window
 * in the search's order, since a later one of the same lines is never chosen over it.
 */
export async function checkCandidates(
  env: PageFiles,
  steps: readonly Step[],
  found: readonly SearchedFunction[],
  testType: string,
): Promise<Candidate[]> {
  env = { ...env, lookup: withoutElementChecks(env.lookup ?? new ProjectStepLookup(env.pfs.fs, env.projectDir)) };
  const expander = new FunctionExpander(env, testType);
  const pagesRead = new Map<string, Promise<Page | undefined>>();
  const functions = new Map<string, PageFunction | undefined>();
  for (const c of found) {
    if (functions.has(c.funcName)) continue;
    let page = pagesRead.get(c.filepath);
    if (!page) {
      page = readPageAt(env, c.filepath);
      pagesRead.set(c.filepath, page);
    }
    functions.set(
      c.funcName,
      (await page)?.functions.find((f) => f.name.trim() === lastPiece(c.funcName)),
    );
  }
  const expanded = new Map<string, Step[] | undefined>();
  for (const [name, fn] of functions) {
    const e = fn ? await expander.expandKnown(name, fn) : { success: false as const };
    expanded.set(name, e.success ? e.steps : undefined);
  }
  // A call in the given steps stands for the expanded steps of a candidate function.
  const flatten = (window: readonly Step[]): Step[] => {
    const out: Step[] = [];
    for (const s of window) {
      if (isDropped(s)) continue;
      if (isCallStep(s)) out.push(...(expanded.get((s.parts[0]?.content ?? s.key).trim()) ?? []));
      else out.push(s);
    }
    return out;
  };
  // Many functions are tried on the same window: each window is cut and flattened once.
  const windows = new Map<number, { steps: Step[]; flat: Step[]; hasElement: boolean; taken: boolean }>();
  const windowOf = (start: number, end: number) => {
    const key = start * (steps.length + 2) + end;
    let w = windows.get(key);
    if (!w) {
      const cut = steps.slice(start - 1, end - 1);
      w = {
        steps: cut,
        flat: flatten(cut),
        hasElement: cut.some((s) => s.parts.some((p) => p.type === StepPartType.element)),
        taken: false,
      };
      windows.set(key, w);
    }
    return w;
  };
  const out: Candidate[] = [];
  for (const c of found) {
    const fn = functions.get(c.funcName);
    const fnSteps = expanded.get(c.funcName);
    if (!fn || !fnSteps || c.startIdx < 1 || c.endIdx > steps.length + 1 || c.endIdx <= c.startIdx) continue;
    const window = windowOf(c.startIdx, c.endIdx);
    if (window.taken || (window.steps.length < 3 && !window.hasElement)) continue;
    const params = bindWindow(window.flat, fnSteps, fn.params);
    if (!params) continue;
    window.taken = true;
    // The steps are shared between candidates of one window; the chosen ones are copied.
    out.push({ ...c, params, steps: window.steps });
  }
  return out;
}
