import { describe, expect, test } from "vitest";
import { EditHistory } from "./CodeEditorHistory";
import { WINDOW_EDGE, WINDOW_MARGIN, blockAt, blockStarts, neededBlocks, planWindow } from "./CodeEditorWindow";

describe("code editor window", () => {
  test("block starts and the block of an offset", () => {
    const starts = blockStarts(["ab", "", "cde"]);
    expect(starts).toEqual([0, 3, 4, 8]);
    expect([0, 2, 3, 4, 7].map((o) => blockAt(starts, o))).toEqual([0, 0, 1, 2, 2]);
  });

  test.each([
    ["no window yet: around what is needed", [50, 52], null, false, [50 - WINDOW_MARGIN, 52 + WINDOW_MARGIN]],
    ["clamped at the start", [0, 1], null, false, [0, 1 + WINDOW_MARGIN]],
    ["clamped at the end", [198, 199], null, false, [198 - WINDOW_MARGIN, 199]],
    [
      "kept while roomy",
      [50, 52],
      [49 - WINDOW_MARGIN, 53 + WINDOW_MARGIN],
      false,
      [49 - WINDOW_MARGIN, 53 + WINDOW_MARGIN],
    ],
    [
      "moved when needed comes near the edge",
      [50, 53 + WINDOW_MARGIN - WINDOW_EDGE + 1],
      [49 - WINDOW_MARGIN, 53 + WINDOW_MARGIN],
      false,
      [50 - WINDOW_MARGIN, 53 + 2 * WINDOW_MARGIN - WINDOW_EDGE + 1],
    ],
    ["cut back when much larger", [50, 52], [0, 199], false, [50 - WINDOW_MARGIN, 52 + WINDOW_MARGIN]],
    ["kept large for a key", [50, 52], [0, 199], true, [0, 199]],
  ] as const)("%s", (_, needed, current, keepLarge, expected) => {
    expect(planWindow(200, needed, current, keepLarge)).toEqual(expected);
  });

  test.each([
    ["a selection near the screen is held with it", [100, 103], [105, 105], false, [100, 105]],
    ["a selection far off is left out", [100, 103], [3, 3], false, [100, 103]],
    ["unless a key goes to it", [100, 103], [3, 3], true, [3, 3]],
  ] as const)("%s", (_, view, selection, forKey, expected) => {
    expect(neededBlocks(view, selection, forKey)).toEqual(expected);
  });
});

describe("code editor history", () => {
  const at = (value: string, caret = value.length) => ({ value, selectionStart: caret, selectionEnd: caret });

  test("typing on in one word is one step; undo and redo walk the steps", () => {
    let now = 0;
    const h = new EditHistory(at("a ", 0), () => now);
    h.record(at("a b"));
    now += 100;
    h.record(at("a bc"));
    now += 100;
    h.record(at("a bc."));
    expect(h.undo()?.value).toBe("a bc");
    expect(h.undo()?.value).toBe("a ");
    expect(h.undo()).toBeUndefined();
    expect(h.redo()?.value).toBe("a bc");
  });

  test("a pause starts a new step; a change after undo drops the redo", () => {
    let now = 0;
    const h = new EditHistory(at(" ", 0), () => now);
    h.record(at(" a"));
    now += 5000;
    h.record(at(" ab"));
    expect(h.undo()?.value).toBe(" a");
    h.record(at(" ax"));
    expect(h.redo()).toBeUndefined();
    expect(h.undo()?.value).toBe(" a");
  });

  test("undo puts the caret where it was when the next change began", () => {
    const h = new EditHistory(at("abc", 0));
    h.keepSelection(1, 2);
    h.record(at("ac", 1));
    expect(h.undo()).toMatchObject({ value: "abc", selectionStart: 1, selectionEnd: 2 });
  });
});
