import { describe, expect, it } from "vitest";
import type { PageFunction } from "../page";
import type { Step } from "../steps";
import { serializeSteps } from "../testCase";
import {
  BAD_INDICES,
  type FunctionSuggestion,
  applyAll,
  applyOne,
  applySuggestion,
  initialReuseState,
  offered,
  rangeText,
  readSuggestions,
  remainingSuggestions,
  shiftSuggestions,
  splitFunctionName,
  suggestionsOverlap,
  suggestionsStale,
  valueNotWritable,
} from "./functionReuse";

const step = (n: number): Step => ({
  key: "click",
  name: "click",
  index: n + 1,
  parts: [{ type: "action", content: `step ${n}` }],
});
const stepsOf = (count: number) => Array.from({ length: count }, (_, i) => step(i));
const sug = (key: string, indices: number[], extra: Partial<FunctionSuggestion> = {}): FunctionSuggestion => ({
  key,
  function_name: `Auth > Login > ${key}`,
  matching_indices: indices,
  ...extra,
});
const labels = (steps: readonly Step[]) => steps.map((s) => s.parts[0].content);

describe("readSuggestions checks", () => {
  it.each([
    ["fine", { matching_indices: [1, 3], extracted_arguments: { user: "a" } }, undefined],
    ["fraction", { matching_indices: [1.5, 3] }, BAD_INDICES],
    ["negative", { matching_indices: [-1, 2] }, BAD_INDICES],
    ["past the end", { matching_indices: [2, 10] }, BAD_INDICES],
    ["text index", { matching_indices: ["2"] }, BAD_INDICES],
    ["empty", { matching_indices: [] }, BAD_INDICES],
    [
      "closing delimiter",
      { matching_indices: [0], extracted_arguments: [{ name: "q", value: "a]]b" }] },
      valueNotWritable("q"),
    ],
    ["line break", { matching_indices: [0], extracted_arguments: { note: "a\nb" } }, valueNotWritable("note")],
    ["no name", { function_name: " ", matching_indices: [0] }, "It names no function."],
  ])("%s", (_, raw, problem) => {
    const [s] = readSuggestions(JSON.stringify([{ function_name: "f", ...raw }]), 10);
    expect(s.notApplicable).toBe(problem);
  });
  it("a data text that is no JSON list gives none", () => {
    expect(readSuggestions("{", 3)).toEqual([]);
    expect(readSuggestions('{"a":1}', 3)).toEqual([]);
  });
});

describe("suggestionsOverlap", () => {
  it.each([
    ["apart", [sug("a", [2, 4]), sug("b", [7, 8])], false],
    ["sharing step 3", [sug("a", [1, 3]), sug("b", [3, 5])], true],
    ["one inside another's span", [sug("a", [1, 6]), sug("b", [3])], true],
    ["touching ends", [sug("a", [1, 2]), sug("b", [3, 4])], false],
  ])("%s", (_, list, expected) => {
    expect(suggestionsOverlap(list)).toBe(expected);
  });
});

describe("applySuggestion", () => {
  it("replaces the run by one call and renumbers", () => {
    const out = applySuggestion(sug("login", [4, 2, 3], { extracted_arguments: { user: "a", pass: 5 } }), stepsOf(6));
    expect(labels(out)).toEqual(["step 0", "step 1", "Auth > Login > login", "step 5"]);
    expect(out.map((s) => s.index)).toEqual([1, 2, 3, 4]);
    expect(out[2].parts.slice(1)).toEqual([
      { type: "text", content: "a", placeholder: "user", showLabel: true },
      { type: "text", content: "5", placeholder: "pass", showLabel: true },
    ]);
    expect(serializeSteps([out[2]])[0].trim()).toBe("__Auth > Login > login__ [[a]] [[5]]");
  });
  it("a list argument without value gives an empty text part", () => {
    const out = applySuggestion(sug("f", [0], { extracted_arguments: [{ name: "x" }] }), stepsOf(1));
    expect(out[0].parts[1]).toMatchObject({ content: "", placeholder: "x" });
  });
});

