// Values the test and page formats cannot hold, typed in the real window: a refused comment
// keeps its text and the file its bytes; a value is written as it is shown, trimmed; tags pasted
// as one text become one tag each; a locator the element line cannot carry is refused; code in a
// page function shows its lines trimmed once left, as the file keeps them.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";
import { codeTextJs } from "./lib/codeEditor.mjs";

const PAGE = ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n";
const FUNCTION_PAGE = ">>summary: Home\n\n\n\n^^open()\n>{\nlet a = 1;\n}<\n\n^^\n";
const TEST = ">>testDataType: \n>>summary: limits\n\n#note\n--Print log-- [[a]] \n";

describe("values the test and page formats cannot hold, in the desktop app", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js, painted, click, shoot: shootDisplay } = desk;

  before(async () => {
    await desk.start({
      settings: { vectorSearchTimeoutSeconds: "5" },
      scenario: { rules: [{ program: "qzp-vector-db", contains: ["search"], script: [{ out: '[[RESULT]]{"status":0,"data":"[]"}' }, { exit: 0 }] }] },
      files: { "test/Limits.web.tc.vqmx": TEST, "page/Login.page.vqmx": PAGE, "page/Home.page.vqmx": FUNCTION_PAGE },
    });
  });

  after(() => desk.stop());

  const file = () => readFileSync(path.join(desk.project, "test", "Limits.web.tc.vqmx"), "utf8");
  // Types as a user would: the keys reach the field through the window.
  const type = async (selector, text) => {
    const id = Object.values(await desk.driver.findCss(selector))[0];
    await desk.driver.cmd("POST", `/element/${id}/value`, { text });
  };
  const openPart = async (type) => {
    await waitFor(() => click(`[data-testid=step-part][data-part-type=${type}]`), { what: `the ${type} part` });
    await waitFor(() => js(`return !!document.querySelector("[data-testid=step-part-input][data-part-type=${type}]")`), { what: `the ${type} input` });
    return `[data-testid=step-part-input][data-part-type=${type}]`;
  };

  test("a refused comment keeps its text and the file; a value is written as shown", async () => {
    await desk.signInUntilWorkspace();
    await waitFor(() => click("[data-testid=explorer-row]", "Limits.web.tc"), { what: "the test in the explorer", timeoutMs: 40000 });
    await waitFor(() => js("return !!document.querySelector('[data-testid=test-case-editor] [data-testid=step-part]')"), { what: "the steps", timeoutMs: 40000 });
    const before = file();

    const comment = await openPart("comment");
    await type(comment, "\uE009a\uE000");
    await type(comment, "x = --y\uE007");
    await waitFor(() => js("return document.querySelector('[data-testid=part-error]')?.textContent ?? null"), { what: "the refusal" });
    await painted();
    shootDisplay("format-limits-refused.png");
    assert.equal(await js("return document.querySelector('[data-testid=part-error]').textContent"), 'Comment cannot contain "=" followed by "--"');
    assert.equal(await js(`return document.querySelector("${comment}").value`), "x = --y");
    assert.equal(file(), before);
    await type(comment, "\uE009a\uE000");
    await type(comment, "see KS-12\uE007");
    await waitFor(() => file().includes("\n#see KS-12 \n"), { what: "the comment in the file" });

    const value = await openPart("text");
    await type(value, "\uE009a\uE000");
    await type(value, "  two words  \uE007");
    await waitFor(() => file().includes("\n--Print log-- [[two words]] \n"), { what: "the trimmed value in the file" });
  });

  test("tags pasted as one text are stored one by one", async () => {
    const tags = "[data-testid=tags-input] input";
    await waitFor(() => js(`return !!document.querySelector("${tags}")`), { what: "the tags input" });
    // A paste reaches the field as one input event holding the whole text.
    await js(`const el = document.querySelector("${tags}"); el.focus(); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(el, "smoke,login,p1"); el.dispatchEvent(new Event("input", { bubbles: true })); return null;`);
    await type(tags, "\uE007");
    await waitFor(() => file().includes(">>tags: smoke, login, p1\n"), { what: "the tags in the file" });
    await painted();
    shootDisplay("format-limits-tags.png");
  });

  test("a locator the page line would change is refused; one with \";\" is stored escaped", async () => {
    const pageFile = path.join(desk.project, "page", "Login.page.vqmx");
    await waitFor(async () => (await js("return !!document.querySelector('[data-testid=explorer-tree-test_page]')")) || click("[data-testid=nav-item-test_page]"), { what: "the pages section" });
    await waitFor(() => click("[data-testid=explorer-tree-test_page] [data-testid=explorer-row]", "Login.page"), { what: "the page in the explorer" });
    const cell = '[data-testid=element-row][data-name="user"]';
    // The innermost element showing the locator takes the click, as a user's would land.
    await waitFor(() => js(`const el = [...document.querySelectorAll('${cell} *')].filter((x) => x.innerText?.trim() === "#user").pop(); el?.click(); return !!el;`), { what: "the locator cell" });
    const input = `${cell} input`;
    await waitFor(() => js(`return !!document.querySelector('${input}')`), { what: "the locator input" });
    await type(input, "\uE009a\uE000");
    await type(input, "#a\\;b\uE007");
    await waitFor(() => js("return document.body.innerText.includes('Locator cannot contain \"\\\\;\"')"), { what: "the refusal" });
    await painted();
    shootDisplay("format-limits-locator.png");
    assert.equal(readFileSync(pageFile, "utf8"), PAGE);
    await type(input, "\uE009a\uE000");
    await type(input, "[style='a;b']\uE007");
    await waitFor(() => readFileSync(pageFile, "utf8").includes("==user;CSS;[style='a\\;b'];Input;"), { what: "the escaped locator in the file" });
  });

  test("code in a page function is shown as the file keeps it, its lines trimmed", async () => {
    const pageFile = path.join(desk.project, "page", "Home.page.vqmx");
    await waitFor(() => click("[data-testid=explorer-tree-test_page] [data-testid=explorer-row]", "Home.page"), { what: "the page in the explorer" });
    await waitFor(() => click("[data-testid=page-editor] [role=tab]", "Functions"), { what: "the functions tab" });
    await waitFor(() => click("[data-testid=page-functions] [data-testid=function-row]", "open"), { what: "the function" });
    const code = "[data-testid=page-functions] [data-testid=code-step]";
    await waitFor(() => js(`const p = document.querySelector('${code} [data-testid=code-preview]'); p?.click(); return !!document.querySelector('${code} .cm-content');`), { what: "the code editor" });
    await type(`${code} .cm-content`, "\uE009a\uE000");
    await type(`${code} .cm-content`, "if (a) {\uE007    a++;\uE007}");
    // Leaving the block hands the code over.
    await js("document.activeElement.blur(); return null;");
    await waitFor(() => readFileSync(pageFile, "utf8").includes("\n>{\nif (a) {\na++;\n}\n}<\n"), { what: "the code in the file" });
    await waitFor(() => js(`return ${codeTextJs(`${code} .cm-content`)} === "if (a) {\\na++;\\n}"`), { what: "the trimmed lines shown" });
    await painted();
    shootDisplay("format-limits-function-code.png");
  });
});
