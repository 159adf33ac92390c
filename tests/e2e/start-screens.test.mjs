// The start of the interface in Chromium against kestrion-host and the fake web service:
// sign-in, the welcome screen, opening projects, a connection failure and zoom.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, stopGroup, waitFor } from "./lib/procs.mjs";
import { launchChromium, startUiServer } from "./lib/relay.mjs";

const hostBinary = path.join(buildDir, "kestrion-host");
const distDir = path.join(repoRoot, "ui", "dist-e2e");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";
// The package store the companion programs install from at the first start.
let storeUrl = "http://127.0.0.1:9";

async function startFake() {
  const child = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  const base = "http://" + line.replace("listening on ", "").trim();
  const control = (p, body) =>
    fetch(base + p, { method: body === undefined ? "GET" : "POST", body: body === undefined ? undefined : JSON.stringify(body) }).then((r) => r.json());
  return { child, base, control };
}

/** A page whose document-start config points at `webAppUrl`; requests to the fake get CORS for the test origin. */
async function openPage(browser, server, webAppUrl, name) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  // The harness runs in a namespace without network, where the browser reports itself offline.
  await context.addInitScript((config) => {
    window.__KESTRION_CONFIG__ = config;
    Object.defineProperty(Navigator.prototype, "onLine", { get: () => true });
  }, { webAppUrl, s3BucketUrl: storeUrl, webAppClientId: CLIENT_ID, webAppClientSecret: CLIENT_SECRET, docsUrl: "http://127.0.0.1:9/docs", supportAddress: "support@kestrion.dev", downloadPageUrl: "http://127.0.0.1:9/download" });
  await context.route(`${webAppUrl}/**`, async (route) => {
    const cors = { "access-control-allow-origin": new URL(server.url).origin, "access-control-allow-headers": "authorization, content-type", "access-control-allow-methods": "GET, POST, PUT, DELETE" };
    if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    try {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), ...cors } });
    } catch {
      await route.abort("connectionrefused");
    }
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err.message));
  page.errors = errors;
  page.shot = async (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, `${name}-${file}.png`) });
  };
  return page;
}

const call = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__kestrionTest.invokeCommand(c, a), [cmd, args]);
const service = (page, name, args = {}) => page.evaluate(([n, a]) => window.__kestrionTest.invokeService(n, a), [name, args]);

