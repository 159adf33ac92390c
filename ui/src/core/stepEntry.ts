// What a step part accepts when typed, and what it offers to pick, per part type and test type.
import {
  ApiStepTemplates,
  CommonStepTemplates,
  DatabaseStepTemplates,
  LibraryStepTemplates,
  MobileStepTemplates,
  WebStepTemplates,
} from "./catalogue";
import { type FileSystem, joinPath } from "./fileSystem";
import { ProjectStepLookup, isValidLocator, pageDisplayName, parsePage, queryDisplayName } from "./page";
import { commentLimit, stepValueLimit } from "./formatLimits";
import { type Variable } from "./stepChecks";
import { validateName } from "./nameCheck";
import { type Step, type StepPart, StepPartType, type StepTemplate } from "./steps";
import { type StepLookup, delimitersOf } from "./testCase";

export interface LocatorEngines {
  isCss(selector: string): boolean;
  isXPath(expression: string): boolean;
}

/** The error text, or undefined for a valid http(s) address. */
export function validateUrl(text: string): string | undefined {
  if (!text || text.trim() === "") return "Url is empty";
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return text.startsWith("http://") || text.startsWith("https://")
      ? "Invalid Url entered!"
      : "Url should start with http:// or https://";
  }
  if (url.protocol === "http:" || url.protocol === "https:") return undefined;
  return "Only htpp, https protocols supported";
}

export const SRC_TAG_ERROR = "Input cannot contain HTML tags with src attributes.";
export const NOT_A_LOCATOR = "Not a valid locator";
export const NOT_A_NUMBER = "Not a number";
export const NOT_JSON = "Not a valid json";
/** The text format has no escaping: a value holding its own end key would be cut on reading. */
export const endKeyError = (end: string) => `Value cannot contain "${end}"`;
/** Call arguments are split at commas and end at "))" when read. */
export const NESTED_VALUE_ERROR = 'A parameter value cannot contain "," or "))"';

const SRC_TAG = /<[a-z][^>]*\ssrc\s*=/i;
const WHOLE_EXPRESSION = /^\$\{[^}]*\}$/s;

export interface EntryContext {
  testType: string;
  /** The part is the name of the returned variable. */
  noKeywords?: boolean;
  /** The part is an argument inside "((" ... "))". */
  paramNested?: boolean;
  elementNameEditable?: boolean;
  engines?: LocatorEngines;
  /** The step is in a function body. */
  inFunction?: boolean;
  /** The part is an item of a list value. */
  inArray?: boolean;
  /** The step is a function call. */
  inCall?: boolean;
}

/** The first reason a typed entry cannot be committed, in the order the editor checks them. */
export function checkTypedEntry(
  text: string,
  part: Pick<StepPart, "type" | "optional">,
  ctx: EntryContext,
): string | undefined {
  if (SRC_TAG.test(text)) return SRC_TAG_ERROR;
  if (part.type === StepPartType.comment) return commentLimit(text, ctx);
  if (text === "" && part.optional) return undefined;
  // A returned variable's name is written after "::" itself.
  if (ctx.noKeywords) {
    const v = validateName(text, "Variable");
    return v.error ? v.reason : undefined;
  }
  if (ctx.paramNested && (text.includes(",") || text.includes("))"))) return NESTED_VALUE_ERROR;
  if (text.startsWith("::")) return stepValueLimit(text, null, ctx);
  const end = delimitersOf(part.type)[1];
  if (end && part.type !== StepPartType.array && text.includes(end)) return endKeyError(end);
  const limit = part.type === StepPartType.array ? undefined : stepValueLimit(text, end, ctx);
  if (limit) return limit;
  if (WHOLE_EXPRESSION.test(text)) return undefined;
  switch (part.type) {
    case StepPartType.url:
      return validateUrl(text);
    case StepPartType.locator:
      return ctx.engines && !isValidLocator(text, ctx.testType, ctx.engines) ? NOT_A_LOCATOR : undefined;
    case StepPartType.number:
      return text.trim() === "" || !Number.isFinite(Number(text)) ? NOT_A_NUMBER : undefined;
    case StepPartType.json:
      try {
        JSON.parse(text);
        return undefined;
      } catch {
        return NOT_JSON;
      }
    case StepPartType.element:
      if (!ctx.elementNameEditable) return undefined;
      return validateName(text, "Element").reason;
    default:
      return undefined;
  }
}

