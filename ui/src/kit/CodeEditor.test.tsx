// @vitest-environment jsdom
import { EditorView } from "@codemirror/view";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import CodeEditorImpl, { type CodeEditorProps } from "./CodeEditorImpl";
import { highlightCode } from "./codeLanguages";
import { commitPendingFields } from "./leaveCommit";
import { KitThemeProvider } from "./theme";
import { setKitUsageSink } from "./usage";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const view = (p: Partial<CodeEditorProps>) => (
  <KitThemeProvider mode="dark">
    <CodeEditorImpl content="abc" {...p} />
  </KitThemeProvider>
);
const mount = (p: Partial<CodeEditorProps> = {}) => {
  const r = render(view(p));
  const editor = EditorView.findFromDOM(r.container.querySelector(".cm-editor") as HTMLElement) as EditorView;
  return { ...r, editor, content: editor.contentDOM };
};
const replaceAll = (editor: EditorView, text: string) =>
  act(() => editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text }, userEvent: "input" }));
const key = (el: HTMLElement, key: string, keyCode: number, more: object = {}) =>
  act(() => void fireEvent.keyDown(el, { key, keyCode, ...more }));

describe("CodeEditor", () => {
  test("an edit to the same text fires no onChange; a new text fires one at once", () => {
    const onChange = vi.fn();
    const { editor } = mount({ onChange });
    replaceAll(editor, "abc");
    expect(onChange).not.toHaveBeenCalled();
    replaceAll(editor, "abcd");
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(["abcd"]);
  });

  test("a long text's edit is handed over after its frame, or at the next key; one taken back is none", async () => {
    const onChange = vi.fn();
    const long = "x".repeat(30_000);
    const { editor, content } = mount({ onChange, content: long });
    replaceAll(editor, long + "a");
    expect(onChange).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(onChange.mock.calls[0][0]).toBe(long + "a");
    replaceAll(editor, long + "ab");
    key(content, "Shift", 16);
    expect(onChange).toHaveBeenCalledTimes(2);
    // Typed and taken back before the caller heard of it: no change.
    replaceAll(editor, long + "abc");
    replaceAll(editor, long + "ab");
    key(content, "Shift", 16);
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  // A letter typed where the page's selection is: a select-all that the editor has not read yet
  // (a script's, in the same task as its typing) is the selection the letter replaces.
  test.each<[string, boolean]>([
    ["the editor's own caret", false],
    ["a page selection of the whole text not read yet", true],
  ])("a typed letter at %s", (_name, selectAll) => {
    const { editor, content } = mount({ content: "not json" });
    act(() => editor.dispatch({ selection: { anchor: 8 } }));
    if (selectAll) document.getSelection()?.selectAllChildren(content);
    const typed = new InputEvent("beforeinput", {
      inputType: "insertText",
      data: "{",
      bubbles: true,
      cancelable: true,
    });
    act(() => void content.dispatchEvent(typed));
    // Left to the browser, which types over the selection and the editor reads it from the page.
    expect(typed.defaultPrevented).toBe(!selectAll);
    expect(editor.state.doc.toString()).toBe(selectAll ? "not json" : "not json{");
  });

  // Every way out of the field hands the typed text over once.
  test.each<[string, (r: ReturnType<typeof mount>) => void]>([
    ["blur", ({ content }) => fireEvent.blur(content)],
    ["a press outside the editor", () => fireEvent.mouseDown(document.body)],
    ["a flush by the shell (tab or app close)", () => commitPendingFields()],
    ["unmount", ({ unmount }) => unmount()],
  ])("onUpdateContent on %s", (_, leave) => {
    const onUpdateContent = vi.fn();
    const r = mount({ onUpdateContent });
    fireEvent.focus(r.content);
    replaceAll(r.editor, "typed");
    act(() => leave(r));
    expect(onUpdateContent).toHaveBeenCalledTimes(1);
    expect(onUpdateContent).toHaveBeenCalledWith("typed");
    // The unmount after an earlier way out hands nothing over again.
    r.unmount();
    expect(onUpdateContent).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["json", undefined, "Json content"],
    ["plaintext", undefined, "Enter text"],
    ["sql", undefined, "Enter query"],
    ["jql", undefined, "Enter JQL"],
    ["js", undefined, null],
    ["bash", undefined, null],
    ["js", "Type code", "Type code"],
  ])("placeholder of %s (given %s)", (language, placeHolder, shown) => {
    const { container } = mount({ language, content: "", placeHolder });
    expect(container.querySelector(".cm-placeholder")?.textContent ?? null).toBe(shown);
  });

  test("read-only: no editing, and each new content it is given is shown", () => {
    const onChange = vi.fn();
    const { editor, rerender, container } = mount({
      content: '{"run": 1}',
      readOnly: true,
      language: "json",
      onChange,
    });
    expect(editor.state.readOnly).toBe(true);
    rerender(view({ content: '{"run": 2}', readOnly: true, language: "json", onChange }));
    expect(editor.state.doc.toString()).toBe('{"run": 2}');
    expect(container.textContent).toContain('"run": 2');
    expect(container.textContent).not.toContain('"run": 1');
    key(editor.contentDOM, "Tab", 9);
    expect(editor.state.doc.toString()).toBe('{"run": 2}');
    expect(onChange).not.toHaveBeenCalled();
  });

  test("an editable editor keeps its own text when the caller's content changes", () => {
    const { editor, rerender } = mount({ content: "mine" });
    replaceAll(editor, "typed");
    rerender(view({ content: "theirs" }));
    expect(editor.state.doc.toString()).toBe("typed");
  });

  test("Tab types an indent, Escape then Tab leaves the text alone; undo takes the indent back", () => {
    const { editor, content } = mount({ content: "ab", caret: 1 });
    key(content, "Tab", 9);
    expect(editor.state.doc.toString()).toBe("a  b");
    key(content, "Escape", 27);
    key(content, "Tab", 9);
    expect(editor.state.doc.toString()).toBe("a  b");
    key(content, "z", 90, { ctrlKey: true });
    expect(editor.state.doc.toString()).toBe("ab");
  });

  // The page's caret is let go of while the lines are redrawn: after each edit it is back, one caret,
  // where the editor's is, near the edit or far from it.
  test.each<[string, (at: number, end: number) => object]>([
    ["a letter at the caret", (at) => ({ changes: { from: at, insert: "x" }, selection: { anchor: at + 1 } })],
    [
      "an indent taken from the caret's line",
      (at) => ({ changes: { from: at - 2, to: at }, selection: { anchor: at - 2 } }),
    ],
    ["an edit far below the drawn lines", (_at, end) => ({ changes: { from: end, insert: "\n" } })],
    [
      "the whole text replaced by the caller",
      (_at, end) => ({ changes: { from: 0, to: end, insert: "{}" }, selection: { anchor: 1 } }),
    ],
  ])("the page's caret after %s", (_name, edit) => {
    // The test page has no window focus of its own.
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const lines = Array.from({ length: 5000 }, (_, i) => `  "k${i}": ${i},`).join("\n");
    const { editor, content } = mount({ content: lines, autoFocus: true });
    expect(editor.hasFocus).toBe(true);
    const at = editor.state.doc.line(3).from + 2;
    act(() => editor.dispatch({ selection: { anchor: at } }));
    expect(document.getSelection()?.rangeCount).toBe(1);
    act(() => editor.dispatch(edit(at, editor.state.doc.length)));
    const sel = document.getSelection();
    expect(sel?.rangeCount).toBe(1);
    expect(sel?.isCollapsed).toBe(true);
    expect(content.contains(sel?.focusNode ?? null)).toBe(true);
    expect(editor.posAtDOM(sel?.focusNode as Node, sel?.focusOffset)).toBe(editor.state.selection.main.head);
  });

  test("a key the caller handles goes no further", () => {
    const { editor, content } = mount({ content: "ab", onKeyDown: (e) => e.key === "Tab" && e.preventDefault() });
    key(content, "Tab", 9);
    expect(editor.state.doc.toString()).toBe("ab");
  });

  test("a click sends the usage event; auto focus focuses", () => {
    const events: string[] = [];
    setKitUsageSink((name) => events.push(name));
    const { content } = mount({ autoFocus: true });
    expect(document.activeElement).toBe(content);
    fireEvent.click(content);
    expect(events).toEqual(["interacting_with_code_editor"]);
  });

  test.each([["json"], ["js"], ["sql"], ["html"], ["plaintext"], ["jql"], ["bash"], ["graphql"], ["batch"]])(
    "%s: markup in the text stays text, in the editor and in a preview's colouring",
    (language) => {
      const text = '<img src=x onerror="alert(1)"> "a": 1 // x';
      const { container } = mount({ language, content: text });
      expect(container.querySelector("img")).toBeNull();
      expect(container.querySelector(".cm-content")?.textContent).toBe(text);
      const preview = document.createElement("pre");
      preview.innerHTML = highlightCode(text, language);
      expect(preview.querySelector("img")).toBeNull();
      expect(preview.textContent).toBe(text);
    },
  );

  test.each([
    ["json", '{"a": "x", "n": -1.5e3, "t": true}', ["property", "string", "property", "number", "property", "keyword"]],
    ["js", "const a = 'x'; // c", ["keyword", "punctuation", "string", "punctuation", "comment"]],
    ["graphql", "query Q($id: ID) { a }", ["keyword", "punctuation", "variable", "punctuation", "punctuation"]],
  ])("%s is coloured with the shared token classes", (language, text, kinds) => {
    const preview = document.createElement("pre");
    preview.innerHTML = highlightCode(text, language);
    expect([...preview.querySelectorAll(".token")].map((t) => t.classList[1]).slice(0, kinds.length)).toEqual(kinds);
  });

  test("while the editor loads, only the start of a long text is laid out", async () => {
    const { CodeEditor } = await import("./CodeEditor");
    const long = "x".repeat(1_000_000);
    const { container } = render(
      <KitThemeProvider mode="dark">
        <CodeEditor content={long} readOnly />
      </KitThemeProvider>,
    );
    const shown = container.querySelector("pre")?.textContent ?? "";
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThan(10_000);
  });
});
