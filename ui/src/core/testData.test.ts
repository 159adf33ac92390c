import { describe, expect, test } from "vitest";
import {
  type DataFileReader,
  type TestDataOverrideRecord,
  columnsOfConfig,
  commonColumnsOfOverrides,
  csvHeaderFields,
  dataFileReader,
  displayNameBelow,
  jsonColumns,
  mappingOfHeader,
  nextDataLabel,
  readTableConfig,
  resourceCopyName,
  testDataParameters,
  uniqueColumnName,
  writeCsvStore,
  writeTableConfig,
} from "./testData";
import { ok } from "./result";

const store = (columns: { index: number; mappingName: string; type: string }[]) => ({
  file: "a.csv",
  separator: ",",
  columnMapping: { mappingType: "CUSTOM" as const, columns },
});

const reader: DataFileReader = {
  async csvStore(name) {
    return name === "users"
      ? store([
          { index: 0, mappingName: "user", type: "text" },
          { index: 2, mappingName: "", type: "number" },
        ])
      : undefined;
  },
  async overrides(name) {
    if (name !== "shared") return undefined;
    return [
      {
        environments: ["default"],
        isDefault: true,
        type: "TABLE",
        dataConfig: {
          columns: [
            { name: "a", type: "text" },
            { name: "b", type: "number" },
          ],
          rows: [],
        },
      },
      {
        environments: ["qa"],
        isDefault: false,
        type: "TABLE",
        dataConfig: {
          columns: [
            { name: "a", type: "text" },
            { name: "b", type: "text" },
          ],
          rows: [],
        },
      },
    ];
  },
  async dataSets(name) {
    if (name !== "grp") return undefined;
    return [
      {
        label: "login",
        type: "TABLE",
        dataConfig: {
          columns: [
            { name: "user", type: "text" },
            { name: "pass", type: "text" },
          ],
        },
      },
      { label: "cart", type: "TABLE", dataConfig: { columns: [{ name: "item", type: "number" }] } },
    ];
  },
  async queryColumns(name) {
    return name === "q" ? ["id", "email"] : undefined;
  },
};

describe("parameters per kind", () => {
  test.each<[string, string, unknown, string | undefined, [string, string][]]>([
    [
      "TABLE",
      "named columns",
      {
        columns: [
          { name: "a", type: "text" },
          { name: "", type: "text" },
          { name: "n", type: "number" },
        ],
      },
      undefined,
      [
        ["testData.a", "text"],
        ["testData.n", "number"],
      ],
    ],
    ["TABLE", "with a label", { columns: [{ name: "a", type: "url" }] }, "d1", [["d1.a", "url"]]],
    [
      "CSV",
      "local store, unnamed third column",
      {
        isLocalStore: true,
        localStore: store([
          { index: 0, mappingName: "user", type: "text" },
          { index: 2, mappingName: "", type: "" },
        ]),
      },
      undefined,
      [
        ["testData.user", "text"],
        ["testData.column_3", "text"],
      ],
    ],
    [
      "CSV",
      "saved store",
      { savedConfigFile: "users" },
      undefined,
      [
        ["testData.user", "text"],
        ["testData.column_3", "number"],
      ],
    ],
    ["CSV", "missing saved store", { savedConfigFile: "gone" }, undefined, []],
    ["ADVANCED", "common columns only", { savedConfigFile: "shared" }, undefined, [["testData.a", "text"]]],
    [
      "GROUP",
      "every labelled set",
      { savedConfigFile: "grp" },
      undefined,
      [
        ["testData.login.user", "text"],
        ["testData.login.pass", "text"],
        ["testData.cart.item", "number"],
      ],
    ],
    [
      "DATABASE_QUERY",
      "query columns, text",
      { savedConfigFile: "q" },
      undefined,
      [
        ["testData.id", "text"],
        ["testData.email", "text"],
      ],
    ],
    [
      "JSON",
      "keys of the first row",
      [{ x: 1, y: "a" }, { x: 2 }],
      undefined,
      [
        ["testData.x", "text"],
        ["testData.y", "text"],
      ],
    ],
    ["JSON", "no rows", [], undefined, []],
    ["NONE", "nothing", {}, undefined, []],
  ])("%s: %s", async (type, _what, config, label, expected) => {
    expect(await testDataParameters(type, config, reader, label)).toEqual(
      expected.map(([name, t]) => ({ name, type: t })),
    );
  });
});

