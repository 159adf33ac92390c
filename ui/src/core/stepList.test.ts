import { describe, expect, it } from "vitest";
import {
  clearFixedElementError,
  clipboardSteps,
  commitStep,
  copyToClipboard,
  deleteSteps,
  errorBarText,
  errorLines,
  footerInsertIndex,
  insertSteps,
  moveStep,
  newComment,
  newStep,
  pasteSteps,
  removeCodeStepPart,
  renumber,
  setStepsDisabled,
} from "./stepList";
import type { Step } from "./steps";

const s = (key: string, extra: Partial<Step> = {}): Step => ({
  key,
  name: key,
  parts: [{ type: "action", content: key }],
  ...extra,
});
const keys = (steps: Step[] | null) => steps?.map((x) => `${x.key}${x.index ?? "#"}`);
const list = () => renumber([s("a"), s("comment"), s("b"), s("c")]);
const fn = () => renumber([s("a"), s("b"), s("return", { returnStep: true })]);

describe("step list operations", () => {
  it.each([
    ["down", 0, 1, ["comment#", "a1", "b2", "c3"]],
    ["up", 2, -1, ["a1", "b2", "comment#", "c3"]],
    ["past the top", 0, -1, undefined],
    ["past the bottom", 3, 1, undefined],
  ] as const)("moves %s", (_, row, dir, want) => {
    expect(keys(moveStep(list(), row, dir))).toEqual(want);
  });

  it("never moves a step past the closing return step, nor the return step itself", () => {
    expect(moveStep(fn(), 1, 1)).toBeNull();
    expect(moveStep(fn(), 2, -1)).toBeNull();
    expect(keys(moveStep(fn(), 0, 1))).toEqual(["b1", "a2", "return3"]);
  });

  it("deletes, inserts and renumbers, copying only renumbered rows", () => {
    const before = list();
    const after = deleteSteps(before, new Set([0]));
    expect(keys(after)).toEqual(["comment#", "b1", "c2"]);
    expect(after[0]).toBe(before[1]);
    const inserted = insertSteps(before, 1, [newStep(), newComment()]);
    expect(keys(inserted)).toEqual(["a1", "new2", "comment#", "comment#", "b3", "c4"]);
    expect(inserted[0]).toBe(before[0]);
    expect(inserted[1].dirtyFieldIndex).toBe(1);
  });

  it.each([
    ["an empty list", [], 0],
    ["a test", [s("a"), s("b")], 2],
    ["a function ending in return", [s("a"), s("return", { returnStep: true })], 1],
  ])("footer adds to %s at %i", (_, steps, at) => {
    expect(footerInsertIndex(steps)).toBe(at);
  });

  it("enables and disables the selection, leaving code and comments alone", () => {
    const steps = [s("a"), s("code", { type: "code" }), s("comment"), s("b", { disabled: true })];
    const off = setStepsDisabled(steps, new Set([0, 1, 2]), true);
    expect(off.map((x) => !!x.disabled)).toEqual([true, false, false, true]);
    expect(setStepsDisabled(off, new Set([0, 3]), false).map((x) => !!x.disabled)).toEqual([
      false,
      false,
      false,
      false,
    ]);
  });

  it("pastes copies of steps of the same test type only", () => {
    const clip = copyToClipboard(list(), [2, 0], "web");
    expect(clip.metadata).toEqual({ testType: "web" });
    const pasted = pasteSteps(list(), 4, clip, "web");
    expect(keys(pasted)).toEqual(["a1", "comment#", "b2", "c3", "a4", "b5"]);
    expect(pasted?.[4]).not.toBe((clip.data as Step[])[0]);
    expect(pasteSteps(list(), 0, clip, "api")).toBeNull();
    expect(pasteSteps(list(), 0, { type: "element", data: {} }, "web")).toBeNull();
    expect(clipboardSteps({ type: "steps", data: [], metadata: { testType: "web" } }, "web")).toBeUndefined();
  });

  it("commits a changed step marked, and nothing when equal", () => {
    const steps = list();
    expect(commitStep(steps, 0, { ...steps[0] })).toBeNull();
    const out = commitStep(steps, 0, {
      ...steps[0],
      parts: [
        { type: "action", content: "a" },
        { type: "text", content: "" },
      ],
    });
    expect(out?.[0].error).toBe(true);
    expect(out?.[2]).toBe(steps[2]);
  });

  it("clears the fixed element error", async () => {
    const plain = await clearFixedElementError(
      s("click", {
        parts: [
          { type: "action", content: "Click on" },
          { type: "element", content: "P > a", error: "not found" },
        ],
      }),
      async () => false,
    );
    expect(plain.parts[1].error).toBeUndefined();
    const call = (ref: string): Step =>
      s("click", {
        parts: [
          { type: "action", content: "Click on" },
          { type: "element", content: ref, error: "not found" },
        ],
      });
    const code: Step = {
      key: "code",
      name: "code",
      type: "code",
      parts: [
        { type: "custom_function", customFunction: call("P > bad") },
        { type: "custom_function", customFunction: call("P > good") },
      ],
    };
    const fixed = await clearFixedElementError(code, async (ref) => ref === "P > good");
    expect(fixed.parts.map((p) => p.customFunction?.parts[1].error)).toEqual(["not found", undefined]);
  });

  it("removes a call from a code step and joins the code around it", () => {
    const code: Step = {
      key: "code",
      name: "code",
      type: "code",
      parts: [
        { type: "code_block", content: "a;" },
        { type: "custom_function" },
        { type: "code_block", content: "b;" },
      ],
    };
    expect(removeCodeStepPart(code, 1).parts).toEqual([{ type: "code_block", content: "a;\nb;" }]);
  });

  it.each([
    [[3], "Error in line: 3"],
    [[1, 4], "Error in lines: 1, 4"],
  ])("error bar for %j", (lines, text) => {
    expect(errorBarText(lines)).toBe(text);
  });

  it("lists the numbered steps in error", () => {
    expect(
      errorLines([s("a", { index: 1, error: true }), s("comment", { error: true }), s("b", { index: 2 })]),
    ).toEqual([1]);
  });
});
