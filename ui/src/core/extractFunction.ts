// Turning selected steps into new page functions: one per page the steps act on, literals
// turned into arguments, and one call that replaces the selection. Pure planning here; the
// dialog shows and edits the plan, `saveExtraction` writes it.
import { functionStepsLimit } from "./formatLimits";
import { isCallStep, pageTypeOfPath } from "./candidates";
import { type FileSystem, joinPath, lastComponent } from "./fileSystem";
import type { Page, PageFiles, PageFunction } from "./page";
import { pageDisplayName, pagePathOfDisplayName, parsePage, savePage } from "./page";
import type { Result } from "./result";
import { type Step, type StepPart, StepPartType, cloneStep } from "./steps";

export interface ExtractParam {
  name: string;
  type: string;
  /** The literal or variable the steps used. */
  value: string;
  /** "::" and the name: what the steps hold in its place. */
  content: string;
}

export interface ExtractedFunction {
  name: string;
  index: number;
  /** Page file path; empty until chosen. */
  page: string;
  steps: Step[];
  params: ExtractParam[];
  /** Page paths it calls into. */
  dependencies: string[];
  comment?: string;
}

export interface Extraction {
  callerStep: Step;
  mainFunction: ExtractedFunction;
  functions: ExtractedFunction[];
}

export const MAIN_FUNCTION_NAME = "__function_0__";
export const NO_PAGES = "Assign pages for all the functions";
export const DEFAULT_NAMES = "Assign names for functions and arguments";
export const UNSAVED_ELEMENTS = "Save the unsaved elements to proceed!!";
export const functionExists = (name: string) => `Function with name ${name} already existis!`;
export const pageUnreadable = (path: string, error: string) => `Page ${path} could not be read: ${error}`;

const NOT_ARGUMENTS = ["::secrets.", "::constants.", "::urls."];
const isVariable = (content: string | undefined) => (content ?? "").startsWith("::");
const variableName = (content: string) => content.slice(2);

/** The display name of a page path below the project's page folder ("" for none). */
export const pageDisplayOf = (projectDir: string, page: string) =>
  page ? pageDisplayName(page, joinPath(projectDir, "page")) : "";

interface Arg {
  name: string;
  type: string;
  value: string;
}

interface Run {
  page: string | undefined;
  steps: Step[];
  args: Arg[];
  returned: Set<string>;
}

export interface ExtractOptions {
  projectDir: string;
  fs: FileSystem;
  /** The main function's name (a whiteboard node's label); `__function_0__` when absent. */
  mainName?: string;
}

const callStep = (fnDisplay: string, parts: StepPart[], extracted: boolean): Step => ({
  key: fnDisplay,
  name: fnDisplay,
  type: "customFunction",
  category: "Page",
  parts: [{ type: StepPartType.custom_function, content: fnDisplay }, ...parts],
  ...(extracted ? { extractedFnCall: true } : {}),
});

const commentStep = (text: string): Step => ({
  key: "comment",
  name: "comment",
  parts: [{ type: StepPartType.comment, content: text }],
});

