import { bench, describe } from "vitest";
import { reuseFunctionsInSteps } from "../src/core/candidates";
import { type SearchedFunction, commandsOver } from "../src/core/commands";
import { ProjectStepLookup } from "../src/core/page";
import type { Step } from "../src/core/steps";
import { parseSteps } from "../src/core/testCase";
import { PROJECT, fixtureProject } from "../src/core/testing/fixtureProject";
import { type FlowEdge, drawableEdges, relatedOf } from "../src/core/whiteboard";
import { layoutFlow } from "../src/core/whiteboardLayout";

// Eight step kinds; a function is three of them, so the 2,000 functions share key sequences
// the way real pages do.
const KINDS: [string, (el: string, i: number) => string][] = [
  ["click_on_element", (el) => `--Click on-- {{${el}}} `],
  ["double_click_on_element", (el) => `--Double Click on-- {{${el}}} `],
  ["right_click_on_element", (el) => `--Right Click on-- {{${el}}} `],
  ["input_value", (el) => `--Input value-- ::v:: --in-- {{${el}}} `],
  ["open_url", (_el, i) => `--Open URL-- [[https://shop.test/${i}]] `],
  ["reload_page", () => "--Reload page-- "],
  ["go_back", () => "--Go back-- "],
  ["go_forward", () => "--Go forward-- "],
];
const PAGES = 200;
const PER_PAGE = 10;
const mix = (n: number) => ((n * 2654435761) >>> 0) % 8;
const kindsOf = (p: number, f: number) => [0, 1, 2].map((j) => mix(p * 131 + f * 17 + j * 7919 + 1));

const files: Record<string, string> = {};
const functions: { name: string; path: string; keys: string[] }[] = [];
for (let p = 0; p < PAGES; p++) {
  const path = `${PROJECT}/page/P${p}.page.vqmx`;
  const lines = [">>summary: ", "", "==el;CSS;#el;Button;[];[];[];;==", "", ""];
  for (let f = 0; f < PER_PAGE; f++) {
    const kinds = kindsOf(p, f);
    lines.push(
      `^^fn${f}(${kinds.includes(3) ? "v:text" : ""})`,
      ...kinds.map((k) => "\t" + KINDS[k][1]("el", f)),
      "",
      "^^",
      "",
    );
    functions.push({ name: `P${p} > fn${f}`, path, keys: kinds.map((k) => KINDS[k][0]) });
  }
  files[path] = lines.join("\n");
}
const testLines: string[] = [];
for (let w = 0; testLines.length < 1000; w++) {
  const p = (w * 37) % PAGES;
  const f = w % PER_PAGE;
  for (const k of kindsOf(p, f)) testLines.push(KINDS[k][1](`P${p} > el`, f).replace("::v::", `[[value${w}]]`));
}
testLines.length = 1000;

// What the native search answers: every window whose keys equal a function's.
function nativeAnswer(keys: string[]): SearchedFunction[] {
  const byKeys = new Map<string, typeof functions>();
  for (const fn of functions) byKeys.set(fn.keys.join("|"), [...(byKeys.get(fn.keys.join("|")) ?? []), fn]);
  const out: SearchedFunction[] = [];
  for (let s = 0; s + 3 <= keys.length; s++)
    for (const fn of byKeys.get(keys.slice(s, s + 3).join("|")) ?? [])
      out.push({ startIdx: s + 1, endIdx: s + 4, funcName: fn.name, filepath: fn.path, dependencies: [] });
  return out;
}

const { fs, pfs } = fixtureProject(files);
const lookup = new ProjectStepLookup(fs, PROJECT);
let steps: Step[] = [];
let answer: SearchedFunction[] = [];
const commands = commandsOver(async () => answer);

// A 1,000-node tree: each node under one of the earlier ones.
const sizes = Array.from({ length: 1000 }, (_, i) => ({
  id: String(i + 1),
  width: i === 0 ? 200 : 325,
  height: i === 0 ? 75 : 180,
}));
const edges: FlowEdge[] = sizes.slice(1).map((n, i) => {
  const parent = String(Math.floor((i * 7) / 9) + 1);
  return { id: `${parent}->${n.id}`, source: parent, target: n.id };
});

describe("candidate functions", () => {
  bench(
    "reuse functions in 1,000 steps against 200 pages × 10 functions",
    async () => {
      const out = await reuseFunctionsInSteps({ pfs, projectDir: PROJECT, commands, lookup }, steps);
      if (Object.keys(out.newCandidates).length === 0) throw new Error("no candidate was reused");
    },
    {
      iterations: 5,
      setup: async () => {
        if (steps.length === 0) steps = await parseSteps(testLines, { testType: "web", lookup });
        answer = nativeAnswer(steps.map((s) => s.key));
      },
    },
  );
});

describe("whiteboard", () => {
  bench(
    "lay out a 1,000-node whiteboard",
    () => {
      const nodes = sizes.map((s) => ({ id: s.id }));
      const drawn = drawableEdges(
        nodes.map((n) => ({ id: n.id, type: "customNode", position: { x: 0, y: 0 }, data: {} as never })),
        edges,
      );
      layoutFlow(sizes, drawn);
      relatedOf("500", drawn);
    },
    { iterations: 5 },
  );
});
