import { describe, expect, test } from "vitest";
import {
  type CsvImportFormAction,
  type CsvImportFormState,
  csvImportFormReducer,
  initialCsvImportForm,
  keepsConfig,
  mappingTooltip,
  separatorOfText,
  separatorText,
} from "./csvImportForm";

const run = (actions: CsvImportFormAction[]) =>
  actions.reduce<CsvImportFormState>(csvImportFormReducer, initialCsvImportForm(","));

const csv = { headers: ["name", "action"], rows: [["login", "open"]] };
const result = { successCount: 1, errorMessages: [], detailedError: {} };
const TEST = "/p/test";

describe("CSV import form state", () => {
  test.each<[string, CsvImportFormAction[], Partial<CsvImportFormState>]>([
    [
      "another file drops what the last one loaded",
      [
        { type: "fileChosen", path: "/d/a.csv" },
        { type: "loaded", csv },
        { type: "fileChosen", path: "/d/b.csv" },
      ],
      { csvPath: "/d/b.csv", csv: undefined },
    ],
    [
      "a failed read says why and holds nothing to import",
      [
        { type: "loaded", csv },
        { type: "loadFailed", error: "permission denied" },
      ],
      { loadError: "The CSV file could not be read: permission denied", csv: undefined },
    ],
    [
      "a good read clears the last read's error",
      [
        { type: "loadFailed", error: "gone" },
        { type: "loaded", csv },
      ],
      { loadError: "", csv },
    ],
    [
      "a load clears the last import's errors",
      [{ type: "importFinished", errors: ["Row 2: no action"] }, { type: "loadStarted" }],
      { errors: [] },
    ],
    ["a separator the format cannot use is not taken", [{ type: "separator", separator: "ab" }], { separator: "," }],
    ["a tab is taken", [{ type: "separator", separator: "\t" }], { separator: "\t" }],
    [
      "a folder inside the test folder is taken",
      [
        { type: "pickFolder", open: true },
        { type: "folderPicked", path: `${TEST}/smoke`, testFolder: TEST },
      ],
      { folder: `${TEST}/smoke`, pickFolder: false },
    ],
    ["the test folder itself is taken", [{ type: "folderPicked", path: TEST, testFolder: TEST }], { folder: TEST }],
    [
      "a folder outside the test folder closes the picker and keeps the last one",
      [
        { type: "folderPicked", path: `${TEST}/smoke`, testFolder: TEST },
        { type: "folderPicked", path: "/p/page", testFolder: TEST },
      ],
      { folder: `${TEST}/smoke`, pickFolder: false },
    ],
    [
      "a refused import shows its errors and keeps the file loaded",
      [{ type: "loaded", csv }, { type: "importStarted" }, { type: "importFinished", errors: ["Row 2: no action"] }],
      { importing: false, errors: ["Row 2: no action"], csv },
    ],
    [
      "a done import drops the file and shows the result",
      [
        { type: "fileChosen", path: "/d/a.csv" },
        { type: "loaded", csv },
        { type: "importStarted" },
        { type: "importFinished", errors: [] },
        { type: "imported", result },
      ],
      { importing: false, csv: undefined, csvPath: undefined, result },
    ],
    [
      "closing the result forgets the folder",
      [{ type: "folderPicked", path: TEST, testFolder: TEST }, { type: "imported", result }, { type: "resultsClosed" }],
      { result: undefined, folder: undefined },
    ],
  ])("%s", (_, actions, want) => {
    const state = run(actions);
    for (const [key, value] of Object.entries(want)) expect(state[key as keyof CsvImportFormState]).toEqual(value);
  });

  test.each<[string, CsvImportFormAction[], boolean, boolean]>([
    [
      "asked, named and the name is good",
      [
        { type: "saveConfig", on: true },
        { type: "configName", name: "shop" },
      ],
      false,
      true,
    ],
    ["not asked", [{ type: "configName", name: "shop" }], false, false],
    ["no name", [{ type: "saveConfig", on: true }], false, false],
    [
      "a refused name",
      [
        { type: "saveConfig", on: true },
        { type: "configName", name: "a/b" },
        { type: "nameChecked", error: "Invalid name" },
      ],
      false,
      false,
    ],
    [
      "in a config file's own editor",
      [
        { type: "saveConfig", on: true },
        { type: "configName", name: "shop" },
      ],
      true,
      false,
    ],
  ])("the mapping is kept: %s", (_, actions, editing, want) => {
    expect(keepsConfig(run(actions), editing)).toBe(want);
  });

  test("the separator field shows a tab as \\t and reads it back", () => {
    expect(separatorText("\t")).toBe("\\t");
    expect(separatorOfText(separatorText("\t"))).toBe("\t");
    expect(separatorOfText(";")).toBe(";");
  });

  test.each([
    [{ header: true, addRemaining: false, action: "" }, "All columns with name action will be added to test actions"],
    [
      { header: false, addRemaining: true, action: "3" },
      "All columns following column 3 will be added to test actions",
    ],
    [{ header: false, addRemaining: false, action: "3" }, undefined],
  ])("the action field's tip %#", (o, first) => {
    const tip = mappingTooltip("action", o);
    expect(tip?.length).toBe(first ? 2 : 1);
    if (first) expect(tip?.[0]).toBe(first);
  });
});
