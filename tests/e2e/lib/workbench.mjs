// The set-up most end-to-end suites share: the web-service fake, the companion kit (the workspace
// starts only once the companion programs are installed), a settings file pointing kestrion-host at
// them, the page server with its relay, Debian's Chromium, and pages configured like the real
// shell's (config init script, CORS for the fake, which answers without it).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { startCompanionKit } from "./companions.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, stopGroup, waitFor } from "./procs.mjs";
import { launchChromium, startUiServer } from "./relay.mjs";

export const hostBinary = path.join(buildDir, "kestrion-host");
export const distDir = path.join(repoRoot, "ui", "dist-e2e");
export const CLIENT_ID = "e2e-client";
export const CLIENT_SECRET = "e2e-secret";
/** The host's settings pointed at the local web-service fake and the fake browser, plus `extra`. */
export function fakeSettings(webBase, extra = {}, clientId = CLIENT_ID, clientSecret = CLIENT_SECRET) {
  return {
    webServiceBaseUrl: webBase,
    oauthClientId: clientId,
    oauthClientSecret: clientSecret,
    urlOpener: path.join(repoRoot, "tests/fakes/browser.py"),
    allowLoopbackHttp: true,
    ...extra,
  };
}

export const DEFAULT_PROJECTS = [
  {
    name: "Checkout Flow",
    project_uniq_id: "p-1",
    automation_types: { web: true, api: true },
    setup_complete: true,
    mode: "native",
  },
];

const post = (base) => (p, body) =>
  fetch(base + p, {
    method: body === undefined ? "GET" : "POST",
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then((r) => r.json());

/**
 * Starts a fake from tests/fakes (or an absolute path) and resolves once it announced its port
 * ("PORT n" or "listening on host:port"): {child, base, control(path, body?)}.
 */
export async function startFake(script, args = []) {
  const file = path.isAbsolute(script) ? script : path.join(repoRoot, "tests/fakes", script);
  const child = startGroup(["/usr/bin/python3", file, ...args], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = (
    await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve))
  ).trim();
  const base =
    "http://" + (line.startsWith("PORT ") ? `127.0.0.1:${line.slice(5).trim()}` : line.replace("listening on ", ""));
  return { child, base, line, control: post(base) };
}

/** Writes `files` ({relative path: text}) under `dir`; a project needs at least "qzp.json". */
export function writeFiles(dir, files) {
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    writeFileSync(path.join(dir, rel), text);
  }
  return dir;
}

/** Preferences of a user who has seen the first-run tips, for `signInAndOpen`'s `userPreference`. */
export const returningUser = { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } };

/**
 * Starts everything a suite needs. `settings` are merged over the defaults written to
 * settings.json; `hostEnv` is added to kestrion-host's environment; `projects` is the account's
 * project list on the web-service fake. Returns the workbench; call `stop()` in `after`.
 */
