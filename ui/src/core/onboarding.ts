// The first-run setup's pure side: the attributes and class names of a page, the locator rules
// the analyses add, the filter of recorded locators by those rules, and the names and texts the
// steps show.
import { sanitizeFileName } from "./names";
import type { BackupLocator, PageElement } from "./page";
import { ProjectPreferenceKind, projectPreferencePath, readProjectPreference, writeProjectPreference } from "./project";
import type { LocatorRule } from "./projectPreferences";
import type { ProjectFs } from "./projectFs";
import type { Result } from "./result";
import { isRecord, asText as textOf, asStrings as texts } from "./guards";

export const DynamicClassPatterns = ["^[a-zA-Z_-]+\\d+$", "^_.*[_-]\\d+$", "hover*"] as const;
export const StableAttributes = [
  "id",
  "title",
  "alt",
  "role",
  "name",
  "type",
  "placeholder",
  "label",
  "aria-label",
] as const;

const STABLE = new Set<string>(StableAttributes);
export const isStableAttribute = (name: string) => STABLE.has(name) || name.startsWith("data-");

export const WIZARD_STEPS = [
  "Project Setup",
  "Application URL",
  "Initial Analysis",
  "Browser Testing",
  "Analysis",
  "Summary",
] as const;

export const PAGE_STAGES = [
  "Checking system requirements...",
  "Setting up libraries...",
  "Connecting to application URL...",
  "Analysing application...",
  "Identifying locator patterns...",
  "Saving configurations...",
] as const;

export const SITE_STAGES = [
  "Parsing application data and recorded test...",
  "Initialising test analysis engine...",
  "Detecting application framework...",
  "Understanding component hierarchy...",
  "Mapping user interactions...",
  "Generating insights...",
  "Saving tests and configurations...",
] as const;

export const OnboardingText = {
  missingDependencies: "Required dependencies are missing. Please restart the application.",
  dumpFailed: "Error during analysis. Please check the URL and try again.",
  dumpTimedOut: "The analysis of the application did not finish in time. Please check the URL and try again.",
  aiFailed: "AI analysis failed. Please try again or contact support.",
  analysisWentWrong: "Something went wrong during analysis. Please try again.",
  aiSocketFailed: "AI WebSocket call failed",
  aiServiceError: "AI service error",
  initFailed: "Error initializing project",
  invalidUrl: "Invalid URL",
} as const;

export const folderTakenText = (name: string) =>
  `Selected folder already contains ${name} folder inside. Choose a different root folder or rename the project. ` +
  "To reuse the existing project, cancel and choose 'Open Project'";

/** round(100 × stage / stages), for the progress line of an analysis. */
export const stagePercent = (stage: number, stages: number) =>
  Math.round((100 * Math.max(0, Math.min(stage, stages))) / stages);

/** The link of the error bar: none on the first step, else a reload when the text asks for a restart. */
export function errorLinkOf(step: number, error: string): "reload" | "back" | undefined {
  if (step <= 1) return undefined;
  return error.includes("restart") ? "reload" : "back";
}

// ---------------------------------------------------------------- page attributes

/** What a parsed element offers: its attribute names and values (a DOM element is one). */
export interface AttributeSource {
  getAttributeNames(): string[];
  getAttribute(name: string): string | null;
}
/** Parses a page inertly (no scripts, no loads) into its elements. */
export type HtmlParser = (html: string) => Iterable<AttributeSource> | ArrayLike<AttributeSource>;

export interface PageAttributes {
  /** Stable attribute names, sorted, each with its values sorted and without duplicates. */
  attributes: Record<string, string[]>;
  /** Class names without duplicates and without the dynamic-looking ones, sorted. */
  classList: string[];
}

