import { describe, expect, test } from "vitest";
import { alignDiff, lineDiff, splitConflictMarkers } from "./gitDiff";

const marks = (lines: { mark: string }[]) => lines.map((l) => l.mark).join("");

describe("line diff", () => {
  test.each([
    ["a\nb\nc", "a\nb\nc", "UUU", "UUU"],
    ["a\nb\nc", "a\nc", "UDU", "UU"],
    ["a\nc", "a\nb\nc", "UU", "UAU"],
    ["a\nb", "x\ny", "DD", "AA"],
    ["", "a", "D", "A"],
    ["", "", "U", "U"],
    ["A", "a", "D", "A"],
    [" a", "a", "D", "A"],
  ])("%j → %j", (l, r, ml, mr) => {
    const d = lineDiff(l, r);
    expect([marks(d.lhs), marks(d.rhs)]).toEqual([ml, mr]);
  });

  test("rows pair unchanged lines and set changed runs side by side", () => {
    const rows = alignDiff(lineDiff("a\nb\nc\nd", "a\nB\nB2\nd"));
    expect(rows.map((r) => [r.left?.text ?? null, r.right?.text ?? null])).toEqual([
      ["a", "a"],
      ["b", "B"],
      ["c", "B2"],
      ["d", "d"],
    ]);
    const uneven = alignDiff(lineDiff("a", "a\nx\ny"));
    expect(uneven.map((r) => [r.left?.no ?? null, r.right?.no ?? null])).toEqual([
      [1, 1],
      [null, 2],
      [null, 3],
    ]);
  });
});

describe("splitConflictMarkers", () => {
  test.each([
    ["no markers", "a\nb", { lhs: "a\nb", rhs: "a\nb", conflicts: 0 }],
    [
      "one block",
      "top\n<<<<<<< HEAD\nmine\n=======\ntheirs\nmore\n>>>>>>> origin/main\nend",
      { lhs: "top\nmine\nend", rhs: "top\ntheirs\nmore\nend", conflicts: 1 },
    ],
    [
      "two blocks",
      "<<<<<<< HEAD\na\n=======\nb\n>>>>>>> 1234abc\nx\n<<<<<<< HEAD\n=======\nc\n>>>>>>> 1234abc",
      { lhs: "a\nx", rhs: "b\nx\nc", conflicts: 2 },
    ],
    [
      "a ruler line outside a conflict is text",
      "=======\n>>>>>>> x",
      { lhs: "=======\n>>>>>>> x", rhs: "=======\n>>>>>>> x", conflicts: 0 },
    ],
    [
      "a closing marker without a word stays on the right",
      "<<<<<<< HEAD\na\n=======\n>>>>>>> \nb\n>>>>>>> w",
      { lhs: "a", rhs: ">>>>>>> \nb", conflicts: 1 },
    ],
  ])("%s", (_n, text, expected) => expect(splitConflictMarkers(text)).toEqual(expected));
});
