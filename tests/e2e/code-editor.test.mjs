// The code editor over a long JSON body in Chromium (the end-to-end build's code-editor page): its
// text area holds only the lines near the screen, so these check what a user does across the whole
// text: clicks land where they point, the text area sits exactly over the coloured lines at the
// top, middle and bottom and over long wrapped lines, select-all and copy give the whole text, undo
// restores it, the caret's keys and typing at the end move through the whole file.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startWorkbench } from "./lib/workbench.mjs";
import { jsonBody } from "../../bench/lib/projects.mjs";

const SCROLLER = "[data-testid=code-editor-page]";
const AREA = `${SCROLLER} textarea.kcode-input`;

describe("code editor over a long text", () => {
  let wb;
  before(async () => {
    wb = await startWorkbench({ name: "code-editor" });
  });
  after(async () => {
    await wb?.stop();
  });

  const open = async (query) => {
    const page = await wb.openPage({ shotPrefix: "code-editor" });
    await page.goto(wb.server.url + "e2e/code-editor.html?" + query);
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .token`).length > 200, SCROLLER, { timeout: 30000 });
    return page;
  };
  const text = (page) => page.evaluate(() => window.__codeEditor.text);
  const held = (page) => page.evaluate((sel) => document.querySelector(sel).value, AREA);
  // Scrolls the line holding `needle` to the middle; resolves once the text area holds it.
  const scrollTo = async (page, needle) => {
    await page.evaluate(
      ([sel, n]) => [...document.querySelectorAll(`${sel} [data-block]`)].find((b) => b.textContent.includes(n)).scrollIntoView({ block: "center" }),
      [SCROLLER, needle],
    );
    await page.waitForFunction(([sel, n]) => document.querySelector(sel).value.includes(n), [AREA, needle]);
  };
  // The text area's top and bottom against those of the coloured blocks it covers.
  const misfitIn = (sel) => {
    const ta = document.querySelector(sel);
    const blocks = [...ta.parentElement.querySelectorAll("[data-block]")];
    const first = ta.value.slice(0, ta.value.indexOf("\n"));
    const a = blocks.find((b) => b.textContent.startsWith(first + "\n"));
    // Each block's text ends in a newline: the blocks from `a` that hold the text area's lines.
    const lines = (el) => el.textContent.split("\n").length - 1;
    let i = blocks.indexOf(a);
    for (let n = ta.value.split("\n").length; n > lines(blocks[i]); i++) n -= lines(blocks[i]);
    const b = blocks[i];
    const t = ta.getBoundingClientRect();
    return Math.max(Math.abs(t.top - a.getBoundingClientRect().top), Math.abs(t.bottom - b.getBoundingClientRect().bottom));
  };
  const misfit = (page) => page.evaluate(`(${misfitIn})(${JSON.stringify(AREA)})`);
  // The same in the frame that first shows `key`'s edit, before the editor's own render after it.
  const misfitInFrame = async (page, key) => {
    await page.evaluate(
      `document.addEventListener("keydown", () => requestAnimationFrame(() => (window.__misfit = (${misfitIn})(${JSON.stringify(AREA)}))), { once: true, capture: true })`,
    );
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.__misfit !== undefined);
    return page.evaluate(() => {
      const m = window.__misfit;
      window.__misfit = undefined;
      return m;
    });
  };
  // Clicks the middle of the coloured token `token` (the first after the text `after`) and types `typed`.
  const clickAndType = async (page, after, token, typed) => {
    const box = await page.evaluate(
      ([sel, a, t]) => {
        const spans = [...document.querySelectorAll(`${sel} .token`)];
        const from = spans.findIndex((s) => s.textContent.includes(a));
        const r = spans.slice(from).find((s) => s.textContent === t).getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      },
      [SCROLLER, after, token],
    );
    await page.mouse.click(box.x, box.y);
    await page.keyboard.type(typed);
  };

  test("the text area holds the lines near the screen, exactly over them, and clicks land where they point", async () => {
    const page = await open("lines=2000");
    const whole = jsonBody(2000);
    assert.ok((await held(page)).split("\n").length < 400, "the text area holds part of the text");
    assert.ok((await misfit(page)) < 1, "the text area sits over its blocks at the top");
    await clickAndType(page, '"key3"', '"item 3"', "T");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("T"));
    assert.match((await text(page)).split("\n")[4], /"it[^"]*T[^"]*3"/);
    await page.evaluate((sel) => document.querySelector(sel).setSelectionRange(20, 60), AREA);
    await page.shot("top");

    await scrollTo(page, '"item 1000"');
    assert.ok((await misfit(page)) < 1, "the text area sits over its blocks in the middle");
    await clickAndType(page, '"key1000"', '"item 1000"', "M");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("M"));
    const lines = (await text(page)).split("\n");
    assert.match(lines[1001], /"it[^"]*M[^"]*1000"/);
    assert.equal(lines.length, whole.split("\n").length);
    // Enter keeps the line's indent and Tab types two spaces; each Backspace takes back two spaces, then the line break.
    const withM = await text(page);
    assert.ok((await misfitInFrame(page, "Enter")) < 1, "the text area sits over its blocks in the frame of an Enter");
    await page.keyboard.press("Tab");
    // The Tab's change is handed over after its frame: waited for, not read once.
    await page.waitForFunction(
      (n) => {
        const now = window.__codeEditor.text?.split("\n");
        return now?.length === n + 1 && /^ {4}/.test(now[1002]);
      },
      lines.length,
    );
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    assert.ok((await misfitInFrame(page, "Backspace")) < 1, "the text area sits over its blocks in the frame of a join");
    await page.waitForFunction((w) => window.__codeEditor.text === w, withM);
    await page.keyboard.press("Shift+ArrowDown");
    await page.keyboard.press("Shift+ArrowDown");
    await page.shot("middle");

    await page.keyboard.press("Control+End");
    await page.waitForFunction((sel) => document.querySelector(sel).value.endsWith("\n}"), AREA);
    for (let i = 0; i < 25; i++) await page.keyboard.press("Enter");
    await page.keyboard.type('"tail"');
    await page.waitForFunction(() => window.__codeEditor.text?.endsWith('"tail"'));
    const scroll = await page.evaluate((sel) => {
      const s = document.querySelector(sel);
      return s.scrollHeight - s.scrollTop - s.clientHeight;
    }, SCROLLER);
    assert.ok(scroll < 60, `the end of the text is on screen (${scroll} px below)`);
    assert.ok((await misfit(page)) < 1, "the text area sits over its blocks at the bottom");
    await page.keyboard.press("Shift+ArrowUp");
    await page.shot("bottom");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("long wrapped lines: the text area wraps as the coloured lines do", async () => {
    const page = await open("lines=2000&wide=1");
    await scrollTo(page, '"item 1007"');
    assert.ok((await misfit(page)) < 1);
    await clickAndType(page, '"key1007"', '"item 1007"', "W");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("W"));
    assert.match((await text(page)).split("\n")[1008], /"it[^"]*W[^"]*1007"/);
    await page.keyboard.press("Shift+ArrowUp");
    await page.keyboard.press("Shift+ArrowUp");
    await page.shot("wide");
    await page.context().close();
  });

  test("select-all and copy give the whole text; undo and redo cover changes anywhere in it", async () => {
    const page = await open("lines=2000&paste=1");
    const whole = jsonBody(2000);
    await scrollTo(page, '"item 1500"');
    await clickAndType(page, '"key1500"', '"item 1500"', "abc");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("abc"));
    await page.keyboard.press("Control+Home");
    await page.keyboard.type("X");
    await page.waitForFunction(() => window.__codeEditor.text?.startsWith("X{"));
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => window.__codeEditor.text?.startsWith("{"));
    await page.keyboard.press("Control+z");
    await page.waitForFunction((w) => window.__codeEditor.text === w, whole);
    await page.keyboard.press("Control+Shift+z");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("abc"));
    const edited = await text(page);
    assert.equal(edited.length, whole.length + 3);

    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+c");
    await page.focus("[data-testid=paste-target]");
    await page.keyboard.press("Control+v");
    await page.waitForFunction(() => document.querySelector("[data-testid=paste-target]").value.length > 0);
    assert.equal(await page.inputValue("[data-testid=paste-target]"), edited);

    // The caret's keys go through the whole text: 300 lines down from the top.
    await page.focus(AREA);
    await page.keyboard.press("Control+Home");
    for (let i = 0; i < 300; i++) await page.keyboard.press("ArrowDown");
    await page.keyboard.type("P");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("P"));
    const typedLine = (await text(page)).split("\n").findIndex((l) => l.includes("P"));
    assert.equal(typedLine, 300);

    // A caret left far off by scrolling: the text area follows the screen, the next key goes to the caret.
    await scrollTo(page, '"item 1800"');
    assert.ok((await held(page)).split("\n").length < 400, "the text area follows the screen");
    await page.keyboard.type("S");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("PS"));
    // The caret is scrolled back on screen, and the text area holds its line again.
    await page.waitForFunction((sel) => document.querySelector(sel).value.includes("PS"), AREA, { timeout: 10000 });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