const DYNAMIC_CLASSES = DynamicClassPatterns.map((p) => new RegExp(p));
const isDynamicClass = (name: string) => DYNAMIC_CLASSES.some((r) => r.test(name));
const sorted = (values: Iterable<string>) => [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

class AttributeCollector {
  private readonly values = new Map<string, Set<string>>();
  private readonly classes = new Set<string>();

  // Names and values are read without Attr objects: on a large page that is several times faster.
  addElement(el: AttributeSource): void {
    for (const name of el.getAttributeNames()) {
      const value = el.getAttribute(name) ?? "";
      if (name === "class") {
        for (const c of value.split(/\s+/)) if (c !== "") this.classes.add(c);
      } else if (isStableAttribute(name) && value.trim() !== "") this.add(name, [value]);
    }
  }

  add(name: string, values: Iterable<string>): void {
    let set = this.values.get(name);
    if (!set) this.values.set(name, (set = new Set()));
    for (const v of values) set.add(v);
  }

  addClasses(names: Iterable<string>): void {
    for (const c of names) this.classes.add(c);
  }

  result(): PageAttributes {
    const attributes: Record<string, string[]> = {};
    for (const name of sorted(this.values.keys())) attributes[name] = sorted(this.values.get(name)!);
    return { attributes, classList: sorted([...this.classes].filter((c) => !isDynamicClass(c))) };
  }
}

export function extractPageAttributes(html: string | undefined, parse: HtmlParser): PageAttributes {
  const out = new AttributeCollector();
  if (html) {
    const elements = parse(html);
    if (Symbol.iterator in elements) for (const el of elements as Iterable<AttributeSource>) out.addElement(el);
    else for (let i = 0; i < elements.length; i++) out.addElement(elements[i]);
  }
  return out.result();
}

/** The attributes of several pages united: values merged, names and values sorted. */
export function mergePageAttributes(pages: readonly PageAttributes[]): PageAttributes {
  const out = new AttributeCollector();
  for (const p of pages) {
    for (const [name, values] of Object.entries(p.attributes)) out.add(name, values);
    out.addClasses(p.classList);
  }
  return out.result();
}

/** The request's form: one single-member object per attribute that has values. */
export const attributeList = (attributes: Record<string, string[]>): Record<string, string[]>[] =>
  Object.entries(attributes)
    .filter(([, v]) => v.length > 0)
    .map(([k, v]) => ({ [k]: v }));

// ---------------------------------------------------------------- locator rules

const compiles = (pattern: string) => {
  try {
    new RegExp(pattern);
    return true;
  } catch {
    return false;
  }
};

/**
 * A class pattern anchored at the start made to match a class selector (".name"). One that
 * already does is kept, so running the analysis again leaves stored patterns alone.
 */
export const classSelectorPattern = (p: string) =>
  p.startsWith("^") && !p.startsWith("^\\.") ? "^\\." + p.slice(1) : p;

export function mergeIgnoreLocators(
  current: LocatorRule | undefined,
  dynamicAttributes: unknown,
  classNameRegex: unknown,
): LocatorRule {
  const attributes = [...new Set([...texts(current?.attributes), ...texts(dynamicAttributes)])].filter(
    isStableAttribute,
  );
  const given = [...texts(current?.cssRegex), ...texts(classNameRegex)];
  const patterns = [...given, ...DynamicClassPatterns.filter((d) => !given.includes(d))]
    .map(classSelectorPattern)
    .filter(compiles);
  return { ...(current ?? {}), attributes, cssRegex: [...new Set(patterns)] };
}

/** Adds the analysis' rules to the project's locator preference; one that cannot be read is left alone. */
export async function updateIgnoreLocators(
  pfs: ProjectFs,
  projectPath: string,
  dynamicAttributes: unknown,
  classNameRegex: unknown,
): Promise<Result<LocatorRule>> {
  const read = await pfs.readJsonFile<unknown>(
    projectPreferencePath(ProjectPreferenceKind.LOCATOR, projectPath),
    undefined,
    true,
  );
  if (!read.success || !isRecord(read.data)) return { success: false, error: "The locator preference cannot be read" };
  const pref = read.data;
  const ignoreLocators = mergeIgnoreLocators(
    isRecord(pref.ignoreLocators) ? (pref.ignoreLocators as LocatorRule) : undefined,
    dynamicAttributes,
    classNameRegex,
  );
  const written = await writeProjectPreference(
    pfs,
    ProjectPreferenceKind.LOCATOR,
    { ...pref, ignoreLocators },
    projectPath,
  );
  return written.success
    ? { success: true, data: ignoreLocators }
    : { success: false, error: "The locator preference cannot be written" };
}

/** The ignore rules of the project's locator preference (none when it cannot be read). */
export async function readIgnoreLocators(pfs: ProjectFs, projectPath: string): Promise<LocatorRule | undefined> {
  const pref = await readProjectPreference(pfs, ProjectPreferenceKind.LOCATOR, projectPath);
  return isRecord(pref.ignoreLocators) ? (pref.ignoreLocators as LocatorRule) : undefined;
}

/** Whether the ignore rules drop a locator. */
export function isIgnoredLocator(locator: string, rule: LocatorRule | undefined): boolean {
  if (!rule) return false;
  const attributes = texts(rule.attributes);
  if (locator.startsWith("#") && (rule.id === true || attributes.includes("id"))) return true;
  if (locator.startsWith(".") && attributes.includes("class")) return true;
  if (attributes.some((a) => locator.includes(`[${a}=`))) return true;
  for (const p of texts(rule.cssRegex)) {
    try {
      if (new RegExp(p).test(locator)) return true;
    } catch {
      // a pattern that does not compile drops nothing
    }
  }
  return false;
}

/**
 * The element's locators without the ignored ones. When nothing would remain it keeps them all;
 * when the main one goes, the first remaining backup takes its place.
 */
export function filterElementLocators<E extends PageElement>(element: E, rule: LocatorRule | undefined): E {
  const main = element.locator ?? "";
  const backups = element.backupLocators ?? [];
  const mainKept = main !== "" && !isIgnoredLocator(main, rule);
  const kept: BackupLocator[] = backups.filter((b) => !isIgnoredLocator(b.locator, rule));
  if (!mainKept && kept.length === 0) return element;
  if (mainKept) return { ...element, backupLocators: kept };
  const [first, ...rest] = kept;
  return { ...element, locatorType: first.locatorType, locator: first.locator, backupLocators: rest };
}

// ---------------------------------------------------------------- the analyses' answers

/** The recorded test's file stem from the "test_case_name" answer. */
export function recordedTestName(answer: Record<string, unknown>): string {
  const name = answer.test_case_name ?? answer.name;
  return typeof name === "string" ? sanitizeFileName(name) : "FirstTest";
}

export type SiteAnswer =
  | { type: "failure"; error: string }
  | { type: "dom_analysis"; dynamicAttributes: unknown; classNameRegex: unknown }
  | { type: "summary_of_website"; summary: string }
  | { type: "test_case_name"; name: string }
  | { type: "test_cases"; testCases: unknown[] }
  | { type: "other" };

/** One answer of the site analysis, told apart by its `type`. */
export function readSiteAnswer(answer: Record<string, unknown>): SiteAnswer {
  if (answer.success === false || !("success" in answer || "type" in answer))
    return { type: "failure", error: textOf(answer.error) || textOf(answer.message) || OnboardingText.aiServiceError };
  const data = isRecord(answer.data) ? answer.data : {};
  const member = (key: string) => answer[key] ?? data[key];
  switch (answer.type) {
    case "dom_analysis":
      return {
        type: "dom_analysis",
        dynamicAttributes: member("dynamicAttributes"),
        classNameRegex: member("classNameRegex"),
      };
    case "summary_of_website":
      return { type: "summary_of_website", summary: textOf(member("summary")) };
    case "test_case_name": {
      const named = member("test_case_name") ?? member("name");
      return { type: "test_case_name", name: recordedTestName(named === undefined ? {} : { test_case_name: named }) };
    }
    case "test_cases": {
      const list = member("test_cases");
      return {
        type: "test_cases",
        testCases: Array.isArray(list) ? list : isRecord(list) ? Object.values(list) : [],
      };
    }
    default:
      return { type: "other" };
  }
}

/** The page analysis' answer: the failure text, or the rules and web-app settings it found. */
export function readPageAnswer(
  answer: Record<string, unknown>,
):
  | { success: false; error: string }
  | { success: true; dynamicAttributes: unknown; classNameRegex: unknown; flutterApp: boolean; gpuEnabled: boolean } {
  const data = isRecord(answer.data) ? answer.data : {};
  if (answer.success !== true) return { success: false, error: textOf(data.reason) || OnboardingText.aiSocketFailed };
  return {
    success: true,
    dynamicAttributes: data.dynamicAttributes,
    classNameRegex: data.classNameRegex,
    flutterApp: data.flutterApp === true,
    gpuEnabled: data.gpuEnabled === true,
  };
}

// ---------------------------------------------------------------- the runner's dump

export const DumpMarkers = {
  librariesReady: "Setting up libraries",
  end: "[END]",
  result: "[WEB-DUMP-DATA-RESULT]",
} as const;

/** What one output chunk of the dump says: a new stage, or the dump itself. */
export function readDumpChunk(
  chunk: string,
): { stage: 2 } | { stage: 3; dump: Record<string, unknown> } | { stage: 3; error: string } | undefined {
  const at = chunk.indexOf(DumpMarkers.result);
  if (at >= 0) {
    const text = chunk.slice(at + DumpMarkers.result.length).trim();
    if (text === "") return { stage: 3, dump: {} };
    try {
      const value: unknown = JSON.parse(text);
      return isRecord(value) ? { stage: 3, dump: value } : { stage: 3, error: OnboardingText.dumpFailed };
    } catch {
      return { stage: 3, error: OnboardingText.dumpFailed };
    }
  }
  if (chunk.includes(DumpMarkers.librariesReady) && chunk.includes(DumpMarkers.end)) return { stage: 2 };
  return undefined;
}
