import { LabelledTemplates, actionCandidates } from "./catalogue";
import type { FileEntry } from "./fileTypes";
import { FileType, extensionOf, testTypeOfFileType } from "./fileTypes";
import { lastComponent, parentDir } from "./fileSystem";
import { uniquePath } from "./names";
import type { ProjectFs, WriteResult } from "./projectFs";
import { asText } from "./guards";
import {
  NUMBER_COMPARATORS,
  type Step,
  type StepPart,
  type StepTemplate,
  TEXT_COMPARATORS,
  clonePart,
  cloneStep,
} from "./steps";

/** Start and end keys of the test-case text format. */
export const TestCaseSyntax = {
  metaData: { start: ">>", separator: ":", arraySeparator: "," },
  comment: { start: "#" },
  disabled_action: { start: "#--", end: "--" },
  disabled_function: { start: "#__", end: "__" },
  code_block: { start: ">{", end: "}<" },
  action: { start: "--", end: "--" },
  custom_function: { start: "__", end: "__" },
  element: { start: "{{", end: "}}" },
  variable: { start: "::", end: "::" },
  text: { start: "[[", end: "]]" },
  array: { start: "{[", end: "]}" },
  error: { start: "**", end: "**" },
  formatted_text: { start: "${", end: "}" },
  db_query_function: { start: "{$", end: "$}" },
  response_from_db: { start: "{:", end: ":}" },
  nestedParams: { start: "((", end: "))" },
  comparator: { start: "", end: "" },
  detailedSteps: { start: "^^detailed_steps", end: "^^", resultSeparator: "-->" },
  fnTypeSeparator: "::",
} as const;

export const MetaDataKeys = [
  "type",
  "summary",
  "testDataType",
  "tags",
  "feature",
  "ticketUrl",
  "testCaseId",
  "importSource",
  "recorderName",
  "priority",
  "aiRequestId",
  "mobileApp",
  "mobileOs",
] as const;

export const INVALID_STEP = "Invalid Step!! Line should begin with -- OR __ OR :: OR #";
export const INVALID_SYNTAX = "Invalid syntax!!";
export const MISSING_PARAMETERS = "Missing parameters!!";
export const LEFTOVER_PREFIX = "Step has invalid parameters that will be removed on save: ";
/** Key of a step kept as the line the user wrote; it is written back verbatim. */
export const INVALID_STEP_KEY = "invalid_step";

const S = TestCaseSyntax;
type Paired = {
  [K in keyof typeof S]: (typeof S)[K] extends { start: string; end: string } ? K : never;
}[keyof typeof S];
const pair = (key: Paired): [string, string] => [S[key].start, S[key].end];
const BRACES = pair("element");
const VALUES = pair("text");
const DELIMITERS: Record<string, [string, string | null]> = {
  action: pair("action"),
  custom_function: pair("custom_function"),
  element: BRACES,
  locator: BRACES,
  api: BRACES,
  http_message: BRACES,
  network_log: BRACES,
  soft_assert: BRACES,
  email: BRACES,
  console_log: BRACES,
  variable: pair("variable"),
  text: VALUES,
  json: VALUES,
  number: VALUES,
  url: VALUES,
  boolean: VALUES,
  keyboard_keys: VALUES,
  array: pair("array"),
  error: pair("error"),
  db_query_function: pair("db_query_function"),
  response_from_db: pair("response_from_db"),
  comparator: pair("comparator"),
  comment: [S.comment.start, null],
  code_block: pair("code_block"),
  disabled_action: pair("disabled_action"),
  disabled_function: pair("disabled_function"),
};
/** Start and end keys of a part type in a step line (null end: to the end of the line). */
export const delimitersOf = (type: string): [string, string | null] => DELIMITERS[type] ?? VALUES;

export interface DetailedStep {
  action: string;
  expectedResult?: string;
  preCondition?: string;
}

export interface TestCaseMetaData {
  summary?: string;
  tags?: string[];
  feature?: string;
  ticketUrl?: string;
  testCaseId?: string;
  importSource?: string;
  recorderName?: string;
  priority?: string | number;
  aiRequestId?: string;
  mobileApp?: string;
  mobileOs?: string[];
  testDataType?: string;
  [key: string]: unknown;
}

export interface TestCase {
  type: string;
  metaData: TestCaseMetaData;
  detailedSteps: DetailedStep[];
  steps: Step[];
}

