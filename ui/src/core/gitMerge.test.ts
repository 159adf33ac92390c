import { describe, expect, test } from "vitest";
import { diffChunks, hasConflicts } from "./gitMerge";

const shape = (chunks: ReturnType<typeof diffChunks>) =>
  chunks.map((c) => (c.isConflict ? `C(${c.lhs}|${c.rhs}|${c.conflictType})` : `U(${c.lhs})`));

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
    ["lines only added at the end form a last conflict chunk", "a", "a\nb\nc", ["U(a)", "C(|b\nc|rhs)"]],
    ["plain chunks are trimmed", "  a  \nb", "  a  \nc", ["U(a)", "C(b|c|rhs)"]],
  ])("%s", (_n, l, r, expected) => expect(shape(diffChunks(l, r))).toEqual(expected));
});

describe("hasConflicts", () => {
  test.each([
    [{ steps: [{ lhs: "a", rhs: "a", isConflict: false, resolved: false }] }, false],
    [{ steps: [{ lhs: "a", rhs: "b", isConflict: true, resolved: true }] }, true],
    [{ a: { b: [[{ lhs: 1, rhs: 2, isConflict: true, resolved: false }]] } }, true],
    [[], false],
  ])("%j", (tree, expected) => expect(hasConflicts(tree)).toBe(expected));
});
