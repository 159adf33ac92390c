// The workspace in the real window under Xvfb: sign in through the fake web service, the open
// project's explorer, a file opened from it into a tab and the tab closed again; then the test
// opened again and its summary edited by typing, written to the file.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { WebDriver } from "./lib/webdriver.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";

describe("desktop app workspace", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  let xvfb;
  let driver;
  let fake;
  let iso;
  let kit;
  const log = [];
  let project;
  const shootDisplay = (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, file)], { env: { ...process.env, DISPLAY: xvfb.display } });
  };
  const js = (body) => driver.execute(body);

  before(async () => {
    const child = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET], { stdio: ["ignore", "pipe", "inherit"] });
    const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
    const base = "http://" + line.replace("listening on ", "").trim();
    fake = { child, base };
    await fetch(base + "/__script", { method: "POST", body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" }] }) });

    xvfb = await startXvfb();
    iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
    kit = await startCompanionKit(iso.root, base);
    kit.prepare();
    Object.assign(iso.env, kit.env);
    writeFileSync(
      iso.env.KESTRION_SETTINGS,
      JSON.stringify({ webServiceBaseUrl: base, oauthClientId: CLIENT_ID, oauthClientSecret: CLIENT_SECRET, urlOpener: path.join(repoRoot, "tests/fakes/browser.py"), allowLoopbackHttp: true, aiServiceUrl: "ws://127.0.0.1:9", packageStoreUrl: kit.store.base }),
    );
    project = path.join(iso.root, "projects", "shop");
    for (const [rel, text] of Object.entries({ "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }), "test/Login.web.tc.vqmx": ">>testDataType: \n>>summary: old\n\n--Reload page-- \n", "page/Login.page.vqmx": ">>type: page\n" })) {
      mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
      writeFileSync(path.join(project, rel), text);
    }
    // The app data folder of the app: its preferences name the project as the open one.
    const prefs = path.join(iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".preferences");
    mkdirSync(prefs, { recursive: true });
    writeFileSync(path.join(prefs, "user.preference"), JSON.stringify({ theme: "dark", lastOpenProject: project, projects: [project], behaviourTracking: { firstTime: false, runTooltipShown: false, firstTimeRecording: true } }));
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
    await stopGroup(fake?.child);
    await kit?.stop();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("sign in, open a file from the explorer and close its tab", async () => {
    // The test namespace has no network; WebKit would say so and stop at "No internet!".
    await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
    await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=sign-in]') || !!document.querySelector('[data-testid=workspace]')"), { what: "the sign-in screen", timeoutMs: 40000 });
    await js("const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('Log In')); b?.click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=explorer-row]')"), { what: "the explorer of the open project", timeoutMs: 40000 });
    const rows = await js("return [...document.querySelectorAll('[data-testid=explorer-tree-test_case] [data-testid=explorer-row]')].map((r) => r.innerText.trim())");
    assert.deepEqual(rows, ["test", "Login.web.tc"]);
    await js("[...document.querySelectorAll('[data-testid=explorer-row]')].find((r) => r.innerText.includes('Login.web.tc')).click(); return null;");
    await waitFor(() => js("return document.querySelectorAll('[data-testid=file-tab]').length === 1 && !!document.querySelector('[data-testid=editor-host]')"), { what: "the file's tab" });
    await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    shootDisplay("app-workspace-tab.png");
    await js("document.querySelector('[data-testid=file-tab] [aria-label=\"Close tab\"]').click(); return null;");
    await waitFor(() => js("return document.querySelectorAll('[data-testid=file-tab]').length === 0 && !!document.querySelector('[data-testid=new-file-panel]')"), { what: "the tab to close" });
    await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    shootDisplay("app-workspace.png");
  });

  test("open the test again and edit its summary", async () => {
    await js("[...document.querySelectorAll('[data-testid=explorer-row]')].find((r) => r.innerText.includes('Login.web.tc')).click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=test-case-editor] [data-testid=summary-input] input')"), { what: "the test-case editor", timeoutMs: 40000 });
    const input = await driver.cmd("POST", "/element", { using: "css selector", value: "[data-testid=summary-input] input" });
    const id = Object.values(input)[0];
    // Select the old text with Ctrl+A, so typing replaces it as a user's would.
    await driver.cmd("POST", `/element/${id}/value`, { text: "\uE009a\uE000" });
    await driver.cmd("POST", `/element/${id}/value`, { text: "Log in from the desktop" });
    await driver.cmd("POST", `/element/${id}/value`, { text: "\uE007" });
    const file = path.join(project, "test", "Login.web.tc.vqmx");
    try {
      await waitFor(() => readFileSync(file, "utf8").includes(">>summary: Log in from the desktop\n"), { what: "the summary in the file" });
    } finally {
      shootDisplay("app-test-case-editor.png");
    }
    assert.match(readFileSync(file, "utf8"), /\n--Reload page-- \n/, "the steps are kept");
  });
});