/** What the reader needs of the project: functions, APIs, queries and elements. */
export interface StepLookup {
  /** Functions of the page or component at that display path below `page`, keyed "<display> > <fn>"; null when no such file. */
  pageFunctions(pageDisplayPath: string, testType: string): Promise<StepTemplate[] | null>;
  /** Functions of the page file itself, keyed by their bare names. */
  localFunctions(filePath: string, testType: string): Promise<StepTemplate[] | null>;
  /** All page functions of the test type and all custom functions of the project. */
  allFunctions(testType: string): Promise<StepTemplate[]>;
  apiFunction(name: string): Promise<StepTemplate | undefined>;
  dbQuery(name: string): Promise<StepTemplate | undefined>;
  /** Whether the element named by a reference exists ("Auth > Login > user", or a bare name inside a page file). */
  elementExists(reference: string, filePath: string | undefined, testType: string): Promise<boolean>;
}

export interface ParseContext {
  testType: string;
  lookup?: StepLookup;
  filePath?: string;
  returnType?: string;
}

// ---------------------------------------------------------------- reading

/**
 * Thrown while a line is read when an answer of the project is still on its way; the line is
 * read again once it is in. Reading itself is synchronous, so a long test costs no promise per
 * step, and the lines waiting for the project ask for it together.
 */
class Pending {
  constructor(readonly until: Promise<unknown>) {}
}

type Answer = { failed: false; value: unknown } | { failed: true; error: unknown };

/** The project's answers of one read, each asked for once. */
class ProjectAnswers {
  private readonly answers = new Map<string, Answer>();
  private readonly asked = new Map<string, Promise<unknown>>();

  constructor(readonly lookup: StepLookup | undefined) {}

  /** The answer, or throws `Pending` until it is in; a failed lookup throws its error. */
  get<T>(key: string, ask: (lookup: StepLookup) => Promise<T>): T {
    const known = this.answers.get(key);
    if (known) {
      if (known.failed) throw known.error;
      return known.value as T;
    }
    let until = this.asked.get(key);
    if (!until) {
      const lookup = this.lookup as StepLookup;
      until = new Promise<T>((resolve) => resolve(ask(lookup))).then(
        (value) => void this.answers.set(key, { failed: false, value }),
        (error: unknown) => void this.answers.set(key, { failed: true, error }),
      );
      this.asked.set(key, until);
    }
    throw new Pending(until);
  }
}

interface ReadContext extends ParseContext {
  answers: ProjectAnswers;
}

const readContext = (ctx: ParseContext): ReadContext => ({ ...ctx, answers: new ProjectAnswers(ctx.lookup) });

/** Reads with `read` until no answer is missing; the answers it waits for are asked together. */
async function settle<T>(read: () => T): Promise<T> {
  for (;;) {
    try {
      return read();
    } catch (e) {
      if (!(e instanceof Pending)) throw e;
      await e.until;
    }
  }
}

interface Token {
  token: string;
  rest: string;
  isVariable: boolean;
}

const BLANK = /\s/;

/** Reads one token of a part type from the start of the text. */
export function readToken(text: string, type: string): Token | null {
  const t = text.trim();
  let start: string;
  let end: string | null;
  const isVariable = t.startsWith(S.variable.start);
  if (isVariable) [start, end] = VARIABLE;
  else {
    [start, end] = delimitersOf(type);
    if (!t.startsWith(start)) return null;
  }
  const after = t.slice(start.length);
  let token: string;
  let rest: string;
  if (end === null) {
    token = after;
    rest = "";
  } else if (end === "") {
    const blank = after.search(BLANK);
    token = blank < 0 ? after : after.slice(0, blank);
    rest = blank < 0 ? "" : after.slice(blank);
  } else {
    const at = after.indexOf(end);
    if (at < 0) return null;
    token = after.slice(0, at);
    rest = after.slice(at + end.length);
  }
  token = token.trim();
  rest = rest.trim();
  if (isVariable) return { token: S.variable.start + token, rest, isVariable };
  if (type === "comparator" && !TEXT_COMPARATORS.includes(token) && !NUMBER_COMPARATORS.includes(token)) return null;
  return { token, rest, isVariable };
}

const CANDIDATE_INDEX = new Map<string, Map<string, StepTemplate[]>>();

