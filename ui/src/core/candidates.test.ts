import { describe, expect, it } from "vitest";
import {
  chooseCandidates,
  elementsUsedBySteps,
  functionCallStep,
  reuseFunctionsInSteps,
  stepKeyPatterns,
  templatePattern,
  urlToName,
} from "./candidates";
import { MobileStepTemplates, WebStepTemplates } from "./catalogue";
import { type SearchedFunction, commandsOver } from "./commands";
import { ProjectStepLookup } from "./page";
import type { Step, StepPart, StepTemplate } from "./steps";
import { parseSteps, serializeStep } from "./testCase";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const SAMPLE: Record<string, string> = {
  element: "Login > user",
  network_log: "net",
  console_log: "log",
  soft_assert: "sa",
  comparator: "equals",
  array: "a,b",
  number: "5",
  boolean: "true",
};
function filled(t: StepTemplate): Step {
  const parts: StepPart[] = t.parts.map((p) =>
    p.content ? { ...p } : { ...p, content: p.definedValues?.[0] ?? SAMPLE[p.type] ?? "some value" },
  );
  return { ...t, parts, returnData: t.returnData && { ...t.returnData, varName: "got" } };
}

describe("step-key patterns", () => {
  it.each([
    ["web", WebStepTemplates],
    ["mobile", MobileStepTemplates],
  ])("%s: anchored, distinct, linear-time syntax, matching the written line", (type, templates) => {
    const patterns = stepKeyPatterns(type);
    const keys = Object.keys(patterns);
    expect(keys).toEqual([...templates.map((t) => t.key), "function", "comments"]);
    expect(new Set(Object.values(patterns)).size).toBe(keys.length);
    for (const t of templates) {
      const p = patterns[t.key];
      expect(p).toMatch(/^\^.*\$$/);
      expect(p).not.toMatch(/\(\?[=!<]|\\[1-9]/);
      const re = new RegExp(p);
      expect(re.test(""), t.key).toBe(false);
      const line = serializeStep(filled(t)).trim();
      expect(re.test(line), `${t.key}: ${line}`).toBe(true);
      // The same line with a variable in every value slot still matches.
      const withVars = filled(t);
      withVars.parts = withVars.parts.map((p, i) => (t.parts[i].content ? p : { ...p, content: "::v" }));
      if (!t.parts.some((p) => ["element", "network_log", "console_log", "soft_assert", "comparator"].includes(p.type)))
        expect(re.test(serializeStep(withVars).trim()), t.key).toBe(true);
    }
  });

  it.each([
    ["a question mark in an action", [{ type: "action", content: "Is it?" }], "--Is it?--", "--Is it--"],
    ["query braces", [{ type: "db_query_function", content: "q.x" }], "{$q.x$}", "{$qax$}"],
    ["an empty slot of another kind", [{ type: "json" }], "[[{}]]", "{}"],
    ["an array in its own brackets", [{ type: "array" }], "{[a, b]}", "{a, b}"],
  ])("escapes %s", (_n, parts, hit, miss) => {
    const re = new RegExp(templatePattern({ key: "k", name: "k", parts }));
    expect(re.test(hit)).toBe(true);
    expect(re.test(miss)).toBe(false);
  });

  it("classifies calls and comments", () => {
    const p = stepKeyPatterns("web");
    expect(new RegExp(p.function).test("__Login > signIn__ [[x]]")).toBe(true);
    expect(new RegExp(p.comments).test("#note")).toBe(true);
  });
});

describe("urlToName", () => {
  it.each([
    ["shop.test/a//b/?z=1&a=2", "shop.test/a/b?a=2&z=1"],
    ["https://www.shop.test/a/b?a=2&z=1", "shop.test/a/b?a=2&z=1"],
    ["http://shop.test/caf%C3%A9/", "shop.test/café"],
    ["shop.test:8080", "shop.test:8080"],
    ["http://", undefined],
  ])("%s", (url, name) => expect(urlToName(url)).toBe(name));
});

describe("choosing among windows", () => {
  const c = (startIdx: number, endIdx: number, funcName = "P > f"): SearchedFunction => ({
    startIdx,
    endIdx,
    funcName,
    filepath: "",
    dependencies: [],
  });
  it.each([
    ["longer first; a covered first line is skipped", [c(4, 7), c(2, 6)], [2]],
    ["ties by start", [c(3, 5), c(1, 3)], [1, 3]],
    ["a covered last line is skipped", [c(1, 3), c(2, 6)], [2]],
    ["disjoint windows are all taken", [c(1, 3), c(3, 5), c(5, 7)], [1, 3, 5]],
  ])("%s", (_n, list, starts) => expect([...chooseCandidates(list).keys()].sort()).toEqual(starts));
});

const SHOP = [
  ">>summary: ",
  "",
  "==user;CSS;#user;Input;[];[];[];;==",
  "==submit;CSS;#go;Button;[];[];[];;==",
  "",
  "",
  "^^signIn(name:text)",
  "\t--Open URL-- [[https://www.shop.test/login/]] ",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "\t--Click on-- {{submit}} ",
  "",
  "^^",
  "",
  "^^enter(who:text)",
  "\t--Open URL-- [[https://www.shop.test/login/]] ",
  "\t--Input value-- ::who:: --in-- {{user}} ",
  "\t--Click on-- {{submit}} ",
  "",
  "^^",
  "",
  "^^twice(name:text)",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "\t--Input value-- ::name:: --in-- {{submit}} ",
  "",
  "^^",
  "",
  "^^pair()",
  "\t--Reload page-- ",
  "\t--Go back-- ",
  "",
  "^^",
  "",
  "^^loopA()",
  "\t--Reload page-- ",
  "\t__loopB__ ",
  "",
  "^^",
  "",
  "^^loopB()",
  "\t__loopA__ ",
  "",
  "^^",
  "",
].join("\n");

async function setUp(lines: string[], windows: SearchedFunction[]) {
  const { fs, pfs } = fixtureProject({ [`${PROJECT}/page/Shop.page.vqmx`]: SHOP });
  const lookup = new ProjectStepLookup(fs, PROJECT);
  const steps = await parseSteps(lines, { testType: "web", lookup });
  const sent: Record<string, unknown>[] = [];
  const commands = commandsOver(async (cmd, args) => {
    sent.push({ cmd, ...args });
    return windows;
  });
  return { fs, steps, sent, env: { pfs, projectDir: PROJECT, commands, lookup } };
}
const win = (startIdx: number, endIdx: number, fn: string): SearchedFunction => ({
  startIdx,
  endIdx,
  funcName: `Shop > ${fn}`,
  filepath: `${PROJECT}/page/Shop.page.vqmx`,
  dependencies: [],
});
const SIGN_IN = [
  "--Open URL-- [[shop.test/login]] ",
  "--Input value-- [[ann]] --in-- {{Shop > user}} ",
  "--Click on-- {{Shop > submit}} ",
];

describe("reusing page functions", () => {
  it("sends the keys and replaces a checked window by a call with bound values", async () => {
    const { steps, sent, env } = await setUp(["--Reload page-- ", ...SIGN_IN, "--Go back-- "], [win(2, 5, "signIn")]);
    const out = await reuseFunctionsInSteps(env, steps);
    expect(sent[0]).toMatchObject({
      cmd: "get_candidate_fns",
      projPath: PROJECT,
      testSteps: ["reload_page", "open_url", "input_value", "click_on_element", "go_back"],
      testCaseType: "web",
    });
    expect(out.newSteps.map((s) => serializeStep(s).trim())).toEqual([
      "--Reload page--",
      "__Shop > signIn__ [[ann]]",
      "--Go back--",
    ]);
    expect(out.newCandidates[2]).toMatchObject({ startIdx: 2, endIdx: 3, params: [{ name: "name", value: "ann" }] });
  });

  it.each([
    ["another address", ["--Open URL-- [[shop.test/logout]] ", ...SIGN_IN.slice(1)], win(1, 4, "signIn")],
    ["another element", [...SIGN_IN.slice(0, 2), "--Click on-- {{Shop > user}} "], win(1, 4, "signIn")],
    [
      "a parameter bound to two values",
      ["--Input value-- [[a]] --in-- {{Shop > user}} ", "--Input value-- [[b]] --in-- {{Shop > submit}} "],
      win(1, 3, "twice"),
    ],
    ["a two-step window without elements", ["--Reload page-- ", "--Go back-- "], win(1, 3, "pair")],
    ["a call cycle", ["--Reload page-- ", "--Reload page-- "], win(1, 3, "loopA")],
    ["a window longer than the steps", SIGN_IN, win(1, 5, "signIn")],
  ])("leaves the steps alone for %s", async (_n, lines, window) => {
    const { steps, env } = await setUp(lines, [window]);
    const out = await reuseFunctionsInSteps(env, steps);
    expect(out.newSteps).toEqual(steps);
    expect(out.newCandidates).toEqual({});
  });

  it.each([
    [
      "the first that holds",
      [win(1, 4, "twice"), win(1, 4, "signIn"), win(1, 4, "enter")],
      "__Shop > signIn__ [[ann]]",
    ],
    ["the first in the search's order", [win(1, 4, "enter"), win(1, 4, "signIn")], "__Shop > enter__ [[ann]]"],
  ])("of functions on the same lines, takes %s", async (_n, windows, call) => {
    const { steps, env } = await setUp(SIGN_IN, windows);
    const out = await reuseFunctionsInSteps(env, steps);
    expect(out.newSteps.map((s) => serializeStep(s).trim())).toEqual([call]);
  });

  it("binds a parameter used twice with one value", async () => {
    const lines = ["--Input value-- [[a]] --in-- {{Shop > user}} ", "--Input value-- [[a]] --in-- {{Shop > submit}} "];
    const { steps, env } = await setUp(lines, [win(1, 3, "twice")]);
    const out = await reuseFunctionsInSteps(env, steps);
    expect(out.newSteps.map((s) => serializeStep(s).trim())).toEqual(["__Shop > twice__ [[a]]"]);
  });

  it("takes a failing search as no candidates", async () => {
    const { steps, env } = await setUp(SIGN_IN, []);
    env.commands = commandsOver(async () => {
      throw new Error("down");
    });
    expect((await reuseFunctionsInSteps(env, steps)).newSteps).toEqual(steps);
    expect(await reuseFunctionsInSteps(env, [])).toEqual({ newSteps: [], newCandidates: {} });
  });

  it("lists the pages a function's elements are on", async () => {
    const { fs, steps } = await setUp(SIGN_IN, []);
    expect(await elementsUsedBySteps({ steps }, PROJECT, fs)).toEqual([`${PROJECT}/page/Shop.page.vqmx`]);
  });

  it("writes a call step as the test format reads it", () => {
    const step = functionCallStep({
      funcName: "Shop > signIn",
      params: [{ name: "name", value: "::who", type: "text" }],
    });
    expect(serializeStep(step).trim()).toBe("__Shop > signIn__ ::who::");
  });
});
