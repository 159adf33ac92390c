import { type FileSystem, SEP, joinPath, lastComponent, parentDir, pathTrail, relativePath } from "./fileSystem";
import type { FileEntry } from "./fileTypes";
import { FileType } from "./fileTypes";
import type { ProjectFs, WriteResult } from "./projectFs";
import type { Result } from "./result";
import type { Step, StepPart, StepTemplate } from "./steps";
import { type BreakpointStore, type ParseContext, type StepLookup, parseSteps, serializeSteps } from "./testCase";

export const PageSyntax = {
  element: {
    start: "==",
    end: "==",
    fieldSeparator: ";",
    escapedSeparator: "\\;",
    errorPrefix: "**",
    backupSeparator: ":",
    arraySeparator: "^^",
  },
  function: {
    start: "^^",
    end: "^^",
    paramsStart: "(",
    paramsEnd: ")",
    paramSeparator: ",",
    paramTypeSeparator: ":",
    comment: "#",
    returnTypeSeparator: "->",
    osBlockStart: "<<os:",
    osBlockEnd: "<<>>",
    textBlock: ">>text block<<",
  },
} as const;

export const ElementField = {
  name: "name",
  locatorType: "locatorType",
  locator: "locator",
  elementType: "elementType",
  error: "error",
} as const;

export const ElementFieldTable = {
  name: { label: "Name", width: "200px" },
  locatorType: { label: "Locator type", width: "150px" },
  locator: { label: "Locator", placeholder: "Locator value", width: "350px" },
  elementType: { label: "Element type", optional: true, width: "150px" },
  error: { label: "Error", optional: true },
  backup: { label: "Backup locators", optional: true, width: "136px" },
  mobileOs: { label: "Mobile OS", optional: true, width: "120px" },
} as const;

export const LocatorType = {
  css: "CSS",
  xpath: "XPATH",
  text: "text",
  accessibilityId: "accessibilityId",
  id: "id",
  name: "name",
  role: "role",
  className: "className",
} as const;
export const ElementType = {
  section: "Section",
  button: "Button",
  input: "Input",
  checkBox: "Check Box",
  radio: "Radio Button",
  switch: "Switch",
  link: "Link",
  text: "Text",
  nav: "Nav",
} as const;

export interface BackupLocator {
  locatorType: string;
  locator: string;
}

export interface PageElement {
  name: string;
  locatorType?: string;
  locator?: string;
  elementType?: string;
  backupLocators?: BackupLocator[];
  recorderLabels?: string[];
  pageLabels?: string[];
  hasSecondary?: boolean;
  secondary?: PageElement;
  mobileOs?: string;
  params?: { key: string; value: string }[];
  error?: string;
  screenshot?: string;
  attrs?: unknown;
}

export interface PageFunction {
  name: string;
  comment?: string;
  params: { name: string; type: string }[];
  steps: Step[];
  returnData?: { type: string };
  customType?: string;
  advancedData?: string | Record<string, unknown>;
  mobileOs?: string;
  secondary?: PageFunction;
}

export interface PageMetaData {
  summary?: string;
  recorderName?: string;
  mobileOs?: string[];
  [key: string]: unknown;
}

export interface Page {
  metaData: PageMetaData;
  elements: PageElement[];
  functions: PageFunction[];
}

// ---------------------------------------------------------------- element lines

export const SYNTAX_ERROR_PREFIX = "**Syntax error!! Error Line will be replaced on save! ";

/** Every ";" not already preceded by "\" becomes "\;". */
export function escapeField(text: string): string {
  return text.replace(/(?<!\\);/g, "\\;");
}

/** Splits at ";" where "\;" stands for a literal ";"; other backslashes stay as they are. */
export function splitFields(inner: string): string[] {
  // Most lines escape nothing: a plain split then, as a page of thousands of elements is read at once.
  if (!inner.includes("\\;")) return inner.split(";");
  const fields: string[] = [];
  let current = "";
  for (let i = 0; i < inner.length; i++) {
    const c = inner[i];
    if (c === "\\" && inner[i + 1] === ";") {
      current += ";";
      i++;
    } else if (c === ";") {
      fields.push(current);
      current = "";
    } else current += c;
  }
  fields.push(current);
  return fields;
}

const listOf = (field: string): string[] => {
  const close = field.lastIndexOf("]");
  return field.slice(1, close < 0 ? undefined : close).split("^^");
};

function paramsOfLocator(locator: string): { key: string; value: string }[] {
  if (!locator.includes("${")) return [];
  return [...locator.matchAll(/\$\{([^}]*)\}/g)].map((m) => ({ key: m[1], value: "" }));
}