function actionCandidatesFor(word: string, testType: string, returnType: string | undefined): StepTemplate[] {
  const rt = returnType !== undefined && returnType !== "none" ? returnType : "none";
  const id = `${testType === "mobile" ? "mobile" : "web"}|${rt}`;
  let index = CANDIDATE_INDEX.get(id);
  if (!index) {
    index = new Map();
    for (const t of actionCandidates(testType, rt)) {
      const first = t.parts[0]?.content ?? "";
      const list = index.get(first);
      if (list) list.push(t);
      else index.set(first, [t]);
    }
    CANDIDATE_INDEX.set(id, index);
  }
  return index.get(word) ?? [];
}

function errorStep(line: string, message: string): Step {
  return {
    key: INVALID_STEP_KEY,
    name: line,
    parts: [
      { type: "action", content: line },
      { type: "error", content: message, readonly: true },
    ],
    error: true,
  };
}

const PAGE_KINDS: readonly FileType[] = [
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
];
const isPageFile = (path: string | undefined): boolean =>
  path !== undefined && PAGE_KINDS.some((t) => path.endsWith(extensionOf(t)));

// Keys of the project's answers: the parts are joined by a character no name holds.
const keyOf = (...parts: (string | undefined)[]) => parts.join("\u0000");

function functionCandidates(name: string, fnType: string | undefined, ctx: ReadContext): StepTemplate[] {
  if (!ctx.lookup) return [];
  const { answers, testType } = ctx;
  if (fnType !== undefined) return answers.get(keyOf("all", testType), (l) => l.allFunctions(testType));
  if (name.includes(">")) {
    const pieces = name.split(">");
    const page = pieces
      .slice(0, -1)
      .map((p) => p.trim())
      .join(" > ");
    return answers.get(keyOf("page", page, testType), (l) => l.pageFunctions(page, testType)) ?? [];
  }
  const filePath = ctx.filePath;
  if (filePath !== undefined && isPageFile(filePath))
    return answers.get(keyOf("local", filePath, testType), (l) => l.localFunctions(filePath, testType)) ?? [];
  return [];
}

interface Attempt {
  template: StepTemplate;
  parts: StepPart[];
  matched: number;
  rest: string;
  errorText?: string;
  final?: boolean;
}

function checkElement(part: StepPart, ctx: ReadContext): void {
  const name = part.content ?? "";
  if (name === "" || name.startsWith(S.variable.start) || !ctx.lookup) return;
  const { filePath, testType } = ctx;
  const found = ctx.answers.get(keyOf("element", name, filePath, testType), (l) =>
    l.elementExists(name, filePath, testType),
  );
  if (!found) part.error = `Element "${name}" not found!`;
}

function calledFunction(type: string, name: string, ctx: ReadContext): StepTemplate | undefined {
  if (!ctx.lookup) return undefined;
  if (type === "api") return ctx.answers.get(keyOf("api", name), (l) => l.apiFunction(name));
  return ctx.answers.get(keyOf("query", name), (l) => l.dbQuery(name));
}

function splitList(inner: string): string[] {
  return inner.split(",");
}

