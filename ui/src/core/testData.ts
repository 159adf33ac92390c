// Test-data bindings: the kinds, their configurations with read and write defaults, the data
// files (a test's own, shared test data with overrides, groups, CSV stores) and the typed
// parameters and columns each binding offers.
import Papa from "papaparse";
import { joinPath, lastComponent } from "./fileSystem";
import { FileType, FileTypeTable } from "./fileTypes";
import { validateFileName } from "./names";
import { validateName } from "./nameCheck";
import type { Result } from "./result";
import { fail, ok } from "./result";
import { isRecord, asText as textOf } from "./guards";

export const DataSourceType = {
  NONE: "NONE",
  TABLE: "TABLE",
  CSV: "CSV",
  EXCEL: "EXCEL",
  DB: "DB",
  ADVANCED: "ADVANCED",
  GROUP: "GROUP",
  DB_QUERY: "DATABASE_QUERY",
  JSON: "JSON",
} as const;
export type DataSourceType = (typeof DataSourceType)[keyof typeof DataSourceType];

export const ColumnType = { number: "number", text: "text", boolean: "boolean", url: "url" } as const;
export type ColumnType = (typeof ColumnType)[keyof typeof ColumnType];
export const ColumnTypeLabel: Readonly<Record<ColumnType, string>> = {
  number: "Number",
  text: "Text",
  boolean: "Boolean",
  url: "Url",
};

export const DataLimit = { ALL: "ALL", ANY: "ANY", FIRST: "FIRST", LAST: "LAST", ROW_NUMBERS: "ROW_NUMBERS" } as const;
export type DataLimit = (typeof DataLimit)[keyof typeof DataLimit];

export const CsvMappingKind = { CUSTOM: "CUSTOM", SAVED: "SAVED", DEFAULT: "DEFAULT" } as const;
export type CsvMappingKind = (typeof CsvMappingKind)[keyof typeof CsvMappingKind];

export const CsvSeparator = { COMMA: ",", PIPE: "|", TAB: "\t", SEMICOLON: ";" } as const;

export interface LimitRecord {
  limitType: DataLimit;
  count?: number;
  rows?: number[];
}
export interface FilterRecord {
  limitFilter: LimitRecord;
}

/** A limit of the kind, as first chosen: a count of 1 where one applies. */
export function limitOf(limitType: DataLimit): LimitRecord {
  if (limitType === DataLimit.ANY || limitType === DataLimit.FIRST || limitType === DataLimit.LAST)
    return { limitType, count: 1 };
  if (limitType === DataLimit.ROW_NUMBERS) return { limitType, rows: [] };
  return { limitType };
}
export const filterOf = (filter: unknown): FilterRecord => {
  const f = isRecord(filter) && isRecord(filter.limitFilter) ? filter.limitFilter : undefined;
  const type = f && typeof f.limitType === "string" ? (f.limitType as DataLimit) : DataLimit.ALL;
  return { limitFilter: { ...(f ?? {}), limitType: type } as LimitRecord };
};

export interface TableColumn {
  name: string;
  type: string;
}
export interface TableConfig {
  columns: TableColumn[];
  rows: string[][];
}

export interface MappingColumn {
  index: number;
  mappingName: string;
  type: string;
}
export interface ColumnMapping {
  mappingType: CsvMappingKind;
  mappingFile?: string;
  columns?: MappingColumn[];
}
export interface CsvStore {
  file: string;
  separator: string;
  firstRowAsHeader?: boolean;
  columnMapping?: ColumnMapping;
}

export interface CsvConfig {
  isLocalStore: boolean;
  savedConfigFile?: string;
  localStore?: CsvStore;
  excludedColumns: string[];
  filter?: FilterRecord;
}
export interface SavedConfig {
  savedConfigFile?: string;
  filter?: FilterRecord;
}
export type JsonRows = Record<string, unknown>[];

export type DataConfig = TableConfig | CsvConfig | SavedConfig | JsonRows | Record<string, never>;

export interface TestDataOverrideRecord {
  environments: string[];
  isDefault: boolean;
  type: string;
  dataConfig: unknown;
}
export interface TestDataSet {
  label: string;
  type: string;
  dataConfig: unknown;
}

// ---------------------------------------------------------------- configurations

export const newTableConfig = (): TableConfig => ({
  columns: [
    { name: "Column1", type: ColumnType.text },
    { name: "Column2", type: ColumnType.text },
  ],
  rows: [["", ""]],
});