export function parseElementLine(raw: string): PageElement | null {
  const line = raw.trim();
  if (line === "") return null;
  if (line.length < 4 || !line.startsWith("==") || !line.endsWith("=="))
    return { name: "", error: SYNTAX_ERROR_PREFIX + line };
  const fields = splitFields(line.slice(2, -2));
  const el: PageElement = { name: fields[0] ?? "" };
  const sep = el.name.indexOf("::");
  if (sep >= 0) {
    const os = el.name.slice(0, sep).trim();
    el.mobileOs = os === "" ? "all" : os;
    el.name = el.name.slice(sep + 2);
  }
  el.locatorType = fields[1] ?? "";
  el.locator = fields[2] ?? "";
  el.elementType = fields[3] ?? "";
  el.backupLocators = [];
  el.recorderLabels = [];
  el.pageLabels = [];
  for (let i = 4; i < fields.length; i++) {
    const f = fields[i];
    if (f.startsWith("**")) {
      // The error runs from its own field to the end, so the element type stays its own field.
      el.error = fields.slice(i).join(";");
      break;
    }
    if (i === 7) {
      const t = f.trim();
      if (t !== "" && t !== "false") el.hasSecondary = true;
      continue;
    }
    if (!f.startsWith("[")) continue;
    const items = listOf(f)
      .map((s) => s.trim())
      .filter((s) => s !== "");
    if (i === 4) {
      el.backupLocators = items.map((item) => {
        const colon = item.indexOf(":");
        return colon < 0
          ? { locatorType: item, locator: "" }
          : { locatorType: item.slice(0, colon), locator: item.slice(colon + 1) };
      });
    } else if (i === 5) el.recorderLabels = items;
    else if (i === 6) el.pageLabels = items;
  }
  el.params = paramsOfLocator(el.locator);
  return el;
}

const unique = (items: readonly string[] | undefined): string[] => [...new Set(items ?? [])];

export function serializeElementLine(el: PageElement): string {
  let out = "==" + (el.mobileOs && el.mobileOs !== "all" ? el.mobileOs + "::" : "") + el.name + ";";
  const backups = el.backupLocators ?? [];
  const fields = [
    el.locatorType ?? "",
    escapeField(el.locator ?? ""),
    el.elementType ?? "",
    backups.length === 0
      ? "[]"
      : "[" + backups.map((b) => `${b.locatorType}:${escapeField(b.locator)}`).join("^^") + "]",
    "[" + unique(el.recorderLabels).join("^^") + "]",
    "[" + unique(el.pageLabels).join("^^") + "]",
    el.hasSecondary ? "true" : "",
  ];
  for (const f of fields) out += f + ";";
  if (el.error) out += ";" + el.error;
  return out + "==";
}

// ---------------------------------------------------------------- functions

export interface FunctionHead {
  name: string;
  customType?: string;
  params: { name: string; type: string }[];
  returnType?: string;
}

export function parseFunctionHead(line: string): FunctionHead {
  let text = line.trim();
  if (text.startsWith("^^")) text = text.slice(2);
  let returnType: string | undefined;
  const arrow = text.indexOf("->");
  if (arrow >= 0) {
    returnType = text.slice(arrow + 2).trim();
    text = text.slice(0, arrow);
  }
  const paren = text.indexOf("(");
  let name = (paren < 0 ? text : text.slice(0, paren)).trim();
  const paramText =
    paren < 0
      ? ""
      : text
          .slice(paren + 1)
          .replace(")", "")
          .trim();
  let customType: string | undefined;
  const sep = name.indexOf("::");
  if (sep >= 0) {
    customType = name.slice(0, sep);
    name = name.slice(sep + 2);
  }
  const params = paramText
    .split(",")
    .filter((item) => item.trim() !== "")
    .map((item) => {
      const colon = item.indexOf(":");
      return colon < 0
        ? { name: item.trim(), type: "" }
        : { name: item.slice(0, colon).trim(), type: item.slice(colon + 1).trim() };
    });
  const head: FunctionHead = { name, params };
  if (customType !== undefined) head.customType = customType;
  if (returnType !== undefined && returnType !== "") head.returnType = returnType;
  return head;
}

const isPlainType = (t: string | undefined) => t === undefined || t === "Common" || t === "Web";

interface RawBlock {
  head: FunctionHead;
  comment?: string;
  body: string[];
  /** Offset of the block's first line (its comment when it has one). */
  offset: number;
}

interface ScannedPage {
  metaLines: string[];
  elementLines: string[];
  blocks: RawBlock[];
}

function scanPage(text: string): ScannedPage {
  const lines = text.split("\n");
  const offsets: number[] = [];
  let at = 0;
  for (const l of lines) {
    offsets.push(at);
    at += l.length + 1;
  }
  const out: ScannedPage = { metaLines: [], elementLines: [], blocks: [] };
  for (let i = 0; i < lines.length; i++) {
    const t = lines[i].trim();
    if (t.startsWith("^^")) {
      const prev = i > 0 ? lines[i - 1].trim() : "";
      const hasComment = prev.startsWith("#");
      const body: string[] = [];
      let j = i + 1;
      while (j < lines.length && !lines[j].trim().startsWith("^^")) body.push(lines[j++]);
      const block: RawBlock = { head: parseFunctionHead(t), body, offset: offsets[hasComment ? i - 1 : i] };
      if (hasComment) block.comment = prev.slice(1);
      out.blocks.push(block);
      i = j;
    } else if (t.startsWith(">>")) out.metaLines.push(t);
    else if (t.startsWith("==")) out.elementLines.push(lines[i]);
  }
  return out;
}

