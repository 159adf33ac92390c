import { bench, describe } from "vitest";
import { newRunState, parseRunnerLine } from "../src/core/runner/parse";

// 1,000 tests of 100 steps each: a begin and an end line per step, then the test's end.
function runnerLines(tests: number): string[] {
  const lines = [`[[2024-05-01T10:00:00.000000+00:00]] [TOTAL-TESTS] ${tests}`];
  for (let t = 0; t < tests; t++) {
    const test = `Suite > Checkout ${t}`;
    lines.push(`[[10:00:00]] ${test}::[START]`);
    for (let s = 0; s < 49; s++) {
      lines.push(`[[10:00:01]] ${test}::Step ${s} click on {{Cart > Pay}}::[BEGIN]`);
      lines.push(`[[10:00:02]] ${test}::Step ${s} click on {{Cart > Pay}}::[PASS]`);
    }
    lines.push(`[[10:00:03]] ${test}::[PASS]`);
  }
  return lines;
}

const L100 = runnerLines(1000);
const L200 = runnerLines(2000);
const parseAll = (lines: string[]) => {
  const state = newRunState();
  for (const line of lines) parseRunnerLine(state, line, { counts: true });
  return state;
};

describe(`parseRunnerLine (${L100.length} and ${L200.length} lines)`, () => {
  bench("100,000 lines", () => void parseAll(L100), { iterations: 5 });
  bench("200,000 lines", () => void parseAll(L200), { iterations: 5 });
});