/** Builds the extraction of the given steps (already with existing functions reused). */
export async function buildExtraction(steps: readonly Step[], opts: ExtractOptions): Promise<Extraction> {
  const pageDir = joinPath(opts.projectDir, "page");
  const pageOfDisplay = new Map<string, Promise<string>>();
  const pagePathOf = (display: string) => {
    let p = pageOfDisplay.get(display);
    if (!p) {
      p = pagePathOfDisplayName(opts.fs, display, pageDir);
      pageOfDisplay.set(display, p);
    }
    return p;
  };
  const produced = new Set<string>();
  for (const s of steps) if (s.returnData?.varName) produced.add(s.returnData.varName);

  let argCount = 0;
  let mainPage: string | undefined;
  const main: ExtractedFunction = {
    name: opts.mainName || MAIN_FUNCTION_NAME,
    index: 1,
    page: "",
    steps: [],
    params: [],
    dependencies: [],
  };
  const further: ExtractedFunction[] = [];
  // Which further function returns each variable.
  const returnedBy = new Map<string, string>();
  const addParam = (fn: ExtractedFunction, a: Arg) => {
    if (!fn.params.some((p) => p.name === a.name))
      fn.params.push({ name: a.name, type: a.type, value: a.value, content: "::" + a.name });
  };

  let run: Run = { page: undefined, steps: [], args: [], returned: new Set() };
  const closeRun = async (closedByCall: boolean) => {
    if (run.steps.length === 0) return;
    for (const a of run.args) if (!(isVariable(a.value) && produced.has(variableName(a.value)))) addParam(main, a);
    if (run.page === mainPage || closedByCall) {
      main.steps.push(...run.steps);
      return;
    }
    const n = further.length + 1;
    const fn: ExtractedFunction = {
      name: `__function_${n}__`,
      index: n + 1,
      page: run.page ?? "",
      steps: run.steps.map((s) => cloneStep(s)),
      params: [],
      dependencies: [],
    };
    for (const a of run.args) addParam(fn, a);
    further.push(fn);
    for (const a of run.args) {
      const from = isVariable(a.value) ? returnedBy.get(variableName(a.value)) : undefined;
      if (from)
        main.steps.push(
          commentStep(
            `${variableName(a.value)} is from function "${from}", return value from the function and use it here.`,
          ),
        );
    }
    for (const v of run.returned) returnedBy.set(v, fn.name);
    const display = `${pageDisplayOf(opts.projectDir, fn.page)} > ${fn.name}`;
    const parts: StepPart[] = fn.params.map((p) => ({
      type: p.type,
      placeholder: p.name,
      showLabel: true,
      content: isVariable(p.value) && produced.has(variableName(p.value)) ? p.value : p.content,
    }));
    main.steps.push(callStep(display, parts, true));
    if (fn.page && !main.dependencies.includes(fn.page)) main.dependencies.push(fn.page);
  };

  for (const original of steps) {
    const step = cloneStep(original);
    const call = isCallStep(step);
    // The page of the step.
    let page: string | undefined;
    if (call) {
      const display = (step.parts[0].content ?? step.key).split(" > ").slice(0, -1).join(" > ");
      page = display ? await pagePathOf(display) : undefined;
    } else {
      const pages = new Set<string>();
      for (const part of step.parts) {
        if (part.type !== StepPartType.element || !part.content || isVariable(part.content)) continue;
        const pieces = part.content.split(">").map((p) => p.trim());
        if (pieces.length > 1) pages.add(await pagePathOf(pieces.slice(0, -1).join(" > ")));
        part.content = pieces[pieces.length - 1];
      }
      page = pages.size === 1 ? [...pages][0] : undefined;
    }
    // Its arguments; variables that an earlier step of this run returned stay as they are.
    const sameRun = page === undefined || run.page === undefined || page === run.page;
    const args: Arg[] = [];
    step.parts.forEach((part, i) => {
      const content = part.content;
      if (content === undefined || (call && i === 0)) return;
      if (isVariable(content)) {
        if (NOT_ARGUMENTS.some((p) => content.startsWith(p))) return;
        if (sameRun && run.returned.has(variableName(content))) return;
      } else if (part.type !== StepPartType.text && !(call && i > 0)) return;
      const name = `__argument_${++argCount}__`;
      args.push({ name, type: part.type, value: content });
      part.content = "::" + name;
    });
    // Which run it joins.
    if (!call && page !== undefined && mainPage === undefined) mainPage = page;
    const joins = page === undefined || run.page === undefined || page === run.page || (call && run.page === mainPage);
    if (!joins) {
      await closeRun(call);
      run = { page: call ? mainPage : page, steps: [], args: [], returned: new Set() };
    } else if (run.page === undefined && !call && page !== undefined) run.page = page;
    run.steps.push(step);
    run.args.push(...args);
    if (step.returnData?.varName) run.returned.add(step.returnData.varName);
  }
  await closeRun(false);
  main.page = mainPage ?? "";

  const mainDisplay = pageDisplayOf(opts.projectDir, main.page);
  for (const s of main.steps) {
    if (!isCallStep(s) || s.extractedFnCall) continue;
    const full = s.parts[0].content ?? s.key;
    const display = full.split(" > ").slice(0, -1).join(" > ");
    if (!display) continue;
    const page = await pagePathOf(display);
    if (page === main.page) {
      const bare = full.split(" > ").pop() ?? full;
      s.key = bare;
      s.name = bare;
      s.parts[0].content = bare;
    } else if (!main.dependencies.includes(page)) main.dependencies.push(page);
  }

  const extraction: Extraction = {
    callerStep: callerStepOf(main, mainDisplay),
    mainFunction: main,
    functions: further,
  };
  mergeEqualArguments(extraction);
  extraction.callerStep = callerStepOf(main, mainDisplay);
  main.steps = numbered(main.steps);
  for (const f of further) f.steps = numbered(f.steps);
  return extraction;
}