function bodyLines(body: string[]): string[] {
  if (body.length > 0 && body[0].trim() === PageSyntax.function.textBlock) return [body[0].trim(), ...body.slice(1)];
  return body.map((l) => l.trim());
}

function readPageMeta(lines: string[]): PageMetaData {
  const meta: PageMetaData = {};
  for (const line of lines) {
    const body = line.slice(2);
    const colon = body.indexOf(":");
    const key = (colon < 0 ? body : body.slice(0, colon)).trim();
    const value = colon < 0 ? "" : body.slice(colon + 1).trim();
    if (key === "mobileOs")
      meta.mobileOs = value
        .split(",")
        .map((s) => s.trim())
        .filter((s) => s !== "");
    else meta[key] = value;
  }
  return meta;
}

function readElements(lines: string[]): PageElement[] {
  const out: PageElement[] = [];
  for (let i = 0; i < lines.length; i++) {
    const el = parseElementLine(lines[i]);
    if (!el) continue;
    if (el.hasSecondary && i + 1 < lines.length && lines[i + 1].trim().startsWith("==")) {
      const second = parseElementLine(lines[i + 1]);
      if (second) el.secondary = second;
      i++;
    }
    out.push(el);
  }
  return out;
}

export interface PageParseOptions {
  testType?: string;
  filePath?: string;
  lookup?: StepLookup;
  breakpoints?: BreakpointStore;
  /** Only functions whose body has a line containing this text. */
  textFilter?: string;
}

async function readFunction(block: RawBlock, opts: PageParseOptions): Promise<PageFunction> {
  const fn: PageFunction = { name: block.head.name, params: block.head.params, steps: [] };
  if (block.comment !== undefined) fn.comment = block.comment;
  if (block.head.customType !== undefined) fn.customType = block.head.customType;
  if (block.head.returnType !== undefined) fn.returnData = { type: block.head.returnType };
  const body = bodyLines(block.body);
  if (!isPlainType(fn.customType)) {
    if (body[0] === PageSyntax.function.textBlock) fn.advancedData = body.slice(1).join("\n");
    else {
      const json = body.join("\n").trim();
      try {
        fn.advancedData = JSON.parse(json === "" ? "{}" : json) as Record<string, unknown>;
      } catch {
        // Keep what the user wrote rather than dropping it on the next save.
        fn.advancedData = body.join("\n");
      }
    }
    return fn;
  }
  const ctx: ParseContext = {
    testType: opts.testType ?? "web",
    filePath: opts.filePath,
    lookup: opts.lookup,
    returnType: fn.returnData?.type ?? "none",
  };
  const hasOs = body.some((l) => l.includes("<<os:")) && body.some((l) => l.includes("<<>>"));
  if (!hasOs) {
    fn.steps = await parseSteps(body, ctx);
  } else {
    const blocks: { os: string; lines: string[] }[] = [];
    for (let i = 0; i < body.length; i++) {
      if (!body[i].startsWith("<<os:")) continue;
      const os = body[i].replace("<<os:", "").replace(">>", "").trim();
      const lines: string[] = [];
      let j = i + 1;
      while (j < body.length && !body[j].startsWith("<<>>")) lines.push(body[j++]);
      blocks.push({ os, lines });
      i = j;
    }
    if (blocks[0]) {
      fn.mobileOs = blocks[0].os;
      fn.steps = await parseSteps(blocks[0].lines, ctx);
    }
    if (blocks[1]) {
      fn.secondary = { ...fn, mobileOs: blocks[1].os, steps: await parseSteps(blocks[1].lines, ctx) };
      delete fn.secondary.secondary;
    }
  }
  if (opts.breakpoints && opts.filePath) {
    await opts.breakpoints.applyBreakpoints(opts.filePath, fn.steps, fn.name);
    if (fn.secondary)
      await opts.breakpoints.applyBreakpoints(opts.filePath, fn.secondary.steps, fn.name + "__secondary");
  }
  return fn;
}

export async function parsePage(text: string, opts: PageParseOptions = {}): Promise<Page> {
  const scanned = scanPage(text);
  const functions: PageFunction[] = [];
  for (const block of scanned.blocks) {
    if (opts.textFilter !== undefined && !block.body.some((l) => l.includes(opts.textFilter as string))) continue;
    functions.push(await readFunction(block, opts));
  }
  return { metaData: readPageMeta(scanned.metaLines), elements: readElements(scanned.elementLines), functions };
}

const stepsText = (steps: readonly Step[]) =>
  serializeSteps(steps, "\t")
    .map((s) => s + "\n")
    .join("");