export async function startWorkbench({
  name = "e2e",
  settings = {},
  hostEnv = {},
  projects = DEFAULT_PROJECTS,
  versions,
} = {}) {
  const web = await startFake("web_service.py", ["--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET]);
  const iso = isolatedEnv();
  const kit = await startCompanionKit(iso.root, web.base);
  kit.prepare(versions);
  Object.assign(iso.env, kit.env, hostEnv);
  const settingsFile = path.join(iso.root, "settings.json");
  writeFileSync(
    settingsFile,
    JSON.stringify(
      fakeSettings(web.base, { aiServiceUrl: "ws://127.0.0.1:9", packageStoreUrl: "http://127.0.0.1:9", ...settings }),
    ),
  );
  const log = [];
  const server = await startUiServer({
    distDir,
    hostArgv: [hostBinary],
    env: iso.env,
    log,
  });
  const browser = await launchChromium();
  if (projects) await web.control("/__script", { projects });

  const wb = {
    web,
    kit,
    iso,
    server,
    browser,
    log,
    settingsFile,
    /** A folder under the suite's temp root, filled with `files`. */
    project(folder, files) {
      return writeFiles(path.join(iso.root, "projects", folder), files);
    },
    /** A page with the shell's config (`config` merged over it), screenshots under test-artifacts. */
    async openPage({ config = {}, viewport = { width: 1280, height: 800 }, shotPrefix = name } = {}) {
      const context = await browser.newContext({ viewport });
      await context.addInitScript(
        (c) => {
          window.__KESTRION_CONFIG__ = c;
          Object.defineProperty(Navigator.prototype, "onLine", {
            get: () => true,
          });
        },
        {
          webAppUrl: web.base,
          s3BucketUrl: kit.store.base,
          webAppClientId: CLIENT_ID,
          webAppClientSecret: CLIENT_SECRET,
          docsUrl: "http://127.0.0.1:9/docs",
          supportAddress: "support@kestrion.dev",
          downloadPageUrl: "http://127.0.0.1:9/download",
          ...config,
        },
      );
      await context.route(`${web.base}/**`, async (route) => {
        const cors = {
          "access-control-allow-origin": new URL(server.url).origin,
          "access-control-allow-headers": "authorization, content-type",
          "access-control-allow-methods": "GET, POST, PUT, DELETE",
        };
        if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
        try {
          const response = await route.fetch();
          await route.fulfill({
            response,
            headers: { ...response.headers(), ...cors },
          });
        } catch {
          await route.abort("connectionrefused");
        }
      });
      const page = await context.newPage();
      page.errors = [];
      page.on("pageerror", (err) => page.errors.push(err.message));
      page.shot = async (file) => {
        mkdirSync(artifactsDir, { recursive: true });
        await page.screenshot({
          path: path.join(artifactsDir, `${shotPrefix}-${file}.png`),
        });
      };
      page.service = (service, args = {}) =>
        page.evaluate(([n, a]) => window.__kestrionTest.invokeService(n, a), [service, args]);
      page.command = (command, args = {}) =>
        page.evaluate(([n, a]) => window.__kestrionTest.invokeCommand(n, a), [command, args]);
      return page;
    },
    /**
     * Signs in through the fake and opens `project` from the welcome screen's recent projects,
     * as a user would; resolves once the workspace is shown. `userPreference` is merged into the
     * stored user preference (e.g. behaviourTracking to skip first-run tips); `path` names another
     * page of the end-to-end build (e.g. "e2e/run-app.html").
     */
    async signInAndOpen(page, project, { userPreference = {}, path: pagePath = "" } = {}) {
      await page.goto(server.url + pagePath);
      await page.click("text=Log In", { timeout: 30000 });
      await page.waitForSelector("[data-testid=welcome]", { timeout: 30000 });
      const prefsDir = path.join(await page.service("path.appDataDir"), ".preferences");
      const userFile = path.join(prefsDir, "user.preference");
      let user = {};
      try {
        user = JSON.parse(readFileSync(userFile, "utf8"));
      } catch {
        mkdirSync(prefsDir, { recursive: true });
      }
      const known = user.projects ?? [];
      writeFileSync(
        userFile,
        JSON.stringify({
          ...user,
          ...userPreference,
          projects: known.includes(project) ? known : [project, ...known],
        }),
      );
      await page.reload();
      await page
        .locator("[data-testid=recent-project]", {
          hasText: path.basename(project),
        })
        .first()
        .click();
      await page.waitForSelector("[data-testid=workspace]", { timeout: 30000 });
      return { prefsDir, userFile };
    },
    async stop() {
      await browser?.close();
      await server?.close();
      await stopGroup(web?.child);
      await kit?.stop();
      iso?.cleanup();
      if (process.exitCode) console.error(log.join(""));
    },
  };
  return wb;
}

/** Opens a navigation item's explorer, unless it is open already. */
export async function openNav(page, id) {
  const button = page.locator(`[data-testid=nav-item-${id}]`);
  const shown = async () =>
    (await button.getAttribute("aria-pressed")) === "true" &&
    (await page.locator("[data-testid=explorer-panel]").isVisible());
  if (!(await shown())) await button.click();
  await waitFor(shown, { what: `the ${id} explorer` });
}

/** Clicks an explorer row. The explorer redraws its trees once they are read: a click may land on a row being replaced. */
export const clickRow = (page, name) =>
  waitFor(
    () =>
      page
        .locator("[data-testid=explorer-row]", { hasText: name })
        .first()
        .click({ timeout: 3000 })
        .then(
          () => true,
          () => false,
        ),
    { what: `the row ${name}` },
  );

/** The AI service fake, checking tokens against the web-service fake at `webBase`; `control` posts to its control paths. */
export async function startAiFake(webBase) {
  const child = startGroup([process.execPath, path.join(repoRoot, "tests/fakes/ai_service.mjs"), "--web-service", webBase], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  const base = `http://127.0.0.1:${line.trim().slice(5)}`;
  const control = (p, body) =>
    fetch(base + p, body === undefined ? undefined : { method: "POST", body: JSON.stringify(body) }).then((r) => r.json());
  return { child, base, ws: base.replace("http:", "ws:"), control, script: (body) => control("/__script", body) };
}
