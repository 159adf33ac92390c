import { bench, describe } from "vitest";
import { markStepErrors, numberSteps, variableScope } from "../src/core/stepChecks";
import type { Step } from "../src/core/steps";

// 5,000 steps, every tenth a code step with a nested call: what one change of the list recomputes.
function steps(count: number): Step[] {
  const out: Step[] = [];
  for (let i = 0; i < count; i++) {
    if (i % 10 === 9) {
      out.push({
        key: "code",
        name: "code",
        type: "code",
        parts: [
          { type: "code_block", content: `const a${i} = ${i};\nif (a${i} > 3) {\n  await page.click("#b${i}");\n}` },
          {
            type: "custom_function",
            customFunction: {
              key: "get_text",
              name: "get_text",
              parts: [
                { type: "action", content: "Get text of" },
                { type: "element", content: `P > e${i}` },
              ],
              returnData: { type: "text", varName: `t${i}` },
            },
          },
          { type: "code_block", content: `return a${i};` },
        ],
      });
    } else if (i % 3 === 0) {
      out.push({
        key: "get_element_text",
        name: "get",
        parts: [
          { type: "action", content: "Get text of" },
          { type: "element", content: `P > e${i}` },
        ],
        returnData: { type: "text", varName: `v${i}` },
      });
    } else {
      out.push({
        key: "input_value",
        name: "input",
        parts: [
          { type: "action", content: "Input value" },
          { type: "text", content: `x${i}` },
          { type: "action", content: "in" },
          { type: "element", content: `P > e${i}` },
        ],
      });
    }
  }
  return out;
}

describe("step list, one change over 5,000 steps (500 code steps)", () => {
  const list = steps(5000);
  bench("markStepErrors + numberSteps + visible variables of every row", () => {
    for (const s of list) markStepErrors(s);
    numberSteps(list);
    const scope = variableScope(list);
    let total = 0;
    for (let r = 0; r < list.length; r++) total += scope.countFor(r);
    if (total < 0) throw new Error("unreachable");
  });
});
