import * as Data from "./catalogueData";
import {
  type AdvancedParam,
  type AdvancedTemplate,
  NUMBER_COMPARATORS,
  type StepPart,
  type StepPartType,
  type StepTemplate,
  TEXT_COMPARATORS,
  ConsoleLogTypes,
  returnStepTemplate,
} from "./steps";

const PART_RE =
  /--(.*?)--|\[\[(.*?)\]\]|\{\{(.*?)\}\}|\{\[(.*?)\]\}|\{\$(.*?)\$\}|\{:(.*?):\}|::(.*?)::|\((comparator)\|(\w+)\)/g;

function typed(written: string): { placeholder: string; type: string; defaultValue?: string } {
  const bar = written.lastIndexOf("|");
  const placeholder = written.slice(0, bar);
  const rest = written.slice(bar + 1);
  const eq = rest.indexOf("=");
  return eq < 0
    ? { placeholder, type: rest }
    : { placeholder, type: rest.slice(0, eq), defaultValue: rest.slice(eq + 1) };
}

function parseParts(body: string): StepPart[] {
  const parts: StepPart[] = [];
  for (const m of body.matchAll(PART_RE)) {
    const [, action, value, ref, array, query, dbResponse, variable, comparator, comparatorKind] = m;
    if (action !== undefined) {
      parts.push(
        parts.length === 0
          ? { type: "action", placeholder: "Choose action", content: action }
          : { type: "action", content: action, readonly: true },
      );
    } else if (comparator !== undefined) {
      parts.push({
        type: "comparator",
        placeholder: "comparator",
        definedValues: [...(comparatorKind === "number" ? NUMBER_COMPARATORS : TEXT_COMPARATORS)],
      });
    } else if (array !== undefined) {
      const t = typed(array);
      parts.push({ type: "array", placeholder: t.placeholder, arrayType: t.type as StepPartType });
    } else {
      const written = value ?? ref ?? query ?? dbResponse ?? variable;
      const t = typed(written);
      const part: StepPart = { type: t.type, placeholder: t.placeholder };
      if (t.defaultValue !== undefined) part.defaultValue = t.defaultValue;
      if (t.type === "api" || t.type === "db_query_function") part.isCustomFunction = true;
      parts.push(part);
    }
  }
  return parts;
}

function templateName(parts: StepPart[]): string {
  return parts.map((p) => (p.type === "action" ? p.content : `(${p.placeholder})`)).join(" ");
}

function parseBlock(block: Data.CatalogueBlock): StepTemplate[] {
  const out: StepTemplate[] = [];
  let group: string | undefined;
  for (const raw of block.lines.split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    if (line.startsWith("@group ")) {
      group = line.slice(7);
      continue;
    }
    const colon = line.indexOf(": ");
    const key = line.slice(0, colon);
    let body = line.slice(colon + 2);
    let category = block.category;
    const cat = /\s\[(Common|Validations)\]$/.exec(body);
    if (cat) {
      category = cat[1];
      body = body.slice(0, cat.index);
    }
    let validationStep = false;
    let defaultLabels: string[] | undefined;
    const marks = /\s\(validation(?:,default label "([^"]*)")?\)$/.exec(body);
    if (marks) {
      validationStep = true;
      if (marks[1] !== undefined) defaultLabels = [marks[1]];
      body = body.slice(0, marks.index);
    }
    let returnData: StepTemplate["returnData"];
    const arrow = body.indexOf(" → ");
    if (arrow >= 0) {
      const [type, placeHolder] = body
        .slice(arrow + 3)
        .trim()
        .split(" ");
      returnData = { type, placeHolder };
      body = body.slice(0, arrow);
    }
    const parts = parseParts(body);
    const template: StepTemplate = { key, name: templateName(parts), parts, category };
    if (group !== undefined) template.groups = [group];
    if (returnData) template.returnData = returnData;
    if (validationStep) template.validationStep = true;
    if (defaultLabels) template.defaultLabels = defaultLabels;
    out.push(template);
  }
  return out;
}