function attempt(template: StepTemplate, first: StepPart, rest: string, ctx: ReadContext): Attempt {
  const parts: StepPart[] = [first];
  let r = rest;
  let matched = 0;
  for (let i = 1; i < template.parts.length; i++) {
    const part: StepPart = clonePart(template.parts[i]);
    const trimmed = r.trim();
    if (trimmed.startsWith(S.error.start)) {
      parts.push({ type: "error", content: trimmed.slice(2, -2), readonly: true });
      return { template, parts, matched, rest: "", final: true };
    }
    const tok = readToken(r, part.type);
    if (!tok) break;
    if (part.type === "action" && !tok.isVariable && tok.token !== part.content) break;
    r = tok.rest;
    if (part.isCustomFunction && !tok.isVariable && r.startsWith("((")) {
      const close = r.indexOf("))");
      const inner = close < 0 ? r.slice(2) : r.slice(2, close);
      const after = close < 0 ? "" : r.slice(close + 2).trim();
      const fn = calledFunction(part.type, tok.token, ctx);
      if (!fn) {
        if (part.type === "api") {
          part.content = tok.token;
          parts.push(part);
          return { template, parts, matched, rest: after, errorText: `API fn "${tok.token}" not found!` };
        }
        // An unknown query keeps its list as leftover text so the save message names it.
        part.content = tok.token;
        parts.push(part);
        matched++;
        r = r.trim();
        break;
      }
      const nested = cloneStep(fn);
      const items = splitList(inner);
      let next = 0;
      for (const np of nested.parts) {
        if (np.type === "custom_function" || np.type === "db_query_function" || np.type === part.type) continue;
        const item = items[next++];
        if (item === undefined) continue;
        const t = readToken(item, np.type);
        if (t) np.content = t.token;
      }
      part.content = tok.token;
      part.customFunction = nested;
      r = after;
    } else if (part.type === "element" && !tok.isVariable && r.startsWith("((")) {
      const close = r.indexOf("))");
      const inner = close < 0 ? r.slice(2) : r.slice(2, close);
      r = close < 0 ? "" : r.slice(close + 2).trim();
      const params: StepPart[] = [];
      for (const item of splitList(inner)) {
        if (item.trim() === "") continue;
        const colon = item.indexOf(":");
        const pname = (colon < 0 ? item : item.slice(0, colon)).trim();
        const value = colon < 0 ? "" : item.slice(colon + 1).trim();
        params.push({ type: "text", placeholder: pname, content: value, showLabel: true });
      }
      part.content = tok.token;
      // The element itself comes first, as in every call; its parameters follow.
      part.customFunction = {
        key: "element",
        name: tok.token,
        parts: [{ type: "element", content: tok.token }, ...params],
      };
      checkElement(part, ctx);
    } else {
      part.content = tok.token;
      if (part.type === "element") checkElement(part, ctx);
    }
    parts.push(part);
    matched++;
  }
  return { template, parts, matched, rest: r };
}

function matchTemplate(candidates: StepTemplate[], name: string, rest: string, ctx: ReadContext): Step {
  let best: Attempt | undefined;
  for (const template of candidates) {
    const a = attempt(template, { ...clonePart(template.parts[0]), content: name }, rest, ctx);
    if (a.final) {
      best = a;
      break;
    }
    if (!best || a.matched > best.matched) best = a;
    if (a.matched === template.parts.length - 1 && a.rest === "") break;
  }
  const winner = best as Attempt;
  // The template's own parts are not copied: the step takes the parts read above.
  const step: Step = { ...winner.template, parts: [] };
  if (step.returnData) step.returnData = { ...step.returnData };
  if (step.groups) step.groups = [...step.groups];
  if (step.defaultLabels) step.defaultLabels = [...step.defaultLabels];
  const parts = winner.parts;
  if (!winner.final) {
    const unmatched = winner.template.parts.length - 1 - winner.matched;
    if (unmatched > 0) {
      const already = parts.length - 1;
      for (let i = already + 1; i < winner.template.parts.length; i++) parts.push(clonePart(winner.template.parts[i]));
      parts.push({ type: "error", content: winner.errorText ?? MISSING_PARAMETERS, readonly: true });
    }
    if (winner.rest.trim() !== "")
      parts.push({ type: "error", content: LEFTOVER_PREFIX + winner.rest.trim(), readonly: true });
  }
  step.parts = parts;
  return step;
}

function readFirstToken(text: string, start: string, end: string): { token: string; rest: string } | null {
  if (!text.startsWith(start)) return null;
  const after = text.slice(start.length);
  const at = after.indexOf(end);
  if (at < 0) return null;
  return { token: after.slice(0, at).trim(), rest: after.slice(at + end.length).trim() };
}

function splitReturnPrefix(text: string): { varName?: string; line: string } {
  if (text.startsWith(S.variable.start) && text.includes("=")) {
    const eq = text.indexOf("=");
    return { varName: text.slice(0, eq).replaceAll(S.variable.start, "").trim(), line: text.slice(eq + 1).trim() };
  }
  return { line: text };
}

const VARIABLE = pair("variable");
const ACTION = pair("action");
const FUNCTION = pair("custom_function");
const DISABLED_ACTION = /^.*=\s*--/s;
const DISABLED_FUNCTION = /^.*=\s*__/s;

