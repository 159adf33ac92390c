import { describe, expect, test } from "vitest";
import {
  ABSENT,
  type MergeLeaf,
  type MergeNode,
  buildMergeTree,
  diffChunks,
  hasConflicts,
  hasOpenConflicts,
  resolveConflict,
  resolvedValue,
} from "./gitMerge";

const side = (v: unknown) => (v === ABSENT ? "∅" : String(v));
const shape = (chunks: MergeLeaf[]) =>
  chunks.map((c) => (c.isConflict ? `C(${side(c.lhs)}|${side(c.rhs)}|${c.conflictType})` : `U(${side(c.lhs)})`));

describe("diffChunks", () => {
  test.each([
    ["equal texts give one plain chunk", "a\nb", "a\nb", ["U(a\nb)"]],
    ["a changed line between unchanged ones", "a\nb\nc", "a\nB\nc", ["U(a)", "C(b|B|rhs)", "U(c)"]],
    [
      "the right side two lines longer: one chunk with both runs",
      "a\nx\nz",
      "a\ny1\ny2\ny3\nz",
      ["U(a)", "C(x|y1\ny2\ny3|rhs)", "U(z)"],
    ],
    ["the left side longer", "a\nx1\nx2", "a\ny", ["U(a)", "C(x1\nx2|y|lhs)"]],
    ["lines only added at the end form a last conflict chunk", "a", "a\nb\nc", ["U(a)", "C(∅|b\nc|rhs)"]],
    ["a line only added in the middle: the other run is absent", "a\nc", "a\nb\nc", ["U(a)", "C(∅|b|rhs)", "U(c)"]],
    ["an empty side has no lines", "", "a\nb", ["C(∅|a\nb|rhs)"]],
    ["both sides empty: nothing", "", "", []],
    ["raw text is kept, spaces and all", "  a  \nb", "  a  \nc", ["U(  a  )", "C(b|c|rhs)"]],
    ["CRLF lines keep their carriage return", "a\r\nb\r\n", "a\r\nc\r\n", ["U(a\r)", "C(b\r|c\r|rhs)", "U()"]],
  ])("%s", (_n, l, r, expected) => expect(shape(diffChunks(l, r))).toEqual(expected));

  test.each([
    ["outgoing", "a\nc"],
    ["incoming", "a\nb\nc"],
  ] as const)("an added line resolved %s writes no stray empty line", (action, expected) => {
    const tree: MergeNode = { kind: "text", chunks: diffChunks("a\nc", "a\nb\nc") };
    const done = resolveConflict(tree, action, action === "incoming" ? "rhs" : "lhs", [1], true);
    expect(resolvedValue(done)).toEqual({ success: true, data: expected });
  });
});

const STEP_RULES = { leafRules: [/^steps\.\d+$/, /^metaData\.tags$/], textRules: [/^spec\.plainContent$/] };

describe("buildMergeTree and resolvedValue", () => {
  const lhs = {
    metaData: { summary: "Login", tags: ["smoke"], timeout: 0, headless: false, note: "" },
    steps: [{ key: "open" }, { key: "click", target: "a" }, { key: "close" }],
  };

  test("leaf rules make whole steps leaves; only differing ones conflict", () => {
    const rhs = { ...lhs, steps: [{ key: "open" }, { key: "click", target: "b" }, { key: "close" }] };
    const tree = buildMergeTree(lhs, rhs, STEP_RULES);
    expect(tree.kind).toBe("object");
    const steps = (tree as Extract<MergeNode, { kind: "object" }>).members.steps as Extract<MergeNode, { kind: "list" }>;
    expect(steps.items.map((s) => (s as MergeLeaf).isConflict)).toEqual([false, true, false]);
    expect((steps.items[1] as MergeLeaf).lhs).toEqual({ key: "click", target: "a" });
    expect(resolvedValue(tree)).toEqual({ success: false, error: "Conflicts not resolved" });
  });

  test("equal records resolve to themselves, falsy values and all", () => {
    const tree = buildMergeTree(lhs, structuredClone(lhs), STEP_RULES);
    expect(hasConflicts(tree)).toBe(false);
    expect(resolvedValue(tree)).toEqual({ success: true, data: lhs });
  });

  test("a member changed to a falsy value keeps it once the incoming side is taken", () => {
    const rhs = { ...lhs, metaData: { ...lhs.metaData, timeout: 30, headless: true } };
    let tree = buildMergeTree(rhs, lhs, STEP_RULES);
    tree = resolveConflict(tree, "incoming", "rhs", ["metaData", "timeout"], true);
    tree = resolveConflict(tree, "incoming", "rhs", ["metaData", "headless"], true);
    expect(resolvedValue(tree)).toEqual({ success: true, data: lhs });
  });

  test("members and elements only one side has are conflicts, left out when that side is refused", () => {
    const rhs = {
      metaData: { ...lhs.metaData, extra: { deep: 1 } },
      steps: [...lhs.steps, { key: "verify" }],
    };
    const tree = buildMergeTree(lhs, rhs, STEP_RULES);
    expect(hasOpenConflicts(tree)).toBe(true);
    let out = resolveConflict(tree, "outgoing", "lhs", ["metaData", "extra", "deep"], true);
    out = resolveConflict(out, "outgoing", "lhs", ["steps", 3], true);
    expect(resolvedValue(out)).toEqual({ success: true, data: lhs });
    let inc = resolveConflict(tree, "incoming", "rhs", ["metaData", "extra", "deep"], true);
    inc = resolveConflict(inc, "incoming", "rhs", ["steps", 3], true);
    expect(resolvedValue(inc)).toEqual({ success: true, data: rhs });
  });

  test("text rules compare a member line by line", () => {
    const tree = buildMergeTree({ spec: { plainContent: "a\nb" } }, { spec: { plainContent: "a\nc" } }, STEP_RULES);
    const text = (tree as Extract<MergeNode, { kind: "object" }>).members.spec;
    expect(text.kind).toBe("object");
    const chunks = (text as Extract<MergeNode, { kind: "object" }>).members.plainContent;
    expect(chunks.kind).toBe("text");
    const done = resolveConflict(tree, "incoming", "rhs", ["spec", "plainContent", 1], true);
    expect(resolvedValue(done)).toEqual({ success: true, data: { spec: { plainContent: "a\nc" } } });
  });

  test("dates compare by value", () => {
    const tree = buildMergeTree({ at: new Date(5) }, { at: new Date(5) }, { leafRules: [] });
    expect(hasConflicts(tree)).toBe(false);
  });

  test("a missing side counts as an empty list", () => {
    const tree = buildMergeTree([], [{ name: "dev", constants: [{ key: "a", value: "1" }] }], {
      leafRules: [/^\d+\.constants\.\d+$/, /^\d+\.environments$/],
    });
    expect(hasOpenConflicts(tree)).toBe(true);
    const taken = resolveConflict(tree, "incoming", "rhs", [0], false);
    expect(resolvedValue(taken)).toEqual({ success: true, data: [{ name: "dev", constants: [{ key: "a", value: "1" }] }] });
  });
});