describe("columns of a configuration", () => {
  test.each<[string, string, unknown, [string, string][]]>([
    ["TABLE", "its columns", { columns: [{ name: "a", type: "text" }] }, [["a", "text"]]],
    ["TABLE", "missing columns read as Column1", {}, [["Column1", "text"]]],
    [
      "CSV",
      "mapping names or Column{n}, minus excluded",
      {
        isLocalStore: true,
        excludedColumns: ["user"],
        localStore: store([
          { index: 0, mappingName: "user", type: "text" },
          { index: 1, mappingName: "", type: "text" },
        ]),
      },
      [["Column2", "text"]],
    ],
    [
      "DATABASE_QUERY",
      "query columns",
      { savedConfigFile: "q" },
      [
        ["id", "text"],
        ["email", "text"],
      ],
    ],
    ["ADVANCED", "common columns", { savedConfigFile: "shared" }, [["a", "text"]]],
    [
      "JSON",
      "keys in every row, body data, headers",
      [
        { a: 1, body: { data: { u: true } }, headers: { h: "x" }, only: 1 },
        { a: 2, body: { data: { u: false } }, headers: { h: "y" } },
      ],
      [
        ["a", "number"],
        ["u", "boolean"],
        ["h", "text"],
      ],
    ],
  ])("%s: %s", async (type, _what, config, expected) => {
    expect(await columnsOfConfig(type, config, reader)).toEqual(expected.map(([name, t]) => ({ name, type: t })));
  });

  test("body whose data is not an object gives the key data", () => {
    expect(jsonColumns([{ body: { data: "raw" } }])).toEqual([{ name: "data", type: "text" }]);
  });

  test("two overrides (a text, b number) and (a text, b text) share only a", async () => {
    const overrides = (await reader.overrides("shared")) as TestDataOverrideRecord[];
    expect(await commonColumnsOfOverrides(overrides, reader)).toEqual([{ name: "a", type: "text" }]);
  });
});

describe("files and names", () => {
  test.each([
    [[], "data1"],
    [["data1"], "data2"],
    [["data1", "data3"], "data4"],
    [["data3", "x"], "data4"],
    [["a", "b", "data4", "data3"], "data5"],
  ])("label after %j is %s", (labels, expected) => {
    expect(nextDataLabel(labels)).toBe(expected);
  });

  const cols = (...names: string[]) => names.map((name) => ({ name, type: "text" }));
  test.each([
    [cols("a", "b", "c"), 2, "d", "d"],
    [cols("a", "b", "c"), 2, "a", "a_2"],
    [cols("a", "b", "c"), 2, "c", "c"],
    [cols("a", "a_2", "c"), 2, "a", "a_3"],
    [cols("a", "a_2", "a_3", "x"), 3, "a", "a_4"],
  ])("renaming column %#", (columns, index, name, expected) => {
    expect(uniqueColumnName(columns, index, name)).toBe(expected);
  });

  test("table read and write defaults", () => {
    expect(readTableConfig({})).toEqual({ columns: [{ name: "Column1", type: "text" }], rows: [[""]] });
    expect(
      readTableConfig({
        columns: [
          { name: "a", type: "text" },
          { name: "b", type: "text" },
        ],
      }).rows,
    ).toEqual([["", ""]]);
    expect(writeTableConfig({})).toEqual({ columns: [{ name: "", type: "text" }], rows: [[""]] });
    expect(writeCsvStore({})).toEqual({ file: "", separator: "" });
  });

  test("display names below a folder", () => {
    expect(displayNameBelow("/p/data-store", "/p/data-store/a/users.csv.vqmx")).toBe("a > users");
    expect(displayNameBelow("/p/data-store", "/p/data-store/users.csv.vqmx")).toBe("users");
  });

  test("the reader maps display names to files and treats invalid files as absent", async () => {
    const asked: string[] = [];
    const r = dataFileReader("/p", async (path) => {
      asked.push(path);
      return path.endsWith(".db.query.vqmx") ? ok({ columns: ["x"] }) : { success: false, error: "bad" };
    });
    expect(await r.queryColumns("a > q")).toEqual(["x"]);
    expect(await r.csvStore("s")).toBe(undefined);
    expect(asked).toEqual(["/p/data-store/a/q.db.query.vqmx", "/p/data-store/s.csv.vqmx"]);
  });
});

describe("CSV header", () => {
  test.each([
    ["a,b,c\n1,2,3", ",", ["a", "b", "c"]],
    ['"last, first",age\r\nx', ",", ["last, first", "age"]],
    ["\uFEFFid;name\r\n1;x", ";", ["id", "name"]],
    ['"multi\nline",b\n1,2', ",", ["multi\nline", "b"]],
    ["", ",", []],
  ])("%j", (text, sep, expected) => {
    expect(csvHeaderFields(text, sep)).toEqual(expected);
  });
  test("mapping names keep letters, digits and _", () => {
    expect(mappingOfHeader(["first name", "e-mail_1"], true).columns).toEqual([
      { index: 0, mappingName: "firstname", type: "text" },
      { index: 1, mappingName: "email_1", type: "text" },
    ]);
    expect(mappingOfHeader(["a"], false).columns?.[0].mappingName).toBe("");
  });
});

test.each([
  ["users2", "/home/u/Downloads/users.csv", { success: true, data: "users2.csv" }],
  [" users2 ", "/x/a.b.csv", { success: true, data: "users2.csv" }],
  ["noext", "/x/README", { success: true, data: "noext" }],
  ["../evil", "/x/a.csv", { success: false, error: "File name must start with an alphabet" }],
  ["a/b", "/x/a.csv", { success: false, error: "File name can only contain alphabets, numbers, _, -" }],
  ["a.csv", "/x/a.csv", { success: false, error: "File name can only contain alphabets, numbers, _, -" }],
])("copy name %j for %s", (typed, chosen, expected) => {
  expect(resourceCopyName(typed, chosen)).toEqual(expected);
});