function readStepLine(line: string, ctx: ReadContext): Step {
  const original = line.trim();
  let { varName, line: text } = splitReturnPrefix(original);
  let kind: "action" | "function";
  let disabled = false;
  if (text.startsWith(S.action.start)) kind = "action";
  else if (text.startsWith(S.custom_function.start)) kind = "function";
  else if (text.startsWith("#--") || DISABLED_ACTION.test(text)) {
    kind = "action";
    disabled = true;
  } else if (text.startsWith("#__") || DISABLED_FUNCTION.test(text)) {
    kind = "function";
    disabled = true;
  } else if (text.startsWith("#")) {
    return { key: "comment", name: "comment", parts: [{ type: "comment", content: text.slice(1) }] };
  } else return errorStep(original, INVALID_STEP);
  if (disabled) {
    if (text.startsWith("#")) text = text.slice(1).trim();
    const again = splitReturnPrefix(text);
    if (again.varName !== undefined) varName = again.varName;
    text = again.line;
  }
  const first = kind === "action" ? readFirstToken(text, ...ACTION) : readFirstToken(text, ...FUNCTION);
  if (!first) return errorStep(original, INVALID_SYNTAX);
  let fnType: string | undefined;
  let name = first.token;
  const sep = name.indexOf(S.fnTypeSeparator);
  if (sep >= 0) {
    fnType = name.slice(0, sep);
    name = name.slice(sep + 2);
  }
  let candidates: StepTemplate[];
  if (kind === "action")
    candidates = fnType !== undefined ? [] : actionCandidatesFor(name, ctx.testType, ctx.returnType);
  else {
    candidates = functionCandidates(name, fnType, ctx).filter(
      (c) => (c.parts[0]?.customFnType ?? "") === (fnType ?? "") && c.parts[0]?.content === name,
    );
  }
  if (candidates.length === 0) return errorStep(original, INVALID_SYNTAX);
  const step = matchTemplate(candidates, name, first.rest, ctx);
  if (step.returnData && varName !== undefined) step.returnData.varName = varName;
  if (disabled) step.disabled = true;
  return step;
}

/** Parses one step line against the catalogue and the project's functions. */
export function parseStepLine(line: string, ctx: ParseContext): Promise<Step> {
  const read = readContext(ctx);
  return settle(() => readStepLine(line, read));
}

function cleanCode(lines: string[]): string {
  const out = lines.map((l) => (l.trim() === "" ? "" : l));
  while (out.length > 0 && out[0] === "") out.shift();
  while (out.length > 0 && out[out.length - 1] === "") out.pop();
  return out.join("\n");
}

function readCodeStep(lines: readonly string[], ctx: ReadContext): Step {
  const parts: StepPart[] = [];
  let collected: string[] = [];
  const flush = (always: boolean) => {
    const code = cleanCode(collected);
    collected = [];
    if (code !== "" || always) parts.push({ type: "code_block", content: code });
  };
  for (const line of lines) {
    const trimmed = line.trim();
    if (trimmed.startsWith(S.variable.start)) {
      flush(false);
      const nested = readStepLine(trimmed.slice(trimmed.indexOf(S.variable.start) + S.variable.start.length), ctx);
      parts.push({ type: "custom_function", customFunction: nested });
    } else collected.push(line);
  }
  // The final part is kept even when empty: the writer gives it its own line, so a block that
  // ends in a nested step keeps the empty line before "}<".
  flush(true);
  return { key: "code", name: "code", type: "code", parts };
}

type StepSource = { code: true; lines: string[] } | { code: false; line: string };

function stepSources(lines: readonly string[]): StepSource[] {
  const sources: StepSource[] = [];
  for (let i = 0; i < lines.length; i++) {
    const trimmed = lines[i].trim();
    if (trimmed.startsWith(">{")) {
      const body: string[] = [];
      let j = i + 1;
      while (j < lines.length && lines[j].trim() !== "}<") body.push(lines[j++]);
      i = j;
      sources.push({ code: true, lines: body });
    } else if (trimmed.startsWith(S.detailedSteps.start)) {
      let j = i + 1;
      while (j < lines.length && lines[j].trim() !== S.detailedSteps.end) j++;
      i = j;
    } else if (trimmed !== "" && !trimmed.startsWith(">>")) sources.push({ code: false, line: trimmed });
  }
  return sources;
}

/**
 * Reads the steps of the lines. Each step is read without waiting; the steps that need a file
 * of the project not read yet are read again once every file asked for in that round is in, so
 * the files of a test are read side by side. A line that repeats is read once and copied.
 */
