// Importing test cases from the rows of a CSV file, and the saved column mappings.
import Papa from "papaparse";
import { joinPath, relativePath } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import { validateFileName } from "./names";
import { FILE_NOT_PRESENT, IO_LIMIT, type ProjectFs, type WriteResult, eachLimited, errorText } from "./projectFs";
import type { Result } from "./result";
import { type DetailedStep, type TestCase, serializeTestCase } from "./testCase";

export const CsvSeparator = { COMMA: ",", PIPE: "|", TAB: "\t", SEMICOLON: ";" } as const;
export type CsvSeparator = (typeof CsvSeparator)[keyof typeof CsvSeparator];
export const CSV_SEPARATORS: readonly string[] = Object.values(CsvSeparator);
export const isCsvSeparator = (text: string): text is CsvSeparator => CSV_SEPARATORS.includes(text);

export const CsvMappingKind = { CUSTOM: "CUSTOM", SAVED: "SAVED", DEFAULT: "DEFAULT" } as const;
export type CsvMappingKind = (typeof CsvMappingKind)[keyof typeof CsvMappingKind];

export const MAPPING_FIELDS = ["testFile", "testType", "summary", "priority", "tags", "action"] as const;
export type MappingField = (typeof MAPPING_FIELDS)[number];

export interface CsvImportConfig {
  isFirstRowHeader: boolean;
  csvSeparator: string;
  testFile: string;
  testType: string;
  summary: string;
  priority: string;
  tags: string;
  action: string;
}

export const defaultCsvImportConfig = (): CsvImportConfig => ({
  isFirstRowHeader: true,
  csvSeparator: CsvSeparator.COMMA,
  testFile: "",
  testType: "",
  summary: "",
  priority: "",
  tags: "",
  action: "",
});

export interface CsvRowRecord {
  rowNumber: number;
  testFile: string;
  testType: string;
  summary: string;
  priority: string;
  tags: string;
  actions: string[];
}

export interface CsvImportResult {
  successCount: number;
  errorMessages: string[];
  detailedError: Record<number, string[]>;
}

export const CSV_CONFIG_DIR = "csv-config";
export const csvConfigPath = (projectPath: string, name: string) =>
  joinPath(projectPath, CSV_CONFIG_DIR, name + extensionOf(FileType.CSV_IMPORT_CONFIG));

export const SAMPLE_CSV = [
  "Test File,Test Type,Summary,Priority,Tags,Action,Action,Action,Action,Action,Action",
  "Login,web,Log in with a valid user,P0,smoke login,Open the login page,Enter the user name and password," +
    "Click Sign in -> The dashboard is shown",
  "Search products,web,Search the catalogue,P2,search,Open the home page,Type shoes in the search box," +
    "Press Enter -> Results for shoes are listed,Open the first result -> The product page is shown",
  "Add to cart,mobile,Add an item to the cart,P1,cart regression,Start the app,Open an item," +
    "Tap Add to cart -> The cart badge shows 1",
].join("\n");

// ---------------------------------------------------------------- reading CSV

/** Rows of cells, quote-aware: separators, line breaks and doubled quotes inside quotes. */
export function parseCsvRows(text: string, separator: string): string[][] {
  const clean = (text.startsWith("\uFEFF") ? text.slice(1) : text).replace(/\r\n?/g, "\n");
  if (clean === "") return [];
  const parsed = Papa.parse<string[]>(clean, { delimiter: separator, newline: "\n", skipEmptyLines: false });
  const rows = parsed.data;
  // A final line break leaves one empty row behind.
  if (rows.length > 0 && rows[rows.length - 1].length === 1 && rows[rows.length - 1][0] === "") rows.pop();
  return rows;
}

const isBlankRow = (row: readonly string[]) => row.every((c) => c.trim() === "");

export interface LoadedCsv {
  headers: string[];
  /** The non-blank data rows. */
  rows: string[][];
}

export function loadCsv(text: string, separator: string, firstRowHeader: boolean): LoadedCsv {
  const all = parseCsvRows(text, separator);
  if (!firstRowHeader) return { headers: [], rows: all.filter((r) => !isBlankRow(r)) };
  const [head, ...rest] = all;
  return { headers: (head ?? []).map((h) => h.trim()), rows: rest.filter((r) => !isBlankRow(r)) };
}

/** The mapping fields taken from the first six headers. */
export function headerMapping(headers: readonly string[]): Pick<CsvImportConfig, MappingField> {
  const out = {} as Pick<CsvImportConfig, MappingField>;
  MAPPING_FIELDS.forEach((f, i) => (out[f] = headers[i] ?? ""));
  return out;
}

/** The mapping fields 1 to 6, for files without a header row. */
export function numberMapping(): Pick<CsvImportConfig, MappingField> {
  const out = {} as Pick<CsvImportConfig, MappingField>;
  MAPPING_FIELDS.forEach((f, i) => (out[f] = String(i + 1)));
  return out;
}

