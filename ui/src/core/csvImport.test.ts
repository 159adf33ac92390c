import { describe, expect, test } from "vitest";
import { commandsOver } from "./commands";
import {
  type CsvImportConfig,
  SAMPLE_CSV,
  csvConfigNameError,
  defaultCsvImportConfig,
  detailedStepOf,
  failedRowsText,
  headerMapping,
  importCsvTestCases,
  loadCsv,
  mappingErrors,
  numberMapping,
  parseCsvRows,
  readCsvImportConfig,
  rowErrors,
  rowRecords,
  testCaseOfRow,
} from "./csvImport";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectFs } from "./projectFs";
import { readTestMetaAndDetailedSteps } from "./testCase";

const withHeader = (over: Partial<CsvImportConfig> = {}): CsvImportConfig => ({
  ...defaultCsvImportConfig(),
  testFile: "Test File",
  testType: "Test Type",
  summary: "Summary",
  priority: "Priority",
  tags: "Tags",
  action: "Action",
  ...over,
});
const noHeader = (over: Partial<CsvImportConfig> = {}): CsvImportConfig => ({
  ...defaultCsvImportConfig(),
  isFirstRowHeader: false,
  ...numberMapping(),
  ...over,
});

describe("parseCsvRows", () => {
  test.each<[string, string, string, string[][]]>([
    [
      "plain",
      "a,b\nc,d",
      ",",
      [
        ["a", "b"],
        ["c", "d"],
      ],
    ],
    [
      "BOM and CR removed",
      "\uFEFFa,b\r\nc,d\r\n",
      ",",
      [
        ["a", "b"],
        ["c", "d"],
      ],
    ],
    ["separator inside quotes", 'a,"b,c"', ",", [["a", "b,c"]]],
    [
      "line break inside quotes",
      'a,"b\nc"\nd,e',
      ",",
      [
        ["a", "b\nc"],
        ["d", "e"],
      ],
    ],
    ["doubled quotes", 'a,"say ""hi"""', ",", [["a", 'say "hi"']]],
    ["pipe", "a|b,c", "|", [["a", "b,c"]]],
    ["tab", "a\tb", "\t", [["a", "b"]]],
    ["empty", "", ",", []],
  ])("%s", (_, text, sep, rows) => expect(parseCsvRows(text, sep)).toEqual(rows));
});

test("loading keeps blank lines out and takes the headers", () => {
  const csv = loadCsv(" Test File ,Action\n\nA,x\n  \nB,y\n", ",", true);
  expect(csv).toEqual({
    headers: ["Test File", "Action"],
    rows: [
      ["A", "x"],
      ["B", "y"],
    ],
  });
  expect(headerMapping(csv.headers)).toEqual({
    testFile: "Test File",
    testType: "Action",
    summary: "",
    priority: "",
    tags: "",
    action: "",
  });
  expect(loadCsv("A,x\nB,y", ",", false).rows).toHaveLength(2);
});

describe("mapping checks", () => {
  const five = loadCsv("a,b,c,d,e", ",", false);
  test.each<[string, CsvImportConfig, ReturnType<typeof loadCsv>, string[]]>([
    ["no data rows", withHeader(), loadCsv("Test File\n\n", ",", true), ["Content of csv is empty"]],
    [
      "unknown header names, case ignored for known ones",
      withHeader({ testFile: "test file", summary: "Title", tags: "Labels" }),
      loadCsv("Test File,Test Type,Summary,Priority,Tags,Action\nx,web,,,,", ",", true),
      ["Invalid column names: Title, Labels"],
    ],
    [
      "column numbers out of range",
      noHeader({ action: "1,7", summary: "0", tags: "x" }),
      five,
      ["Invalid column number(s): summary (0), tags (x), action (7). CSV has 5 columns (1-5)."],
    ],
    [
      "column numbers in range",
      noHeader({ testFile: "1", testType: "2", summary: "", priority: "", tags: "", action: "3,5" }),
      five,
      [],
    ],
  ])("%s", (_, config, csv, errors) => expect(mappingErrors(config, csv)).toEqual(errors));
});