export function serializeFunction(fn: PageFunction): string {
  let out = "";
  if (fn.comment !== undefined && fn.comment !== "") out += "\n#" + fn.comment;
  const name = fn.customType ? `${fn.customType}::${fn.name}` : fn.name;
  out += "\n^^" + name + "(" + fn.params.map((p) => `${p.name.trim()}:${p.type}`).join(", ") + ")";
  const rt = fn.returnData?.type;
  if (rt && rt !== "none") out += " -> " + rt;
  out += "\n";
  if (!isPlainType(fn.customType)) {
    if (typeof fn.advancedData === "string") out += PageSyntax.function.textBlock + "\n" + fn.advancedData;
    else out += JSON.stringify(fn.advancedData ?? {}, null, 4);
  } else if (fn.mobileOs && fn.secondary) {
    out +=
      "\n<<os:" +
      fn.mobileOs +
      ">>\n" +
      stepsText(fn.steps) +
      "\n<<>>\n\n\n<<os:" +
      (fn.secondary.mobileOs ?? "") +
      ">>\n" +
      stepsText(fn.secondary.steps) +
      "\n<<>>\n\n";
  } else out += stepsText(fn.steps);
  return out + "\n^^\n";
}

function serializeHeader(page: Page, testType: string): string {
  const meta = page.metaData ?? {};
  let out = ">>summary: " + (meta.summary ?? "");
  if (meta.recorderName) out += "\n>>recorderName: " + meta.recorderName;
  if (testType === "mobile" && meta.mobileOs && meta.mobileOs.length > 0)
    out += "\n>>mobileOs: " + meta.mobileOs.join(",");
  out += "\n\n";
  for (const el of page.elements ?? []) {
    out += serializeElementLine(el) + "\n";
    if (el.hasSecondary && el.secondary) out += serializeElementLine(el.secondary) + "\n";
  }
  return out;
}

export function serializePage(page: Page, testType = "web"): string {
  let out = serializeHeader(page, testType);
  const fns = page.functions ?? [];
  if (fns.length === 0) return out;
  out += "\n";
  for (const fn of fns) {
    // A function without its name yet (one just added) is not written until it has one.
    if (fn.name.trim() === "") continue;
    out += serializeFunction(fn);
  }
  return out;
}

// ---------------------------------------------------------------- files and loaders

export const PAGE_EXTENSIONS = [".page.vqmx", ".component.vqmx", ".mpage.vqmx", ".mcomponent.vqmx"] as const;
const ELEMENT_LOOKUP_ORDER = [".page.vqmx", ".mpage.vqmx", ".component.vqmx", ".mcomponent.vqmx"];
const isMobileType = (type: FileType) => type === FileType.MOBILE_PAGE || type === FileType.MOBILE_COMPONENT;
export const pageTestTypeOf = (type: FileType) => (isMobileType(type) ? "mobile" : "web");

export function pageBasePath(path: string): string {
  for (const ext of PAGE_EXTENSIONS) if (path.endsWith(ext)) return path.slice(0, -ext.length);
  return path;
}

export async function pageExists(fs: FileSystem, base: string): Promise<boolean> {
  for (const ext of PAGE_EXTENSIONS) if (await fs.exists(base + ext)) return true;
  return false;
}

const DISPLAY_EXTENSIONS = [
  ".page.vqmx",
  ".component.vqmx",
  ".mpage.vqmx",
  ".mcomponent.vqmx",
  ".fn.vqmx",
  ".api.vqmx",
];

export function pageDisplayName(path: string, baseFolder: string): string {
  const base = baseFolder.endsWith(SEP) ? baseFolder : baseFolder + SEP;
  let rel = path.startsWith(base) ? path.slice(base.length) : path;
  rel = pathTrail(rel);
  for (const ext of DISPLAY_EXTENSIONS) rel = rel.replace(ext, "");
  return rel;
}

export const elementDisplayName = (el: PageElement, pagePath: string, base: string) =>
  pageDisplayName(pagePath, base) + " > " + el.name;

export async function pagePathOfDisplayName(
  fs: FileSystem,
  display: string,
  base: string,
  type?: FileType,
  extensionOfType?: (t: FileType) => string,
): Promise<string> {
  const stem = joinPath(base, display.split(" > ").join(SEP));
  if (type !== undefined && extensionOfType) return stem + extensionOfType(type);
  for (const ext of [".page.vqmx", ".mpage.vqmx", ".mcomponent.vqmx"])
    if (await fs.exists(stem + ext)) return stem + ext;
  return stem + ".component.vqmx";
}

export function queryDisplayName(path: string, base: string): string {
  const rel = relativePath(path, base) ?? path;
  return pathTrail(rel).replace(".db.query.vqmx", "");
}

export function resolveQueryDisplayName(
  display: string,
  baseParts: readonly string[],
): { entry: FileEntry; objectName: string } {
  const path = joinPath(...baseParts, display.split(" > ").join(SEP)) + ".db.query.vqmx";
  return {
    entry: { name: lastComponent(path), path, type: FileType.DATABASE_QUERY },
    objectName: display.split(" > ").pop() ?? "",
  };
}

