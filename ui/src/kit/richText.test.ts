// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, expect, test } from "vitest";
import { richTextExtensions, sanitizeRichText } from "./richTextExtensions";

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const make = (content = "") => {
  editor = new Editor({ element: document.createElement("div"), extensions: richTextExtensions(), content });
  return editor;
};

/** Types text as the keyboard does, so input rules run. */
function type(e: Editor, text: string) {
  for (const ch of text) {
    const { from, to } = e.state.selection;
    const handled = e.view.someProp("handleTextInput", (f) =>
      f(e.view, from, to, ch, () => e.state.tr.insertText(ch, from, to)),
    );
    if (!handled) e.view.dispatch(e.state.tr.insertText(ch, from, to));
  }
}

function press(e: Editor, key: string, mods: { key?: string; shiftKey?: boolean; altKey?: boolean } = {}) {
  const event = new KeyboardEvent("keydown", { ...mods, key, bubbles: true, cancelable: true });
  return e.view.someProp("handleKeyDown", (f) => f(e.view, event)) ?? false;
}

test.each([
  ["**bold** ", "<strong>bold</strong>"],
  ["*it* ", "<em>it</em>"],
  ["~~gone~~ ", "<s>gone</s>"],
  ["`code` ", "<code>code</code>"],
  ["- item", "<ul><li><p>item</p></li></ul>"],
  ["1. first", "<ol><li><p>first</p></li></ol>"],
])("typing %j", (text, html) => {
  const e = make();
  type(e, text);
  expect(e.getHTML()).toContain(html);
});

test("a typed address becomes a link", () => {
  const e = make();
  type(e, "see https://example.test/page ");
  expect(e.getHTML()).toContain('href="https://example.test/page"');
});

test.each([
  [{ key: "Tab" }, { key: "Tab", shiftKey: true }],
  [
    { key: "ArrowRight", altKey: true, shiftKey: true },
    { key: "ArrowLeft", altKey: true, shiftKey: true },
  ],
])("list indent and outdent %#", (indent, outdent) => {
  const e = make("<ul><li><p>one</p></li><li><p>two</p></li></ul>");
  e.commands.setTextSelection(e.state.doc.content.size - 3);
  const html = () => e.getHTML().replace(/<p><\/p>$/, "");
  press(e, indent.key, indent);
  expect(html()).toBe("<ul><li><p>one</p><ul><li><p>two</p></li></ul></li></ul>");
  press(e, outdent.key, outdent);
  expect(html()).toBe("<ul><li><p>one</p></li><li><p>two</p></li></ul>");
});

test("Tab moves to the next table cell and selects its text", () => {
  const e = make("<table><tbody><tr><td><p>a</p></td><td><p>b</p></td></tr></tbody></table>");
  e.commands.setTextSelection(3);
  press(e, "Tab");
  type(e, "X");
  const cells = [...(e.view.dom as HTMLElement).querySelectorAll("td")].map((td) => td.textContent);
  expect(cells).toEqual(["a", "X"]);
});

test("outside markup is sanitised", () => {
  expect(sanitizeRichText('<p onclick="x()">hi</p><script>alert(1)</script><img src=x onerror=alert(1)>')).toBe(
    '<p>hi</p><img src="x">',
  );
});