describe("shift and remaining", () => {
  it("applying A on 2-4 moves B on 7-8 to 5-6", () => {
    const a = sug("a", [2, 3, 4]);
    const list = [a, sug("b", [7, 8]), sug("c", [0, 1])];
    const shifted = shiftSuggestions(a, list, new Set(["a"]));
    expect(shifted.map((s) => s.matching_indices)).toEqual([
      [2, 3, 4],
      [5, 6],
      [0, 1],
    ]);
  });
  it.each([
    ["an overlapping one is gone", [sug("a", [2, 4]), sug("b", [3, 5])], ["a"], [2, 3, 4], []],
    ["a later one stays", [sug("a", [2, 4]), sug("b", [5, 6])], ["a"], [2, 3, 4], ["b"]],
    ["nothing applied", [sug("a", [2, 4]), sug("b", [3, 5])], [], [], ["a", "b"]],
  ])("%s", (_, list, applied, used, expected) => {
    expect(remainingSuggestions(list, new Set(used), new Set(applied)).map((s) => s.key)).toEqual(expected);
  });
  it("a run right after an applied one is still offered at its shifted place", () => {
    let st = initialReuseState([sug("a", [2, 4]), sug("b", [5, 6])], stepsOf(8));
    st = applyOne(st, "a");
    expect(offered(st).map((s) => [s.key, s.matching_indices])).toEqual([["b", [3, 4]]]);
    st = applyOne(st, "b");
    expect(labels(st.steps)).toEqual(["step 0", "step 1", "Auth > Login > a", "Auth > Login > b", "step 7"]);
  });
  it("apply all goes first run first and skips what cannot be applied", () => {
    const list = [sug("late", [6, 7]), sug("early", [1, 2]), sug("bad", [9], { notApplicable: BAD_INDICES })];
    const st = applyAll(initialReuseState(list, stepsOf(10)));
    expect(labels(st.steps)).toEqual([
      "step 0",
      "Auth > Login > early",
      "step 3",
      "step 4",
      "step 5",
      "Auth > Login > late",
      "step 8",
      "step 9",
    ]);
    expect(offered(st).map((s) => s.key)).toEqual(["bad"]);
  });
  it("apply all changes nothing when the runs overlap", () => {
    const st = initialReuseState([sug("a", [1, 3]), sug("b", [3, 5])], stepsOf(6));
    expect(applyAll(st)).toBe(st);
  });
  it.each([
    [sug("a", [2, 4]), "3 -> 5"],
    [sug("a", [4]), "5"],
  ])("range text of %j", (s, text) => {
    expect(rangeText(s)).toBe(text);
  });
});

describe("staleness", () => {
  const fn = (name: string, lines: string[]): PageFunction => ({
    name,
    params: [],
    steps: lines.map((l) => ({ key: "x", name: "x", parts: [{ type: "action", content: l }] })),
  });
  const pages = [
    { display: "Auth > Login", functions: [fn("login", ["open", "type"])] },
    { display: "Shop", functions: [fn("login", ["other"])] },
  ];
  it.each([
    ["unchanged", "T", "T", "Auth > Login > login", "  --open--  \n--type--", false],
    ["test edited after the analysis", "T", "T2", "Auth > Login > login", "--open--\n--type--", true],
    ["function changed", "T", "T", "Auth > Login > login", "--open--", true],
    ["function gone", "T", "T", "Auth > Login > logout", "--open--\n--type--", true],
    [
      "named page's function differs though another page's matches",
      "T",
      "T",
      "Auth > Login > login",
      "--other--",
      true,
    ],
    ["bare name found on any page", "T", "T", "login", "--other--", false],
  ])("%s", (_, saved, current, name, stepsText, stale) => {
    expect(suggestionsStale(saved, current, [{ function_name: name, steps: stepsText }], pages)).toBe(stale);
  });
  it.each([
    ["Auth > Login > login", { page: "Auth > Login", fn: "login" }],
    [" login ", { fn: "login" }],
    ["Auth>Login>login", { page: "Auth > Login", fn: "login" }],
  ])("splitFunctionName %j", (name, expected) => {
    expect(splitFunctionName(name)).toEqual(expected);
  });
});
