import { describe, expect, test } from "vitest";
import { testsCsv } from "./ai/generation";
import { suiteCsvText } from "./suites";

// The two exports write the same columns; the feature's export also keeps each cell on one line.
const tricky: [string, string, string][] = [
  ["plain", "plain", "plain"],
  ['say "hi"', "say hi", "say hi"],
  ["a, b,c", "a bc", "a bc"],
  ['"",,', "", ""],
  ["  leading and trailing  ", "  leading and trailing  ", "  leading and trailing  "],
  ["", "", ""],
  ["one\ntwo", "one two", "one\ntwo"],
  ["one\r\ntwo\rthree", "one two three", "one\r\ntwo\rthree"],
  ["x\n\ny", "x  y", "x\n\ny"],
];

describe("test exports write tricky cells as before", () => {
  test.each(tricky)("%j", (raw, feature, suite) => {
    const step = { action: raw, expectedResult: raw };
    const featureCsv = testsCsv(
      { web: [{ path: "/p/test/A.web.tc.vqmx", type: "web", summary: raw, tags: [raw, raw], detailedSteps: [step] }] },
      ["web"],
      "/p/test",
    );
    const fStep = raw === "" ? "" : `${feature} -> ${feature}`;
    expect(featureCsv).toBe(
      `Test File,Test Type,Summary,Priority,Automated,Tags,Action\nA.web,Web,${feature},,false,${feature} ${feature},${fStep}\n`,
    );
    const suiteCsv = suiteCsvText([
      { name: raw, type: raw, summary: raw, priority: raw, automated: true, tags: [raw], detailedSteps: [step] },
    ]);
    const sStep = raw === "" ? "" : `${suite} -> ${suite}`;
    const sPriority = raw === "" ? "" : `P${suite}`;
    expect(suiteCsv).toBe(
      `Test File,Test Type,Summary,Priority,Automated,Tags,Action\n${suite},${suite},${suite},${sPriority},true,${suite},${sStep}`,
    );
  });

  test("no tests give the header alone", () => {
    expect(testsCsv({}, ["web"], "/p/test")).toBe("Test File,Test Type,Summary,Priority,Automated,Tags\n");
    expect(suiteCsvText([])).toBe("Test File,Test Type,Summary,Priority,Automated,Tags");
  });
});