/** Catalogue entries of a file's functions. */
export function functionTemplates(
  heads: readonly FunctionHead[],
  prefix: string,
  category: string,
  isApi = false,
): StepTemplate[] {
  const out: StepTemplate[] = [];
  for (const h of heads) {
    if (!h.name) continue;
    const key = prefix + h.name;
    const first: StepPart = { type: isApi ? "api" : "custom_function", content: key };
    if (isApi) first.isCustomFunction = true;
    if (h.customType !== undefined) first.customFnType = h.customType;
    const t: StepTemplate = {
      key,
      name: key,
      type: "customFunction",
      category,
      parts: [first, ...h.params.map((p) => ({ type: p.type, placeholder: p.name, showLabel: true }))],
    };
    if (h.returnType && h.returnType !== "none") t.returnData = { type: h.returnType, placeHolder: h.name };
    out.push(t);
  }
  return out;
}

export function queryTemplate(display: string, json: { params?: { name: string; type: string }[] }): StepTemplate {
  return {
    key: display,
    name: display,
    type: "customFunction",
    parts: [
      { type: "db_query_function", content: display, isCustomFunction: true },
      ...(json.params ?? []).map((p) => ({ type: p.type, placeholder: p.name, showLabel: true })),
    ],
  };
}

async function listFiles(fs: FileSystem, dir: string, extensions: readonly string[]): Promise<string[]> {
  if (!(await fs.exists(dir))) return [];
  const entries = await fs.readDir(dir, true);
  return entries
    .filter((e) => !e.isDir && extensions.some((x) => e.name.endsWith(x)))
    .map((e) => e.path)
    .sort();
}

/** The reader's view of a project: cached reads of pages, custom functions, APIs and queries. */
export class ProjectStepLookup implements StepLookup {
  private texts = new Map<string, Promise<string | null>>();
  private asked = new Set<string>();
  private scans = new Map<string, Promise<{ heads: FunctionHead[]; elements: Set<string> } | null>>();
  private all = new Map<string, Promise<StepTemplate[]>>();

  constructor(
    readonly fs: FileSystem,
    readonly projectDir: string,
  ) {}

  get pageDir() {
    return joinPath(this.projectDir, "page");
  }

  /** The files this lookup has asked for, found or not; one only prefetched is not among them. */
  readPaths(): string[] {
    return [...this.asked];
  }

  /** Starts reading files a lookup is likely to ask for, so their trips overlap the caller's own. */
  prefetch(paths: readonly string[]): void {
    for (const path of paths) void this.fetch(path);
  }

  private read(path: string): Promise<string | null> {
    this.asked.add(path);
    return this.fetch(path);
  }

  private fetch(path: string): Promise<string | null> {
    let p = this.texts.get(path);
    if (!p) {
      // A file that is not there fails the read: no separate existence check.
      p = this.fs.readTextFile(path).catch(() => null);
      this.texts.set(path, p);
    }
    return p;
  }

  private async firstExisting(stem: string, order: readonly string[]): Promise<string | null> {
    for (const ext of order) if ((await this.read(stem + ext)) !== null) return stem + ext;
    return null;
  }

  /** Function heads and element names of a file, scanned once per lookup (callers that ask at once share it). */
  private scan(path: string): Promise<{ heads: FunctionHead[]; elements: Set<string> } | null> {
    let scanned = this.scans.get(path);
    if (!scanned) {
      scanned = this.read(path).then((text) => {
        if (text === null) return null;
        const page = scanPage(text);
        return {
          heads: page.blocks.map((b) => b.head),
          elements: new Set(readElements(page.elementLines).map((e) => e.name)),
        };
      });
      this.scans.set(path, scanned);
    }
    return scanned;
  }

  private async templatesOf(path: string, prefix: string, category: string, isApi = false): Promise<StepTemplate[]> {
    const scanned = await this.scan(path);
    return scanned === null ? [] : functionTemplates(scanned.heads, prefix, category, isApi);
  }

  async pageFunctions(display: string, testType: string): Promise<StepTemplate[] | null> {
    const path = await this.firstExisting(joinPath(this.pageDir, display.split(" > ").join(SEP)), PAGE_EXTENSIONS);
    if (!path) return null;
    const mobile = path.endsWith(".mpage.vqmx") || path.endsWith(".mcomponent.vqmx");
    return this.templatesOf(
      path,
      pageDisplayName(path, this.pageDir) + " > ",
      mobile || testType === "mobile" ? "Mobile Page" : "Page",
    );
  }

  async localFunctions(filePath: string, testType: string): Promise<StepTemplate[] | null> {
    if ((await this.read(filePath)) === null) return null;
    return this.templatesOf(filePath, "", testType === "mobile" ? "Mobile Page" : "Page");
  }