export function emptyMapping(): Pick<CsvImportConfig, MappingField> {
  const out = {} as Pick<CsvImportConfig, MappingField>;
  for (const f of MAPPING_FIELDS) out[f] = "";
  return out;
}

// ---------------------------------------------------------------- checks and rows

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
const numbersOf = (value: string) =>
  value
    .split(",")
    .map((v) => v.trim())
    .filter((v) => v !== "");

/** The errors that stop an import before any row is read. */
export function mappingErrors(config: CsvImportConfig, csv: LoadedCsv): string[] {
  if (csv.rows.length === 0) return ["Content of csv is empty"];
  if (config.isFirstRowHeader) {
    const bad = MAPPING_FIELDS.map((f) => config[f].trim()).filter(
      (v) => v !== "" && !csv.headers.some((h) => same(h, v)),
    );
    return bad.length > 0 ? [`Invalid column names: ${bad.join(", ")}`] : [];
  }
  const n = csv.rows[0].length;
  const bad: string[] = [];
  for (const f of MAPPING_FIELDS) {
    for (const v of numbersOf(config[f])) {
      const num = /^\d+$/.test(v) ? Number(v) : NaN;
      if (!(num >= 1 && num <= n)) bad.push(`${f} (${v})`);
    }
  }
  return bad.length > 0 ? [`Invalid column number(s): ${bad.join(", ")}. CSV has ${n} columns (1-${n}).`] : [];
}

/** 0-based columns a field names. */
function columnsOf(config: CsvImportConfig, csv: LoadedCsv, field: MappingField): number[] {
  const value = config[field];
  if (config.isFirstRowHeader) {
    if (value.trim() === "") return [];
    return csv.headers.flatMap((h, i) => (same(h, value) ? [i] : []));
  }
  return numbersOf(value).map((v) => Number(v) - 1);
}

/** A row record with the priority as the cell gave it, for the priority check. */
export type CheckedRow = CsvRowRecord & { rawPriority: string };

export function rowRecords(config: CsvImportConfig, csv: LoadedCsv, addRemainingActions: boolean): CheckedRow[] {
  const cols = Object.fromEntries(MAPPING_FIELDS.map((f) => [f, columnsOf(config, csv, f)])) as Record<
    MappingField,
    number[]
  >;
  const cell = (row: readonly string[], i: number) => (row[i] ?? "").trim();
  const field = (row: readonly string[], f: MappingField) =>
    cols[f]
      .map((i) => cell(row, i))
      .join(" ")
      .trim();
  return csv.rows.map((row, index) => {
    let actionCols = cols.action;
    if (!config.isFirstRowHeader && addRemainingActions && actionCols.length > 0) {
      actionCols = [];
      for (let i = cols.action[0]; i < row.length; i++) actionCols.push(i);
    }
    return {
      rowNumber: index + 1,
      testFile: field(row, "testFile"),
      testType: field(row, "testType"),
      summary: field(row, "summary"),
      priority: field(row, "priority").replace(/^[Pp]/, ""),
      tags: field(row, "tags"),
      actions: actionCols.map((i) => cell(row, i)).filter((a) => a !== ""),
      rawPriority: field(row, "priority"),
    };
  });
}

const TEST_TYPES = ["web", "mobile", "api"];

/** The reasons a row cannot be imported (all of them). */
export function rowErrors(row: CsvRowRecord & { rawPriority?: string }): string[] {
  const out: string[] = [];
  if (row.testFile === "") out.push("Test file name is empty");
  if (!/^([Pp]?[0-4])?$/.test(row.rawPriority ?? row.priority)) out.push("Invalid priority");
  if (!TEST_TYPES.includes(row.testType.toLowerCase())) out.push("Invalid test type");
  if (row.tags !== "" && !/^([A-Za-z0-9_-]+[, ]?)+$/.test(row.tags)) out.push("Invalid tags format");
  return out;
}

const TEST_KIND: Readonly<Record<string, FileType>> = {
  web: FileType.WEB_TEST_CASE,
  mobile: FileType.MOBILE_TEST_CASE,
  api: FileType.API_TEST_CASE,
};

/** "Open -> Shown" gives the action "Open" and the expected result "Shown". */
export function detailedStepOf(text: string): DetailedStep {
  const at = text.indexOf("-> ");
  if (at < 0) return { action: text.trim() };
  return { action: text.slice(0, at).trim(), expectedResult: text.slice(at + 3).trim() };
}

/** The test case and file name of a checked row. */
export function testCaseOfRow(row: CsvRowRecord): { testCase: TestCase; fileName: string; type: FileType } {
  const lower = row.testType.toLowerCase();
  const testType = TEST_TYPES.includes(lower) ? lower : "api";
  const type = TEST_KIND[testType];
  const tags = row.tags.split(/[\s,]+/).filter((t) => t !== "");
  const testCase: TestCase = {
    type: testType,
    metaData: {
      summary: row.summary,
      tags,
      ...(row.priority !== "" ? { priority: Number(row.priority) } : {}),
    },
    detailedSteps: row.actions.map(detailedStepOf),
    steps: [],
  };
  return { testCase, type, fileName: row.testFile.replace(/[^A-Za-z0-9]/g, "_") + extensionOf(type) };
}

