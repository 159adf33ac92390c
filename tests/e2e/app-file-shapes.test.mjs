// The real window on a project in the middle of a merge: the test case git left with conflict
// markers opens as an error with its reason, not as an editor whose first edit would drop them;
// its bytes stay as they are, and the conflict editor is offered and opens.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { WebDriver } from "./lib/webdriver.mjs";
import { fakeSettings } from "./lib/workbench.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";

const testCase = (url) => [">>testDataType: NONE", ">>summary: Checkout", "", "", `--Open URL-- [[${url}]] `, "--Reload page-- ", ""].join("\n");

describe("a file left by a merge in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  let xvfb;
  let driver;
  let web;
  let iso;
  let kit;
  let project;
  const log = [];
  const shootDisplay = (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, file)], { env: { ...process.env, DISPLAY: xvfb.display } });
  };
  const js = (body) => driver.execute(body);
  const painted = () => driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  const click = (selector, text = "") =>
    js(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.innerText.includes(${JSON.stringify(text)})); el?.click(); return !!el;`);

  before(async () => {
    web = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const line = await new Promise((resolve) => readline.createInterface({ input: web.stdout }).once("line", resolve));
    web.base = "http://" + line.replace("listening on ", "").trim();
    await fetch(web.base + "/__script", {
      method: "POST",
      body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" }] }),
    });

    xvfb = await startXvfb();
    iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
    kit = await startCompanionKit(iso.root, web.base);
    kit.prepare();
    Object.assign(iso.env, kit.env);
    writeFileSync(iso.env.KESTRION_SETTINGS, JSON.stringify(fakeSettings(web.base, { packageStoreUrl: kit.store.base }, CLIENT_ID, CLIENT_SECRET)));

    // Two branches change the same step; merging the second into the first stops on the test.
    project = path.join(iso.root, "projects", "shop");
    mkdirSync(path.join(project, "test"), { recursive: true });
    const gitEnv = { ...iso.env, GIT_AUTHOR_NAME: "t", GIT_AUTHOR_EMAIL: "t@x", GIT_COMMITTER_NAME: "t", GIT_COMMITTER_EMAIL: "t@x" };
    const git = (...args) => execFileSync("git", args, { cwd: project, env: gitEnv, stdio: ["ignore", "pipe", "pipe"] });
    const file = path.join(project, "test", "Login.web.tc.vqmx");
    writeFileSync(path.join(project, "qzp.json"), JSON.stringify({ id: "p-1", name: "Checkout Flow" }));
    writeFileSync(file, testCase("https://shop.test"));
    git("init", "-q", "-b", "main");
    git("add", "-A");
    git("commit", "-q", "-m", "start");
    git("checkout", "-q", "-b", "other");
    writeFileSync(file, testCase("https://other.test"));
    git("commit", "-q", "-am", "other");
    git("checkout", "-q", "main");
    writeFileSync(file, testCase("https://main.test"));
    git("commit", "-q", "-am", "main");
    assert.notEqual(spawnSync("git", ["merge", "-q", "other"], { cwd: project, env: gitEnv }).status, 0, "the merge stops on a conflict");
    assert.match(readFileSync(file, "utf8"), /^<<<<<<< HEAD$/m);

    const prefs = path.join(iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".preferences");
    mkdirSync(prefs, { recursive: true });
    writeFileSync(
      path.join(prefs, "user.preference"),
      JSON.stringify({ theme: "dark", lastOpenProject: project, projects: [project], behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } }),
    );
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
    await stopGroup(web);
    await kit?.stop();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("the conflicted test opens as an error, stays as it is, and offers the conflict editor", async () => {
    const file = path.join(project, "test", "Login.web.tc.vqmx");
    const bytes = readFileSync(file);
    await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
    // The test namespace has no network; WebKit would say so and stop at "No internet!".
    await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=sign-in]') || !!document.querySelector('[data-testid=workspace]')"), { what: "the sign-in screen", timeoutMs: 40000 });
    await waitFor(async () => (await js("return !!document.querySelector('[data-testid=workspace]')")) || click("button", "Log In"), { what: "the Log In button" });
    await waitFor(() => click("[data-testid=explorer-row]", "Login.web.tc"), { what: "the test in the explorer", timeoutMs: 40000 });
    await waitFor(() => js("return !!document.querySelector('[data-testid=editor-read-error]')"), { what: "the read error", timeoutMs: 40000 });
    const shown = await js("return document.querySelector('[data-testid=editor-read-error]').innerText");
    assert.match(shown, /git conflict markers/);
    assert.equal(await js("return !!document.querySelector('[data-testid=step-list]')"), false, "no editor to edit it in");
    await waitFor(() => js("return [...document.querySelectorAll('[data-testid=editor-read-error] button')].some((b) => b.innerText.includes('Open conflict editor'))"), {
      what: "the conflict editor offered",
      timeoutMs: 40000,
    });
    await painted();
    shootDisplay("app-file-shapes-conflict.png");
    assert.deepEqual(readFileSync(file), bytes, "the file is as git left it");

    await click("[data-testid=editor-read-error] button", "Open conflict editor");
    await waitFor(() => js("return !!document.querySelector('[data-testid=conflict-editor]')"), { what: "the conflict editor", timeoutMs: 40000 });
    await painted();
    shootDisplay("app-file-shapes-conflict-editor.png");
    assert.deepEqual(readFileSync(file), bytes, "opening the conflict editor writes nothing");
  });
});