// ---------------------------------------------------------------- suggestions

/** What the list reads once for its rows: page functions, custom functions and elements. */
export interface PageData {
  functions: StepTemplate[];
  customFunctions: StepTemplate[];
  /** Element display names; a parametrised one as "name (a, b)". */
  elements: string[];
  apis: string[];
  queries: string[];
}

export const emptyPageData = (): PageData => ({
  functions: [],
  customFunctions: [],
  elements: [],
  apis: [],
  queries: [],
});

const isCommon = (t: StepTemplate) => t.parts[0]?.customFnType === "Common";

/** The templates an action or function part offers, by test type. */
export function templateSuggestions(
  testType: string,
  data: Pick<PageData, "functions" | "customFunctions">,
): StepTemplate[] {
  const library = LibraryStepTemplates();
  if (testType === "api")
    return [
      ...ApiStepTemplates,
      ...data.customFunctions.filter(isCommon),
      ...CommonStepTemplates,
      ...DatabaseStepTemplates,
      ...library,
    ];
  if (testType === "mobile") {
    return [
      ...MobileStepTemplates,
      ...data.functions,
      ...data.customFunctions.filter(isCommon),
      ...ApiStepTemplates,
      ...CommonStepTemplates,
      ...DatabaseStepTemplates,
      ...library,
    ];
  }
  return [
    ...WebStepTemplates,
    ...ApiStepTemplates,
    ...CommonStepTemplates,
    ...DatabaseStepTemplates,
    ...data.functions,
    ...data.customFunctions,
    ...library,
  ];
}

const TEXT_VARIABLE_TYPES = ["text", "number", "url"];
const TYPED_VARIABLE_PARTS = new Set<string>([
  StepPartType.json,
  StepPartType.number,
  StepPartType.url,
  StepPartType.http_message,
  StepPartType.network_log,
  StepPartType.soft_assert,
  StepPartType.email,
  StepPartType.console_log,
  StepPartType.response_from_db,
]);

const asRef = (vars: readonly Variable[], types: readonly string[]) =>
  vars.filter((v) => types.includes(v.type)).map((v) => "::" + v.name);

/** The texts a value, element, API or query part offers. `elements` is the edited page's list when given. */
export function valueSuggestions(
  part: Pick<StepPart, "type" | "definedValues">,
  variables: readonly Variable[],
  data: PageData,
  elements?: readonly string[],
): string[] {
  switch (part.type) {
    case StepPartType.element:
      return [...asRef(variables, ["element"]), ...(elements ?? data.elements)];
    case StepPartType.api:
      return [...data.apis];
    case StepPartType.db_query_function:
      return [...data.queries];
    case StepPartType.text:
      return part.definedValues && part.definedValues.length > 0
        ? [...part.definedValues]
        : asRef(variables, TEXT_VARIABLE_TYPES);
    case StepPartType.boolean:
      return [...asRef(variables, ["boolean"]), "true", "false"];
    case StepPartType.comparator:
      return [...(part.definedValues ?? [])];
    default:
      return TYPED_VARIABLE_PARTS.has(part.type) ? asRef(variables, [part.type]) : [];
  }
}

/** "Login > row (n, m)" → name and parameter names; a plain name has none. */
export function parseElementSuggestion(text: string): { name: string; params: string[] } {
  const m = /^(.*?)\s*\(([^()]*)\)$/s.exec(text);
  if (!m) return { name: text, params: [] };
  return {
    name: m[1].trim(),
    params: m[2]
      .split(",")
      .map((p) => p.trim())
      .filter((p) => p !== ""),
  };
}