/** A table as the editor reads it: missing columns become "Column1", missing rows one empty row. */
export function readTableConfig(value: unknown): TableConfig {
  const v = isRecord(value) ? value : {};
  const columns: TableColumn[] =
    Array.isArray(v.columns) && v.columns.length > 0
      ? v.columns.map((c) =>
          isRecord(c)
            ? { name: textOf(c.name), type: textOf(c.type) || ColumnType.text }
            : { name: "", type: ColumnType.text },
        )
      : [{ name: "Column1", type: ColumnType.text }];
  const rows: string[][] =
    Array.isArray(v.rows) && v.rows.length > 0
      ? v.rows.map((r) => (Array.isArray(r) ? r.map(textOf) : []))
      : [columns.map(() => "")];
  return { columns, rows };
}

/** A table as it is written: missing columns become one unnamed column, missing rows one empty cell. */
export function writeTableConfig(value: Partial<TableConfig>): TableConfig {
  const columns = value.columns && value.columns.length > 0 ? value.columns : [{ name: "", type: ColumnType.text }];
  const rows = value.rows && value.rows.length > 0 ? value.rows : [[""]];
  return { columns, rows };
}

export function readCsvConfig(value: unknown): CsvConfig {
  const v = isRecord(value) ? value : {};
  const out: CsvConfig = {
    ...(v as object),
    isLocalStore: v.isLocalStore === true,
    excludedColumns: Array.isArray(v.excludedColumns) ? v.excludedColumns.map(textOf) : [],
  };
  if (typeof v.savedConfigFile === "string") out.savedConfigFile = v.savedConfigFile;
  if (v.localStore !== undefined) out.localStore = readCsvStore(v.localStore);
  if (v.filter !== undefined) out.filter = filterOf(v.filter);
  return out;
}

export function readSavedConfig(value: unknown): SavedConfig {
  const v = isRecord(value) ? value : {};
  const out: SavedConfig = { ...(v as object) };
  if (typeof v.savedConfigFile !== "string") delete out.savedConfigFile;
  if (v.filter !== undefined) out.filter = filterOf(v.filter);
  return out;
}

export const readJsonRows = (value: unknown): JsonRows => (Array.isArray(value) ? value.filter(isRecord) : []);

/** The configuration a new binding of the kind starts with. */
export function newDataConfig(type: string): DataConfig {
  switch (type) {
    case DataSourceType.TABLE:
      return newTableConfig();
    case DataSourceType.CSV:
      return { isLocalStore: false, excludedColumns: [], filter: { limitFilter: { limitType: DataLimit.ALL } } };
    case DataSourceType.JSON:
      return [];
    default:
      return {};
  }
}

export function readCsvStore(value: unknown): CsvStore {
  const v = isRecord(value) ? value : {};
  const out: CsvStore = { ...(v as object), file: textOf(v.file), separator: textOf(v.separator) };
  if (typeof v.firstRowAsHeader === "boolean") out.firstRowAsHeader = v.firstRowAsHeader;
  if (isRecord(v.columnMapping)) {
    const m = v.columnMapping;
    out.columnMapping = {
      ...(m as object),
      mappingType: (typeof m.mappingType === "string" ? m.mappingType : CsvMappingKind.CUSTOM) as CsvMappingKind,
    };
    if (Array.isArray(m.columns))
      out.columnMapping.columns = m.columns.filter(isRecord).map((c, i) => ({
        ...(c as object),
        index: typeof c.index === "number" ? c.index : i,
        mappingName: textOf(c.mappingName),
        type: textOf(c.type) || ColumnType.text,
      }));
  }
  return out;
}

/** The writer stores a missing file or separator as empty text. */
export const writeCsvStore = (store: Partial<CsvStore>): CsvStore => ({
  ...store,
  file: store.file ?? "",
  separator: store.separator ?? "",
});

// ---------------------------------------------------------------- files

export const TEST_DATA_EXTENSION = FileTypeTable.TEST_DATA.extension;
const TEST_CASE_EXTENSION = FileTypeTable.TEST_CASE.extension;

/**
 * The test's own data file: beside it, ".tc.vqmx" replaced by ".td.vqmx" (a label before it),
 * so the kind stays in the name: "login.web.tc.vqmx" has "login.web.td.vqmx".
 */
