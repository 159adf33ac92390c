// The real desktop app under a private Xvfb, driven by WebKitWebDriver through the automation switch.
import assert from "node:assert/strict";
import { mkdirSync, existsSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { after, before, describe, test } from "node:test";
import { spawnSync } from "node:child_process";
import { WebDriver } from "./lib/webdriver.mjs";
import { DEFAULT_VERSIONS, INSTALLED_FILES, startCompanionKit } from "./lib/companions.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");

// Pids of the running app processes (the test's own: started by its driver).
function appPids() {
  return readdirSync("/proc").filter((e) => {
    if (!/^\d+$/.test(e)) return false;
    try {
      return readlinkSync(`/proc/${e}/exe`) === app && readFileSync(`/proc/${e}/environ`, "utf8").includes(`KESTRION_SETTINGS=${iso.env.KESTRION_SETTINGS}`);
    } catch {
      return false;
    }
  });
}
let iso;

describe("desktop app", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  let xvfb;
  let driver;
  // The whole display through X: WebKit's own snapshot, which WebDriver's screenshot uses, gets
  // no answer from the software renderer the app picks on machines without a GPU.
  const shootDisplay = (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, file)], { env: { ...process.env, DISPLAY: xvfb.display } });
  };
  const log = [];
  let web;
  let kit;

  before(async () => {
    xvfb = await startXvfb();
    iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
    // The first start installs the companion programs from the package store.
    web = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py")], { stdio: ["ignore", "pipe", "inherit"] });
    const line = await new Promise((resolve) => readline.createInterface({ input: web.stdout }).once("line", resolve));
    web.base = "http://" + line.replace("listening on ", "").trim();
    kit = await startCompanionKit(iso.root, web.base);
    kit.prepare(DEFAULT_VERSIONS, { mode: "slow", duration: 3 });
    Object.assign(iso.env, kit.env);
    const settings = JSON.parse(readFileSync(iso.env.KESTRION_SETTINGS, "utf8"));
    writeFileSync(iso.env.KESTRION_SETTINGS, JSON.stringify({ ...settings, webServiceBaseUrl: web.base, packageStoreUrl: kit.store.base }, null, 4));
    driver = await WebDriver.start(iso.env, log);
    await driver.newSession(app, { browserName: "kestrion" });
    await waitFor(
      () =>
        driver.execute(`return document.readyState === "complete" && !!document.querySelector("[data-testid=loading-screen] img, [data-testid=sign-in] img")?.complete
          && performance.getEntriesByType("paint").length > 0`),
      { what: "the first paint of the loading screen" },
    );
    // Let the compositor put the frame on screen before anything takes a picture.
    await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  });

  after(async () => {
    try {
      await driver?.deleteSession();
    } catch (err) {
      console.error("closing the session failed:", err.message);
    }
    await stopGroup(driver?.child);
    await stopGroup(xvfb?.child);
    await kit?.stop();
    await stopGroup(web);
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("shows the embedded start page from the private scheme", async () => {
    assert.equal(await driver.url(), "kestrion://localhost/index.html");
    assert.equal(await driver.title(), "Kestrion");
    const facts = await driver.execute(`return {
      secure: window.isSecureContext,
      scripts: [...document.scripts].map((s) => s.src),
      styled: getComputedStyle(document.body).margin,
    }`);
    // The first screen's text can arrive a frame after its element.
    const screenText = () => driver.execute(`return document.querySelector('[data-testid=loading-screen], [data-testid=sign-in]')?.innerText ?? ""`);
    const START_TEXT = /Loading\.\.\.|Kestrion|No internet!|dependencies/;
    // Kept as first seen: the start moves on to its next screen at its own pace.
    facts.spinner = await waitFor(
      async () => {
        const text = await screenText();
        return START_TEXT.test(text) && text;
      },
      { timeoutMs: 15000, what: "the first screen's text" },
    ).catch(() => screenText());
    assert.equal(facts.secure, true);
    assert.ok(facts.scripts.length >= 1 && facts.scripts.every((s) => s.startsWith("kestrion://localhost/assets/")), facts.scripts.join());
    assert.equal(facts.styled, "0px");
    assert.match(facts.spinner, START_TEXT);

    shootDisplay("app-window.png");
  });

  test("without a stored sign-in the start ends on the sign-in screen (or says there is no network)", async () => {
    const online = await driver.execute("return navigator.onLine");
    const selector = online ? "[data-testid=sign-in]" : "[data-testid=loading-error]";
    if (online) {
      // The first start shows the companion programs' status list while they download.
      await waitFor(() => driver.execute(`return !!document.querySelector("[data-testid=companion-percentage]")`), { what: "a download percentage" });
      shootDisplay("app-companions-downloading.png");
    }
    await waitFor(() => driver.execute(`return document.querySelector("${selector}")?.innerText ?? ""`), { what: selector, timeoutMs: 60000 });
    const text = await driver.execute(`return document.querySelector("${selector}").innerText`);
    if (online) {
      assert.match(text, /Kestrion - AI Powered Testing/);
      assert.match(text, /Log In/);
    } else {
      assert.match(text, /No internet!/);
    }
    const config = await driver.execute("return { url: window.__KESTRION_CONFIG__.webAppUrl, frozen: Object.isFrozen(window.__KESTRION_CONFIG__) }");
    assert.deepEqual(config, { url: web.base, frozen: true }, "the service settings come from the native side");
    shootDisplay("app-sign-in.png");
    // Offline, the page says so and installs behind that screen: wait for the install to end.
    const deps = path.join(iso.env.XDG_DATA_HOME, readdirSync(iso.env.XDG_DATA_HOME)[0], ".dependencies");
    const versions = () => JSON.parse(readFileSync(path.join(deps, "current-version.json"), "utf8"));
    await waitFor(() => Object.keys(versions()).length === 4 && existsSync(path.join(deps, "history.json")), { what: "the companion install", timeoutMs: 60000 });
    await waitFor(() => driver.execute("return Object.keys(window).filter((k) => /^_\\d+$/.test(k)).length === 0"), { what: "the install's last calls" });
    for (const f of INSTALLED_FILES) assert.ok(existsSync(path.join(deps, f)), f);
    assert.deepEqual(Object.keys(versions()).sort(), ["cli", "kestrion-agent", "qzp-vector-db", "recorder"]);
    assert.equal((await kit.storeGets()).length, 4);
    assert.ok(kit.fakeRuns().some(([name, argv, , code]) => name === "qzp" && argv.at(-1) === "setup" && code === 0));
  });

  test("a missing file is a 404 and the start page carries the policy", async () => {
    const r = await driver.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.all([fetch("/assets/no-such-file.js"), fetch("/index.html")])
        .then(([missing, page]) => done({ missing: missing.status, csp: page.headers.get("content-security-policy") ?? "",
          type: page.headers.get("content-type") }))
        .catch((e) => done({ failed: String(e) }));`);
    assert.equal(r.missing, 404);
    assert.match(r.csp, /script-src 'self';/);
    assert.match(r.type, /^text\/html/);
  });

  test("commands answer through invokeCommand", async () => {
    const call = (cmd) =>
      driver.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__kestrionTest.invokeCommand(arguments[0], {}).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
        [cmd],
      );
    assert.deepEqual(await call("no_such_command"), { ok: false, error: "command no_such_command not found" });
    assert.deepEqual(await call("reset_ping_values"), { ok: true, value: null });
    // Start-up calls of the page (preferences, session check) may still be in flight for a moment.
    const pending = () => driver.execute("return Object.keys(window).filter((k) => /^_\\d+$/.test(k)).length");
    await waitFor(async () => (await pending()) === 0, { timeoutMs: 20000, what: "one-shot callbacks to be removed" }).catch(() => undefined);
    assert.equal(await pending(), 0, "one-shot callbacks are removed");
  });

  test("native events reach the page's listeners", async () => {
    // The shell delivers events through the entry its document-start script installed.
    const e = await driver.executeAsync(`const done = arguments[0];
      window.__kestrionTest.listen("login_complete", (event) => done(event));
      window.__kestrionEvent("login_complete", JSON.stringify("qzp_unauthorized"), "main");`);
    assert.deepEqual(e, { event: "login_complete", payload: "qzp_unauthorized", windowLabel: "main" });
  });

  test("menu shortcuts reach the page as menu events", async () => {
    // WebDriver key actions do not reach GTK accelerators; real X key presses do.
    const received = [];
    for (const [keys, event] of [["ctrl+n", "new_file"], ["ctrl+o", "open_file"]]) {
      await driver.execute(`window.__menuEvents = window.__menuEvents || [];
        window.__kestrionTest.listen("${event}", (e) => window.__menuEvents.push(e));`);
      const r = spawnSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Kestrion$", "windowfocus", "--sync", "key", "--clearmodifiers", keys], {
        env: { ...process.env, DISPLAY: xvfb.display },
        encoding: "utf8",
        timeout: 10000,
      });
      assert.equal(r.status, 0, r.stderr);
      const got = await waitFor(
        () => driver.execute(`return (window.__menuEvents || []).find((e) => e.event === "${event}") || null`),
        { what: `the ${event} event` },
      );
      received.push(got);
    }
    assert.deepEqual(
      received.map((e) => [e.event, e.payload]),
      [["new_file", null], ["open_file", null]],
    );
  });

  test("a message without the page key is not answered", async () => {
    // The forged message goes first; the genuine one after it is answered, the forged one never.
    const r = await driver.executeAsync(`const done = arguments[arguments.length - 1];
      let forged = false;
      window._7001 = () => { forged = true; };
      window._7002 = () => { forged = true; };
      window.webkit.messageHandlers.kestrion.postMessage(JSON.stringify({ cmd: "reset_ping_values", callback: 7001, error: 7002, __key: "guess" }));
      window.webkit.messageHandlers.kestrion.postMessage(JSON.stringify({ cmd: "reset_ping_values", callback: 7003, error: 7004 }));
      window.__kestrionTest.invokeCommand("reset_ping_values").then(() => setTimeout(() => done({ forged }), 50));`);
    assert.deepEqual(r, { forged: false });
  });

  test("navigation off the private scheme is refused", async () => {
    await driver.execute(`location.href = "https://example.invalid/"; return null;`);
    await driver.execute(`window.open("https://example.invalid/other"); return null;`);
    const handles = await driver.cmd("GET", "/window/handles");
    assert.equal(handles.length, 1);
    assert.equal(await driver.url(), "kestrion://localhost/index.html");
    assert.equal(await driver.execute("return !!document.querySelector('[data-testid=loading-screen], [data-testid=sign-in]')"), true);
  });

  test("closing the window ends the GUI loop and the process", async () => {
    const pids = appPids();
    assert.equal(pids.length, 1);
    await driver.deleteSession();
    await waitFor(() => appPids().length === 0, { what: "the app to exit" });
  });
});
