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
// The editor hands a quick edit over in a timer its next frame sets; a frame asked for after the
// editor's runs after it, and so does a timer set there, however late the frame comes.
const afterFrame = () => act(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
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

  // Each node of the layer's first blocks: its kind, classes and text.
  const markup = (pre: Element) => {
    const out: string[] = [];
    const walk = (n: Node, depth: number) => {
      out.push(`${depth} ${n instanceof Element ? n.tagName + "." + n.className : JSON.stringify((n as Text).data)}`);
      n.childNodes.forEach((c) => walk(c, depth + 1));
    };
    [...pre.children].slice(0, 4).forEach((b) => walk(b, 0));
    return out;
  };

  test.each([
    ["the tokens change", '"v3",', '"v3" 1,'],
    ["an Enter cuts a line in two", '"v3",', '"v\n  3",'],
    ["a Backspace joins two lines", '"v3",\n', '"v3",'],
    ["a Backspace takes an indent", '\n  "k3"', '\n"k3"'],
  ])("%s: the lines show at once, and React's own lines match them after the frame", async (_, from, to) => {
    const { onChange, pre } = mount();
    type(from, to);
    const next = TEXT.replace(from, to);
    expect(pre.textContent).toBe(next + "\n");
    const quick = markup(pre);
    expect(onChange).not.toHaveBeenCalled();
    await afterFrame();
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(markup(pre)).toEqual(quick);
    expect(tokensOf(pre).slice(0, 20)).toEqual(colouredWhole(next));
  });

  test("a join across two blocks goes through React at once", () => {
    const { onChange, pre } = mount();
    // Blocks hold five lines: "k4" ends the first.
    type('"v4",\n', '"v4",');
    const next = TEXT.replace('"v4",\n', '"v4",');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(pre.textContent).toBe(next + "\n");
  });

  test("a render for another reason before the frame takes the quick lines back and renders them itself", async () => {
    const { onChange, pre, rerender } = mount();
    type('"v3",', '"v\n  3",');
    rerender(
      <KitThemeProvider mode="dark">
        <CodeEditorImpl language="json" content={TEXT} onChange={onChange} />
      </KitThemeProvider>,
    );
    const next = TEXT.replace('"v3",', '"v\n  3",');
    expect(pre.textContent).toBe(next + "\n");
    await afterFrame();
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([next]);
    expect(tokensOf(pre).slice(0, 20)).toEqual(colouredWhole(next));
  });

  test("an edit through React back to the text before a quick Enter shows that text", async () => {
    const { onChange, pre } = mount();
    type('"v3",', '"v\n  3",');
    type('"v\n  3",', '"v3",');
    expect(pre.textContent).toBe(TEXT + "\n");
    await afterFrame();
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([TEXT]);
    expect(pre.textContent).toBe(TEXT + "\n");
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
    ["a new line", "ab\ncd", "ab\nc\nd", { start: 3, before: "cd", after: "c\nd" }],
    ["a new line at a line's end", "ab\ncd", "ab\n\ncd", { start: 3, before: "cd", after: "\ncd" }],
    ["two lines joined", "ab\ncd\nef", "abcd\nef", { start: 0, before: "ab\ncd", after: "abcd" }],
  ])("%s", (_, old, next, expected) => {
    expect(lineEdit(old, next)).toEqual(expected);
  });
});