  allFunctions(testType: string): Promise<StepTemplate[]> {
    let p = this.all.get(testType);
    if (!p) {
      p = (async () => {
        const exts = testType === "mobile" ? [".mpage.vqmx", ".mcomponent.vqmx"] : [".page.vqmx", ".component.vqmx"];
        const out: StepTemplate[] = [];
        for (const path of await listFiles(this.fs, this.pageDir, exts)) {
          out.push(
            ...(await this.templatesOf(
              path,
              pageDisplayName(path, this.pageDir) + " > ",
              testType === "mobile" ? "Mobile Page" : "Page",
            )),
          );
        }
        const fnDir = joinPath(this.projectDir, "custom-functions", "functions");
        for (const path of await listFiles(this.fs, fnDir, [".fn.vqmx"]))
          out.push(...(await this.templatesOf(path, pageDisplayName(path, fnDir) + " > ", "Custom")));
        return out;
      })();
      this.all.set(testType, p);
    }
    return p;
  }

  async apiFunction(name: string): Promise<StepTemplate | undefined> {
    const pieces = name.split(">").map((s) => s.trim());
    if (pieces.length < 2) return undefined;
    const path = joinPath(this.projectDir, "api", ...pieces.slice(0, -1)) + ".api.vqmx";
    const dir = joinPath(this.projectDir, "api");
    return (await this.templatesOf(path, pageDisplayName(path, dir) + " > ", "API", true)).find((t) => t.key === name);
  }

  async dbQuery(name: string): Promise<StepTemplate | undefined> {
    const { entry } = resolveQueryDisplayName(name, [this.projectDir, "data-store"]);
    const text = await this.read(entry.path);
    if (text === null) return undefined;
    try {
      return queryTemplate(name, JSON.parse(text) as { params?: { name: string; type: string }[] });
    } catch {
      return undefined;
    }
  }

  async elementExists(reference: string, filePath: string | undefined, _testType: string): Promise<boolean> {
    const at = reference.lastIndexOf(">");
    const name = reference.slice(at + 1).trim();
    let path: string | null;
    if (at < 0) path = filePath !== undefined && (await this.read(filePath)) !== null ? filePath : null;
    else {
      const pagePath = reference
        .slice(0, at)
        .split(">")
        .map((s) => s.trim())
        .join(SEP);
      path = await this.firstExisting(joinPath(this.pageDir, pagePath), ELEMENT_LOOKUP_ORDER);
    }
    if (!path) return false;
    return (await this.scan(path))?.elements.has(name) ?? false;
  }
}

export interface PageFiles {
  pfs: ProjectFs;
  projectDir: string;
  lookup?: StepLookup;
  breakpoints?: BreakpointStore;
}

export async function readPageFile(files: PageFiles, entry: FileEntry): Promise<Result<Page>> {
  const read = await files.pfs.readKindText(entry.path);
  if (!read.success) return read;
  const lookup = files.lookup ?? new ProjectStepLookup(files.pfs.fs, files.projectDir);
  return {
    success: true,
    data: await parsePage(read.data, {
      testType: pageTestTypeOf(entry.type),
      filePath: entry.path,
      lookup,
      breakpoints: files.breakpoints,
    }),
  };
}

export async function readPageElements(files: PageFiles, entry: FileEntry): Promise<PageElement[]> {
  const read = await files.pfs.readText(entry.path);
  return read.success ? readElements(scanPage(read.data).elementLines) : [];
}

export async function readPageMetaData(files: PageFiles, entry: FileEntry): Promise<PageMetaData> {
  const read = await files.pfs.readText(entry.path);
  return read.success ? readPageMeta(scanPage(read.data).metaLines) : {};
}

export const isCompleteElement = (el: PageElement) => !!el.name && !!el.locatorType && !!el.locator;

export async function readElementDisplayNames(files: PageFiles, entry: FileEntry): Promise<string[]> {
  const base = joinPath(files.projectDir, "page");
  return (await readPageElements(files, entry)).filter(isCompleteElement).map((el) => {
    const name = elementDisplayName(el, entry.path, base);
    return el.params && el.params.length > 0 ? `${name} (${el.params.map((p) => p.key).join(", ")})` : name;
  });
}

export async function savePage(files: PageFiles, page: Page, entry: FileEntry): Promise<WriteResult> {
  const text = serializePage(page, pageTestTypeOf(entry.type));
  if (files.breakpoints) {
    for (const fn of page.functions) {
      if (fn.steps.length > 0) await files.breakpoints.saveBreakpoints(entry.path, fn.steps, fn.name);
      if (fn.secondary)
        await files.breakpoints.saveBreakpoints(entry.path, fn.secondary.steps, fn.name + "__secondary");
    }
  }
  return files.pfs.writeTextInDir(text, entry.path, undefined, true);
}

/** Rewrites metadata and elements; the function blocks stay verbatim as they are on disk. */
export async function updatePageKeepingBody(
  files: PageFiles,
  page: Page,
  entry: FileEntry,
  testType: string,
): Promise<WriteResult> {
  const current = await files.pfs.readText(entry.path, undefined, true);
  const text = current.success ? current.data : "";
  let out = serializeHeader(page, testType);
  const first = scanPage(text).blocks[0];
  if (first) out += "\n\n" + text.slice(first.offset);
  return files.pfs.writeTextInDir(out, entry.path, undefined, true);
}