export function testDataFileOf(testFile: string, label?: string): string {
  const stem = testFile.endsWith(TEST_CASE_EXTENSION)
    ? testFile.slice(0, -TEST_CASE_EXTENSION.length)
    : testFile.replace(/\.[^./]*$/, "");
  return label ? `${stem}.${label}${TEST_DATA_EXTENSION}` : `${stem}${TEST_DATA_EXTENSION}`;
}

export const defaultOverride = (): TestDataOverrideRecord => ({
  environments: ["default"],
  isDefault: true,
  type: DataSourceType.NONE,
  dataConfig: {},
});
export const newOverride = (): TestDataOverrideRecord => ({
  environments: [],
  isDefault: false,
  type: DataSourceType.NONE,
  dataConfig: {},
});

/** A test-data file's overrides; a new or empty file is the one default entry. */
export function readOverrides(value: unknown): TestDataOverrideRecord[] {
  const list = Array.isArray(value) ? value.filter(isRecord) : [];
  const out = list.map((e) => ({
    ...(e as object),
    environments: Array.isArray(e.environments) ? e.environments.map(textOf) : [],
    isDefault: e.isDefault === true,
    type: textOf(e.type) || DataSourceType.NONE,
    dataConfig: e.dataConfig ?? {},
  }));
  return out.length > 0 ? out : [defaultOverride()];
}

export const newDataSet = (label = "data1"): TestDataSet => ({ label, type: DataSourceType.NONE, dataConfig: {} });

export function readDataSets(value: unknown): TestDataSet[] {
  const list = Array.isArray(value) ? value.filter(isRecord) : [];
  const out = list.map((e) => ({
    ...(e as object),
    label: textOf(e.label),
    type: textOf(e.type) || DataSourceType.NONE,
    dataConfig: e.dataConfig ?? {},
  }));
  return out.length > 0 ? out : [newDataSet()];
}

/** "data{n}": n from the count of sets plus 1, counting up until the label is free. */
export function nextDataLabel(labels: readonly string[]): string {
  for (let n = labels.length + 1; ; n++) if (!labels.includes(`data${n}`)) return `data${n}`;
}

/** The label check of a data set: a valid name not used by another set. */
export function checkDataLabel(label: string, others: readonly string[]): string | undefined {
  const v = validateName(label, "Data");
  if (v.error) return v.reason;
  return others.includes(label) ? "Test Data with same name exists!" : undefined;
}

/**
 * The name a renamed column gets: taken by another column, "_{index}" is appended, and while
 * that is taken too the number counts on to a free one.
 */
export function uniqueColumnName(columns: readonly TableColumn[], index: number, name: string): string {
  const taken = (n: string) => columns.some((c, i) => i !== index && c.name === n);
  if (!taken(name)) return name;
  for (let n = index; ; n++) if (!taken(`${name}_${n}`)) return `${name}_${n}`;
}

// ---------------------------------------------------------------- CSV files

/** The header line's fields, read quote-aware; a BOM and CRs are dropped. */
export function csvHeaderFields(text: string, separator: string): string[] {
  const clean = text.replace(/^\uFEFF/, "");
  const end = firstRecordEnd(clean);
  const line = clean.slice(0, end).replace(/\r/g, "");
  if (line === "") return [];
  const parsed = Papa.parse<string[]>(line, { delimiter: separator || ",", quoteChar: '"' });
  return parsed.data[0] ?? [];
}

/** Where the first record ends: the first line break outside quotes. */
function firstRecordEnd(text: string): number {
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '"') quoted = !quoted;
    else if (!quoted && (ch === "\n" || ch === "\r")) return i;
  }
  return text.length;
}

/** The mapping of a CSV file's columns: one per field; with a header, names kept to letters, digits and "_". */
export function mappingOfHeader(fields: readonly string[], firstRowAsHeader: boolean): ColumnMapping {
  return {
    mappingType: CsvMappingKind.CUSTOM,
    columns: fields.map((f, index) => ({
      index,
      mappingName: firstRowAsHeader ? f.replace(/[^A-Za-z0-9_]/g, "") : "",
      type: ColumnType.text,
    })),
  };
}

// ---------------------------------------------------------------- parameters and columns

export interface TypedName {
  name: string;
  type: string;
}

/** The columns (name and type) present in every source, in the order of the first. */
export function commonColumns(tables: readonly (readonly TypedName[])[]): TypedName[] {
  if (tables.length === 0) return [];
  const [first, ...rest] = tables;
  return first.filter((c) => rest.every((t) => t.some((o) => o.name === c.name && o.type === c.type)));
}