/** The element part a parametrised suggestion makes: its name and one labelled text per parameter. */
export function parametrisedElementPart(part: StepPart, suggestion: string): StepPart {
  const { name, params } = parseElementSuggestion(suggestion);
  const next: StepPart = { ...part, content: name };
  delete next.error;
  if (params.length === 0) {
    delete next.customFunction;
    return next;
  }
  const call: Step = {
    key: "element",
    name,
    parts: [
      { type: StepPartType.element, content: name },
      ...params.map((p) => ({ type: StepPartType.text, placeholder: p, content: "", showLabel: true })),
    ],
  };
  next.customFunction = call;
  return next;
}

/**
 * Whether an element reference names an element of its page ("::" variables are valid). With a
 * page file the bare name is looked up there, else the page is found from the reference.
 */
export async function isElementReferenceValid(
  reference: string | undefined,
  lookup: Pick<StepLookup, "elementExists">,
  pageFile?: string,
): Promise<boolean> {
  if (!reference || reference.startsWith("::")) return true;
  if (pageFile !== undefined)
    return lookup.elementExists(reference.slice(reference.lastIndexOf(">") + 1).trim(), pageFile, "web");
  return lookup.elementExists(reference, undefined, "web");
}

async function filesUnder(fs: FileSystem, dir: string, extensions: readonly string[]): Promise<string[]> {
  try {
    if (!(await fs.exists(dir))) return [];
    return (await fs.readDir(dir, true))
      .filter((e) => !e.isDir && extensions.some((x) => e.name.endsWith(x)))
      .map((e) => e.path)
      .sort();
  } catch {
    return [];
  }
}

async function pageOf(fs: FileSystem, path: string, testType: string) {
  try {
    return await parsePage(await fs.readTextFile(path), { testType });
  } catch {
    return undefined;
  }
}

/**
 * The suggestions a step list reads once: page functions of the test type (with the bare
 * functions of the page being edited), custom functions, elements, APIs and queries.
 */
export async function loadPageData(
  fs: FileSystem,
  projectDir: string,
  testType: string,
  currentPage?: string,
): Promise<PageData> {
  const lookup = new ProjectStepLookup(fs, projectDir);
  const all = await lookup.allFunctions(testType);
  const local = currentPage ? ((await lookup.localFunctions(currentPage, testType)) ?? []) : [];
  const pageDir = joinPath(projectDir, "page");
  const elements: string[] = [];
  const pageExts = testType === "mobile" ? [".mpage.vqmx", ".mcomponent.vqmx"] : [".page.vqmx", ".component.vqmx"];
  for (const path of await filesUnder(fs, pageDir, pageExts)) {
    const page = await pageOf(fs, path, testType);
    for (const el of page?.elements ?? []) {
      if (!el.name || !el.locator) continue;
      const name = pageDisplayName(path, pageDir) + " > " + el.name;
      elements.push(el.params && el.params.length > 0 ? `${name} (${el.params.map((p) => p.key).join(", ")})` : name);
    }
  }
  const apiDir = joinPath(projectDir, "api");
  const apis: string[] = [];
  for (const path of await filesUnder(fs, apiDir, [".api.vqmx"])) {
    const page = await pageOf(fs, path, "api");
    for (const fn of page?.functions ?? []) if (fn.name) apis.push(pageDisplayName(path, apiDir) + " > " + fn.name);
  }
  const storeDir = joinPath(projectDir, "data-store");
  const queries = (await filesUnder(fs, storeDir, [".db.query.vqmx"])).map((p) => queryDisplayName(p, storeDir));
  return {
    functions: [...local, ...all.filter((t) => t.category !== "Custom")],
    customFunctions: all.filter((t) => t.category === "Custom"),
    elements,
    apis,
    queries,
  };
}