type PageFailure = { success: false; label?: string; errorCode: "UNKNOWN"; path: string };

async function editPage(
  files: PageFiles,
  entry: FileEntry,
  edit: (page: Page) => boolean,
): Promise<WriteResult | PageFailure> {
  const read = await readPageFile(files, entry);
  if (!read.success) return { success: false, label: "", errorCode: "UNKNOWN", path: entry.path };
  if (!edit(read.data)) return { success: false, errorCode: "UNKNOWN", path: entry.path };
  return savePage(files, read.data, entry);
}

export function updatePageElement(files: PageFiles, entry: FileEntry, element: PageElement) {
  return editPage(files, entry, (page) => {
    const at = page.elements.findIndex((e) => e.name === element.name);
    if (at < 0) return false;
    page.elements[at] = { ...page.elements[at], ...element };
    return true;
  });
}

export async function addPageElement(files: PageFiles, entry: FileEntry, element: PageElement) {
  const result = await editPage(files, entry, (page) => {
    page.elements.push(element);
    return true;
  });
  return { ...result, label: elementDisplayName(element, entry.path, joinPath(files.projectDir, "page")) };
}

export function applyLocatorFix(
  files: PageFiles,
  entry: FileEntry,
  fix: { element: string; locator: string; locatorType: string },
) {
  return editPage(files, entry, (page) => {
    const el = page.elements.find((e) => e.name === fix.element);
    if (!el) return false;
    el.locator = fix.locator;
    el.locatorType = fix.locatorType;
    el.backupLocators = (el.backupLocators ?? []).filter(
      (b) => !(b.locator === fix.locator && b.locatorType === fix.locatorType),
    );
    return true;
  });
}

export function applyFallbackLocator(
  files: PageFiles,
  entry: FileEntry,
  fix: { element: string; fallback: PageElement },
) {
  return editPage(files, entry, (page) => {
    const el = page.elements.find((e) => e.name === fix.element);
    if (!el) return false;
    el.locator = fix.fallback.locator;
    el.locatorType = fix.fallback.locatorType;
    if (fix.fallback.backupLocators && fix.fallback.backupLocators.length > 0)
      el.backupLocators = fix.fallback.backupLocators;
    return true;
  });
}

export async function listPages(fs: FileSystem, baseParts: readonly string[], testType: string): Promise<FileEntry[]> {
  const mobile = testType === "mobile";
  const kinds: [string, FileType][] = mobile
    ? [
        [".mpage.vqmx", FileType.MOBILE_PAGE],
        [".mcomponent.vqmx", FileType.MOBILE_COMPONENT],
      ]
    : [
        [".page.vqmx", FileType.PAGE],
        [".component.vqmx", FileType.COMPONENT],
      ];
  const paths = await listFiles(
    fs,
    joinPath(...baseParts),
    kinds.map((k) => k[0]),
  );
  return paths.map((path) => ({
    name: lastComponent(path),
    path,
    type: kinds.find((k) => path.endsWith(k[0]))?.[1] ?? FileType.PAGE,
  }));
}

/** Function candidates: page functions of the test type and the custom functions. */
export async function listPageFunctions(fs: FileSystem, projectDir: string, testType: string): Promise<StepTemplate[]> {
  return new ProjectStepLookup(fs, projectDir).allFunctions(testType);
}

export async function resolveDisplayName(
  fs: FileSystem,
  display: string,
  baseParts: readonly string[],
  type?: FileType,
  extensionOfType?: (t: FileType) => string,
) {
  const at = display.lastIndexOf(">");
  const pageName = (at < 0 ? "" : display.slice(0, at)).trim();
  const objectName = display.slice(at + 1).trim();
  return {
    pagePath: await pagePathOfDisplayName(fs, pageName, joinPath(...baseParts), type, extensionOfType),
    objectName,
  };
}

export function elementMatches(a: PageElement, b: PageElement): boolean {
  const sameName = a.name === b.name || (a.recorderLabels ?? []).some((l) => l.toLowerCase() === b.name.toLowerCase());
  if (!sameName) return false;
  const bl = (b.locator ?? "").trim();
  if ((a.locator ?? "").trim() === bl && a.locatorType === b.locatorType) return true;
  return (a.backupLocators ?? []).some((x) => x.locator.trim() === bl && x.locatorType === b.locatorType);
}

export function mergeElementLabels(a: PageElement, b: PageElement): { recorderLabels: string[]; pageLabels: string[] } {
  const merge = (x?: string[], y?: string[]) => [...new Set([...(x ?? []), ...(y ?? [])].filter((l) => l !== ""))];
  return { recorderLabels: merge(a.recorderLabels, b.recorderLabels), pageLabels: merge(a.pageLabels, b.pageLabels) };
}

