// Companion-program installation in Chromium against kestrion-host, the fake web service, the
// package store and the fake companion program: the first start, an update of one program,
// the failures, and Reset Dependencies.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { after, before, describe, test } from "node:test";
import { DEFAULT_VERSIONS, INSTALLED_FILES, startCompanionKit } from "./lib/companions.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, stopGroup, waitFor } from "./lib/procs.mjs";
import { launchChromium, startUiServer } from "./lib/relay.mjs";

const hostBinary = path.join(buildDir, "kestrion-host");
const distDir = path.join(repoRoot, "ui", "dist-e2e");
const TOKEN = "e2e-companion-token";

async function startWebService() {
  const child = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  const base = "http://" + line.replace("listening on ", "").trim();
  const control = (p, body) => fetch(base + p, { method: body === undefined ? "GET" : "POST", body: body === undefined ? undefined : JSON.stringify(body) }).then((r) => r.json());
  return { child, base, control };
}

/** One command through a kestrion-host of its own (before any page exists). */
async function hostCall(env, cmd, args) {
  const host = startGroup([hostBinary], { env, stdio: ["pipe", "pipe", "inherit"] });
  const reply = new Promise((resolve) => readline.createInterface({ input: host.stdout }).on("line", (l) => l.startsWith('{"id":1') && resolve(JSON.parse(l))));
  host.stdin.write(JSON.stringify({ id: 1, cmd, args }) + "\n");
  const value = await reply;
  host.stdin.end();
  await stopGroup(host);
  return value;
}