describe("resolveConflict", () => {
  const fnL = { name: "login", steps: [{ k: "open" }, { k: "type user" }, { k: "submit" }] };
  const fnR = { name: "login", steps: [{ k: "open" }, { k: "type email" }, { k: "submit" }, { k: "wait" }] };
  const rules = { leafRules: [/^functions\.\d+\.steps\.\d+$/] };
  const tree = () => buildMergeTree({ functions: [fnL] }, { functions: [fnR] }, rules);

  test.each([
    ["incoming on a leaf takes the right step", "incoming", "rhs", ["functions", 0, "steps", 1], ["type email"]],
    ["outgoing on a leaf keeps the left step", "outgoing", "lhs", ["functions", 0, "steps", 1], ["type user"]],
    ["both pressed on the left puts the local step first", "both", "lhs", ["functions", 0, "steps", 1], ["type user", "type email"]],
    ["both pressed on the right puts the incoming step first", "both", "rhs", ["functions", 0, "steps", 1], ["type email", "type user"]],
  ] as const)("%s", (_n, action, pressed, path, expected) => {
    let t = resolveConflict(tree(), action, pressed, path, true);
    t = resolveConflict(t, "outgoing", "lhs", ["functions", 0, "steps", action === "both" ? 4 : 3], true);
    const r = resolvedValue(t);
    expect(r.success).toBe(true);
    const steps = (r as { data: { functions: typeof fnL[] } }).data.functions[0].steps.map((s) => s.k);
    expect(steps).toEqual(["open", ...expected, "submit"]);
  });

  test("incoming on the whole function keeps its unchanged steps and takes every changed one", () => {
    const t = resolveConflict(tree(), "incoming", "rhs", ["functions", 0], false);
    expect(hasOpenConflicts(t)).toBe(false);
    expect(hasConflicts(t)).toBe(true);
    expect(resolvedValue(t)).toEqual({ success: true, data: { functions: [fnR] } });
  });

  test("both on a whole function gives two copies in the order pressed", () => {
    const t = resolveConflict(tree(), "both", "rhs", ["functions", 0], false);
    expect(resolvedValue(t)).toEqual({ success: true, data: { functions: [fnR, fnL] } });
  });

  test("a function only one side has: outgoing on the whole leaves it out", () => {
    const t0 = buildMergeTree({ functions: [] }, { functions: [fnR] }, rules);
    expect(resolvedValue(resolveConflict(t0, "outgoing", "lhs", ["functions", 0], false))).toEqual({
      success: true,
      data: { functions: [] },
    });
    expect(resolvedValue(resolveConflict(t0, "incoming", "rhs", ["functions", 0], false))).toEqual({
      success: true,
      data: { functions: [fnR] },
    });
  });

  test("an unknown path leaves the tree unchanged", () => {
    const t = tree();
    expect(resolveConflict(t, "incoming", "rhs", ["functions", 5, "steps", 0], true)).toEqual(t);
  });
});

describe("hasConflicts", () => {
  const leaf = (isConflict: boolean, resolved: boolean): MergeLeaf => ({ kind: "leaf", lhs: 1, rhs: 2, isConflict, resolved });
  test.each([
    [{ kind: "list", items: [leaf(false, false)], present: { lhs: true, rhs: true } }, false, false],
    [{ kind: "list", items: [leaf(true, true)], present: { lhs: true, rhs: true } }, true, false],
    [{ kind: "object", members: { a: { kind: "text", chunks: [leaf(true, false)] } }, present: { lhs: true, rhs: true } }, true, true],
    [{ kind: "list", items: [], present: { lhs: true, rhs: true } }, false, false],
  ] as [MergeNode, boolean, boolean][])("%j", (tree, any, open) => {
    expect(hasConflicts(tree)).toBe(any);
    expect(hasOpenConflicts(tree)).toBe(open);
  });
});