/** Checks a locator; the selector engines are the web view's, passed in. */
export function isValidLocator(
  locator: string,
  testType: string,
  engines: { isCss(selector: string): boolean; isXPath(expression: string): boolean },
): boolean {
  const prepared = locator
    .replace(/\$\{[^}]*\}/g, "test")
    .replace(/:nth-child\([^)]*\)/g, "")
    .replace(/>>>/g, " ")
    .replace(/>>/g, " ");
  if (engines.isCss(prepared) || engines.isXPath(prepared)) return true;
  if (testType !== "mobile") return false;
  return (
    /^[A-Za-z0-9_.]+:id\/.+$/.test(locator) ||
    /^[A-Za-z0-9_-]+$/.test(locator) ||
    locator.startsWith("name ==") ||
    locator.includes("label ==") ||
    locator.includes("value ==") ||
    /^\/\*\[[^\]]+\]\*\//.test(locator)
  );
}

/** Selector engines of a DOM document, for `isValidLocator` inside the web view. */
export function domLocatorEngines(doc: Document): { isCss(s: string): boolean; isXPath(s: string): boolean } {
  return {
    isCss(s) {
      try {
        doc.createDocumentFragment().querySelector(s);
        return true;
      } catch {
        return false;
      }
    },
    isXPath(s) {
      try {
        doc.createExpression(s);
        return true;
      } catch {
        return false;
      }
    },
  };
}

export const pageFolderOf = (path: string) => parentDir(path);

/**
 * The page or component named "<name>.page.vqmx" / "<name>.component.vqmx", else the first whose
 * recorder name, turned into a page name by the recorder's rule, equals the name.
 */
export async function findPageByRecorderName(
  files: PageFiles,
  name: string,
  baseParts: readonly string[],
  testType: string,
  pageNameOf: (recorderName: string) => string,
): Promise<(Omit<Page, "functions"> & { fileName: string; filePath: string }) | undefined> {
  const pages = await listPages(files.pfs.fs, baseParts, testType);
  const wanted = new Set([
    `${name}.page.vqmx`,
    `${name}.component.vqmx`,
    `${name}.mpage.vqmx`,
    `${name}.mcomponent.vqmx`,
  ]);
  const result = async (entry: FileEntry) => {
    const read = await files.pfs.readText(entry.path);
    if (!read.success) return undefined;
    const scanned = scanPage(read.data);
    return {
      metaData: readPageMeta(scanned.metaLines),
      elements: readElements(scanned.elementLines),
      fileName: entry.name,
      filePath: entry.path,
    };
  };
  const direct = pages.find((p) => wanted.has(p.name));
  if (direct) return result(direct);
  for (const entry of pages) {
    const meta = await readPageMetaData(files, entry);
    if (typeof meta.recorderName === "string" && meta.recorderName !== "" && pageNameOf(meta.recorderName) === name)
      return result(entry);
  }
  return undefined;
}

export interface AutohealSnapshot {
  snapshot: string;
  label: string;
  testLabel: string;
  attrs?: unknown;
}

/** Moves a run's element screenshots into the snapshot stores beside the pages. */
export async function saveAutohealImages(
  files: PageFiles,
  pages: readonly { filePath: string; elements: readonly PageElement[] }[],
  appDataDir: string,
  projectId: string,
  testLabel: string,
  autohealEnabled: boolean,
): Promise<void> {
  if (!autohealEnabled) return;
  const { pfs } = files;
  const snaps = joinPath(appDataDir, ".target", projectId, "autoheal_snaps");
  const pageBase = joinPath(files.projectDir, "page");
  for (const page of pages) {
    const withShots: { el: PageElement; image: string }[] = [];
    for (const el of page.elements) {
      if (!el.screenshot) continue;
      const image = joinPath(snaps, `${el.screenshot}.png`);
      if (await pfs.exists(image)) withShots.push({ el, image });
    }
    if (withShots.length === 0) continue;
    const stem = lastComponent(page.filePath).split(".")[0];
    const folder = joinPath(parentDir(page.filePath), "ke__autoheal", stem);
    await pfs.ensureDir(folder);
    const storePath = joinPath(folder, "ke__snaps.json");
    const read = await pfs.readJsonFile<Record<string, AutohealSnapshot[]>>(storePath, undefined, true);
    const store: Record<string, AutohealSnapshot[]> =
      read.success && read.data && typeof read.data === "object" ? read.data : {};
    for (const { el, image } of withShots) {
      const list = (store[el.name] ??= []);
      if (list.some((s) => s.testLabel === testLabel)) continue;
      list.push({
        snapshot: `${el.screenshot}.png`,
        label: elementDisplayName(el, page.filePath, pageBase),
        testLabel,
        attrs: el.attrs,
      });
      await pfs.copyPath(image, joinPath(folder, `${el.screenshot}.png`));
    }
    if (Object.keys(store).length > 0) await pfs.writeJsonFile(store, storePath, true);
  }
  await pfs.deletePath({ path: snaps, type: FileType.DIR });
}