const WEB_PROJECTS = [
  { name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" },
  { name: "Mobile Banking", project_uniq_id: "p-2", automation_types: { mobile: true }, setup_complete: false, mode: "native" },
];

describe("start screens", () => {
  let browser;
  let fake;
  let server;
  let iso;
  let kit;
  const log = [];

  before(async () => {
    fake = await startFake();
    iso = isolatedEnv();
    kit = await startCompanionKit(iso.root, fake.base);
    kit.prepare();
    Object.assign(iso.env, kit.env);
    storeUrl = kit.store.base;
    writeFileSync(
      path.join(iso.root, "settings.json"),
      JSON.stringify({ webServiceBaseUrl: fake.base, oauthClientId: CLIENT_ID, oauthClientSecret: CLIENT_SECRET, urlOpener: path.join(repoRoot, "tests/fakes/browser.py"), allowLoopbackHttp: true, aiServiceUrl: "ws://127.0.0.1:9", packageStoreUrl: "http://127.0.0.1:9" }),
    );
    server = await startUiServer({ distDir, hostArgv: [hostBinary], env: iso.env, log });
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await stopGroup(fake?.child);
    await kit?.stop();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("sign in through the fake, then the welcome screen lists the user's projects", async () => {
    await fake.control("/__script", { projects: WEB_PROJECTS });
    const page = await openPage(browser, server, fake.base, "start");
    await page.goto(server.url);
    await page.waitForSelector("[data-testid=sign-in]");
    assert.match(await page.innerText("[data-testid=sign-in]"), /Kestrion - AI Powered Testing/);
    await page.shot("sign-in");
    await page.click("text=Log In");
    await page.waitForSelector("[data-testid=welcome]", { timeout: 20000 });
    await page.waitForSelector("[data-testid=web-project]");
    assert.deepEqual(await page.locator("[data-testid=web-project]").allInnerTexts(), ["Checkout Flow", "Mobile Banking"]);
    const body = await page.innerText("[data-testid=welcome]");
    for (const text of ["Welcome to Kestrion", "Choose how you want to get started", "Setup New Project", "Browse Project", "Log out"]) assert.ok(body.includes(text), text);
    await page.shot("welcome");
    const requests = (await fake.control("/__log")).map((e) => `${e.method} ${e.path}`);
    assert.ok(requests.includes("GET /oauth/authorize") && requests.includes("POST /oauth/projects"), requests.join(", "));
    assert.deepEqual(page.errors, []);

    // Recently opened projects: one folder gone, one without a valid file, one this user cannot open.
    const dataDir = await service(page, "path.appDataDir");
    const root = path.join(iso.root, "projects");
    for (const [dir, config] of [["broken", { name: "x" }], ["foreign", { id: "p-9" }], ["shop", { id: "p-1" }]]) {
      mkdirSync(path.join(root, dir), { recursive: true });
      writeFileSync(path.join(root, dir, "qzp.json"), JSON.stringify(config));
    }
    const gone = path.join(root, "gone");
    mkdirSync(path.join(dataDir, ".preferences"), { recursive: true });
    writeFileSync(
      path.join(dataDir, ".preferences", "user.preference"),
      JSON.stringify({ theme: "dark", lastOpenProject: "", projects: [gone, path.join(root, "broken"), path.join(root, "foreign"), path.join(root, "shop")] }),
    );
    await page.reload();
    await page.waitForSelector("[data-testid=recent-project]");
    assert.equal(await page.locator("[data-testid=recent-project]").count(), 4);
    await page.shot("welcome-recent");
    await page.click("[data-testid=theme-switch]");
    await waitFor(async () => (await service(page, "fs.readTextFile", { path: path.join(dataDir, ".preferences", "user.preference") })).includes('"light"'), { what: "the light theme to be saved" });
    await page.mouse.move(600, 650);
    await page.waitForTimeout(300);
    await page.shot("welcome-light");
    await page.click("[data-testid=theme-switch]");

    await page.locator("[data-testid=recent-project]", { hasText: "gone" }).click();
    await page.waitForSelector(`[data-testid=welcome-error] >> text=Project ${gone} does not exist!`);
    await waitFor(async () => (await page.locator("[data-testid=recent-project]").count()) === 3, { what: "the missing project to leave the list" });
    await page.shot("welcome-error");

    await page.locator("[data-testid=recent-project]", { hasText: "broken" }).click();
    await page.waitForSelector(`text=No or Invalid config at ${path.join(root, "broken")}`);

    await page.locator("[data-testid=recent-project]", { hasText: "foreign" }).click();
    await page.waitForSelector("text=You do not have access to the project with id: p-9");

    await page.locator("[data-testid=recent-project]", { hasText: "shop" }).click();
    await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow");
    await page.shot("workspace");

    // The loader of an open project the user lost access to.
    await fake.control("/__script", { projects: [] });
    await page.reload();
    await page.waitForSelector("[data-testid=project-error] >> text=You do not have access to the project id p-1");
    await page.shot("project-error");
    // With no web project set up, the start screen settles on the first-project wizard.
    await page.click("text=Dismiss");
    await page.waitForSelector("[data-testid=onboarding]");
  });

  test("Ctrl+= and Ctrl+- zoom in steps of 5 between 25 and 400 with a banner", async () => {
    // A set-up web project keeps the welcome screen from turning into the first-project wizard.
    await fake.control("/__script", { projects: WEB_PROJECTS });
    const page = await openPage(browser, server, fake.base, "zoom");
    await page.goto(server.url);
    await page.waitForSelector("[data-testid=welcome]", { timeout: 20000 });
    const zoom = () => page.evaluate(() => document.documentElement.style.zoom);
    await page.keyboard.press("Control+Equal");
    await page.waitForSelector("[data-testid=global-message] >> text=105%");
    assert.equal(await zoom(), "1.05");
    await page.shot("banner");
    await page.keyboard.press("Control+Minus");
    await page.keyboard.press("Control+Minus");
    await page.waitForSelector("[data-testid=global-message] >> text=95%");
    assert.equal(await zoom(), "0.95");

    const dataDir = await service(page, "path.appDataDir");
    const prefsFile = path.join(dataDir, ".preferences", "user.preference");
    const prefs = JSON.parse(await service(page, "fs.readTextFile", { path: prefsFile }));
    assert.equal(prefs.zoomLevel, 95);
    writeFileSync(prefsFile, JSON.stringify({ ...prefs, zoomLevel: 27 }));
    await page.reload();
    await page.waitForSelector("[data-testid=welcome]");
    await page.keyboard.press("Control+Minus");
    await page.waitForSelector("[data-testid=global-message] >> text=25%");
    await page.keyboard.press("Control+Minus");
    assert.equal(JSON.parse(await service(page, "fs.readTextFile", { path: prefsFile })).zoomLevel, 25, "no step below 25");
    writeFileSync(prefsFile, JSON.stringify({ ...prefs, zoomLevel: 398 }));
    await page.reload();
    await page.waitForSelector("[data-testid=welcome]");
    await page.keyboard.press("Control+Equal");
    await page.waitForSelector("[data-testid=global-message] >> text=400%");
    await page.keyboard.press("Control+Equal");
    assert.equal(JSON.parse(await service(page, "fs.readTextFile", { path: prefsFile })).zoomLevel, 400, "no step above 400");
    writeFileSync(prefsFile, JSON.stringify({ ...prefs, zoomLevel: 100 }));
  });

  test("a forbidden session shows its message on the sign-in screen", async () => {
    await fake.control("/__script", { ping: [{ status: 403, body: { message: "Your organisation has suspended this account." } }, { status: 403, body: { message: "Your organisation has suspended this account." } }] });
    const page = await openPage(browser, server, fake.base, "forbidden");
    await page.goto(server.url);
    await page.waitForSelector("[data-testid=forbidden] >> text=Your organisation has suspended this account.");
    await page.shot("sign-in-forbidden");
  });

  test("without the service the loading screen says the connection failed", async () => {
    const page = await openPage(browser, server, "http://127.0.0.1:9", "offline");
    await page.goto(server.url);
    await page.waitForSelector("[data-testid=loading-screen]");
    await page.waitForSelector("text=Connection to server failed. Please try again! (Restart app if it continues.)", { timeout: 20000 });
    await page.shot("connect-error");
  });
});