describe("rows", () => {
  test("two Action columns in column order, quoted cells whole", () => {
    const csv = loadCsv(
      'Test File,Test Type,Action,Priority,action,Tags\n"Log, in",Web,"Open -> ""home"" shown",p2, Click ,smoke',
      ",",
      true,
    );
    const [row] = rowRecords(withHeader(), csv, false);
    expect(row).toMatchObject({
      rowNumber: 1,
      testFile: "Log, in",
      testType: "Web",
      summary: "",
      priority: "2",
      tags: "smoke",
      actions: ['Open -> "home" shown', "Click"],
    });
    expect(rowErrors(row)).toEqual([]);
  });
  test("without a header: listed numbers, or every column from the action column", () => {
    const csv = loadCsv("T,web,s,1,tag,a1,a2,a3", ",", false);
    expect(rowRecords(noHeader({ action: "6,8" }), csv, false)[0].actions).toEqual(["a1", "a3"]);
    expect(rowRecords(noHeader({ action: "7" }), csv, true)[0].actions).toEqual(["a2", "a3"]);
  });
  test("a field naming several columns joins them with a space", () => {
    const csv = loadCsv("Login,Page,web", ",", false);
    expect(rowRecords(noHeader({ testFile: "1,2", testType: "3" }), csv, false)[0].testFile).toBe("Login Page");
  });
  test.each<[string, Record<string, string>, string[]]>([
    ["valid", {}, []],
    ["empty name", { testFile: "" }, ["Test file name is empty"]],
    ["P5", { rawPriority: "P5" }, ["Invalid priority"]],
    ["p2", { rawPriority: "p2" }, []],
    ["4", { rawPriority: "4" }, []],
    ["P alone", { rawPriority: "P" }, ["Invalid priority"]],
    ["type desktop", { testType: "desktop" }, ["Invalid test type"]],
    ["type API", { testType: "API" }, []],
    ["tags with spaces", { tags: "smoke login-1 a_b" }, []],
    ["tags with a comma each", { tags: "smoke,login" }, []],
    ["tags with a dot", { tags: "smoke v1.2" }, ["Invalid tags format"]],
    [
      "every reason",
      { testFile: "", rawPriority: "9", testType: "", tags: "a;b" },
      ["Test file name is empty", "Invalid priority", "Invalid test type", "Invalid tags format"],
    ],
  ])("row check: %s", (_, over, errors) =>
    expect(
      rowErrors({
        rowNumber: 1,
        testFile: "T",
        testType: "web",
        summary: "",
        priority: "",
        rawPriority: "",
        tags: "",
        actions: [],
        ...over,
      }),
    ).toEqual(errors),
  );
});

test.each<[string, { action: string; expectedResult?: string }]>([
  ["Open", { action: "Open" }],
  [" Open  ->  Shown ", { action: "Open", expectedResult: "Shown" }],
  ["a->b", { action: "a->b" }],
])("detailed step of %j", (text, step) => expect(detailedStepOf(text)).toEqual(step));

test("a row becomes a test case and a file name", () => {
  const out = testCaseOfRow({
    rowNumber: 1,
    testFile: "Login / Logout",
    testType: "WEB",
    summary: "S",
    priority: "2",
    tags: "a b",
    actions: ["Open -> Shown"],
  });
  expect(out.fileName).toBe("Login___Logout.web.tc.vqmx");
  expect(out.testCase.metaData).toEqual({ summary: "S", tags: ["a", "b"], priority: 2 });
  expect(out.testCase.detailedSteps).toEqual([{ action: "Open", expectedResult: "Shown" }]);
});

const project = (files: Record<string, string> = {}) => {
  const fs = new MemoryFileSystem(files);
  return { fs, pfs: new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) }) };
};

