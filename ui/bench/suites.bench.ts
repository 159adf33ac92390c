import Papa from "papaparse";
import { bench, describe } from "vitest";
import { headerMapping, loadCsv, mappingErrors, rowErrors, rowRecords } from "../src/core/csvImport";

const rows = ["Test File,Test Type,Summary,Priority,Tags,Action,Action,Action"];
for (let i = 0; i < 10000; i++)
  rows.push(
    `test${i},${i % 7 === 0 ? "mobile" : "web"},"Checks, with a comma ${i}",P${i % 4},smoke cart,` +
      `Open the page,"Click ""Go"" -> Done","Line one\nline two"`,
  );
const text = rows.join("\n");

describe("CSV import of 10,000 rows", () => {
  bench("parse, map and check", () => {
    const csv = loadCsv(text, ",", true);
    const config = { isFirstRowHeader: true, csvSeparator: ",", ...headerMapping(csv.headers) };
    if (mappingErrors(config, csv).length > 0) throw new Error("mapping");
    for (const row of rowRecords(config, csv, true)) rowErrors(row);
  });
  bench("papaparse alone, for comparison", () => {
    Papa.parse(text, { delimiter: "," });
  });
});