export async function parseSteps(lines: readonly string[], ctx: ParseContext): Promise<Step[]> {
  // The step checks bring the code parser: loaded with the first test read, not at start.
  const { markStepErrors } = await import("./stepChecks");
  const read = readContext(ctx);
  const sources = stepSources(lines);
  const steps: Step[] = new Array<Step>(sources.length);
  const seen = new Map<string, Step>();
  const readAt = (i: number): Promise<unknown> | undefined => {
    const source = sources[i];
    try {
      if (source.code) steps[i] = markStepErrors(readCodeStep(source.lines, read));
      else {
        // Copies are made before any step is numbered, so they never carry another's index.
        const known = seen.get(source.line);
        if (known) steps[i] = cloneStep(known);
        else {
          steps[i] = markStepErrors(readStepLine(source.line, read));
          seen.set(source.line, steps[i]);
        }
      }
      return undefined;
    } catch (e) {
      if (e instanceof Pending) return e.until;
      throw e;
    }
  };
  let waiting = sources.map((_, i) => i);
  while (waiting.length > 0) {
    const until = new Set<Promise<unknown>>();
    const again: number[] = [];
    for (const i of waiting) {
      const p = readAt(i);
      if (p) {
        until.add(p);
        again.push(i);
      }
    }
    if (until.size > 0) await Promise.all(until);
    waiting = again;
  }
  let index = 1;
  for (const step of steps) if (step.key !== "comment") step.index = index++;
  return steps;
}

function readMetaData(lines: readonly string[]): TestCaseMetaData {
  const meta: TestCaseMetaData = {};
  for (const line of lines) {
    if (!line.startsWith(">>")) continue;
    const body = line.slice(2);
    const colon = body.indexOf(":");
    const key = (colon < 0 ? body : body.slice(0, colon)).trim();
    const value = colon < 0 ? "" : body.slice(colon + 1).trim();
    if (key === "tags" || key === "mobileOs") {
      const items = value
        .split(",")
        .map((s) => s.trim())
        .filter((s) => s !== "");
      if (key === "tags") meta.tags = items;
      else if (items.length > 0) meta.mobileOs = items;
    } else meta[key] = value;
  }
  return meta;
}

function readDetailedSteps(lines: readonly string[]): DetailedStep[] {
  const start = lines.findIndex((l) => l.startsWith(S.detailedSteps.start));
  if (start < 0) return [];
  const out: DetailedStep[] = [];
  for (let i = start + 1; i < lines.length && lines[i].trim() !== S.detailedSteps.end; i++) {
    if (lines[i].trim() === "") continue;
    const pieces = lines[i].split(S.detailedSteps.resultSeparator);
    const step: DetailedStep = { action: pieces[0].trim() };
    if (pieces.length > 1) step.expectedResult = pieces[1].trim();
    out.push(step);
  }
  return out;
}

export async function parseTestCase(text: string, ctx: ParseContext): Promise<TestCase> {
  const lines = text.split("\n");
  return {
    type: ctx.testType,
    metaData: readMetaData(lines),
    detailedSteps: readDetailedSteps(lines),
    steps: await parseSteps(lines, ctx),
  };
}

// ---------------------------------------------------------------- writing

function writeValue(part: StepPart): string {
  const [start, end] = delimitersOf(part.type);
  let value: string;
  if (part.isCustomFunction && part.customFunction?.name) value = part.customFunction.name;
  else if (part.type === "boolean" && !part.content) value = "false";
  else value = part.content ?? "";
  if (part.type === "custom_function" && part.customFnType) value = `${part.customFnType}::${value}`;
  return start + value + (end ?? "");
}

/** One part as it stands in a step line. */
export function serializePart(part: StepPart): string {
  if (part.type === "error") return "";
  const content = part.content ?? "";
  // Comments and code keep a leading "::" as written; elsewhere it marks a variable.
  if (content.startsWith(S.variable.start) && part.type !== "comment" && part.type !== "code_block")
    return content + S.variable.end;
  let out = writeValue(part);
  const nested = part.customFunction;
  if (part.isCustomFunction && nested && nested.parts.length > 0) {
    const inner = nested.parts.filter((p) => p.type !== "custom_function" && p.type !== part.type).map(serializePart);
    out += " ((" + inner.join(", ") + "))";
  } else if (part.type === "element" && nested && nested.parts.length > 0) {
    const inner = nested.parts
      .filter((p) => p.type !== "element")
      .map((p) => `${p.placeholder ?? ""}: ${p.content ?? ""}`);
    out += "(( " + inner.join(", ") + " ))";
  }
  return out;
}