/** Reads the saved files a binding names; each answers nothing when unreadable. */
export interface DataFileReader {
  /** A `CSV_DATA` file by its display name below `data-store`. */
  csvStore(displayName: string): Promise<CsvStore | undefined>;
  /** A `TEST_DATA` file by its display name below `test-data`. */
  overrides(displayName: string): Promise<TestDataOverrideRecord[] | undefined>;
  /** A `TEST_DATA_GROUP` file by its display name below `test-data`. */
  dataSets(displayName: string): Promise<TestDataSet[] | undefined>;
  /** A `DATABASE_QUERY` file's saved `columns` by its display name below `data-store`. */
  queryColumns(displayName: string): Promise<string[] | undefined>;
}

const mappingColumnsOf = (store: CsvStore | undefined): MappingColumn[] => store?.columnMapping?.columns ?? [];

const valueTypeOf = (v: unknown): string =>
  typeof v === "number" ? ColumnType.number : typeof v === "boolean" ? ColumnType.boolean : ColumnType.text;

/** The keys of one JSON row with their types, `body`, `headers`, `queryParams` and `kestrionMetadata` opened. */
function jsonKeysOf(row: Record<string, unknown>): TypedName[] {
  const out: TypedName[] = [];
  const add = (name: string, v: unknown) => out.push({ name, type: valueTypeOf(v) });
  for (const [key, v] of Object.entries(row)) {
    if (key === "body") {
      const data = isRecord(v) ? v.data : undefined;
      if (isRecord(data)) for (const [k, dv] of Object.entries(data)) add(k, dv);
      else if (isRecord(v)) add("data", data);
      else add(key, v);
    } else if ((key === "headers" || key === "queryParams" || key === "kestrionMetadata") && isRecord(v)) {
      for (const [k, hv] of Object.entries(v)) add(k, hv);
    } else add(key, v);
  }
  return out;
}

/** The columns of a JSON binding: keys in every row, typed from the first. */
export function jsonColumns(rows: JsonRows): TypedName[] {
  if (rows.length === 0) return [];
  const keyed = rows.map(jsonKeysOf);
  return keyed[0].filter((c) => keyed.every((k) => k.some((o) => o.name === c.name)));
}

/** The columns a configuration shows (overrides and groups). */
export async function columnsOfConfig(type: string, config: unknown, reader: DataFileReader): Promise<TypedName[]> {
  switch (type) {
    case DataSourceType.TABLE:
      return readTableConfig(config).columns.map((c) => ({ name: c.name, type: c.type }));
    case DataSourceType.CSV: {
      const c = readCsvConfig(config);
      const store = c.isLocalStore
        ? c.localStore
        : c.savedConfigFile
          ? await reader.csvStore(c.savedConfigFile)
          : undefined;
      return mappingColumnsOf(store)
        .map((m) => ({ name: m.mappingName || `Column${m.index + 1}`, type: m.type || ColumnType.text }))
        .filter((m) => !c.excludedColumns.includes(m.name));
    }
    case DataSourceType.DB_QUERY: {
      const file = readSavedConfig(config).savedConfigFile;
      const cols = file ? await reader.queryColumns(file) : undefined;
      return (cols ?? []).map((name) => ({ name, type: ColumnType.text }));
    }
    case DataSourceType.ADVANCED: {
      const file = readSavedConfig(config).savedConfigFile;
      const overrides = file ? await reader.overrides(file) : undefined;
      return overrides ? commonColumnsOfOverrides(overrides, reader) : [];
    }
    case DataSourceType.JSON:
      return jsonColumns(readJsonRows(config));
    default:
      return [];
  }
}

export async function commonColumnsOfOverrides(
  overrides: readonly TestDataOverrideRecord[],
  reader: DataFileReader,
): Promise<TypedName[]> {
  const lists = await Promise.all(overrides.map((o) => columnsOfConfig(o.type, o.dataConfig, reader)));
  return commonColumns(lists);
}

