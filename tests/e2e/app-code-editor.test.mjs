// The code editor in the real window over a 2,000-line JSON body: a letter typed, a mouse drag
// that selects 500 lines and more (the screen scrolls under it), its copy pasted over the whole
// text, and undo back to the typed text; the file on disk holds each text exactly. Then keys at the
// foot of the screen, in its middle and scrolled far off: the caret is scrolled to only when it would
// not be on screen. Last, Enter and Backspace over the new line's indent and its break: the page's
// caret follows each key, and the file holds the last text.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";
import { codeInput, codeTextJs } from "./lib/codeEditor.mjs";
import { apiCollection, jsonBody } from "../../bench/lib/projects.mjs";

const API = "api/items.api.vqmx";
const INPUT = codeInput("[data-testid=request-body-editor]");

describe("the code editor in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js, shoot } = desk;
  // The body the file on disk holds.
  const bodyOnDisk = () => {
    const text = readFileSync(path.join(desk.project, API), "utf8");
    return JSON.parse(text.slice(text.indexOf("{"), text.lastIndexOf("}") + 1)).request.body.data;
  };
  const text = () => js(`return ${codeTextJs(INPUT)}`);
  // Real X events, as a user's, at page coordinates (the window's menu bar sits above the page).
  let win;
  let top = 0;
  const x = (...args) => {
    const r = desk.x(["xdotool", ...args]);
    assert.equal(r.status, 0, r.stderr);
    return r.stdout;
  };
  const pointer = (at, ...then) => x("mousemove", "--window", win, String(at.x), String(at.y + top), ...then);
  // Where in the page a line's start is (its first row: the lines wrap), once it is drawn.
  const lineStart = (n) =>
    js(
      `const line = [...document.querySelectorAll(arguments[0] + " .cm-line")].find((l) => l.textContent.includes(arguments[1]));
       if (!line) return null;
       const r = line.getBoundingClientRect();
       return { x: Math.round(r.left + 2), y: Math.round(r.top + 8) };`,
      [INPUT, `"key${n}"`],
    );

  before(async () => {
    await desk.start({ files: { [API]: apiCollection(jsonBody(2000)) } });
    await desk.signIn();
    win = x("search", "--sync", "--onlyvisible", "--name", "^Kestrion$").trim().split("\n")[0];
    const height = Number(/HEIGHT=(\d+)/.exec(x("getwindowgeometry", "--shell", win))[1]);
    top = height - (await js("return window.innerHeight"));
  });
  after(() => desk.stop());

  test("type, select 500 lines by a mouse drag, copy, paste over all, undo: the disk holds each text", async () => {
    await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-api]'); n?.click(); return !!n;"), { what: "the APIs item" });
    await waitFor(() => desk.click("[data-testid=explorer-panel] [data-testid=explorer-row]", "items.api"), { what: "the API file" });
    await waitFor(() => js("const r = document.querySelector('[data-testid=api-collection-editor] [data-testid=function-row]'); r?.click(); return !!r;"), { what: "the API's row" });
    await waitFor(
      () => js("const t = [...document.querySelectorAll('[data-testid=api-function-editor] [role=tab]')].find((x) => x.innerText.trim() === 'Body'); t?.querySelector('button').click(); return !!t;"),
      { what: "the Body tab" },
    );
    await waitFor(() => lineStart(1), { what: "the body's first lines" });

    // A letter typed at the start of line 2 ("key0"'s line).
    const start = await lineStart(0);
    pointer(start, "click", "1");
    x("windowfocus", "--sync", win, "type", "Z");
    const typed = jsonBody(2000).replace('  "key0"', 'Z  "key0"');
    try {
      await waitFor(async () => (await text()) === typed, { what: "the typed letter" });
    } finally {
      shoot("app-code-editor-typed.png");
    }

    // Pressed at line 2, held at the foot of the screen: the screen scrolls and the selection grows.
    const height = await js("return window.innerHeight");
    pointer(start, "mousedown", "1");
    pointer({ x: start.x + 40, y: height - 2 });
    try {
      await waitFor(
        () => js(`const v = document.querySelector(arguments[0]).cmTile.root.view; const s = v.state.selection.main; return v.state.doc.lineAt(s.to).number - v.state.doc.lineAt(s.from).number >= 500;`, [INPUT]),
        { what: "500 lines selected by the drag", timeoutMs: 60000 },
      );
    } finally {
      x("mouseup", "1");
      shoot("app-code-editor-drag.png");
    }
    const selected = await js(`const v = document.querySelector(arguments[0]).cmTile.root.view; const s = v.state.selection.main; return v.state.sliceDoc(s.from, s.to);`, [INPUT]);
    assert.ok(selected.startsWith('Z  "key0"'), "the selection starts where the mouse went down");
    assert.ok(selected.split("\n").length > 500);

    // The copy pasted over the whole text, then left: the file holds the copied bytes.
    x("windowfocus", "--sync", win, "key", "ctrl+c", "ctrl+a", "ctrl+v");
    await waitFor(async () => (await text()) === selected, { what: "the copy pasted over all" });
    await js("document.activeElement.blur(); return null;");
    await waitFor(() => bodyOnDisk() === selected, { what: "the pasted text on disk" });

    // Undo takes the paste back; the file holds the typed text again.
    await js("document.querySelector(arguments[0]).focus(); return null;", [INPUT]);
    x("windowfocus", "--sync", win, "key", "ctrl+z");
    await waitFor(async () => (await text()) === typed, { what: "the text before the paste" });
    await js("document.activeElement.blur(); return null;");
    await waitFor(() => bodyOnDisk() === typed, { what: "the typed text on disk" });
    shoot("app-code-editor-undone.png");
  });

  test("Enter on the last line on screen and a letter far off scroll the caret to; a letter in the middle scrolls nothing", async () => {
    const host = "[data-testid=editor-host]";
    // The last line whole on screen and the middle one, each by where its first row starts.
    const shown = () =>
      js(
        `const box = document.querySelector(arguments[1]).getBoundingClientRect();
         const bottom = Math.min(box.bottom, innerHeight);
         const whole = [...document.querySelectorAll(arguments[0] + " .cm-line")].map((l) => l.getBoundingClientRect()).filter((r) => r.top >= box.top && r.bottom <= bottom);
         const at = (r) => ({ x: Math.round(r.left + 2), y: Math.round(r.top + 8) });
         return { last: at(whole.at(-1)), middle: at(whole[whole.length >> 1]) };`,
        [INPUT, host],
      );
    const caretShown = () =>
      js(
        `const v = document.querySelector(arguments[0]).cmTile.root.view;
         const c = v.coordsAtPos(v.state.selection.main.head);
         const box = document.querySelector(arguments[1]).getBoundingClientRect();
         return !!c && c.top >= box.top && c.bottom <= Math.min(box.bottom, innerHeight);`,
        [INPUT, host],
      );
    const scrolled = () => desk.driver.executeAsync("const [sel, done] = arguments; requestAnimationFrame(() => requestAnimationFrame(() => done(document.querySelector(sel).scrollTop)));", [host]);
    const lines = async () => (await text()).split("\n").length;

    const before = await lines();
    pointer((await shown()).last, "click", "1");
    x("windowfocus", "--sync", win, "key", "Return", "Return", "Return");
    await waitFor(async () => (await lines()) === before + 3, { what: "three lines more" });
    try {
      await waitFor(caretShown, { what: "the caret on screen" });
    } finally {
      shoot("app-code-editor-enter-at-foot.png");
    }

    const was = await text();
    pointer((await shown()).middle, "click", "1");
    const top = await scrolled();
    x("windowfocus", "--sync", win, "type", "Y");
    await waitFor(async () => (await text()).length === was.length + 1, { what: "the letter in the middle" });
    assert.equal(await scrolled(), top, "a letter in the middle of the screen scrolls nothing");
    assert.ok(await caretShown());

    // The caret left far off by scrolling: the next letter scrolls it back on screen.
    await js("const h = document.querySelector(arguments[0]); h.scrollTop = h.scrollTop > h.scrollHeight / 2 ? 0 : h.scrollHeight; return null;", [host]);
    await waitFor(async () => !(await caretShown()), { what: "the caret off screen" });
    x("windowfocus", "--sync", win, "type", "W");
    await waitFor(async () => (await text()).length === was.length + 2, { what: "the letter off screen" });
    await waitFor(caretShown, { what: "the caret back on screen" });
  });

  test("Enter, then Backspace over the new line's indent and its break: the page's caret follows each key", async () => {
    // The page's caret: one, collapsed, at the editor's caret (the editor lets go of it while it redraws).
    const caret = () =>
      js(
        `const v = document.querySelector(arguments[0]).cmTile.root.view;
         const s = getSelection();
         if (s.rangeCount !== 1 || !s.isCollapsed || !v.contentDOM.contains(s.focusNode)) return null;
         return { page: v.posAtDOM(s.focusNode, s.focusOffset), editor: v.state.selection.main.head };`,
        [INPUT],
      );
    const was = await text();
    const at = was.indexOf('"item 700"') + 6;
    await js(
      `const v = document.querySelector(arguments[0]).cmTile.root.view;
       v.focus();
       v.dispatch({ selection: { anchor: arguments[1] }, effects: v.constructor.scrollIntoView(arguments[1], { y: "center" }) });
       return null;`,
      [INPUT, at],
    );
    const steps = [
      ["Return", was.slice(0, at) + "\n  " + was.slice(at), at + 3],
      ["BackSpace", was.slice(0, at) + "\n" + was.slice(at), at + 1],
      ["BackSpace", was, at],
      ["Q", was.slice(0, at) + "Q" + was.slice(at), at + 1],
    ];
    for (const [key, after, head] of steps) {
      if (key.length === 1) x("windowfocus", "--sync", win, "type", key);
      else x("windowfocus", "--sync", win, "key", key);
      await waitFor(async () => (await text()) === after, { what: `the text after ${key}` });
      await waitFor(async () => (await caret())?.page === head, { what: `the page's caret after ${key}` });
      assert.deepEqual(await caret(), { page: head, editor: head });
    }
    shoot("app-code-editor-enter-backspace.png");
    await js("document.activeElement.blur(); return null;");
    await waitFor(() => bodyOnDisk() === steps.at(-1)[1], { what: "the last text on disk" });
  });
});