export function serializeStep(step: Step, indent = ""): string {
  if (step.type === "code") {
    let out = ">{\n";
    for (const part of step.parts) {
      if (part.type === "code_block") out += (part.content ?? "") + "\n";
      else if (part.customFunction) out += S.variable.start + serializeStep(part.customFunction) + "\n";
    }
    return out + "}<";
  }
  if (step.key === INVALID_STEP_KEY) return indent + (step.parts[0]?.content ?? "");
  let text = indent;
  if (step.returnData)
    text += S.variable.start + (step.returnData.varName || step.returnData.placeHolder || "") + " = ";
  for (const part of step.parts) text += serializePart(part) + " ";
  return step.disabled ? "#" + text.trim() : text;
}

export function serializeSteps(steps: readonly Step[], indent = ""): string[] {
  return steps.map((s) => serializeStep(s, indent));
}

function defaultTags(tc: TestCase): string[] {
  const stepLabels: string[] = [];
  for (const s of tc.steps) for (const l of s.defaultLabels ?? []) if (!stepLabels.includes(l)) stepLabels.push(l);
  const known = new Set(LabelledTemplates.flatMap((t) => t.defaultLabels ?? []));
  const tags = (tc.metaData?.tags ?? []).filter((t) => !known.has(t) || stepLabels.includes(t));
  for (const l of stepLabels) if (!tags.includes(l)) tags.push(l);
  return tags;
}

function priorityText(priority: unknown): string {
  if (priority === undefined || priority === null || priority === "") return "";
  const n = Number(priority);
  return Number.isFinite(n) && n >= 0 ? String(n) : "";
}

export function serializeTestCase(tc: TestCase): string {
  const meta = tc.metaData ?? {};
  const tags = defaultTags(tc);
  const lines: [string, string][] = [
    ["testDataType", asText(meta.testDataType)],
    ["summary", asText(meta.summary)],
    ["tags", tags.join(", ")],
    ["feature", asText(meta.feature)],
    ["ticketUrl", asText(meta.ticketUrl)],
    ["testCaseId", asText(meta.testCaseId)],
    ["importSource", asText(meta.importSource)],
    ["priority", priorityText(meta.priority)],
    ["aiRequestId", asText(meta.aiRequestId)],
  ];
  if (tc.type === "mobile") {
    lines.push(["mobileApp", asText(meta.mobileApp)]);
    lines.push(["mobileOs", (meta.mobileOs ?? []).join(", ")]);
  }
  let out = lines.map(([k, v]) => `>>${k}: ${v}\n`).join("");
  out += "\n";
  // A row with nothing in it (the one a Tab out of the last row adds) is no step.
  const detailed = (tc.detailedSteps ?? []).filter(
    (d) => d.action.trim() !== "" || (d.expectedResult ?? "").trim() !== "" || (d.preCondition ?? "").trim() !== "",
  );
  if (detailed.length > 0) {
    out += "\n^^detailed_steps";
    for (const d of detailed) {
      out += "\n" + d.action;
      if (d.preCondition) out += " \n" + d.preCondition;
      if (d.expectedResult !== undefined) out += " --> " + d.expectedResult;
    }
    out += "\n^^\n";
  }
  out += "\n";
  for (const s of serializeSteps(tc.steps)) out += s + "\n";
  return out + "\n";
}

// ---------------------------------------------------------------- files

/** Breakpoint storage as the test-case reader and writer use it. */
export interface BreakpointStore {
  saveBreakpoints(filePath: string, steps: readonly Step[], functionName?: string): Promise<void>;
  applyBreakpoints(filePath: string, steps: Step[], functionName?: string): Promise<void>;
}

export async function readTestCaseFile(
  pfs: ProjectFs,
  entry: FileEntry,
  ctx: Omit<ParseContext, "testType">,
  breakpoints?: BreakpointStore,
): Promise<{ success: true; data: TestCase } | { success: false; error: string }> {
  // A test left with conflict markers is refused, so nothing built from it is written over it.
  const read = await pfs.readKindText(entry.path);
  if (!read.success) return read;
  const tc = await parseTestCase(read.data, { ...ctx, testType: testTypeOfFileType(entry.type), filePath: entry.path });
  await breakpoints?.applyBreakpoints(entry.path, tc.steps);
  return { success: true, data: tc };
}