describe("companion programs", () => {
  let browser;
  let web;
  let kit;
  let server;
  let iso;
  let page;
  let deps;
  const log = [];

  const readJson = (name) => JSON.parse(readFileSync(path.join(deps, name), "utf8"));
  const shot = async (name) => {
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, `companions-${name}.png`) });
  };
  const statusOf = async (dependency) =>
    page.evaluate((d) => {
      const cells = [...document.querySelectorAll(`[data-testid=companion-status][data-dependency="${d}"] > div`)];
      return cells.map((c) => c.innerText.trim()).join(" ").replace(/\s+/g, " ").trim();
    }, dependency);

  before(async () => {
    web = await startWebService();
    iso = isolatedEnv();
    kit = await startCompanionKit(iso.root, web.base);
    Object.assign(iso.env, kit.env);
    // A signed-in user with one open project, so that the start ends in the workspace.
    await web.control("/__script", { access_tokens: [TOKEN], projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" }] });
    const saved = await hostCall(iso.env, "save_token", { token: { access_token: TOKEN, refresh_token: "r" } });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    deps = path.join((await hostCall(iso.env, "shell|path.appDataDir", {})).value, ".dependencies");
    const project = path.join(iso.root, "projects", "shop");
    mkdirSync(project, { recursive: true });
    writeFileSync(path.join(project, "qzp.json"), JSON.stringify({ id: "p-1", name: "Checkout Flow" }));
    server = await startUiServer({ distDir, hostArgv: [hostBinary], env: iso.env, log });
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    await context.addInitScript(
      (config) => {
        window.__KESTRION_CONFIG__ = config;
        Object.defineProperty(Navigator.prototype, "onLine", { get: () => true });
      },
      { webAppUrl: web.base, s3BucketUrl: kit.store.base, docsUrl: "http://127.0.0.1:9/docs" },
    );
    // The pages origin differs from the fake's: answer its preflights and add CORS headers.
    await context.route(`${web.base}/**`, async (route) => {
      const cors = { "access-control-allow-origin": new URL(server.url).origin, "access-control-allow-headers": "authorization, content-type", "access-control-allow-methods": "GET, POST, PUT, DELETE" };
      if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), ...cors } });
    });
    page = await context.newPage();
    page.on("pageerror", (err) => log.push(`page error: ${err.message}\n`));
    page.on("console", (m) => m.type() === "error" && log.push(`console: ${m.text()}\n`));
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await kit?.stop();
    await stopGroup(web?.child);
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  const dataDir = () => path.dirname(deps);
  const writePreferences = (prefs) => {
    mkdirSync(path.join(dataDir(), ".preferences"), { recursive: true });
    writeFileSync(path.join(dataDir(), ".preferences", "user.preference"), JSON.stringify(prefs));
  };
  const preferences = () => JSON.parse(readFileSync(path.join(dataDir(), ".preferences", "user.preference"), "utf8"));

  test("a first start installs all four programs and opens the workspace", async () => {
    // Slow downloads, so the status list can be seen with its percentages.
    kit.prepare(DEFAULT_VERSIONS, { mode: "slow", duration: 4, pad: 400_000 });
    writePreferences({ theme: "dark", lastOpenProject: path.join(iso.root, "projects", "shop"), projects: [path.join(iso.root, "projects", "shop")] });
    await page.goto(server.url);
    await page.waitForSelector("text=Setting up dependencies...", { timeout: 20000 });
    await page.waitForSelector("[data-testid=companion-percentage]", { timeout: 20000 });
    await waitFor(async () => (await page.locator("[data-testid=companion-percentage]").count()) >= 3, { what: "several downloads with percentages" });
    await shot("status-list-downloading");
    const rows = await page.locator("[data-testid=companion-status]").evaluateAll((els) => els.map((e) => e.getAttribute("data-dependency")));
    assert.deepEqual(rows, ["recorder", "cli", "qzp-vector-db", "kestrion-agent"]);
    // Each row shows its percentage once its first bytes are counted.
    await waitFor(async () => /^cli Downloading \d+\.\d\d%$/.test(await statusOf("cli")), {
      what: "cli's download percentage",
      timeoutMs: 20000,
    });
    await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow", { timeout: 40000 });
    await shot("workspace");

    // The store served the four archives of the version reply's versions.
    assert.deepEqual((await kit.storeGets()).sort(), [
      "/linux/cli/1.0.5/Kestrion.zip",
      "/linux/kestrion-agent/2.3.4/Kestrion-Agent.zip",
      "/linux/qzp-vector-db/0.9.0/Kestrion.zip",
      "/linux/recorder/2.0.1/Kestrion.zip",
    ]);
    const versionAsk = (await web.control("/__log")).find((e) => e.path.startsWith("/s3/dependency_version"));
    assert.ok(versionAsk, "the versions were asked for");
    assert.deepEqual(versionAsk.query, [["ide_version", "1.4.33"]]);
    assert.equal(versionAsk.headers.authorization, undefined, "the version request carries no token");

    // Each program ran its setup in .dependencies with its own arguments.
    const runs = kit.fakeRuns();
    const setups = runs.filter((r) => r[1].includes("setup") || (r[1][0] === "--version" && ["qzp-vector-db", "kestrion-agent"].includes(r[0])));
    assert.deepEqual(
      runs.filter((r) => r[1].includes("setup")).map((r) => [r[0], r[1], r[2], r[3]]).sort(),
      [
        ["qzp", [`--target=${dataDir()}/`, "setup"], deps, 0],
        ["qzp-recorder", [`"chromiumDir=${deps}"`, "setup"], deps, 0],
      ],
    );
    assert.ok(setups.length >= 4, JSON.stringify(runs));

    // The files in .dependencies: the four programs, the extra folders, the version files, no archives left.
    const files = readdirSync(deps).sort();
    for (const f of [...INSTALLED_FILES, "_internal", ".kestrion-agent-internal", "history.json", "current-version.json"]) assert.ok(files.includes(f), `${f} in ${files}`);
    assert.deepEqual(files.filter((f) => f.startsWith("qzp_dependency_download_")), []);
    assert.equal(readFileSync(path.join(deps, "_internal", "VERSION"), "utf8"), "0.9.0");
    const history = readJson("history.json");
    assert.equal(history.length, 1);
    assert.deepEqual(history[0].updated, ["recorder", "cli", "qzp-vector-db", "kestrion-agent"]);
    assert.equal(history[0].version, "1.4.33");
    assert.deepEqual(readJson("current-version.json"), { recorder: "2.0.1", cli: "1.0.5", "qzp-vector-db": "0.9.0", "kestrion-agent": "2.3.4" });
    assert.match(readFileSync(path.join(deps, "current-version.json"), "utf8"), /^\{\n {4}"/);
  });

  test("a second start with nothing changed installs nothing and runs no program", async () => {
    const before = kit.fakeLog().length;
    const gets = (await kit.storeGets()).length;
    await page.reload();
    await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow", { timeout: 20000 });
    assert.equal((await kit.storeGets()).length, gets);
    assert.equal(kit.fakeLog().length, before, "cached versions are trusted");
  });

  test("raising one expected version reinstalls only that program", async () => {
    kit.prepare({ ...DEFAULT_VERSIONS, recorder: "2.0.2" });
    const gets = (await kit.storeGets()).length;
    const runs = kit.fakeRuns().length;
    await page.reload();
    await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow", { timeout: 30000 });
    assert.deepEqual((await kit.storeGets()).slice(gets), ["/linux/recorder/2.0.2/Kestrion.zip"]);
    assert.deepEqual(new Set(kit.fakeRuns().slice(runs).map((r) => r[0])), new Set(["qzp-recorder"]));
    assert.equal(readJson("current-version.json").recorder, "2.0.2");
    const history = readJson("history.json");
    assert.equal(history.length, 2);
    assert.deepEqual(history[1].updated, ["recorder"]);
  });

  const failures = [
    {
      name: "a store 404",
      program: "cli",
      versions: { cli: "1.0.6" },
      arrange: () => kit.scriptStore({ "GET /linux/cli/1.0.6/Kestrion.zip": { status: 404, body: "no such package" } }),
      status: "Download failed",
      message: "Unable to download dependencies...",
    },
    {
      name: "a setup that prints missing-dependency lines",
      program: "recorder",
      versions: { recorder: "2.0.3" },
      arrange: () =>
        kit.scenario({
          rules: [
            {
              program: "qzp-recorder",
              contains: ["setup"],
              script: [
                { out: "[[2024-05-01T10:00:00.000000+00:00]] checking" },
                { out: "\u001b[31m[[2024-05-01T10:00:01.123456+00:00]] [[QZP-MISSING-DEPENDENCIES]] libgbm1 <b>not bold</b>\u001b[0m" },
                { out: "[[QZP-MISSING-DEPENDENCIES]] libnss3" },
                { err: "[[QZP-DEPENDENCY-FAIL]] ignored" },
              ],
            },
          ],
        }),
      status: "Install failed",
      message: "Error setting up dependencies:\n\nlibgbm1 <b>not bold</b>",
      extra: "libnss3",
    },
    {
      name: "a setup that exits non-zero",
      program: "cli",
      versions: { cli: "1.0.7" },
      arrange: () => kit.scenario({ rules: [{ program: "qzp", contains: ["setup"], script: [{ err: "disk full" }, { exit: 2 }] }] }),
      status: "Install failed",
      message: "Error setting up dependencies. Please close and re-open the application!",
    },
  ];
  const current = { ...DEFAULT_VERSIONS, recorder: "2.0.2" };
  for (const c of failures) {
    test(`${c.name} shows its message and records no version`, async () => {
      const versions = { ...current, ...c.versions };
      kit.prepare(versions);
      await c.arrange();
      const runs = kit.fakeRuns().length;
      await page.reload();
      await page.waitForSelector("[data-testid=loading-error]", { timeout: 30000 });
      const error = await page.innerText("[data-testid=loading-error]");
      assert.ok(error.includes(c.message), `${JSON.stringify(error)} has ${JSON.stringify(c.message)}`);
      if (c.extra) assert.ok(error.includes(c.extra), error);
      assert.equal(await page.locator("[data-testid=loading-error] b").count(), 0, "program output is text, not markup");
      await waitFor(async () => (await statusOf(c.program)).includes(c.status), { what: `${c.program} ${c.status}` });
      await shot(c.name.replaceAll(" ", "-"));
      assert.equal(await page.locator("[data-testid=workspace]").count(), 0);
      assert.equal(readJson("current-version.json")[c.program], undefined, "no version for a failed install");
      assert.deepEqual(readJson("history.json").at(-1).updated, []);
      // Only the program of the case ran.
      assert.deepEqual(new Set(kit.fakeRuns().slice(runs).map((r) => r[0])), new Set(c.program === "cli" && c.status === "Download failed" ? [] : [c.program === "cli" ? "qzp" : "qzp-recorder"]));

      // Mended on the store's side, the next start installs it again.
      kit.scenario({});
      kit.prepare(current);
      await page.reload();
      await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow", { timeout: 30000 });
      assert.equal(readJson("current-version.json")[c.program], current[c.program]);
    });
  }

  test("the Reload of the dependency screen wipes .dependencies", async () => {
    kit.prepare({ ...current, cli: "1.0.8" });
    await kit.scriptStore({ "GET /linux/cli/1.0.8/Kestrion.zip": { status: 500 } });
    await page.reload();
    await page.waitForSelector("[data-testid=loading-error] >> text=Unable to download dependencies...", { timeout: 30000 });
    await page.click("[data-testid=loading-error] button[aria-label=Reload]");
    await waitFor(() => !existsSync(deps), { what: ".dependencies to go" });
    kit.prepare(current);
  });

  test("Reset Dependencies closes the project, wipes the programs and leads to a first setup", async () => {
    await page.reload();
    await page.waitForSelector("[data-testid=workspace] >> text=Checkout Flow", { timeout: 30000 });
    assert.equal(readJson("history.json").length, 1, "the Reload gave a first setup");
    const target = path.join(dataDir(), ".target");
    mkdirSync(path.join(target, "run-1"), { recursive: true });
    writeFileSync(path.join(target, "run-1", "report.html"), "<html></html>");
    await page.evaluate(() => window.__kestrionTest.emit("reset_dependency", null));
    await page.waitForSelector("[data-testid=reset-dependencies]");
    const text = await page.innerText("[data-testid=reset-dependencies]");
    for (const t of ["Reset Dependencies", "Resetting dependencies will remove cached files, dependant files and download the files again.", "Are you sure?", "Cancel", "Reset"]) assert.ok(text.includes(t), t);
    await shot("reset-dialog");
    await page.click("[data-testid=reset-dependencies] >> text=Cancel");
    await page.waitForSelector("[data-testid=reset-dependencies]", { state: "detached" });
    assert.ok(existsSync(deps));

    await page.evaluate(() => window.__kestrionTest.emit("reset_dependency", null));
    await page.click("[data-testid=reset-dependencies] button:has-text('Reset')");
    await waitFor(() => !existsSync(deps) && !existsSync(target), { what: ".dependencies and .target to go" });
    await waitFor(() => preferences().lastOpenProject === "", { what: "the open project to be forgotten" });
    // The host relaunched itself; the page starts again as the app would.
    const gets = (await kit.storeGets()).length;
    await page.reload();
    await page.waitForSelector("[data-testid=welcome]", { timeout: 30000 });
    assert.equal((await kit.storeGets()).length - gets, 4);
    assert.equal(readJson("history.json").length, 1);
  });
});
