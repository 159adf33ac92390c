// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import CodeEditorImpl from "./CodeEditorImpl";
import { BLOCK_LINES, WHOLE_TEXT_LINES, lineKeys, splitBlocks } from "./CodeEditorLayer";
import { highlightCode } from "./codeHighlight";
import { KitThemeProvider } from "./theme";
import { setKitUsageSink } from "./usage";

afterEach(cleanup);

const mount = (props: Partial<Parameters<typeof CodeEditorImpl>[0]> = {}) =>
  render(
    <KitThemeProvider mode="dark">
      <CodeEditorImpl content="abc" {...props} />
    </KitThemeProvider>,
  );
const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;

describe("CodeEditor", () => {
  test("the same text fires no onChange; a new one does, with the event", () => {
    const onChange = vi.fn();
    mount({ onChange });
    fireEvent.change(area(), { target: { value: "abc" } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(area(), { target: { value: "abcd" } });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0]).toBe("abcd");
  });

  test("onUpdateContent on blur", () => {
    const onUpdateContent = vi.fn();
    mount({ onUpdateContent });
    fireEvent.change(area(), { target: { value: "x" } });
    fireEvent.blur(area());
    expect(onUpdateContent).toHaveBeenCalledWith("x");
  });

  test("text not handed over reaches onUpdateContent on unmount, handed text does not again", () => {
    const onUpdateContent = vi.fn();
    const first = mount({ onUpdateContent });
    fireEvent.change(area(), { target: { value: "typed" } });
    first.unmount();
    expect(onUpdateContent).toHaveBeenCalledWith("typed");
    onUpdateContent.mockClear();
    const second = mount({ onUpdateContent });
    fireEvent.change(area(), { target: { value: "y" } });
    fireEvent.blur(area());
    second.unmount();
    expect(onUpdateContent).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["json", "Json content"],
    ["plaintext", "Enter text"],
    ["sql", "Enter query"],
    ["jql", "Enter JQL"],
    ["js", null],
    ["bash", null],
  ])("placeholder of %s", (language, placeholder) => {
    mount({ language, content: "" });
    expect(area().getAttribute("placeholder")).toBe(placeholder);
  });

  test("Ctrl+Z and Ctrl+Shift+Z undo and redo the whole text, each handed over", () => {
    const onChange = vi.fn();
    mount({ onChange });
    fireEvent.change(area(), { target: { value: "abc!" } });
    fireEvent.keyDown(area(), { key: "z", keyCode: 90, ctrlKey: true });
    expect(onChange.mock.calls.at(-1)?.[0]).toBe("abc");
    expect(area().value).toBe("abc");
    fireEvent.keyDown(area(), { key: "Z", keyCode: 90, ctrlKey: true, shiftKey: true });
    expect(onChange.mock.calls.at(-1)?.[0]).toBe("abc!");
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  test("a click sends the usage event", () => {
    const events: string[] = [];
    setKitUsageSink((name) => events.push(name));
    mount();
    fireEvent.click(area());
    expect(events).toEqual(["interacting_with_code_editor"]);
  });

  test("markup in a language without a grammar stays text", () => {
    const { container } = mount({ language: "plaintext", content: "<img src=x onerror=alert(1)>" });
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("pre")?.textContent).toContain("<img src=x onerror=alert(1)>");
  });

  test.each([["json"], ["js"], ["sql"], ["plaintext"], ["jql"], ["bash"], ["graphql"], ["batch"]])(
    "%s colouring escapes markup",
    (language) => {
      expect(highlightCode('<img src=x onerror="alert(1)">', language)).not.toMatch(/<img/);
    },
  );

  test("JSON coloured line by line gives the same markup as coloured whole", async () => {
    const Prism = (await import("prismjs")).default;
    const text = '{\n  "a": [1, 2.5, true, null],\n  "b": { "c": "x: \\"y\\"" }\n}\n';
    expect(highlightCode(text, "json")).toBe(Prism.highlight(text, Prism.languages.json, "json"));
    // A second, edited copy reuses the unchanged lines and still matches.
    const edited = text.replace('"x', '"xz');
    expect(highlightCode(edited, "json")).toBe(Prism.highlight(edited, Prism.languages.json, "json"));
  });

  test.each([
    [0, ""],
    [BLOCK_LINES * 2, ""],
    [BLOCK_LINES * 3, ""],
    [BLOCK_LINES * 3, "\n"],
    [BLOCK_LINES * 4 + 7, "\n\n"],
  ])("%i lines + %j cut into blocks lose nothing", (count, tail) => {
    const text = Array.from({ length: count }, (_, i) => (i % 9 ? `"l${i}": ${i},` : "")).join("\n") + tail;
    const blocks = splitBlocks(text);
    expect(blocks.join("\n")).toBe(text);
    expect(blocks.every((b) => b.split("\n").length <= BLOCK_LINES) || blocks.length === 1).toBe(true);
  });

  test.each([
    [WHOLE_TEXT_LINES, 1],
    [WHOLE_TEXT_LINES + 1, Math.ceil((WHOLE_TEXT_LINES + 1) / BLOCK_LINES)],
  ])("%i lines make %i block(s): a short text is coloured whole", (count, expected) => {
    const text = Array.from({ length: count }, (_, i) => `/* ${i}`).join("\n");
    expect(splitBlocks(text)).toHaveLength(expected);
  });

  test("a long body coloured in blocks shows the same text and markup as coloured whole", () => {
    const text = Array.from({ length: 300 }, (_, i) => (i % 40 ? `  "k${i}": "<b>${i}</b>",` : "")).join("\n") + "\n";
    const { container } = mount({ language: "json", content: text });
    const pre = container.querySelector("pre") as HTMLElement;
    expect(container.querySelectorAll(".kcode-block").length).toBeGreaterThan(2);
    expect(pre.textContent).toBe(text + "\n");
    expect(container.querySelector("b")).toBeNull();
    const whole = document.createElement("pre");
    whole.innerHTML = highlightCode(text, "json");
    const tokens = (el: Element) => [...el.querySelectorAll(".token")].map((t) => t.className + " " + t.textContent);
    expect(tokens(pre)).toEqual(tokens(whole));
  });

  test("a keystroke inside a JSON token changes that token's text and keeps the elements", () => {
    const text = Array.from({ length: 200 }, (_, i) => `  "k${i}": "v${i}",`).join("\n");
    mount({ language: "json", content: text });
    const token = (value: string) =>
      [...document.querySelectorAll(".token.string")].find((t) => t.textContent === value) as HTMLElement;
    const edited = token('"v7"');
    // The next line, and one a long way off.
    const others = [token('"v8"'), token('"v150"')];
    fireEvent.change(area(), { target: { value: text.replace('"v7"', '"v7x"') } });
    expect(edited.isConnected && edited.textContent).toBe('"v7x"');
    expect(others.map((t) => t.isConnected)).toEqual([true, true]);
  });

  test("a paste that cuts a block again keeps every later block in order, with its text", () => {
    const text = Array.from({ length: 200 }, (_, i) => `  "k${i}": "v${i}",`).join("\n");
    const { container } = mount({ language: "json", content: text });
    const pasted = Array.from({ length: 40 }, (_, i) => `  "p${i}": ${i},`).join("\n");
    const next = text.replace('  "k7"', pasted + '\n  "k7"');
    fireEvent.change(area(), { target: { value: next } });
    const blocks = [...container.querySelectorAll<HTMLElement>("[data-block]")];
    expect(blocks.map((b) => Number(b.dataset.block))).toEqual(blocks.map((_, i) => i));
    expect((container.querySelector("pre") as HTMLElement).textContent).toBe(next + "\n");
    fireEvent.change(area(), { target: { value: text } });
    expect((container.querySelector("pre") as HTMLElement).textContent).toBe(text + "\n");
  });

  test("an Enter or a join inside a JSON block leaves the elements of the lines after it alone", () => {
    const text = Array.from({ length: 200 }, (_, i) => `  "k${i}": "v${i}",`).join("\n");
    mount({ language: "json", content: text });
    const token = (value: string) =>
      [...document.querySelectorAll(".token.string")].find((t) => t.textContent === value) as HTMLElement;
    // Lines 5 to 9 are one block.
    const after = [token('"v8"'), token('"v9"')];
    const split = text.replace('"k7": ', '"k7":\n    ');
    fireEvent.change(area(), { target: { value: split } });
    expect(after.map((t) => t.isConnected && t.textContent)).toEqual(['"v8"', '"v9"']);
    fireEvent.change(area(), { target: { value: text } });
    expect(after.map((t) => t.isConnected && t.textContent)).toEqual(['"v8"', '"v9"']);
  });

  test.each([
    ["a letter typed", ["a", "b", "c"], ["a", "bx", "c"], [0, 1, 2]],
    ["an Enter in a line", ["a", "b", "c"], ["a", "b1", "b2", "c"], [0, 1, 3, 2]],
    ["two lines joined", ["a", "b", "c"], ["ab", "c"], [0, 2]],
    ["a line like another added", ["a", "a"], ["a", "a", "a"], [0, 1, 2]],
  ])("line keys: %s", (_, before, after, keys) => {
    expect(lineKeys(lineKeys(null, before), after).keys).toEqual(keys);
  });

  test("coloured blocks of a long text are layers of their own; a short text's block is not", () => {
    const long = Array.from({ length: WHOLE_TEXT_LINES * 2 }, (_, i) => `"k${i}": ${i},`).join("\n");
    const { container, unmount } = mount({ language: "json", content: long });
    // Without an observer every block is coloured.
    const blocks = container.querySelectorAll(".kcode-block").length;
    expect(blocks).toBeGreaterThan(1);
    expect(container.querySelectorAll(".kcode-layer")).toHaveLength(blocks);
    unmount();
    expect(mount({ language: "json", content: '{"a": 1}' }).container.querySelector(".kcode-layer")).toBeNull();
  });
});

describe("CodeEditor shows the caller's text", () => {
  test("a read-only editor shows each new content it is given", () => {
    const view = (content: string) => (
      <KitThemeProvider mode="dark">
        <CodeEditorImpl content={content} readOnly language="json" />
      </KitThemeProvider>
    );
    const { rerender, container } = render(view('{"run": 1}'));
    rerender(view('{"run": 2}'));
    expect(area().value).toBe('{"run": 2}');
    expect(container.textContent).toContain('"run": 2');
    expect(container.textContent).not.toContain('"run": 1');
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