export const WebOwnStepTemplates = parseBlock(Data.WEB_OWN);
export const NetworkLogStepTemplates = parseBlock(Data.NETWORK_LOG);
export const ConsoleLogStepTemplates = parseBlock(Data.CONSOLE_LOG);
export const DownloadStepTemplates = parseBlock(Data.DOWNLOADS);
export const WebStepTemplates: readonly StepTemplate[] = [
  ...WebOwnStepTemplates,
  ...NetworkLogStepTemplates,
  ...ConsoleLogStepTemplates,
  ...DownloadStepTemplates,
];
export const ApiStepTemplates: readonly StepTemplate[] = parseBlock(Data.API);
export const SoftAssertStepTemplates = parseBlock(Data.SOFT_ASSERT);
export const CommonStepTemplates: readonly StepTemplate[] = [
  ...parseBlock(Data.COMMON_OWN),
  ...SoftAssertStepTemplates,
];
export const DatabaseStepTemplates: readonly StepTemplate[] = parseBlock(Data.DATABASE);
export const MobileStepTemplates: readonly StepTemplate[] = parseBlock(Data.MOBILE);

const LIBRARY_LISTS = [
  Data.LIB_EMAIL,
  Data.LIB_AUTHENTICATOR,
  Data.LIB_FILE,
  Data.LIB_CSV,
  Data.LIB_EXCEL,
  Data.LIB_PPT_PDF,
  Data.LIB_JSON,
  Data.LIB_MATH,
  Data.LIB_TEXT,
  Data.LIB_DATE,
].map(parseBlock);

export function LibraryStepTemplates(): StepTemplate[] {
  return LIBRARY_LISTS.flat();
}

export { returnStepTemplate };

/** The templates a step line's first action is matched against, in candidate order. */
export function actionCandidates(testType: string, returnType?: string): StepTemplate[] {
  const own = testType === "mobile" ? MobileStepTemplates : WebStepTemplates;
  const list = [...own, ...ApiStepTemplates, ...CommonStepTemplates];
  if (returnType !== undefined && returnType !== "none") list.push(returnStepTemplate(returnType));
  list.push(...DatabaseStepTemplates, ...LibraryStepTemplates());
  return list;
}

/** The templates whose default labels drive the test-case tags. */
export const LabelledTemplates: readonly StepTemplate[] = [
  ...WebStepTemplates,
  ...ApiStepTemplates,
  ...CommonStepTemplates,
];

export const StepCatalogue = {
  web: WebStepTemplates,
  api: ApiStepTemplates,
  common: CommonStepTemplates,
  database: DatabaseStepTemplates,
  mobile: MobileStepTemplates,
  library: LibraryStepTemplates,
  returnStep: returnStepTemplate,
};

const p = (name: string, type: StepPartType, extra: Partial<AdvancedParam> = {}): AdvancedParam => ({
  name,
  type,
  ...extra,
});
const opt = (name: string, type: StepPartType, extra: Partial<AdvancedParam> = {}): AdvancedParam =>
  p(name, type, { optional: true, ...extra });

const FORMAT_PARAMS: AdvancedParam[] = [
  opt("absoluteValue", "boolean", { defaultValue: false }),
  opt("round", "number", { description: ["Number of decimal digits to round to (0 for a whole number)."] }),
  opt("truncate", "number", { description: ["Number of decimal digits to keep (0 for a whole number)."] }),
  opt("currencyCode", "text", { description: ["Currency code (for example USD, EUR, INR) adds the currency symbol."] }),
  opt("locale", "text", { description: ["Locale (for example en-US, en-IN) for the separators."] }),
  opt("prefix", "text", { description: ["Text added before the result."] }),
  opt("suffix", "text", { description: ["Text added after the result."] }),
];
const READ_HELP = {
  getRowsAsObjects: [
    'Builds objects with field names "column_i", or the first row\'s cells when isFirstRowHeader is set.',
  ],
  ignoreMissingData: ["Returns empty data instead of failing."],
};