function numbered(steps: Step[]): Step[] {
  let index = 1;
  return steps.map((s) => (s.key === "comment" ? s : { ...s, index: index++ }));
}

function callerStepOf(main: ExtractedFunction, mainDisplay: string): Step {
  const display = mainDisplay ? `${mainDisplay} > ${main.name}` : main.name;
  return callStep(
    display,
    main.params.map((p) => ({ type: p.type, placeholder: p.name, showLabel: true, content: p.value })),
    false,
  );
}

const allFunctions = (ex: Extraction) => [ex.mainFunction, ...ex.functions];

function renameContent(steps: Step[], from: string, to: string) {
  for (const s of steps) for (const p of s.parts) if (p.content === "::" + from) p.content = "::" + to;
}

/** Arguments of equal type and value become one, under the first one's name. */
function mergeEqualArguments(ex: Extraction) {
  const first: ExtractParam[] = [];
  for (const fn of allFunctions(ex)) {
    const kept: ExtractParam[] = [];
    for (const p of fn.params) {
      const same = first.find((f) => f.type === p.type && f.value === p.value);
      if (!same) {
        first.push(p);
        kept.push(p);
        continue;
      }
      if (same.name !== p.name) for (const f of allFunctions(ex)) renameContent(f.steps, p.name, same.name);
      if (!kept.some((k) => k.name === same.name)) kept.push({ ...p, name: same.name, content: "::" + same.name });
    }
    fn.params = kept;
  }
}

// ---------------------------------------------------------------- edits of the dialog

const copyOf = (ex: Extraction): Extraction => structuredClone(ex);
const functionAt = (ex: Extraction, index: number) =>
  index === ex.mainFunction.index ? ex.mainFunction : ex.functions.find((f) => f.index === index);

function renameCall(steps: Step[], from: string, to: string) {
  for (const s of steps) {
    if (!isCallStep(s)) continue;
    const full = s.parts[0].content ?? s.key;
    const pieces = full.split(" > ");
    if (pieces[pieces.length - 1] !== from) continue;
    pieces[pieces.length - 1] = to;
    s.key = s.name = s.parts[0].content = pieces.join(" > ");
  }
}

export function renameFunction(ex: Extraction, index: number, name: string): Extraction {
  const next = copyOf(ex);
  const fn = functionAt(next, index);
  if (!fn) return ex;
  const old = fn.name;
  fn.name = name;
  if (fn === next.mainFunction) renameCall([next.callerStep], old, name);
  else renameCall(next.mainFunction.steps, old, name);
  return next;
}

export function renameArgument(ex: Extraction, from: string, to: string): Extraction {
  const next = copyOf(ex);
  for (const fn of allFunctions(next)) {
    renameContent(fn.steps, from, to);
    for (const p of fn.params)
      if (p.name === from) {
        p.name = to;
        p.content = "::" + to;
      }
  }
  for (const p of next.callerStep.parts) if (p.placeholder === from) p.placeholder = to;
  return next;
}

/** Puts the literal back where the argument was used; only for arguments that hold no variable. */
export function removeArgument(ex: Extraction, name: string): Extraction {
  const next = copyOf(ex);
  const param = allFunctions(next)
    .flatMap((f) => f.params)
    .find((p) => p.name === name);
  if (!param || isVariable(param.value)) return ex;
  const mainAt = next.mainFunction.params.findIndex((p) => p.name === name);
  if (mainAt >= 0) next.callerStep.parts.splice(mainAt + 1, 1);
  for (const fn of allFunctions(next)) {
    for (const s of fn.steps) {
      if (s.extractedFnCall) s.parts = s.parts.filter((p, i) => i === 0 || p.content !== "::" + name);
      for (const p of s.parts) if (p.content === "::" + name) p.content = param.value;
    }
    fn.params = fn.params.filter((p) => p.name !== name);
  }
  return next;
}

