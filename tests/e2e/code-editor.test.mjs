// The code editor over a long JSON body in Chromium (the end-to-end build's code-editor page): only
// the lines near the screen are drawn, so these check what a user does across the whole text:
// clicks land where they point, at the top, middle and bottom and in long wrapped lines; Enter,
// Tab and Backspace; select-all and copy give the whole text, undo restores it, the caret's keys
// and typing at the end move through the whole file.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startWorkbench } from "./lib/workbench.mjs";
import { codeInput, codeTextJs } from "./lib/codeEditor.mjs";
import { jsonBody } from "../../bench/lib/projects.mjs";

const SCROLLER = "[data-testid=code-editor-page]";
const AREA = codeInput(SCROLLER);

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
  // What the caller was last handed, and what the editor holds.
  const text = (page) => page.evaluate(() => window.__codeEditor.text);
  const whole = (page) => page.evaluate(codeTextJs(AREA));
  const drawnLines = (page) => page.evaluate((sel) => document.querySelectorAll(`${sel} .cm-line`).length, AREA);
  // Scrolls the line holding `needle` to the middle; resolves once it is drawn and coloured.
  const scrollTo = async (page, needle) => {
    await page.evaluate(
      ([sel, scroller, n]) => {
        const view = document.querySelector(sel).cmTile.root.view;
        const block = view.lineBlockAt(view.state.doc.toString().indexOf(n));
        const s = document.querySelector(scroller);
        s.scrollTop += view.documentTop + block.top - s.getBoundingClientRect().top - s.clientHeight / 2;
      },
      [AREA, SCROLLER, needle],
    );
    await page.waitForFunction(
      ([sel, n]) => [...document.querySelectorAll(`${sel} .token`)].some((t) => t.textContent.includes(n)),
      [AREA, needle],
    );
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

  test("only the lines near the screen are drawn, and clicks land where they point", async () => {
    const page = await open("lines=2000");
    const original = jsonBody(2000);
    assert.ok((await drawnLines(page)) < 400, "only part of the text is drawn");
    await clickAndType(page, '"key3"', '"item 3"', "T");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("T"));
    assert.match((await text(page)).split("\n")[4], /"it[^"]*T[^"]*3"/);
    await page.shot("top");

    await scrollTo(page, '"item 1000"');
    await clickAndType(page, '"key1000"', '"item 1000"', "M");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("M"));
    const lines = (await text(page)).split("\n");
    assert.match(lines[1001], /"it[^"]*M[^"]*1000"/);
    assert.equal(lines.length, original.split("\n").length);
    // Enter keeps the line's indent and Tab types two spaces; each Backspace takes back two spaces, then the line break.
    const withM = await text(page);
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    // The Tab's change is handed over after its frame: waited for, not read once.
    await page.waitForFunction(
      (n) => {
        const now = window.__codeEditor.text?.split("\n");
        return now?.length === n + 1 && /^ {4}/.test(now[1002]);
      },
      lines.length,
    );
    for (let i = 0; i < 3; i++) await page.keyboard.press("Backspace");
    await page.waitForFunction((w) => window.__codeEditor.text === w, withM);
    await page.keyboard.press("Shift+ArrowDown");
    await page.keyboard.press("Shift+ArrowDown");
    await page.shot("middle");

    await page.keyboard.press("Control+End");
    for (let i = 0; i < 25; i++) await page.keyboard.press("Enter");
    await page.keyboard.type('"tail"');
    await page.waitForFunction(() => window.__codeEditor.text?.endsWith('"tail"'));
    const scroll = await page.evaluate((sel) => {
      const s = document.querySelector(sel);
      return s.scrollHeight - s.scrollTop - s.clientHeight;
    }, SCROLLER);
    assert.ok(scroll < 60, `the end of the text is on screen (${scroll} px below)`);
    await page.keyboard.press("Shift+ArrowUp");
    await page.shot("bottom");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("long wrapped lines: clicks in them land where they point", async () => {
    const page = await open("lines=2000&wide=1");
    await scrollTo(page, '"item 1007"');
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
    const original = jsonBody(2000);
    await scrollTo(page, '"item 1500"');
    await clickAndType(page, '"key1500"', '"item 1500"', "abc");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("abc"));
    await page.keyboard.press("Control+Home");
    await page.keyboard.type("X");
    await page.waitForFunction(() => window.__codeEditor.text?.startsWith("X{"));
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => window.__codeEditor.text?.startsWith("{"));
    await page.keyboard.press("Control+z");
    await page.waitForFunction((w) => window.__codeEditor.text === w, original);
    await page.keyboard.press("Control+Shift+z");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("abc"));
    const edited = await text(page);
    assert.equal(edited.length, original.length + 3);
    assert.equal(await whole(page), edited);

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

    // A caret left far off by scrolling: the next key goes to the caret, which is scrolled back on screen.
    await scrollTo(page, '"item 1800"');
    await page.keyboard.type("S");
    await page.waitForFunction(() => window.__codeEditor.text?.includes("PS"));
    await page.waitForFunction(
      (sel) => [...document.querySelectorAll(`${sel} .cm-line`)].some((l) => l.textContent.includes("PS") && l.getBoundingClientRect().top >= 0 && l.getBoundingClientRect().bottom <= innerHeight),
      AREA,
      { timeout: 10000 },
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