describe("importCsvTestCases", () => {
  const csv = loadCsv(SAMPLE_CSV + "\nBad,desktop,,P5,,x", ",", true);
  test("imports valid rows, reports the others, never overwrites", async () => {
    const { fs, pfs } = project({ "/p/test/.keep": "" });
    const options = { config: withHeader(), csv, addRemainingActions: false, projectPath: "/p" };
    const first = await importCsvTestCases(pfs, options);
    expect(first).toEqual({
      successCount: 3,
      errorMessages: [],
      detailedError: { 4: ["Invalid priority", "Invalid test type"] },
    });
    const login = readTestMetaAndDetailedSteps(fs.text("/p/test/Login.web.tc.vqmx") ?? "");
    expect(login.metaData.priority).toBe("0");
    expect(login.detailedSteps.at(-1)).toEqual({ action: "Click Sign in", expectedResult: "The dashboard is shown" });
    expect(fs.text("/p/test/Add_to_cart.mobile.tc.vqmx")).toBeDefined();
    const second = await importCsvTestCases(pfs, options);
    expect(second.successCount).toBe(3);
    expect(fs.text("/p/test/Login_1.web.tc.vqmx")).toBe(fs.text("/p/test/Login.web.tc.vqmx"));
  });
  test("two rows with one name in one import get two files", async () => {
    const { fs, pfs } = project();
    const twice = loadCsv("Test File,Test Type\nA,web\nA,web", ",", true);
    const r = await importCsvTestCases(pfs, {
      config: withHeader({ summary: "", priority: "", tags: "", action: "" }),
      csv: twice,
      addRemainingActions: false,
      projectPath: "/p",
      folder: "/p/test/sub",
    });
    expect(r.successCount).toBe(2);
    expect(fs.text("/p/test/sub/A.web.tc.vqmx")).toBeDefined();
    expect(fs.text("/p/test/sub/A_1.web.tc.vqmx")).toBeDefined();
  });
  test("a folder outside test is refused", async () => {
    const { fs, pfs } = project();
    const r = await importCsvTestCases(pfs, {
      config: withHeader(),
      csv,
      addRemainingActions: false,
      projectPath: "/p",
      folder: "/p/test/../page",
    });
    expect(r.errorMessages).toHaveLength(1);
    expect([...fs.files.keys()]).toEqual([]);
  });
  test("a failed save is reported per row", async () => {
    const { fs, pfs } = project();
    fs.failWrites.set("/p/test/Login.web.tc.vqmx", "disk full");
    const r = await importCsvTestCases(pfs, {
      config: withHeader(),
      csv,
      addRemainingActions: false,
      projectPath: "/p",
    });
    expect(r.successCount).toBe(2);
    expect(r.detailedError[1]).toEqual(["Failed to process test case"]);
  });
});

test("failed rows as text", () => expect(failedRowsText({ 10: ["b"], 2: ["a", "c"] })).toBe("2 - a, c\n10 - b"));

describe("configuration files", () => {
  test.each<[string, string, unknown]>([
    ["fields missing as empty", '{"testFile":"Name","isFirstRowHeader":false}', { success: true }],
    ["not JSON", "{x", { success: false }],
    ["a list", "[]", { success: false }],
  ])("%s", async (_, text, shape) => {
    const { pfs } = project({ "/p/csv-config/a.csv.import.vqmx": text });
    expect(await readCsvImportConfig(pfs, "/p/csv-config/a.csv.import.vqmx")).toMatchObject(shape as object);
  });
  test("read values", async () => {
    const { pfs } = project({
      "/c.csv.import.vqmx": '{"testFile":"Name","isFirstRowHeader":false,"csvSeparator":";"}',
    });
    const r = await readCsvImportConfig(pfs, "/c.csv.import.vqmx");
    expect(r).toEqual({
      success: true,
      data: { ...defaultCsvImportConfig(), testFile: "Name", isFirstRowHeader: false, csvSeparator: ";" },
    });
  });
  test.each<[string, string | undefined]>([
    ["", undefined],
    ["fresh", undefined],
    ["taken", "File exists already"],
    ["../up", "File name must start with an alphabet"],
    ["a/b", "File name can only contain alphabets, numbers, _, -"],
  ])("config name %j", async (name, error) => {
    const { pfs } = project({ "/p/csv-config/taken.csv.import.vqmx": "{}" });
    expect(await csvConfigNameError(pfs, "/p", name)).toBe(error);
  });
});
