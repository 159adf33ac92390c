// @vitest-environment jsdom
// A keystroke inside one token of a long JSON text is written to the coloured layer at once and
// handed to React after the frame; these check that the screen, the text and the caller agree.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";

// The editor windows a long text only where the browser can say what is on screen.
vi.hoisted(() => {
  globalThis.IntersectionObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
    takeRecords() {
      return [];
    }
  } as unknown as typeof IntersectionObserver;
});

import CodeEditorImpl from "./CodeEditorImpl";
import { lineEdit } from "./CodeEditorLayer";
import { highlightCode } from "./codeHighlight";
import { KitThemeProvider } from "./theme";

afterEach(cleanup);

const TEXT = Array.from({ length: 200 }, (_, i) => `  "k${i}": "v${i}",`).join("\n");
const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const token = (value: string) =>
  [...document.querySelectorAll(".token")].find((t) => t.textContent === value) as HTMLElement | undefined;
// The text area's own edit, as the browser makes it before its input event.
const type = (from: string, to: string) =>
  fireEvent.input(area(), { target: { value: area().value.replace(from, to) } });
const afterFrame = () => act(() => new Promise((r) => setTimeout(r, 40)));
// The layer's tokens against those of the text coloured whole.
const tokensOf = (el: Element) => [...el.querySelectorAll(".token")].map((t) => t.className + " " + t.textContent);
const colouredWhole = (text: string) => {
  const pre = document.createElement("pre");
  pre.innerHTML = highlightCode(text, "json");
  return tokensOf(pre).slice(0, 20);
};

const mount = () => {
  const onChange = vi.fn();
  const onUpdateContent = vi.fn();
  const view = render(
    <KitThemeProvider mode="dark">
      <CodeEditorImpl language="json" content={TEXT} onChange={onChange} onUpdateContent={onUpdateContent} />
    </KitThemeProvider>,
  );
  expect(area().value.length).toBeLessThan(TEXT.length);
  return { ...view, onChange, onUpdateContent, pre: view.container.querySelector("pre") as HTMLElement };
};

describe("a quick keystroke in a long JSON text", () => {
  test("shows at once in the same element, and reaches the caller after the frame", async () => {
    const { onChange, pre } = mount();
    const edited = token('"v3"');
    type('"v3"', '"v3x"');
    expect(edited?.isConnected && edited.textContent).toBe('"v3x"');
    expect(onChange).not.toHaveBeenCalled();
    await afterFrame();
    const next = TEXT.replace('"v3"', '"v3x"');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(edited?.isConnected).toBe(true);
    expect(pre.textContent).toBe(next + "\n");
    expect(tokensOf(pre).slice(0, 20)).toEqual(colouredWhole(next));
  });

  test("a second edit before React has caught up is rendered whole, even back to the old text", async () => {
    const { onChange, pre } = mount();
    type('"v3"', '"v3x"');
    // The next keystroke comes before the frame: it goes through React, which knows only "v3".
    type('"v3x"', '"v3"');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([TEXT]);
    expect(token('"v3x"')).toBeUndefined();
    await afterFrame();
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(pre.textContent).toBe(TEXT + "\n");
  });

  test("an edit that changes the tokens goes through React at once", () => {
    const { onChange, pre } = mount();
    type('"v3"', '"v3" 1');
    const next = TEXT.replace('"v3"', '"v3" 1');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(tokensOf(pre).slice(0, 20)).toEqual(colouredWhole(next));
  });

  test.each([
    ["leaving the editor", () => fireEvent.blur(area())],
    ["the editor going away", (view: ReturnType<typeof mount>) => view.unmount()],
  ])("%s before the frame hands the quick edit over", (_, leave) => {
    const view = mount();
    type('"v3"', '"v3x"');
    leave(view);
    const next = TEXT.replace('"v3"', '"v3x"');
    expect(view.onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(view.onUpdateContent.mock.calls).toEqual([[next]]);
  });

  test("the change event of leaving the text area keeps a quick edit in it", () => {
    const { onChange } = mount();
    type('"v3"', '"v3x"');
    // React answers a change event by setting the value it last rendered.
    fireEvent.change(area(), { target: { value: area().value } });
    expect(area().value).toContain('"v3x"');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([TEXT.replace('"v3"', '"v3x"')]);
  });

  test("undo right after a quick edit gives the old text", () => {
    const { onChange, pre } = mount();
    type('"v3"', '"v3x"');
    fireEvent.keyDown(area(), { key: "z", ctrlKey: true });
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([TEXT.replace('"v3"', '"v3x"'), TEXT]);
    expect(pre.textContent).toBe(TEXT + "\n");
  });
});

describe("lineEdit", () => {
  test.each([
    ["a letter inside a line", "ab\ncd\nef", "ab\ncXd\nef", { start: 3, before: "cd", after: "cXd" }],
    ["a letter at a line's end", "ab\ncd", "abX\ncd", { start: 0, before: "ab", after: "abX" }],
    ["a letter at a line's start", "ab\ncd", "ab\nXcd", { start: 3, before: "cd", after: "Xcd" }],
    ["into an empty first line", "\nab", "X\nab", { start: 0, before: "", after: "X" }],
    ["a repeated letter", "a\na", "a\naa", { start: 2, before: "a", after: "aa" }],
    ["a deletion", "ab\ncXd", "ab\ncd", { start: 3, before: "cXd", after: "cd" }],
    ["a new line", "ab\ncd", "ab\nc\nd", null],
    ["two lines joined", "ab\ncd", "abcd", null],
  ])("%s", (_, old, next, expected) => {
    expect(lineEdit(old, next)).toEqual(expected);
  });
});
