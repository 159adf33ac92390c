import { describe, expect, test } from "vitest";
import { EditHistory } from "./CodeEditorHistory";
import { BLOCK_LINES, WHOLE_TEXT_LINES, editBlocks } from "./CodeEditorLayer";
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

describe("code editor blocks across edits", () => {
  const lines = (n: number, tag = "l") => Array.from({ length: n }, (_, i) => `${tag}${i}`).join("\n");
  const long = lines(200);
  const at = (text: string, needle: string) => text.indexOf(needle);
  const edit = (text: string, from: number, to: number, put: string) => text.slice(0, from) + put + text.slice(to);

  test.each([
    ["a letter typed in a line", (t: string) => edit(t, at(t, "l102"), at(t, "l102"), "x"), 1, 0],
    ["an Enter inside a line", (t: string) => edit(t, at(t, "l102") + 2, at(t, "l102") + 2, "\n"), 1, 0],
    [
      "a line joined to the one before, across blocks",
      (t: string) => edit(t, at(t, "l105") - 1, at(t, "l105"), ""),
      2,
      -1,
    ],
    ["a hundred lines pasted", (t: string) => edit(t, at(t, "l102"), at(t, "l102"), lines(100, "p") + "\n"), 1, 20],
    ["the last line changed", (t: string) => t + "!", 1, 0],
    ["the first line changed", (t: string) => "!" + t, 1, 0],
  ])("%s: only the blocks it touched change", (_, change, touched, grown) => {
    const before = editBlocks(null, long);
    const text = change(long);
    const after = editBlocks(before, text);
    expect(after.blocks.join("\n")).toBe(text);
    expect(after.blocks.length).toBe(before.blocks.length + grown);
    // Blocks away from the change keep their text and id.
    const kept = before.blocks.filter(
      (b, i) => after.ids.includes(before.ids[i]) && after.blocks[after.ids.indexOf(before.ids[i])] === b,
    );
    expect(before.blocks.length - kept.length).toBe(touched);
  });

  test("random edits keep the text whole, the ids unique and no block long", () => {
    let seed = 7;
    const rand = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    let text = long;
    let cut = editBlocks(null, text);
    for (let step = 0; step < 300; step++) {
      const from = rand(text.length + 1);
      const to = Math.min(text.length, from + rand(3) * rand(40));
      const put = ["", "a", "\n", "b\nc", lines(rand(40), "r")][rand(5)];
      const next = edit(text, from, to, put);
      // Every other edit is told as the blocks around it that the text area held: those outside
      // them keep their text and ids, and the whole text is never read.
      const starts = blockStarts(cut.blocks);
      const first = Math.max(0, blockAt(starts, from) - rand(2));
      const last = Math.min(cut.blocks.length - 1, blockAt(starts, to) + rand(2));
      const shown = next.slice(starts[first], next.length - (text.length - (starts[last + 1] - 1)));
      const before = cut;
      const told = step % 2 === 0 && before.blocks.length > 1;
      text = next;
      cut = told ? editBlocks(before, text, { base: before, first, last, shown }) : editBlocks(before, text);
      if (told) {
        const tail = before.blocks.length - 1 - last;
        expect(cut.blocks.slice(0, first)).toEqual(before.blocks.slice(0, first));
        expect(cut.ids.slice(0, first)).toEqual(before.ids.slice(0, first));
        expect(cut.blocks.slice(cut.blocks.length - tail)).toEqual(before.blocks.slice(last + 1));
        expect(cut.ids.slice(cut.ids.length - tail)).toEqual(before.ids.slice(last + 1));
      }
      expect(cut.blocks.join("\n")).toBe(text);
      expect(new Set(cut.ids).size).toBe(cut.ids.length);
      expect(Math.max(...cut.blocks.map((b) => b.split("\n").length))).toBeLessThanOrEqual(3 * BLOCK_LINES);
    }
  });

  test("a short text stays one block", () => {
    const short = lines(WHOLE_TEXT_LINES - 5);
    expect(editBlocks(editBlocks(null, short), short + "\nx").blocks).toHaveLength(1);
  });
});
