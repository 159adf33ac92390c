// The app in the real window: text typed into a field that commits when left reaches its file
// whichever way the field is left (Tab, Enter, a click elsewhere, a form's button, the tab closed),
// and the file then holds what was typed and nothing else.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";
import { codeInput, codeTextJs } from "./lib/codeEditor.mjs";

const TEST = "test/Login.web.tc.vqmx";
const DETAILED = "test/Plain.web.tc.vqmx";
const API = "api/users.api.vqmx";
const JIRA = "jira-config/shop.jira.import.vqmx";

describe("fields left every way in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js, shoot } = desk;
  let driver;
  let xvfb;
  const file = (rel) => readFileSync(path.join(desk.project, rel), "utf8");
  const element = async (css) => Object.values(await driver.findCss(css))[0];
  const keys = async (css, text) => driver.cmd("POST", `/element/${await element(css)}/value`, { text });
  const clickCss = async (css) => driver.cmd("POST", `/element/${await element(css)}/click`, {});
  const openFile = async (nav, name, ready) => {
    if (await js(`return !!document.querySelector(${JSON.stringify(ready)})`)) return;
    await js(`const n = document.querySelector('[data-testid=nav-item-${nav}]'); if (n && !document.querySelector('[data-testid=explorer-tree-${nav}]')) n.click(); return null;`);
    await waitFor(
      () => js(`const r = [...document.querySelectorAll('[data-testid=explorer-row]')].find((x) => x.innerText.trim() === ${JSON.stringify(name)}); r?.click(); return !!r;`),
      { what: `${name} in the explorer` },
    );
    await waitFor(() => js(`return !!document.querySelector(${JSON.stringify(ready)})`), { what: `the editor of ${name}`, timeoutMs: 40000 });
  };

  before(async () => {
    await desk.start({
      automationTypes: { web: true, api: true },
      settings: { vectorSearchTimeoutSeconds: "5" },
      scenario: { rules: [{ program: "qzp-vector-db", contains: ["search"], script: [{ out: '[[RESULT]]{"status":0,"data":"[]"}' }, { exit: 0 }] }] },
      files: {
        // As the writer makes it: one edit changes only its own line.
        [TEST]: ">>testDataType: \n>>summary: old\n>>tags: \n>>feature: \n>>ticketUrl: \n>>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n--Reload page-- \n\n",
        [DETAILED]: ">>summary: plain\n\n^^detailed_steps\nOpen the page --> The form shows\n^^\n",
        [API]: "",
        [JIRA]: "",
        "page/Login.page.vqmx": ">>type: page\n",
      },
    });
    ({ driver, xvfb } = desk);
    await desk.signIn();
  });

  after(() => desk.stop());

  const SUMMARY = "[data-testid=test-case-editor] [data-testid=summary-input] input";
  const WAYS = [
    ["Tab", () => keys(SUMMARY, "\uE004")],
    ["Enter", () => keys(SUMMARY, "\uE007")],
    ["a click on the explorer", () => clickCss("[data-testid=explorer-panel]")],
    ["the tab closed", () => clickCss("[data-testid=file-tab] [aria-label=\"Close tab\"]")],
  ];
  for (const [way, leave] of WAYS) {
    test(`a test's summary left by ${way} is in the file, and nothing else changed`, async () => {
      await openFile("test_case", "Login.web.tc", SUMMARY);
      const before = file(TEST);
      const summary = `Log in, left by ${way}`;
      await keys(SUMMARY, "\uE009a\uE000");
      await keys(SUMMARY, summary);
      await leave();
      try {
        await waitFor(() => file(TEST).includes(`>>summary: ${summary}\n`), { what: "the summary in the file" });
      } finally {
        shoot(`field-commits-summary-${way.replace(/\W+/g, "-")}.png`);
      }
      assert.equal(file(TEST), before.replace(/>>summary: [^\n]*\n/, `>>summary: ${summary}\n`));
    });
  }

  test("Tab out of the last detailed step writes the step and no blank row", async () => {
    const expected = "[data-testid=test-case-editor] textarea[aria-label='Expected Result 1']";
    await openFile("test_case", "Plain.web.tc", expected);
    await keys(expected, " at once");
    await keys(expected, "\uE004");
    await waitFor(() => file(DETAILED).includes("Open the page --> The form shows at once\n"), { what: "the step in the file" });
    // The blank row the Tab added is on screen only.
    await waitFor(() => js("return document.querySelectorAll(\"textarea[aria-label='Action 2']\").length === 1"), { what: "the new row" });
    assert.doesNotMatch(file(DETAILED), /\n --> /);
    shoot("field-commits-detailed.png");
  });

  test("twenty keys typed fast, then a click on the next field: all of them stay in the first", async () => {
    const action = "[data-testid=test-case-editor] textarea[aria-label='Action 1']";
    await openFile("test_case", "Plain.web.tc", action);
    await keys(SUMMARY, "\uE009a\uE000");
    const before = file(DETAILED);
    // Real X events, as a user's: the keys and the click go through GTK in the order they were made.
    const x = (...args) => {
      const r = spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: xvfb.display }, encoding: "utf8", timeout: 20000 });
      assert.equal(r.status, 0, r.stderr);
      return r.stdout;
    };
    const win = x("search", "--sync", "--onlyvisible", "--name", "^Kestrion$").trim().split("\n")[0];
    const height = Number(/HEIGHT=(\d+)/.exec(x("getwindowgeometry", "--shell", win))[1]);
    const at = await js(`const r = document.querySelector(${JSON.stringify(action)}).getBoundingClientRect(); return [Math.round(r.left + 20), Math.round(r.top + r.height / 2) + (${height} - window.innerHeight)];`);
    const typed = "Shop app for phones!";
    x("windowfocus", "--sync", win, "type", "--delay", "20", typed);
    x("mousemove", "--window", win, String(at[0]), String(at[1]), "click", "1");
    try {
      await waitFor(() => file(DETAILED).includes(`>>summary: ${typed}\n`), { what: "the whole summary in the file" });
    } finally {
      shoot("field-commits-burst.png");
    }
    await waitFor(() => js(`return document.activeElement === document.querySelector(${JSON.stringify(action)})`), { what: "the click's field focused" });
    assert.equal(await js(`return document.querySelector(${JSON.stringify(action)}).value`), "Open the page");
    assert.equal(file(DETAILED), before.replace(/>>summary: [^\n]*\n/, `>>summary: ${typed}\n`));
  });

  test("a Jira query typed before the site: the tab closed and opened again, it is still there and kept by the next edit", async () => {
    const jql = codeInput("[data-testid=jira-import-editor] [data-testid=jira-jql]");
    const openJira = async () => {
      await js("if (!document.querySelector('[data-testid=explorer-tree-jira_config]')) document.querySelector('[data-testid=nav-item-import_test_cases]')?.click(); return null;");
      await waitFor(() => js("const r = [...document.querySelectorAll('[data-testid=explorer-tree-jira_config] [data-testid=explorer-row]')].find((x) => x.innerText.includes('shop')); r?.click(); return !!r;"), { what: "the configuration in the explorer" });
      await waitFor(() => js(`return !!document.querySelector(${JSON.stringify(jql)})`), { what: "the Jira editor", timeoutMs: 40000 });
    };
    await openJira();
    await keys(jql, "project = SHOP");
    await waitFor(() => file(JIRA).includes('"jql": "project = SHOP"'), { what: "the query in the file" });
    const close = Object.values(await driver.cmd("POST", "/element", { using: "xpath", value: "//*[@data-testid='file-tab'][contains(., 'shop')]//*[@aria-label='Close tab']" }))[0];
    await driver.cmd("POST", `/element/${close}/click`, {});
    await waitFor(() => js(`return !document.querySelector(${JSON.stringify(jql)})`), { what: "the tab to close" });
    await openJira();
    await waitFor(() => js(`return ${codeTextJs(jql)} === "project = SHOP"`), { what: "the query read back" });
    const site = "input[placeholder='https://your-site.atlassian.net']";
    await keys(site, "https://shop.atlassian.net");
    await keys(site, "\uE004");
    try {
      await waitFor(() => file(JIRA).includes('"endpoint": "https://shop.atlassian.net"'), { what: "the site in the file" });
    } finally {
      shoot("field-commits-jira.png");
    }
    assert.match(file(JIRA), /"jql": "project = SHOP"/);
  });

  test("an API's name and path typed, then Done: both in the file, no nameless API before", async () => {
    await openFile("api", "users.api", "[data-testid=api-collection-editor]");
    await waitFor(() => js("const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('+ Add API')); b?.click(); return !!b;"), { what: "+ Add API" });
    await waitFor(() => js("return !!document.querySelector('[data-testid=function-name-input] input')"), { what: "the new API's name" });
    assert.doesNotMatch(file(API), /\^\^\(/);
    await keys("[data-testid=function-name-input] input", "getUser");
    shoot("field-commits-api-new.png");
    await js("document.querySelector('[data-testid=api-path] [role=button]').click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=api-path] input')"), { what: "the path field" });
    await keys("[data-testid=api-path] input", "users/7");
    await clickCss("[data-testid=function-done]");
    try {
      await waitFor(() => file(API).includes('"path": "users/7"') && file(API).includes("^^getUser()"), { what: "the API in the file" });
    } finally {
      shoot("field-commits-api-done.png");
    }
    assert.doesNotMatch(file(API), /\^\^\(/);
  });
});