/** The typed variables a bound test may use; the prefix is the label, "testData" when none. */
export async function testDataParameters(
  type: string,
  config: unknown,
  reader: DataFileReader,
  label?: string,
): Promise<TypedName[]> {
  const prefix = label || "testData";
  switch (type) {
    case DataSourceType.TABLE:
      return readTableConfig(config)
        .columns.filter((c) => c.name !== "" && c.type !== "")
        .map((c) => ({ name: `${prefix}.${c.name}`, type: c.type }));
    case DataSourceType.CSV: {
      const c = readCsvConfig(config);
      const store = c.isLocalStore
        ? c.localStore
        : c.savedConfigFile
          ? await reader.csvStore(c.savedConfigFile)
          : undefined;
      return mappingColumnsOf(store).map((m) => ({
        name: `${prefix}.${m.mappingName || `column_${m.index + 1}`}`,
        type: m.type || ColumnType.text,
      }));
    }
    case DataSourceType.ADVANCED:
      return (await columnsOfConfig(type, config, reader)).map((c) => ({ name: `${prefix}.${c.name}`, type: c.type }));
    case DataSourceType.GROUP: {
      const file = readSavedConfig(config).savedConfigFile;
      const sets = file ? await reader.dataSets(file) : undefined;
      const out: TypedName[] = [];
      for (const set of sets ?? [])
        for (const col of await columnsOfConfig(set.type, set.dataConfig, reader))
          out.push({ name: `testData.${set.label}.${col.name}`, type: col.type });
      return out;
    }
    case DataSourceType.DB_QUERY:
      return (await columnsOfConfig(type, config, reader)).map((c) => ({
        name: `testData.${c.name}`,
        type: ColumnType.text,
      }));
    case DataSourceType.JSON: {
      const rows = readJsonRows(config);
      return rows.length === 0
        ? []
        : Object.keys(rows[0]).map((k) => ({ name: `testData.${k}`, type: ColumnType.text }));
    }
    default:
      return [];
  }
}

// ---------------------------------------------------------------- reading saved files

/** The file behind a display name ("a > b") below a folder of the project. */
export function pathOfDisplayName(projectPath: string, folder: string, displayName: string, type: FileType): string {
  const parts = displayName
    .split(">")
    .map((p) => p.trim())
    .filter(Boolean);
  return joinPath(projectPath, folder, ...parts) + FileTypeTable[type].extension;
}

/** The display name of a file relative to a base folder: folders and name without extension, " > " between. */
export function displayNameBelow(base: string, path: string): string {
  const rel = path.startsWith(base + "/") ? path.slice(base.length + 1) : lastComponent(path);
  const parts = rel.split("/");
  const last = parts.pop() ?? "";
  const dot = last.indexOf(".");
  parts.push(dot < 0 ? last : last.slice(0, dot));
  return parts.join(" > ");
}

/** Reads a JSON file's value for the data reader: unreadable or invalid gives nothing. */
export type JsonFileSource = (path: string) => Promise<Result<unknown>>;

export function dataFileReader(projectPath: string, readJson: JsonFileSource): DataFileReader {
  const read = async (folder: string, name: string, type: FileType) => {
    const r = await readJson(pathOfDisplayName(projectPath, folder, name, type));
    return r.success ? r.data : undefined;
  };
  return {
    async csvStore(name) {
      const v = await read("data-store", name, FileType.CSV_DATA);
      return v === undefined ? undefined : readCsvStore(v);
    },
    async overrides(name) {
      const v = await read("test-data", name, FileType.TEST_DATA);
      return v === undefined ? undefined : readOverrides(v);
    },
    async dataSets(name) {
      const v = await read("test-data", name, FileType.TEST_DATA_GROUP);
      return v === undefined ? undefined : readDataSets(v);
    },
    async queryColumns(name) {
      const v = await read("data-store", name, FileType.DATABASE_QUERY);
      return isRecord(v) && Array.isArray(v.columns) ? v.columns.map(textOf) : undefined;
    },
  };
}

/** Parses a JSON text for a data file. */
export function parseJsonResult(text: string, empty: unknown): Result<unknown> {
  if (text.trim() === "") return ok(empty);
  try {
    return ok(JSON.parse(text));
  } catch (e) {
    return fail(e instanceof Error ? e.message : String(e));
  }
}

/** The extension of a chosen file, with its dot ("" when it has none). */
export function extensionOfName(path: string): string {
  const name = lastComponent(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot);
}

/**
 * The name a copy into `resources` takes when the user typed one: a plain file name (no folders,
 * no dots) with the chosen file's extension added, so the copy stays inside the folder.
 */
export function resourceCopyName(typed: string, chosenPath: string): Result<string> {
  const stem = typed.trim();
  const check = validateFileName(stem);
  if (!check.valid) return fail(`File name ${check.error}`);
  return ok(stem + extensionOfName(chosenPath));
}