export function choosePage(ex: Extraction, index: number, page: string, projectDir: string): Extraction {
  const next = copyOf(ex);
  const fn = functionAt(next, index);
  if (!fn) return ex;
  fn.page = page;
  if (fn === next.mainFunction) next.callerStep = callerStepOf(fn, pageDisplayOf(projectDir, page));
  else {
    const display = `${pageDisplayOf(projectDir, page)} > ${fn.name}`;
    for (const s of next.mainFunction.steps)
      if (s.extractedFnCall && (s.parts[0].content ?? "").split(" > ").pop() === fn.name)
        s.key = s.name = s.parts[0].content = display;
    if (!next.mainFunction.dependencies.includes(page)) next.mainFunction.dependencies.push(page);
  }
  return next;
}

// ---------------------------------------------------------------- saving

/** What the page file of a function holds now: a page, none yet, or a read failure. */
export type PageRead = { kind: "page"; page: Page } | { kind: "missing" } | { kind: "unreadable"; error: string };

export async function readTargetPage(files: PageFiles, path: string): Promise<PageRead> {
  if (!(await files.pfs.exists(path))) return { kind: "missing" };
  const read = await files.pfs.readKindText(path);
  if (!read.success) return { kind: "unreadable", error: read.error };
  const mobile = path.endsWith(".mpage.vqmx") || path.endsWith(".mcomponent.vqmx");
  return {
    kind: "page",
    page: await parsePage(read.data, { testType: mobile ? "mobile" : "web", filePath: path, lookup: files.lookup }),
  };
}

/** The first problem that stops the save, in the dialog's order; every target page read first. */
export function checkExtraction(
  ex: Extraction,
  pages: ReadonlyMap<string, PageRead>,
  unsavedElements = false,
): string | undefined {
  if (unsavedElements) return UNSAVED_ELEMENTS;
  const planned = new Map<string, Set<string>>();
  for (const fn of allFunctions(ex)) {
    if (!fn.page) return NO_PAGES;
    if (fn.name.startsWith("__function_") || fn.params.some((p) => p.name.startsWith("__argument_")))
      return DEFAULT_NAMES;
    const read = pages.get(fn.page);
    if (read?.kind === "unreadable") return pageUnreadable(fn.page, read.error);
    const unfit = functionStepsLimit(fn.steps);
    if (unfit) return unfit;
    const names = planned.get(fn.page) ?? new Set<string>();
    if (names.has(fn.name) || (read?.kind === "page" && read.page.functions.some((f) => f.name === fn.name)))
      return functionExists(fn.name);
    names.add(fn.name);
    planned.set(fn.page, names);
  }
  return undefined;
}

export const pageFunctionOf = (fn: ExtractedFunction): PageFunction => ({
  name: fn.name,
  ...(fn.comment ? { comment: fn.comment } : {}),
  params: fn.params.map((p) => ({ name: p.name, type: p.type })),
  steps: numbered(fn.steps.map((s) => cloneStep(s))).map((s) => {
    const copy = { ...s };
    delete copy.extractedFnCall;
    return copy;
  }),
});

/**
 * Reads every target page and checks the plan; only when all pass is each page written once,
 * with all its new functions, one page after another.
 */
export async function saveExtraction(
  files: PageFiles,
  ex: Extraction,
  unsavedElements = false,
): Promise<Result<{ written: string[] }>> {
  const pages = new Map<string, PageRead>();
  for (const fn of allFunctions(ex))
    if (fn.page && !pages.has(fn.page)) pages.set(fn.page, await readTargetPage(files, fn.page));
  const problem = checkExtraction(ex, pages, unsavedElements);
  if (problem) return { success: false, error: problem };
  const written: string[] = [];
  for (const [path, read] of pages) {
    const page: Page = read.kind === "page" ? read.page : { metaData: {}, elements: [], functions: [] };
    const adding = allFunctions(ex).filter((f) => f.page === path);
    const next: Page = { ...page, functions: [...page.functions, ...adding.map(pageFunctionOf)] };
    const w = await savePage(files, next, { name: lastComponent(path), path, type: pageTypeOfPath(path) });
    if (!w.success) return { success: false, error: `Page ${path} not saved: ${w.error}` };
    written.push(path);
  }
  return { success: true, data: { written } };
}

/** The whole list with the first selected step replaced by the call and the others removed. */
export function replaceSelection(steps: readonly Step[], selected: readonly number[], caller: Step): Step[] {
  if (selected.length === 0) return [...steps];
  const chosen = new Set(selected);
  const first = Math.min(...selected);
  const out: Step[] = [];
  steps.forEach((s, i) => {
    if (i === first) out.push(cloneStep(caller));
    else if (!chosen.has(i)) out.push(s);
  });
  return numbered(out);
}
