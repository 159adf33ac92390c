// The desktop app in a real window under Xvfb, as the end-to-end suites start it: the web-service
// fake holding the "Checkout Flow" project, the companion kit, a settings file and a project the
// app opens on start, driven through WebKitWebDriver.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { startCompanionKit } from "./companions.mjs";
import { WebDriver } from "./webdriver.mjs";
import { CLIENT_ID, CLIENT_SECRET, fakeSettings } from "./workbench.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, waitFor } from "./procs.mjs";

export const app = path.join(buildDir, "kestrion");

/** Starts a fake that prints the address it listens on as its first line. */
export async function startLineFake(argv) {
  const child = startGroup(argv, { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  return { child, line: line.trim() };
}

/**
 * The helpers of one desktop app, usable in a suite's body before `start` has run.
 * `start(options)` brings up everything, then the app unless `launch: false`:
 * - `automationTypes`: the project's types at the web service.
 * - `settings`: extra settings next to the fake service's and the kit's package store.
 * - `scenario`: what the kit's companion programs answer, if any.
 * - `files`: the project's files by path; `setup(project, iso)` runs after they are written.
 * - `prefs`: extra keys of `user.preference`; `env`: extra environment for the app.
 */
export function desktop() {
  const d = { log: [], driver: undefined };
  const log = d.log;
  d.start = async (options = {}) => {
    try {
      await start(d, options);
    } catch (err) {
      // Whatever did start ends here, with the driver's log to see why.
      await d.stop({ quiet: true });
      console.error(log.join(""));
      throw err;
    }
    return d;
  };
  /** Ends the session and everything started; prints the driver's log when the run failed. */
  d.stop = async ({ quiet = false } = {}) => {
    try {
      await d.driver?.deleteSession();
    } catch (err) {
      if (!quiet) console.error("closing the session failed:", err.message);
    }
    await stopGroup(d.driver?.child);
    await stopGroup(d.xvfb?.child);
    await stopGroup(d.web?.child);
    await d.kit?.stop();
    d.iso?.cleanup();
    // A second call, after a start that failed, has nothing left to end.
    d.driver = d.xvfb = d.web = d.kit = d.iso = undefined;
    if (process.exitCode) console.error(log.join(""));
  };

  d.js = (body, args = []) => d.driver.execute(body, args);
  d.painted = () => d.driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  /** Clicks the first element of `selector` whose text holds `text`; tells whether there was one. */
  d.click = (selector, text = "") =>
    d.js(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.innerText.includes(${JSON.stringify(text)})); el?.click(); return !!el;`);
  /** Runs a program on the display, e.g. xdotool. */
  d.x = (args, { timeout = 15000 } = {}) => spawnSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: d.xvfb.display }, encoding: "utf8", timeout });
  /** xdotool on the app's window, e.g. `["windowfocus", "--sync", "key", "ctrl+s"]`: real X events, which WebDriver's never are. */
  d.xdo = (args, options) => d.x(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kestrion$", ...args], options);
  /** The whole screen into test-artifacts/. */
  d.shoot = (name) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, name)], { env: { ...process.env, DISPLAY: d.xvfb.display } });
  };

  /**
   * Starts a driver and the app in a session. With `answerMs`, a session that has not answered by
   * then gets one more driver (now and then a fresh driver's first session never answers right
   * after an app ended), with the processes printed to see why. `binary` starts the app another
   * way (a script that ends by running it).
   */
  d.launch = async ({ answerMs, binary = app } = {}) => {
    for (let attempt = 1; ; attempt++) {
      d.driver = await WebDriver.start(d.iso.env, log);
      const session = d.driver.newSession(binary, { browserName: "kestrion" }).then(() => true);
      if (!answerMs) return session;
      session.catch(() => {});
      if (await Promise.race([session, new Promise((r) => setTimeout(() => r(false), answerMs))])) return true;
      console.error(
        `launch ${attempt} did not answer in ${answerMs / 1000} s; processes:`,
        spawnSync("ps", ["-eo", "pid,ppid,stat,etime,args"], { encoding: "utf8" })
          .stdout.split("\n")
          .filter((l) => /kestrion|WebKit/.test(l))
          .join("\n"),
      );
      await stopGroup(d.driver.child);
      if (attempt === 2) throw new Error("the app did not start");
    }
  };

  /** Waits for the page and tells it it is online: the test namespace has no network, and WebKit would stop at "No internet!". */
  d.online = async () => {
    await waitFor(() => d.js("return document.readyState === 'complete'"), { what: "the page" });
    await d.js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
  };
  const SIGN_IN_OR_WORKSPACE = "return !!document.querySelector('[data-testid=sign-in]') || !!document.querySelector('[data-testid=workspace]')";
  const LOG_IN = "const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('Log In')); b?.click(); return null;";
  /** Past the sign-in screen: one click on Log In, then the open project's explorer. */
  d.signIn = async () => {
    await d.online();
    await waitFor(() => d.js(SIGN_IN_OR_WORKSPACE), { what: "the sign-in screen", timeoutMs: 40000 });
    await d.js(LOG_IN);
    await waitFor(() => d.js("return !!document.querySelector('[data-testid=explorer-row]')"), { what: "the explorer of the open project", timeoutMs: 40000 });
  };
  /** Past the sign-in screen, clicking Log In until the workspace shows. */
  d.signInUntilWorkspace = async () => {
    await d.online();
    await waitFor(() => d.js(SIGN_IN_OR_WORKSPACE), { what: "the sign-in screen", timeoutMs: 40000 });
    await waitFor(async () => (await d.js("return !!document.querySelector('[data-testid=workspace]')")) || d.click("button", "Log In"), { what: "the Log In button" });
  };
  /** Clicks Log In until the open project's explorer shows, from whatever screen the app starts on. */
  d.signInUntilExplorer = async ({ timeoutMs = 60000 } = {}) => {
    await d.online();
    await waitFor(
      async () =>
        (await d.js("return !!document.querySelector('[data-testid=explorer-row]')")) ||
        ((await d.js("const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('Log In')); b?.click(); return false;")) ?? false),
      { what: "the explorer of the open project", timeoutMs },
    );
  };

  return d;
}

/** A desktop app started with `options`, see `desktop`. */
export const startDesktop = (options) => desktop().start(options);

async function start(d, { automationTypes = { web: true }, settings = {}, scenario, files = {}, setup, prefs = {}, env = {}, launch = true }) {
  const started = await startLineFake(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET]);
  d.web = { child: started.child, base: "http://" + started.line.replace("listening on ", "") };
  await fetch(d.web.base + "/__script", {
    method: "POST",
    body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: automationTypes, setup_complete: true, mode: "native" }] }),
  });
  d.xvfb = await startXvfb();
  d.iso = isolatedEnv({ DISPLAY: d.xvfb.display, KESTRION_AUTOMATION: "1", ...env });
  d.kit = await startCompanionKit(d.iso.root, d.web.base);
  d.kit.prepare();
  if (scenario) d.kit.scenario(scenario);
  Object.assign(d.iso.env, d.kit.env);
  writeFileSync(d.iso.env.KESTRION_SETTINGS, JSON.stringify(fakeSettings(d.web.base, { ...settings, packageStoreUrl: d.kit.store.base }, CLIENT_ID, CLIENT_SECRET)));

  const project = path.join(d.iso.root, "projects", "shop");
  d.project = project;
  for (const [rel, text] of Object.entries({ "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }), ...files })) {
    mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
    writeFileSync(path.join(project, rel), text);
  }
  mkdirSync(project, { recursive: true });
  await setup?.(project, d.iso);
  const prefsDir = path.join(d.iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".preferences");
  mkdirSync(prefsDir, { recursive: true });
  writeFileSync(
    path.join(prefsDir, "user.preference"),
    JSON.stringify({ theme: "dark", lastOpenProject: project, projects: [project], behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false }, ...prefs }),
  );

  if (launch) await d.launch();
}
