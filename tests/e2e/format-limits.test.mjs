// Values the test and page formats cannot hold, typed in the real window: a refused comment
// keeps its text and the file its bytes; a value is written as it is shown, trimmed; tags pasted
// as one text become one tag each; a locator the element line cannot carry is refused; code in a
// page function shows its lines trimmed once left, as the file keeps them.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { WebDriver } from "./lib/webdriver.mjs";
import { fakeSettings } from "./lib/workbench.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";
const PAGE = ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n";
const FUNCTION_PAGE = ">>summary: Home\n\n\n\n^^open()\n>{\nlet a = 1;\n}<\n\n^^\n";
const TEST = ">>testDataType: \n>>summary: limits\n\n#note\n--Print log-- [[a]] \n";

async function startLineFake(argv) {
  const child = startGroup(argv, { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  return { child, line: line.trim() };
}

describe("values the test and page formats cannot hold, in the desktop app", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  let xvfb;
  let driver;
  let web;
  let iso;
  let kit;
  const log = [];
  let project;
  const shootDisplay = (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, file)], { env: { ...process.env, DISPLAY: xvfb.display } });
  };
  const js = (body) => driver.execute(body);
  const painted = () => driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  const click = (selector, text = "") =>
    js(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.innerText.includes(${JSON.stringify(text)})); el?.click(); return !!el;`);

  before(async () => {
    const started = await startLineFake(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET]);
    web = { child: started.child, base: "http://" + started.line.replace("listening on ", "") };
    await fetch(web.base + "/__script", { method: "POST", body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" }] }) });

    xvfb = await startXvfb();
    iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
    kit = await startCompanionKit(iso.root, web.base);
    kit.prepare();
    kit.scenario({ rules: [{ program: "qzp-vector-db", contains: ["search"], script: [{ out: '[[RESULT]]{"status":0,"data":"[]"}' }, { exit: 0 }] }] });
    Object.assign(iso.env, kit.env);
    writeFileSync(
      iso.env.KESTRION_SETTINGS,
      JSON.stringify(
        fakeSettings(
          web.base,
          { vectorSearchTimeoutSeconds: "5", packageStoreUrl: kit.store.base },
          CLIENT_ID,
          CLIENT_SECRET,
        ),
      ),
    );
    project = path.join(iso.root, "projects", "shop");
    for (const [rel, text] of Object.entries({ "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }), "test/Limits.web.tc.vqmx": TEST, "page/Login.page.vqmx": PAGE, "page/Home.page.vqmx": FUNCTION_PAGE })) {
      mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
      writeFileSync(path.join(project, rel), text);
    }
    const prefs = path.join(iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".preferences");
    mkdirSync(prefs, { recursive: true });
    writeFileSync(path.join(prefs, "user.preference"), JSON.stringify({ theme: "dark", lastOpenProject: project, projects: [project], behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } }));
    driver = await WebDriver.start(iso.env, log);
    await driver.newSession(app, { browserName: "kestrion" });
  });

  after(async () => {
    try {
      await driver?.deleteSession();
    } catch (err) {
      console.error("closing the session failed:", err.message);
    }
    await stopGroup(driver?.child);
    await stopGroup(xvfb?.child);
    await stopGroup(web?.child);
    await kit?.stop();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  const file = () => readFileSync(path.join(project, "test", "Limits.web.tc.vqmx"), "utf8");
  // Types as a user would: the keys reach the field through the window.
  const type = async (selector, text) => {
    const id = Object.values(await driver.findCss(selector))[0];
    await driver.cmd("POST", `/element/${id}/value`, { text });
  };
  const openPart = async (type) => {
    await waitFor(() => click(`[data-testid=step-part][data-part-type=${type}]`), { what: `the ${type} part` });
    await waitFor(() => js(`return !!document.querySelector("[data-testid=step-part-input][data-part-type=${type}]")`), { what: `the ${type} input` });
    return `[data-testid=step-part-input][data-part-type=${type}]`;
  };

  test("a refused comment keeps its text and the file; a value is written as shown", async () => {
    await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
    await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=sign-in]') || !!document.querySelector('[data-testid=workspace]')"), { what: "the sign-in screen", timeoutMs: 40000 });
    await waitFor(async () => (await js("return !!document.querySelector('[data-testid=workspace]')")) || click("button", "Log In"), { what: "the Log In button" });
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
    const pageFile = path.join(project, "page", "Login.page.vqmx");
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
    const pageFile = path.join(project, "page", "Home.page.vqmx");
    await waitFor(() => click("[data-testid=explorer-tree-test_page] [data-testid=explorer-row]", "Home.page"), { what: "the page in the explorer" });
    await waitFor(() => click("[data-testid=page-editor] [role=tab]", "Functions"), { what: "the functions tab" });
    await waitFor(() => click("[data-testid=page-functions] [data-testid=function-row]", "open"), { what: "the function" });
    const code = "[data-testid=page-functions] [data-testid=code-step]";
    await waitFor(() => js(`const p = document.querySelector('${code} [data-testid=code-preview]'); p?.click(); return !!document.querySelector('${code} textarea');`), { what: "the code editor" });
    await type(`${code} textarea`, "\uE009a\uE000");
    await type(`${code} textarea`, "if (a) {\uE007    a++;\uE007}");
    // Leaving the block hands the code over.
    await js("document.activeElement.blur(); return null;");
    await waitFor(() => readFileSync(pageFile, "utf8").includes("\n>{\nif (a) {\na++;\n}\n}<\n"), { what: "the code in the file" });
    await waitFor(() => js(`return document.querySelector('${code} textarea')?.value === "if (a) {\\na++;\\n}"`), { what: "the trimmed lines shown" });
    await painted();
    shootDisplay("format-limits-function-code.png");
  });
});