export interface CsvImportOptions {
  config: CsvImportConfig;
  csv: LoadedCsv;
  addRemainingActions: boolean;
  projectPath: string;
  /** A folder below the project's `test` folder; absent means `test` itself. */
  folder?: string;
}

export async function importCsvTestCases(pfs: ProjectFs, options: CsvImportOptions): Promise<CsvImportResult> {
  const { config, csv, addRemainingActions, projectPath } = options;
  const result: CsvImportResult = { successCount: 0, errorMessages: [], detailedError: {} };
  const testFolder = joinPath(projectPath, "test");
  const folder = options.folder ? joinPath(options.folder) : testFolder;
  if (folder !== testFolder && relativePath(folder, testFolder) === null) {
    result.errorMessages.push("The test folder must be inside the project's test folder");
    return result;
  }
  result.errorMessages.push(...mappingErrors(config, csv));
  if (result.errorMessages.length > 0) return result;

  const planned: { row: CsvRowRecord; testCase: TestCase; fileName: string; type: FileType }[] = [];
  for (const row of rowRecords(config, csv, addRemainingActions)) {
    const reasons = rowErrors(row);
    if (reasons.length > 0) result.detailedError[row.rowNumber] = reasons;
    else planned.push({ row, ...testCaseOfRow(row) });
  }
  if (planned.length === 0) return result;
  // The folder is listed once and the new names chosen here, rather than asking for every
  // candidate name: each question is a round trip to the native side. Nothing is overwritten.
  let taken: Set<string>;
  try {
    await pfs.ensureDir(folder);
    taken = new Set((await pfs.fs.readDir(folder, false)).map((e) => e.name));
  } catch {
    for (const { row } of planned) result.detailedError[row.rowNumber] = ["Failed to process test case"];
    return result;
  }
  const writes = planned.map(({ row, testCase, fileName, type }) => {
    const ext = extensionOf(type);
    const stem = fileName.slice(0, -ext.length);
    let name = fileName;
    for (let n = 1; taken.has(name); n++) name = `${stem}_${n}${ext}`;
    taken.add(name);
    return { row, testCase, path: joinPath(folder, name) };
  });
  await eachLimited(writes.length, IO_LIMIT, async (i) => {
    const { row, testCase, path } = writes[i];
    let saved = false;
    try {
      saved = (await pfs.writeText(path, serializeTestCase(testCase))).success;
    } catch {
      saved = false;
    }
    if (saved) result.successCount++;
    else result.detailedError[row.rowNumber] = ["Failed to process test case"];
  });
  return result;
}

/** "{row} - {reasons}" per failed row, in row order. */
export function failedRowsText(detailedError: Readonly<Record<number, string[]>>): string {
  return Object.keys(detailedError)
    .map(Number)
    .sort((a, b) => a - b)
    .map((row) => `${row} - ${detailedError[row].join(", ")}`)
    .join("\n");
}

// ---------------------------------------------------------------- configuration files

export async function readCsvImportConfig(pfs: ProjectFs, path: string): Promise<Result<CsvImportConfig>> {
  const read = await pfs.readKindText(path);
  if (!read.success) return { success: false, error: read.error || FILE_NOT_PRESENT };
  let parsed: unknown;
  try {
    parsed = read.data.trim() === "" ? {} : JSON.parse(read.data);
  } catch (e) {
    return { success: false, error: errorText(e) };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
    return { success: false, error: "A CSV import configuration is a JSON object" };
  const record = parsed as Record<string, unknown>;
  const config = defaultCsvImportConfig();
  for (const f of MAPPING_FIELDS) config[f] = typeof record[f] === "string" ? record[f] : "";
  if (typeof record.isFirstRowHeader === "boolean") config.isFirstRowHeader = record.isFirstRowHeader;
  if (typeof record.csvSeparator === "string" && isCsvSeparator(record.csvSeparator))
    config.csvSeparator = record.csvSeparator;
  return { success: true, data: config };
}

export const writeCsvImportConfig = (pfs: ProjectFs, config: CsvImportConfig, path: string): Promise<WriteResult> =>
  pfs.writeJsonFile(config, path, true);

/** The error of a configuration name typed in the import dialog, or undefined. */
export async function csvConfigNameError(
  pfs: ProjectFs,
  projectPath: string,
  name: string,
): Promise<string | undefined> {
  if (name === "") return undefined;
  const valid = validateFileName(name);
  if (!valid.valid) return `File name ${valid.error}`;
  return (await pfs.exists(csvConfigPath(projectPath, name))) ? "File exists already" : undefined;
}