const ADVANCED: readonly AdvancedTemplate[] = [
  {
    key: "advanced_visual_comparison",
    name: "Advanced Visual Comparison",
    category: "WEB",
    testTypes: ["web"],
    summary: "Gives more control on visual comparison testing.",
    description: ["Gives more control on visual comparison testing."],
    data: [
      p("label", "text"),
      opt("element", "element", {
        description: ["Limits the comparison to this element; else the whole page is compared."],
      }),
      opt("maskLocators", "array", { description: ["Elements hidden under a pink box."] }),
      opt("timeout", "number", { defaultValue: 20000 }),
      opt("fullPage", "boolean", { defaultValue: false, description: ["Uses the full scrollable page."] }),
      opt("ignoreBackground", "boolean", { defaultValue: false, description: ["Removes the background."] }),
      opt("threshold", "number", {
        defaultValue: 0.2,
        description: ["Accepted colour difference per pixel, 0 to 1 (0: every difference fails, 1: always passes)."],
      }),
      opt("ignoreFailure", "boolean", { defaultValue: false, description: ["Lets the test continue."] }),
    ],
  },
  {
    key: "run_js_script",
    name: "Run JavaScript in browser",
    category: "WEB",
    testTypes: ["web"],
    returnType: "variable",
    summary: "Enter a JavaScript that will be run in the browser tab!",
    description: [
      "The code runs in the current browser tab.",
      "Arguments are written ${<arg_name>}.",
      "No return statement: the last expression is returned; use the result as ::<variable name>.",
    ],
    data: [],
    blockData: { name: "javascript", label: "JavaScript code", dataType: "js" },
  },
  {
    key: "select_date_in_date_picker",
    name: "Select Date in Date Picker",
    category: "WEB",
    testTypes: ["web"],
    summary: "Selects the given date in a date picker widget on the web page.",
    description: ["Selects the given date in a date picker widget on the web page."],
    data: [
      opt("dateLocator", "element"),
      opt("date", "text"),
      opt("format", "text", { defaultValue: "MM/DD/YYYY" }),
      opt("offsetDays", "number", { defaultValue: 0, description: ["May be negative."] }),
      p("nextMonthButtonLocator", "element"),
      p("prevMonthButtonLocator", "element"),
    ],
  },
  {
    key: "networkLog.query_netwrok_logs",
    name: "Query Network Logs",
    category: "WEB",
    testTypes: ["web"],
    returnType: "network_log",
    summary: "Gives more flexibility to query browser network logs.",
    description: [
      "The comparators compare the given URL or status with the log's url or status.",
      "limit takes the last n entries.",
    ],
    data: [
      opt("url", "text"),
      opt("urlComparator", "comparator", { definedValues: [...TEXT_COMPARATORS] }),
      opt("methods", "array", { definedValues: ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"] }),
      opt("status", "number"),
      opt("statusComparator", "comparator", { definedValues: [...NUMBER_COMPARATORS] }),
      opt("limit", "number"),
    ],
  },
  {
    key: "consoleLog.query_console_logs",
    name: "Query Console Logs",
    category: "WEB",
    testTypes: ["web"],
    returnType: "console_log",
    summary: "Gives more flexibility to query browser console logs.",
    description: [
      "The comparators compare the given text or URL with the log's text or sourceUrl.",
      "limit takes the last n entries.",
    ],
    data: [
      opt("searchText", "text"),
      opt("textComparator", "comparator", { definedValues: [...TEXT_COMPARATORS] }),
      opt("sourceUrl", "text"),
      opt("urlComparator", "comparator", { definedValues: [...TEXT_COMPARATORS] }),
      opt("logTypes", "array", { arrayType: "text", definedValues: [...ConsoleLogTypes] }),
      opt("limit", "number"),
    ],
  },
  {
    key: "csv.advanced_csv_read",
    name: "Advanced CSV Read",
    category: "LIBRARY",
    returnType: "json",
    summary: "Gives more control for reading data from CSV files.",
    description: ["Gives more control for reading data from CSV files."],
    data: [
      p("filePath", "text"),
      opt("getRowsAsObjects", "boolean", { defaultValue: false, description: READ_HELP.getRowsAsObjects }),
      opt("isFirstRowHeader", "boolean", { defaultValue: false }),
      opt("rows", "text", { defaultValue: "all" }),
      opt("columns", "text", { defaultValue: "all" }),
      opt("ignoreMissingData", "boolean", { defaultValue: false, description: READ_HELP.ignoreMissingData }),
    ],
  },
  {
    key: "csv.advanced_csv_write",
    name: "Advanced CSV Write",
    category: "LIBRARY",
    returnType: "text",
    summary: "Gives more control for writing data to CSV files.",
    description: ["Replaces the file's contents and returns the full file path."],
    data: [
      p("filePath", "text"),
      p("data", "json", { description: ["A list of rows: arrays of texts, or objects when isRowsAsObjects is set."] }),
      opt("createMissingFile", "boolean", {
        defaultValue: false,
        description: ["Creates a missing file instead of failing."],
      }),
      opt("isRowsAsObjects", "boolean", { defaultValue: false }),
      opt("isFirstRowHeader", "boolean", { defaultValue: false }),
      opt("headers", "json", {
        description: ['The header row; else the first object\'s keys ("column_i" otherwise).'],
      }),
    ],
  },
  {
    key: "excel.advanced_excel_read",
    name: "Advanced Excel Read",
    category: "LIBRARY",
    returnType: "json",
    summary: "Gives more control for reading data from Excel files.",
    description: ["Gives more control for reading data from Excel files."],
    data: [
      p("filePath", "text"),
      opt("sheetName", "text", { description: ["Defaults to the first sheet."] }),
      opt("getRowsAsObjects", "boolean", { defaultValue: false, description: READ_HELP.getRowsAsObjects }),
      opt("isFirstRowHeader", "boolean", { defaultValue: false }),
      opt("rows", "text", { defaultValue: "all" }),
      opt("columns", "text", { defaultValue: "all" }),
      opt("ignoreMissingData", "boolean", { defaultValue: false, description: READ_HELP.ignoreMissingData }),
    ],
  },
  {
    key: "math.advanced_number_format",
    name: "Advanced Number Formatting",
    category: "LIBRARY",
    returnType: "text",
    summary: "Gives more options for formatting number to text.",
    description: ["Gives more options for formatting number to text."],
    data: [p("number", "number"), ...FORMAT_PARAMS],
  },
  {
    key: "math.custom_formula",
    name: "Math Formula",
    category: "LIBRARY",
    returnType: "number",
    preserveArgs: true,
    summary: "Write a custom formula for any math computation",
    description: ["Write a custom formula for any math computation"],
    data: [p("formula", "text"), ...FORMAT_PARAMS.slice(0, 3)],
  },
  {
    key: "math.custom_formula_with_format",
    name: "Math Formula with Formatting",
    category: "LIBRARY",
    returnType: "text",
    preserveArgs: true,
    summary: "Write a custom formula for any math computation and format the result.",
    description: ["Write a custom formula for any math computation and format the result."],
    data: [p("formula", "text"), ...FORMAT_PARAMS],
  },
];

export function advancedTemplatesFor(testTypes?: readonly string[]): AdvancedTemplate[] {
  if (!testTypes) return [...ADVANCED];
  return ADVANCED.filter((t) => !t.testTypes || t.testTypes.some((x) => testTypes.includes(x)));
}

export function advancedTemplateByKey(key: string | undefined): AdvancedTemplate | undefined {
  if (!key || key.trim() === "") return undefined;
  return ADVANCED.find((t) => t.key === key);
}