export type SaveResult = WriteResult | { success: false; path: string; error: string };

export async function saveTestCase(
  pfs: ProjectFs,
  tc: TestCase,
  entry: FileEntry,
  asNew: boolean,
  validate: boolean,
  breakpoints?: BreakpointStore,
): Promise<SaveResult> {
  if (validate) {
    for (const step of tc.steps) {
      if (!step.error) continue;
      const bad = step.parts.find(
        (p) => p.type === "error" && (p.content === INVALID_STEP || p.content === INVALID_SYNTAX),
      );
      if (bad) return { success: false, path: entry.path, error: bad.content as string };
    }
  }
  const text = serializeTestCase(tc);
  if (asNew) {
    const path = await uniquePathKeepingExtension(pfs, entry.path);
    return pfs.writeTextInDir(text, path, undefined, true);
  }
  await breakpoints?.saveBreakpoints(entry.path, tc.steps);
  return pfs.writeText(entry.path, text);
}

const TEST_CASE_KINDS: readonly FileType[] = [
  FileType.WEB_TEST_CASE,
  FileType.API_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.TEST_CASE,
];
// Longest first, so ".web.tc.vqmx" is kept whole rather than as ".tc.vqmx".
const TC_EXTENSIONS = TEST_CASE_KINDS.map((t) => extensionOf(t)).sort((a, b) => b.length - a.length);

/** "<name>_<n><extension>" while the path exists. */
async function uniquePathKeepingExtension(pfs: ProjectFs, path: string): Promise<string> {
  const ext = TC_EXTENSIONS.find((e) => path.endsWith(e));
  if (!ext) return uniquePath(pfs.fs, path);
  const stem = path.slice(0, -ext.length);
  let candidate = path;
  for (let n = 1; await pfs.exists(candidate); n++) candidate = `${stem}_${n}${ext}`;
  return candidate;
}

export interface TestSummary {
  detailedSteps: DetailedStep[];
  label: string;
  summary?: string;
  tags?: string[];
  priority?: string | number;
  aiRequestId?: string;
  mobileApp?: string;
  type: string;
  automated: boolean;
}

export function testTypeOfPath(path: string): string {
  if (path.endsWith(extensionOf(FileType.API_TEST_CASE))) return "api";
  if (path.endsWith(extensionOf(FileType.MOBILE_TEST_CASE))) return "mobile";
  return "web";
}

const isStepLine = (t: string) =>
  t.startsWith(S.action.start) ||
  t.startsWith(S.custom_function.start) ||
  t.startsWith(S.variable.start) ||
  t.startsWith(S.comment.start);

export async function readTestSummary(
  pfs: ProjectFs,
  path: string,
): Promise<{ success: true; data: TestSummary } | { success: false; error: string }> {
  const read = await pfs.readText(path);
  if (!read.success) return read;
  const lines = read.data.split("\n");
  const meta = readMetaData(lines);
  return {
    success: true,
    data: {
      detailedSteps: readDetailedSteps(lines),
      label: lastComponent(path),
      summary: meta.summary,
      tags: meta.tags,
      priority: meta.priority,
      aiRequestId: meta.aiRequestId,
      mobileApp: meta.mobileApp,
      type: testTypeOfPath(path),
      automated: lines.some((l) => l.trim().startsWith(">{") || isStepLine(l.trim())),
    },
  };
}

export function readTestMetaData(text: string): TestCaseMetaData {
  return readMetaData(text.split("\n"));
}

export function readTestMetaAndDetailedSteps(text: string): {
  metaData: TestCaseMetaData;
  detailedSteps: DetailedStep[];
} {
  const lines = text.split("\n");
  return { metaData: readMetaData(lines), detailedSteps: readDetailedSteps(lines) };
}

/** Parses only the lines that contain the text (usage searches). */
export async function parseMatchingLines(text: string, needle: string, ctx: ParseContext): Promise<Step[]> {
  const lines = text
    .split("\n")
    .filter((l) => l.includes(needle))
    .map((l) => {
      const t = l.trim();
      return /^::(--|__|::)/.test(t) ? t.slice(2) : t;
    });
  return parseSteps(lines, ctx);
}

export const testCaseFolderOf = (path: string): string => parentDir(path);
export const isTestCaseType = (type: FileType): boolean => TEST_CASE_KINDS.includes(type);
