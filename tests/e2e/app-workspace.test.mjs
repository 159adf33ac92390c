// The app in the real window under Xvfb: sign in through the fake web service, the open
// project's explorer, a file opened from it into a tab and the tab closed again; the test opened
// again and its summary edited by typing, written to the file; a feature opened from the
// explorer, one message sent from its chat input to the AI service fake whose answer becomes a
// test file; then the assistant opened from its chat button.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { WebDriver } from "./lib/webdriver.mjs";
import { fakeSettings } from "./lib/workbench.mjs";
import { artifactsDir, buildDir, isolatedEnv, repoRoot, startGroup, startXvfb, stopGroup, treePss, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";
const GEN = "/api/v1/ws/generate_test_description_from_spec";

const FEATURE = [
  ">>summary: Sign-in with email",
  "",
  "^^^^attachments_start",
  "[",
  JSON.stringify({ type: "text", payload: { content: "<p>Three wrong passwords lock the account.</p>" } }),
  "]",
  "^^^^attachments_end",
  "",
].join("\n");

// Forty steps, a code block among every ten: an editor with enough in it to weigh on the page.
const STEPS = Array.from({ length: 40 }, (_, i) =>
  i % 10 === 5 ? `>{\nconst n${i} = ${i};\nconsole.log(n${i});\n}<` : `--Input value-- [[v${i}]] --in-- {{Login > user}} `,
).join("\n");

const ANSWER = {
  success: true,
  last_chunk: true,
  max_test_cases: 4,
  data: {
    testcases: {
      a: {
        label: "Locked after three tries",
        summary: "Three wrong passwords lock the account",
        priority: 0,
        type: "web",
        tags: ["login"],
        steps: [{ action: "Sign in with a wrong password three times" }, { verify: "The account is locked" }],
      },
    },
    questions: [],
  },
};

async function startLineFake(argv) {
  const child = startGroup(argv, { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  return { child, line: line.trim() };
}

describe("desktop app", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  let xvfb;
  let driver;
  let web;
  let ai;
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
  // The anonymous memory of the app's web process, in MB.
  const pageMemory = () => treePss(driver.child.pid).byName.WebKitWebProces ?? 0;
  const click = (selector, text = "") =>
    js(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.innerText.includes(${JSON.stringify(text)})); el?.click(); return !!el;`);

  before(async () => {
    const started = await startLineFake(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET]);
    web = { child: started.child, base: "http://" + started.line.replace("listening on ", "") };
    await fetch(web.base + "/__script", { method: "POST", body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true }, setup_complete: true, mode: "native" }] }) });
    const aiStarted = await startLineFake([process.execPath, path.join(repoRoot, "tests/fakes/ai_service.mjs"), "--web-service", web.base]);
    ai = { child: aiStarted.child, base: `http://127.0.0.1:${aiStarted.line.slice(5)}` };
    await fetch(ai.base + "/__script", { method: "POST", body: JSON.stringify({ paths: { [GEN]: [{ steps: [{ stop_ready: true }, { send: ANSWER }] }] } }) });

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
          { aiServiceUrl: ai.base.replace("http:", "ws:"), vectorSearchTimeoutSeconds: "5", packageStoreUrl: kit.store.base },
          CLIENT_ID,
          CLIENT_SECRET,
        ),
      ),
    );
    project = path.join(iso.root, "projects", "shop");
    for (const [rel, text] of Object.entries({ "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }), "feature/login.feature.vqmx": FEATURE, "test/Login.web.tc.vqmx": ">>testDataType: \n>>summary: old\n\n--Reload page-- \n", "page/Login.page.vqmx": ">>type: page\n", "test/Steps.web.tc.vqmx": `>>summary: Steps\n\n\n${STEPS}\n` })) {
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
    await stopGroup(ai?.child);
    await stopGroup(web?.child);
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
    assert.deepEqual(rows, ["test", "Login.web.tc", "Steps.web.tc"]);
    await js("[...document.querySelectorAll('[data-testid=explorer-row]')].find((r) => r.innerText.includes('Login.web.tc')).click(); return null;");
    await waitFor(() => js("return document.querySelectorAll('[data-testid=file-tab]').length === 1 && !!document.querySelector('[data-testid=editor-host]')"), { what: "the file's tab" });
    await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    shootDisplay("app-workspace-tab.png");
    await js("document.querySelector('[data-testid=file-tab] [aria-label=\"Close tab\"]').click(); return null;");
    await waitFor(() => js("return document.querySelectorAll('[data-testid=file-tab]').length === 0 && !!document.querySelector('[data-testid=new-file-panel]')"), { what: "the tab to close" });
    await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    shootDisplay("app-workspace.png");
  });

  test("closing every tab gives back what their editors used", async () => {
    const before = pageMemory();
    const file = path.join(project, "test", "Steps.web.tc.vqmx");
    for (let i = 0; i < 10; i++) {
      await waitFor(() => click("[data-testid=explorer-tree-test_case] [data-testid=explorer-row]", "Steps.web.tc"), { what: "the test in the explorer" });
      await waitFor(() => js(`return !!document.querySelector('[data-testid=test-case-editor][data-path="${file}"] [data-testid=step-list]')`), { what: "its steps" });
      await js("document.querySelector('[data-testid=file-tab] [aria-label=\"Close tab\"]').click(); return null;");
      await waitFor(() => js("return document.querySelectorAll('[data-testid=file-tab]').length === 0"), { what: "the tab to close" });
    }
    const closed = pageMemory();
    // Without the release WebKit keeps some 25 MB of the ten editors until the system runs low.
    await waitFor(() => pageMemory() < before + 15, {
      what: `the page's memory back within 15 MB of ${before.toFixed(1)} MB (${closed.toFixed(1)} MB when the last tab closed)`,
      intervalMs: 500,
    });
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

  test("a message from the feature editor becomes a test file", async () => {
    await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
    // The test namespace has no network; WebKit would say so and stop at "No internet!".
    await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=sign-in]') || !!document.querySelector('[data-testid=workspace]')"), { what: "the sign-in screen", timeoutMs: 40000 });
    await waitFor(async () => (await js("return !!document.querySelector('[data-testid=workspace]')")) || click("button", "Log In"), { what: "the Log In button" });
    await waitFor(() => js("return !!document.querySelector('[data-testid=navigation-bar]') && !!document.querySelector('[data-testid=nav-item-feature]')"), { what: "the workspace", timeoutMs: 40000 });
    await waitFor(() => js("return !!document.querySelector('[data-testid=explorer-panel]')"), { what: "the explorer", timeoutMs: 40000 });
    if (!(await js("return !!document.querySelector('[data-testid=explorer-tree-feature]')"))) await js("document.querySelector('[data-testid=nav-item-feature]').click(); return null;");
    await waitFor(() => click("[data-testid=explorer-tree-feature] [data-testid=explorer-row]", "login"), { what: "the feature in the explorer" });
    await waitFor(() => js("return !!document.querySelector('[data-testid=feature-editor] input[aria-label=Message]')"), { what: "the feature editor", timeoutMs: 40000 });
    await painted();
    shootDisplay("app-ai-feature.png");

    const box = Object.values(await driver.findCss("[data-testid=feature-editor] input[aria-label=Message]"))[0];
    await driver.cmd("POST", `/element/${box}/value`, { text: "cover the lock-out" });
    await driver.cmd("POST", `/element/${box}/value`, { text: "\uE007" });
    const file = path.join(project, "test", "login", "Locked_after_three_tries.web.tc.vqmx");
    try {
      await waitFor(() => existsSync(file), { what: "the generated test file", timeoutMs: 40000 });
    } finally {
      await painted().catch(() => {});
      shootDisplay("app-ai-generated.png");
    }
    assert.match(readFileSync(file, "utf8"), /Sign in with a wrong password three times --> The account is locked/);
    const sent = (await (await fetch(ai.base + "/__log")).json()).find((e) => e.path === GEN && e.message?.data?.spec_doc)?.message.data;
    assert.equal(sent?.message, "cover the lock-out");
  });

  test("a recording started from the test-case editor shows its steps and their review", async () => {
    const ev = (e) => ({ out: `[[QZP Event]] ${JSON.stringify(e)}` });
    const at = 1_700_000_000_000;
    kit.scenario({
      rules: [
        {
          program: "qzp-recorder",
          contains: ["browser=chromium"],
          // The test's steps are replayed first; the recording starts once screenshots are on again.
          script: [
            { out: "[[QZP Browser Opened]] {}" },
            {
              stdin: [
                {
                  match: "^disable_screenshot::false",
                  script: [
                    ev({ action: "input", value: "bob", elementType: "input", target: "#user", locatorType: "CSS", name: "user", page: "Login", time: at }),
                    ev({ action: "click", elementType: "button", target: "#go", locatorType: "CSS", name: "Sign in", page: "Login", time: at + 1000 }),
                  ],
                },
              ],
              until: "^stop_recording",
            },
          ],
        },
      ],
    });
    await js("document.querySelector('[data-testid=nav-item-test_case]')?.click(); return null;");
    await waitFor(() => click("[data-testid=explorer-row]", "Login.web.tc"), { what: "the test in the explorer" });
    await waitFor(() => click("[data-testid=record-steps]"), { what: "the record button", timeoutMs: 40000 });
    try {
      await waitFor(() => js("return document.querySelectorAll('[data-testid=recorded-step-text]').length === 2"), { what: "two recorded steps", timeoutMs: 40000 });
    } finally {
      await painted().catch(() => {});
      shootDisplay("app-recorder.png");
    }
    await js("document.querySelector('[data-testid=recorder-save-test]').click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=recorder-review]')"), { what: "the review", timeoutMs: 30000 });
    await painted();
    shootDisplay("app-recorder-review.png");
    await waitFor(() => kit.running("qzp-recorder").length === 0, { what: "the recorder to stop" });
    await js("document.querySelector('[data-testid=recorder-dismiss]').click(); return null;");
    await waitFor(() => js("return !document.querySelector('[data-testid=recorder-dialog]') && !!document.querySelector('[data-testid=workspace]')"), {
      what: "the workspace again",
    });
  });

  test("the whiteboard opens from the navigation bar and takes a child node", async () => {
    await js("document.querySelector('[data-testid=nav-item-whiteboard]').click(); return null;");
    await waitFor(() => js("return document.querySelector('[data-testid=whiteboard-root]')?.innerText.includes('Checkout Flow') ?? false"), {
      what: "the whiteboard's root",
      timeoutMs: 40000,
    });
    await js(`document.querySelector("[data-testid=whiteboard-root] [title='Add New Child Node']").click(); return null;`);
    await waitFor(() => js("return !!document.querySelector('[data-testid=whiteboard-node-2]')"), { what: "the child node" });
    await painted();
    shootDisplay("app-whiteboard.png");
    await waitFor(() => existsSync(path.join(project, "database.db")), { what: "the flow database" });
  });

  test("the chat button opens the assistant", async () => {
    await js("document.querySelector('[data-testid=you-saved-dialog] button')?.click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=ai-chat-button]')"), { what: "the assistant's chat button" });
    await js("document.querySelector('[data-testid=ai-chat-button]').click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=ai-assistant-panel]')"), { what: "the assistant panel", timeoutMs: 30000 });
    await painted();
    shootDisplay("app-ai-assistant.png");
  });
  test("a run from the test-case editor streams its tree into the run panel; 100,000 lines (figures printed)", async () => {
    const T = "Login.web > Signs in";
    kit.scenario({
      rules: [
        {
          program: "qzp",
          contains: ["run"],
          script: [
            { out: "[[10:00:00]] [TOTAL-TESTS] 2" },
            { out: `[[10:00:00.000]] ${T}::[START]` },
            { out: `[[10:00:00.100]] ${T}::Open page::[BEGIN]` },
            { out: `[[10:00:01.350]] ${T}::Open page::[END]` },
            { out: `[[10:00:01.400]] ${T}::\u001b[32mType the user\u001b[0m::[BEGIN]` },
            { wait_file: "go-on", timeout: 60 },
            { out: `[[10:00:02.000]] ${T}::\u001b[32mType the user\u001b[0m::[END]` },
            { out: `[[10:00:02.100]] ${T}::[PASS]` },
            { out: "[[10:00:03.000]] Login.web > Is locked::[START]" },
            { out: "[[10:00:03.500]] Login.web > Is locked::[WARN] slow page" },
            { out: "[[10:00:04.000]] Login.web > Is locked::[FAIL]" },
          ],
        },
      ],
    });
    const title = () => js("return document.querySelector('[data-testid=run-panel-title]')?.innerText ?? ''");
    await js("document.querySelector('[data-testid=you-saved-dialog] button')?.click(); document.querySelector('[data-testid=ai-assistant-panel] [aria-label=Close]')?.click(); return null;");
    await waitFor(() => click("[data-testid=file-tab]", "Login.web.tc"), { what: "the test's tab" });
    await waitFor(() => js("const b = document.querySelector('[data-testid=test-case-header] [data-testid=run-button]'); return !!b && !b.disabled;"), {
      what: "the RUN button",
      timeoutMs: 40000,
    });
    await js("document.querySelector('[data-testid=test-case-header] [data-testid=run-button]').click(); return null;");
    try {
      await waitFor(async () => /^Running tests \(1\/2\)|^Running tests \(0\/2\)/.test(await title()) && (await js("return document.body.innerText.includes('Type the user')")), {
        what: "the running tree",
        timeoutMs: 40000,
      });
    } finally {
      await painted().catch(() => {});
      shootDisplay("app-run-running.png");
    }
    writeFileSync(path.join(iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".dependencies", "go-on"), "");
    try {
      await waitFor(async () => /^Total tests run: 2 \(1 passed, 1 failed\)/.test(await title()), { what: "the finished run", timeoutMs: 40000 });
    } finally {
      await painted().catch(() => {});
      shootDisplay("app-run-finished.png");
    }
    const durations = await js("return [...document.querySelectorAll('[data-testid=run-node-duration]')].map((e) => e.innerText)");
    assert.ok(durations.includes("1.25s"), `durations: ${durations}`);

    // 100,000 lines in the real window: figures only, never asserted.
    kit.scenario({ rules: [{ program: "qzp", contains: ["run"], script: [{ tree: { tests: 1000, steps: 49, name: "Checkout" } }] }] });
    await js(`window.__frames = { long: 0, max: 0, at: [], t0: performance.now() };
      let last = performance.now();
      const tick = (t) => { const d = t - last; last = t; if (d > 100) { window.__frames.long += 1; window.__frames.at.push([Math.round(t - window.__frames.t0), Math.round(d)]); } window.__frames.max = Math.max(window.__frames.max, d); window.__frames.raf = requestAnimationFrame(tick); };
      window.__frames.raf = requestAnimationFrame(tick); return null;`);
    const finished = () => kit.fakeRuns().filter((r) => r[0] === "qzp" && r[1].includes("run")).length;
    const memoryBefore = pageMemory();
    const before = finished();
    const started = Date.now();
    await js("document.querySelector('[data-testid=test-case-header] [data-testid=run-button]').click(); return null;");
    await waitFor(() => finished() > before, { what: "the fake runner finished", timeoutMs: 120000 });
    const printed = Date.now();
    await waitFor(async () => /^Total tests run: 1000 \(1000 passed, 0 failed\)/.test(await title()), { what: "the long run's end", timeoutMs: 120000, intervalMs: 50 });
    const done = Date.now();
    const dom = await js("return document.querySelectorAll('[data-testid=run-panel] *').length");
    const frames = await js("cancelAnimationFrame(window.__frames.raf); return window.__frames;");
    await painted();
    shootDisplay("app-run-long.png");
    await js("document.querySelector('[data-testid=run-clear]').click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=run-empty]')"), { what: "the cleared panel" });
    const cleared = pageMemory();
    // Without the release WebKit keeps some 20-35 MB of the cleared run until the system runs low.
    await waitFor(() => pageMemory() < memoryBefore + 10, {
      what: `the page's memory back within 10 MB of ${memoryBefore.toFixed(1)} MB before the run (${cleared.toFixed(1)} MB on Clear)`,
      intervalMs: 500,
    });
    console.log(
      `# real window, 100,000 lines: runner done ${printed - started} ms after RUN, tree complete ${done - printed} ms after that; ` +
        `panel DOM ${dom} nodes; web process ${memoryBefore.toFixed(1)} MB anonymous before the run, ${cleared.toFixed(1)} on Clear, ${pageMemory().toFixed(1)} after; frames over 100 ms: ${frames.long}, longest ${Math.round(frames.max)} ms; long frames [ms after the start, length]: ${JSON.stringify(frames.at)}; tree complete ${done - started} ms after the start`,
    );
    assert.ok(dom < 1000, `the panel holds ${dom} DOM nodes`);
  });
});
