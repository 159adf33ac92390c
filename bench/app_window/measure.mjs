// The interface figures taken once more in the real window: build/kestrion (WebKitGTK) under Xvfb,
// driven by WebKitWebDriver, against the fake web service and the companion kit. Each project gets
// its own app session. Timed in the page with performance.now(); keys are real WebDriver key input
// (element send keys), timed from the page's keydown. Prints figures; asserts nothing on time.
//
// WebKit has no scheduler.postTask: "end of the frame" is a timer posted from the frame's
// callbacks, so tasks queued before it count too.
import { mkdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { startCompanionKit } from "../../tests/e2e/lib/companions.mjs";
import { WebDriver } from "../../tests/e2e/lib/webdriver.mjs";
import { codeTextJs } from "../../tests/e2e/lib/codeEditor.mjs";
import { fakeSettings } from "../../tests/e2e/lib/workbench.mjs";
import { artifactsDir, buildDir, isolatedEnv, processTree, repoRoot, startGroup, startXvfb, stopGroup, treePss, waitFor } from "../../tests/e2e/lib/procs.mjs";
import { LARGE_JSON_LINES, LOGIN_PAGE, QZP, apiCollection, bigConstants, bigTest, explorerFiles, jsonBody } from "../lib/projects.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "bench-client";
const CLIENT_SECRET = "bench-secret";
const only = process.env.APP_BENCH_ONLY?.split(",");

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s.at(-1).toFixed(1)} ms over ${s.length}`;
};
const note = (text) => console.error(`.. ${text}`);

// In the page: the end of the frame after the next one that `ready` holds in, from t0.
const AFTER_FRAME = "const afterFrame = (fn) => setTimeout(fn);";
const CLICK_UNTIL = `
  const [clickSel, readySel, visible, done] = arguments;
  ${AFTER_FRAME}
  const t0 = performance.now();
  document.querySelector(clickSel).click();
  const shown = () => { const el = document.querySelector(readySel); return el && (!visible || el.checkVisibility()); };
  const poll = () => {
    if (shown()) return afterFrame(() => done(performance.now() - t0));
    if (performance.now() - t0 > 25000) return done(-1);
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

async function startLineFake(argv) {
  const child = startGroup(argv, { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  return { child, line: line.trim() };
}

let xvfb;
let web;
let kit;
let iso;
let driver;
const log = [];
const shoot = (file) => {
  mkdirSync(artifactsDir, { recursive: true });
  spawnSync("import", ["-window", "root", path.join(artifactsDir, file)], { env: { ...process.env, DISPLAY: xvfb.display } });
};
const js = (body, args) => driver.execute(body, args);
const painted = () => driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
const clickUntil = async (clickSel, readySel, visible = false) => {
  const ms = await driver.executeAsync(CLICK_UNTIL, [clickSel, readySel, visible]);
  if (ms < 0) throw new Error(`${readySel} did not show after clicking ${clickSel}`);
  return ms;
};
const clickRow = (tree, text) =>
  js(
    `const row = [...document.querySelectorAll(arguments[0] + " [data-testid=explorer-row]")].find((r) => r.innerText.trim() === arguments[1]); row?.click(); return !!row;`,
    [tree, text],
  );
const keysTo = async (selector, text) => {
  const el = Object.values(await driver.findCss(selector))[0];
  await driver.cmd("POST", `/element/${el}/value`, { text });
};

function writeProject(name, files) {
  const project = path.join(iso.root, "projects", name);
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
    writeFileSync(path.join(project, rel), text);
  }
  return project;
}

// A new app session that opens `project` from the user preference, signed in.
async function openApp(project) {
  const prefs = path.join(iso.env.XDG_DATA_HOME, "dev.kestrion.workbench", ".preferences");
  mkdirSync(prefs, { recursive: true });
  writeFileSync(
    path.join(prefs, "user.preference"),
    JSON.stringify({
      theme: "dark",
      lastOpenProject: project,
      projects: [project],
      behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: true },
    }),
  );
  await driver.newSession(app, { browserName: "kestrion" });
  await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
  // Without a network WebKit says it is offline and the app stops at "No internet!".
  await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
  await js(COLD_WATCH);
  // Log In again only after a while: a new sign-in refuses the answer of the one before it, so
  // clicking on every poll never signs in on a loaded machine.
  let lastLogIn = 0;
  await waitFor(
    async () => {
      if (await js("return !!document.querySelector('[data-testid=workspace]')")) return true;
      if (Date.now() - lastLogIn < 10000) return false;
      const clicked = await js("const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('Log In')); b?.click(); return !!b;");
      if (clicked) lastLogIn = Date.now();
      return false;
    },
    { what: "the workspace", timeoutMs: 60000 },
  );
  await waitFor(() => js("return !!document.querySelector('[data-testid=explorer-row]')"), { what: "the explorer", timeoutMs: 120000, intervalMs: 20 });
  return waitFor(() => js("return window.__cold?.painted === undefined ? null : window.__cold"), { what: "the first row painted" });
}

// Cold, in the page's clock: from the frame that first holds the workspace to the end of the
// frame that first holds an explorer row. A workspace there before the watch counts from then.
const COLD_WATCH = `
  const cold = (window.__cold = {});
  const look = () => {
    if (cold.workspace === undefined && document.querySelector("[data-testid=workspace]")) cold.workspace = performance.now();
    if (cold.workspace !== undefined && cold.row === undefined && document.querySelector("[data-testid=explorer-row]")) {
      cold.row = performance.now();
      requestAnimationFrame(() => setTimeout(() => { cold.painted = performance.now(); }));
      return;
    }
    requestAnimationFrame(look);
  };
  look();
  return null;`;

// The first API of the collection `name` in the explorer, opened.
async function openApi(name) {
  await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-api]'); n?.click(); return !!n;"), { what: "the APIs item" });
  await waitFor(() => clickRow("[data-testid=explorer-panel]", name), { what: "the API file in the explorer" });
  await waitFor(() => js("const r = document.querySelector('[data-testid=api-collection-editor] [data-testid=function-row]'); r?.click(); return !!r;"), { what: "the API's row" });
}

async function editorHost() {
  const names = ["Login", "Cart", "Pay"];
  const files = { "qzp.json": QZP, "page/Login.page.vqmx": LOGIN_PAGE, "api/items.api.vqmx": apiCollection(jsonBody(2000)) };
  for (const n of names) files[`test/${n}.web.tc.vqmx`] = `>>summary: ${n}\n\n\n--Reload page-- \n--Input value-- [[ann]] --in-- {{Login > user}} \n`;
  const project = writeProject("shop", files);
  await openApp(project);
  const tests = names.map((n) => path.join(project, "test", `${n}.web.tc.vqmx`));
  const ready = (p) => `[data-testid=test-case-editor][data-path="${p}"] [data-testid=step-list]`;
  const tree = "[data-testid=explorer-tree-test_case]";
  for (const [i, p] of tests.entries()) {
    await waitFor(() => clickRow(tree, path.basename(p, ".vqmx")), { what: `${p} in the explorer` });
    await waitFor(() => js("return !!document.querySelector(arguments[0])", [ready(p)]), { what: `the editor of ${p}` });
    if (i === 0) await new Promise((r) => setTimeout(r, 500));
  }
  const switches = [];
  for (let round = 0; round < 10; round++)
    for (const p of tests) switches.push(await clickUntil(`[id="file-tab-item-${p}"]`, ready(p), true));
  console.log(`real window, tab switch to a small test case: ${stats(switches.slice(3))} (budget 50 ms)`);
  await painted();
  shoot("bench-app-window-tabs.png");

  // The API's JSON body in the code editor.
  await openApi("items.api");
  await waitFor(
    () => js("const t = [...document.querySelectorAll('[data-testid=api-function-editor] [role=tab]')].find((x) => x.innerText.trim() === 'Body'); t?.querySelector('button').click(); return !!t;"),
    { what: "the Body tab" },
  );
  const area = "[data-testid=request-body-editor] .cm-content";
  const text = `${codeTextJs(area)}`;
  await waitFor(() => js("return document.querySelectorAll('[data-testid=request-body-editor] .token').length > 50"), { what: "the coloured body" });
  // The caret in the middle, on screen: only the lines near the screen are drawn.
  await js(
    `const view = document.querySelector(arguments[0]).cmTile.root.view;
     const at = view.state.doc.toString().indexOf('"item 1000"');
     view.focus();
     view.dispatch({ selection: { anchor: at + 6 }, effects: view.constructor.scrollIntoView(at, { y: "center" }) });
     return null;`,
    [area],
  );
  await waitFor(() => js(`return [...document.querySelectorAll(arguments[0] + " .cm-line")].some((l) => l.textContent.includes('"item 1000"'))`, [area]), { what: "line 1000 drawn" });
  await js(
    `
     window.__keys = [];
     window.__edits = [];
     let t0 = 0;
     // When the editor's input event comes, the browser has made its own edit: the part of a
     // keystroke that is the browser's, before the page's handlers and the colouring run.
     document.addEventListener("input", () => window.__edits.push(performance.now() - t0), true);
     document.addEventListener("keydown", () => {
       const start = (t0 = performance.now());
       // The edit is in the next frame; the timer runs once that frame is painted.
       requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - start)));
     }, true);
     return null;`,
    [area],
  );
  // Each key once the one before is painted.
  const pressAll = async (keys) => {
    for (const [i, k] of keys.entries()) {
      await keysTo(area, k);
      await waitFor(() => js("return window.__keys.length > arguments[0]", [i]), { what: "the key's paint", intervalMs: 20 });
      await new Promise((r) => setTimeout(r, 60));
    }
  };
  const keys = [..."edited", ...Array.from({ length: 24 }, (_, i) => (i % 2 ? "x" : "\uE003"))];
  await pressAll(keys);
  // "edited", then 12 times a Backspace and an x: "edite" and an x before the number.
  const typed = await js(`return ${text}.includes('"item editex1000"')`);
  console.log(
    `real window, keystroke to coloured paint, 2,000-line JSON: ${stats(await js("return window.__keys"))} (budget under 10 ms median, 30 ms worst)${typed ? "" : "; the text did not change"}`,
  );
  const held = await js("return document.querySelectorAll(arguments[0] + ' .cm-line').length", [area]);
  const edits = await js("return window.__edits");
  // The editor makes a typed key's edit itself, before any input event: there may be none.
  console.log(`  of it, keydown to the editor's input event (the browser's own edit): ${edits.length ? stats(edits) : "no input events"}; ${held} lines drawn`);
  // Enter and Backspace in the middle: a line cut in two (the new line takes the indent) and joined
  // again, the thousand lines after it moving down and back.
  await js("window.__keys = []; return null;");
  // Two Backspaces join them: the editor takes an indent's two spaces in one.
  await pressAll(Array.from({ length: 21 }, (_, i) => (i % 3 ? "\uE003" : "\uE007")));
  const rejoined = await js(`return ${text}.includes('"item editex1000"')`);
  console.log(
    `real window, Enter and Backspace in the middle of it: ${stats(await js("return window.__keys"))} (budget under 10 ms median, 30 ms worst)${rejoined ? "" : "; the text did not come back"}`,
  );
  await painted();
  shoot("bench-app-window-json.png");

  // The same letters in the middle of a 100,000-line body, put in the editor as one paste.
  await js(
    `const view = document.querySelector(arguments[0]).cmTile.root.view;
     const rows = [];
     for (let i = 0; rows.length < 99998; i++)
       rows.push(\`  "key\${i}": { "id": \${i}, "name": "item \${i}", "tags": ["a", "b"], "active": \${i % 2 === 0} },\`);
     rows[rows.length - 1] = rows[rows.length - 1].slice(0, -1);
     const body = ["{", ...rows, "}"].join("\\n");
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: body } });
     const at = body.indexOf('"item 50000"');
     view.dispatch({ selection: { anchor: at + 6 }, effects: view.constructor.scrollIntoView(at, { y: "center" }) });
     return null;`,
    [area],
  );
  await waitFor(() => js(`return [...document.querySelectorAll(arguments[0] + " .cm-line")].some((l) => l.textContent.includes('"item 50000"'))`, [area]), { what: "line 50,000 drawn" });
  await new Promise((r) => setTimeout(r, 500));
  await js("window.__keys = []; return null;");
  await pressAll(keys);
  const lines = await js(`return ${text}.split("\\n").length`);
  const typedLong = await js(`return ${text}.includes('"item editex50000"')`);
  console.log(
    `real window, keystroke to coloured paint, ${lines.toLocaleString("en")}-line JSON: ${stats(await js("return window.__keys"))} (budget 16 ms median)${typedLong ? "" : "; the text did not change"}`,
  );
  await driver.deleteSession();
  await largeBody();
}

// Real X keys to the app's window, as a user's.
const xkeys = (...keys) => {
  const x = spawnSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Kestrion$", "windowfocus", "--sync", "key", ...keys], {
    env: { ...process.env, DISPLAY: xvfb.display },
    encoding: "utf8",
    timeout: 15000,
  });
  if (x.status !== 0) throw new Error(`xdotool: ${x.stderr}`);
};

// A 5 MB JSON body in the code editor: the time from the Body tab's click to the end of the frame
// that shows its coloured lines, five times; then select-all and copy, the copy pasted back over it.
// No screen of the app shows a body this size read-only in the code editor (the dry run's response
// view takes over past 100 KB), so it is an API's request body, never edited before the copy.
async function largeBody() {
  const project = writeProject("large", {
    "qzp.json": QZP,
    "test/a.web.tc.vqmx": ">>summary: a\n",
    "api/large.api.vqmx": apiCollection(jsonBody(LARGE_JSON_LINES)),
  });
  await openApp(project);
  await openApi("large.api");
  const tab = (n) => `[data-testid=api-function-editor] [role=tab]:nth-child(${n}) button`;
  const area = "[data-testid=request-body-editor] .cm-content";
  const opens = [];
  for (let i = 0; i < 5; i++) {
    await waitFor(() => js("const b = document.querySelector(arguments[0]); b?.click(); return !!b && !document.querySelector(arguments[1]);", [tab(2), area]), { what: "the Headers tab" });
    await painted();
    opens.push(await clickUntil(tab(3), "[data-testid=request-body-editor] .cm-line .token"));
  }
  await painted();
  shoot("bench-app-window-large-body.png");
  const text = () => js(`return ${codeTextJs(area)}`);
  const shown = await text();
  await js("document.querySelector(arguments[0]).focus(); return null;", [area]);
  xkeys("ctrl+a", "ctrl+c", "Delete");
  await waitFor(async () => (await text()) === "", { what: "the body deleted" });
  xkeys("ctrl+v");
  let pasted = "";
  await waitFor(async () => (pasted = await text()).length > 0, { what: "the copy pasted", timeoutMs: 60000 });
  console.log(
    `real window, ${(shown.length / 1e6).toFixed(1)} MB JSON opened in the code editor: ${stats(opens)} [${opens.map((x) => x.toFixed(0)).join(", ")}] ` +
      `to its first coloured frame, load ${os.loadavg()[0].toFixed(2)} (budget 300 ms); select-all and copy ` +
      `${pasted === shown ? "give the whole text" : `DO NOT give the whole text (${pasted.length} of ${shown.length} characters)`}`,
  );
  await driver.deleteSession();
}

async function explorer() {
  // Opened three times each, alternating with a project of three files: the comparison measured
  // in this run. The last session of the big one stays for the warm figures.
  const smallProject = writeProject("small", explorerFiles(3, { big: 1, users: 0 }));
  const project = writeProject("big", explorerFiles(40000));
  note("40,000 files written");
  const ms = (c) => c.painted - c.workspace;
  const colds = [];
  const smalls = [];
  for (let i = 0; i < 3; i++) {
    smalls.push(ms(await openApp(smallProject)));
    await driver.deleteSession();
    colds.push(ms(await openApp(project)));
    if (i < 2) await driver.deleteSession();
  }
  // The page's clock starts with its document: the sign-in and the workspace's own opening count too.
  const fromStart = await js("return performance.now()");
  note("project open");
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(
    `real window, Test Cases explorer, cold (workspace shown to first row painted): median ${median(colds).toFixed(0)} ms ` +
      `[${colds.map((x) => x.toFixed(0)).join(", ")}], 3 files ${median(smalls).toFixed(0)} ms, ratio ` +
      `${(median(colds) / median(smalls)).toFixed(2)}, load ${os.loadavg()[0].toFixed(2)} (budget 600 ms)`,
  );
  console.log(`  the page's start to the first row (page clock, as the driver saw it): ${fromStart.toFixed(0)} ms`);
  const tree = "[data-testid=explorer-tree-test_case]";
  const paints = [];
  for (let i = 0; i < 5; i++) {
    await clickUntil("[data-testid=nav-item-test_data]", "[data-testid=nav-section-resources]");
    paints.push(await clickUntil("[data-testid=nav-item-test_case]", `${tree} [data-testid=explorer-row]`));
  }
  const mounted = await js("return document.querySelectorAll(arguments[0]).length", [`${tree} [data-testid=explorer-row]`]);
  console.log(`real window, Test Cases explorer, warm: ${stats(paints)}, ${mounted} rows mounted (budget 500 ms)`);
  await painted();
  shoot("bench-app-window-tree.png");

  await keysTo("body", "\uE009p\uE000");
  await waitFor(() => js("return !!document.querySelector('[data-testid=quick-open] input')"), { what: "quick open" });
  const input = "[data-testid=quick-open] input";
  // The file list is read when the dialog opens: the keystrokes measured come once it is in.
  await keysTo(input, "c");
  await waitFor(() => js("return !!document.querySelector('[data-testid=quick-open-row]')"), { what: "the quick-open rows", timeoutMs: 120000 });
  await keysTo(input, "\uE003");
  await js(
    `window.__keys = [];
     window.__stale = 0;
     const input = document.querySelector(arguments[0]);
     document.addEventListener("keydown", () => {
       const t0 = performance.now();
       requestAnimationFrame(() => setTimeout(() => {
         window.__keys.push(performance.now() - t0);
         if (document.querySelector("[data-testid=quick-open-list]")?.dataset.query !== input.value) window.__stale++;
       }));
     }, true);
     return null;`,
    [input],
  );
  for (const [i, k] of [..."case1234"].entries()) {
    await keysTo(input, k);
    await waitFor(() => js("return window.__keys.length > arguments[0]", [i]), { what: "the key's paint", intervalMs: 20 });
    await new Promise((r) => setTimeout(r, 80));
  }
  const stale = await js("return window.__stale");
  console.log(
    `real window, quick open, keystroke to paint: ${stats(await js("return window.__keys"))}` +
      `${stale ? `, ${stale} painted before their list` : ""} (budget 16 ms)`,
  );
  await painted();
  shoot("bench-app-window-quick-open.png");
  await driver.deleteSession();
}

async function testCase() {
  const project = writeProject("steps", { "qzp.json": QZP, "page/Login.page.vqmx": LOGIN_PAGE, "test/big.web.tc.vqmx": bigTest() });
  await openApp(project);
  const row = "[data-testid=explorer-tree-test_case] [data-testid=explorer-row][data-path$='big.web.tc.vqmx']";
  await waitFor(() => js("return !!document.querySelector(arguments[0])", [row]), { what: "the test in the explorer" });
  const ms = await clickUntil(row, "[data-testid=test-case-editor] [data-testid=step-row]");
  console.log(`real window, 5,000-step test case: tab click to editable rows ${ms.toFixed(0)} ms (budget 500)`);
  await painted();
  shoot("bench-app-window-test-case.png");
  await driver.deleteSession();
}

// The constants editor over 10 groups x 500 constants, reached through the explorer: its opening,
// then commits of one value timed from the page's Enter keydown to the file on disk holding the new
// value. The page stamps performance.timeOrigin + now() and this script polls the file on the same
// epoch clock (WebKit rounds the page's clock to the millisecond).
async function constantsEditor() {
  const rel = "global-data/constants/big.const.vqmx";
  // A test too: the app is taken as open once its test explorer shows a row.
  const project = writeProject("constants", { "qzp.json": QZP, "test/a.web.tc.vqmx": ">>summary: a\n\n\n--Reload page-- \n", [rel]: bigConstants() });
  const file = path.join(project, rel);
  await openApp(project);
  await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-environments]'); n?.click(); return !!n;"), { what: "the environments item" });
  const row = "[data-testid=explorer-row][data-path$='big.const.vqmx']";
  await waitFor(() => js("return !!document.querySelector(arguments[0])", [row]), { what: "the constants file in the explorer" });
  const editor = "[data-testid=constants-editor-CONSTANTS]";
  const openMs = await clickUntil(row, `${editor} [data-testid=constant-group]:nth-child(10) input`);
  console.log(`real window, constants editor, 10 groups x 500 constants: open ${openMs.toFixed(0)} ms (budget 300)`);
  // When Enter went down, and when the call carrying the file text was taken for the native side
  // (the page script's JSON.stringify of the message, just before it is posted).
  await js(
    `const now = () => performance.timeOrigin + performance.now();
     window.__enter = [];
     window.__posts = [];
     document.addEventListener("keydown", (e) => e.key === "Enter" && window.__enter.push(now()), true);
     const stringify = JSON.stringify;
     JSON.stringify = function (value, ...rest) {
       if (typeof value?.cmd !== "string" || !(value.contents?.length > 100000)) return stringify.call(this, value, ...rest);
       const taken = now();
       const text = stringify.call(this, value, ...rest);
       window.__posts.push({ taken, posted: now() });
       return text;
     };
     return null;`,
  );
  const value = `${editor} input[aria-label='Value 1']`;
  await waitFor(() => js("return !!document.querySelector(arguments[0])", [value]), { what: "the first value" });
  const commits = [];
  const inPage = [];
  const after = [];
  const epoch = () => performance.timeOrigin + performance.now();
  for (let i = 0; i < 12; i++) {
    await keysTo(value, "\uE009a\uE000");
    await keysTo(value, `edited${i}`);
    await keysTo(value, "\uE007");
    let disk;
    await waitFor(
      () => {
        if (!readFileSync(file, "utf8").includes(`"value": "edited${i}"`)) return false;
        disk = epoch();
        return true;
      },
      { what: `commit ${i} on disk`, intervalMs: 1 },
    );
    const { enter, post } = await js("return { enter: window.__enter.at(-1), post: window.__posts.at(-1) }");
    commits.push(disk - enter);
    if (post) {
      inPage.push(post.taken - enter);
      after.push(disk - post.posted);
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  console.log(`real window, constants commit on disk (10 groups x 500): ${stats(commits.slice(2))} (budget 50 ms)`);
  if (inPage.length > 2) {
    console.log(`  the page, Enter until the write's message is encoded: ${stats(inPage.slice(2))}`);
    console.log(`  posted until on disk (WebKit's message to the app, kestrion's parse and write): ${stats(after.slice(2))}`);
  }
  await painted();
  shoot("bench-app-window-constants.png");
  await driver.deleteSession();
}

// PSS of the app and its WebKit processes (every descendant of the app), in MB: whole and anonymous.
function appPss() {
  const appPid = processTree(driver.child.pid).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === app;
    } catch {
      return false;
    }
  });
  if (appPid === undefined) throw new Error("no app process found");
  return treePss(appPid);
}

// Twenty tabs opened and all closed again, five times: the memory 30 s after each closing against
// the idle figure before the first cycle.
async function tabsMemory() {
  const names = Array.from({ length: 20 }, (_, i) => `T${i}`);
  const files = { "qzp.json": QZP, "page/Login.page.vqmx": LOGIN_PAGE };
  // Forty steps each, a code block among them.
  const steps = Array.from({ length: 40 }, (_, i) =>
    i % 10 === 5 ? `>{\nconst n${i} = ${i};\nconsole.log(n${i});\n}<` : `--Input value-- [[v${i}]] --in-- {{Login > user}} `,
  ).join("\n");
  for (const n of names) files[`test/${n}.web.tc.vqmx`] = `>>summary: ${n}\n\n\n${steps}\n`;
  const project = writeProject("tabs", files);
  await openApp(project);
  const tests = names.map((n) => path.join(project, "test", `${n}.web.tc.vqmx`));
  const tree = "[data-testid=explorer-tree-test_case]";
  const settleMs = 30000;
  const settle = () => new Promise((r) => setTimeout(r, settleMs));
  const mb = (x) =>
    `${x.all.toFixed(1)} MB (anonymous ${x.anon.toFixed(1)}: ${Object.entries(x.byName)
      .map(([n, v]) => `${n} ${v.toFixed(1)}`)
      .join(", ")})`;
  await waitFor(() => js("return !!document.querySelector(arguments[0])", [`${tree} [data-testid=explorer-row]`]), { what: "the explorer" });
  await settle();
  const idle = appPss();
  console.log(`real window, memory idle with the project open: ${mb(idle)}, load ${os.loadavg()[0].toFixed(2)}`);
  const ready = (p) => `[data-testid=test-case-editor][data-path="${p}"] [data-testid=step-list]`;
  for (let cycle = 1; cycle <= 5; cycle++) {
    for (const p of tests) {
      await waitFor(() => clickRow(tree, path.basename(p, ".vqmx")), { what: `${p} in the explorer` });
      await waitFor(() => js("return !!document.querySelector(arguments[0])", [ready(p)]), { what: `the editor of ${p}` });
    }
    const open = appPss();
    for (const p of tests)
      await waitFor(
        () => js(`const b = document.querySelector('[id="file-tab-item-' + arguments[0] + '"] button[aria-label="Close tab"]'); b?.click(); return !document.getElementById("file-tab-item-" + arguments[0]);`, [p]),
        { what: `the tab of ${p} closed` },
      );
    await settle();
    const closed = appPss();
    console.log(
      `real window, memory, cycle ${cycle} of 20 tabs: open ${mb(open)}; 30 s after closing them ${mb(closed)}, ` +
        `${(closed.all - idle.all).toFixed(1)} MB above idle (anonymous ${(closed.anon - idle.anon).toFixed(1)}), load ${os.loadavg()[0].toFixed(2)} (budget 10 MB, no growth)`,
    );
  }
  await driver.deleteSession();
}

// A run of 100,000 lines (1,000 tests of 49 steps) then Clear, five times: the memory 30 s after
// each Clear against the idle figure before the first run, and the page's element count beside it.
async function runMemory() {
  const project = writeProject("long-run", {
    "qzp.json": QZP,
    "page/Login.page.vqmx": LOGIN_PAGE,
    "test/Checkout.web.tc.vqmx": ">>summary: Checkout\n\n--Open page-- {{Login}}\n",
  });
  kit.scenario({ rules: [{ program: "qzp", contains: ["run"], script: [{ tree: { tests: 1000, steps: 49, name: "Checkout" } }] }] });
  await openApp(project);
  const tree = "[data-testid=explorer-tree-test_case]";
  await waitFor(() => clickRow(tree, "Checkout.web.tc"), { what: "the test in the explorer" });
  await waitFor(() => js("return !!document.querySelector('[data-testid=test-case-header] [data-testid=run-button]')"), { what: "the RUN button" });
  const settle = () => new Promise((r) => setTimeout(r, 30000));
  const elements = () => js("return document.getElementsByTagName('*').length");
  const title = () => js("return document.querySelector('[data-testid=run-panel-title]')?.innerText ?? ''");
  const mb = (x) =>
    `${x.all.toFixed(1)} MB (anonymous ${x.anon.toFixed(1)}: ${Object.entries(x.byName)
      .map(([n, v]) => `${n} ${v.toFixed(1)}`)
      .join(", ")})`;
  await settle();
  const idle = appPss();
  const idleElements = await elements();
  console.log(`real window, run memory idle with the project open: ${mb(idle)}, ${idleElements} elements, load ${os.loadavg()[0].toFixed(2)}`);
  const runs = () => kit.fakeLog().filter((e) => e.name === "qzp" && e.event === "exit" && e.argv.includes("run")).length;
  for (let cycle = 1; cycle <= 5; cycle++) {
    const before = runs();
    const started = performance.now();
    await js("document.querySelector('[data-testid=test-case-header] [data-testid=run-button]').click(); return null;");
    await waitFor(() => runs() > before, { what: "the fake runner finished", timeoutMs: 300000 });
    await waitFor(async () => /^Total tests run: 1000 /.test(await title()), { what: "the run's end in the panel", timeoutMs: 300000 });
    const ran = performance.now() - started;
    const full = appPss();
    const fullElements = await elements();
    await waitFor(() => js("const b = document.querySelector('[data-testid=run-clear]'); b?.click(); return !!b;"), { what: "Clear" });
    await waitFor(() => js("return !!document.querySelector('[data-testid=run-empty]')"), { what: "the emptied panel" });
    await settle();
    const cleared = appPss();
    const clearedElements = await elements();
    console.log(
      `real window, run memory, cycle ${cycle} of 100,000 lines (${(ran / 1000).toFixed(1)} s): done ${mb(full)}, ${fullElements} elements; ` +
        `30 s after Clear ${mb(cleared)}, ${clearedElements} elements, ${(cleared.all - idle.all).toFixed(1)} MB above idle ` +
        `(anonymous ${(cleared.anon - idle.anon).toFixed(1)}), load ${os.loadavg()[0].toFixed(2)} (budget 10 MB, no growth)`,
    );
  }
  await driver.deleteSession();
}

// "Test" on an API whose dry run answers with 1 MB of pretty-printed JSON: from the fake
// runner's exit (its log's clock) to the frame showing the coloured body, in the page's clock.
async function dryRun() {
  const api = { method: "GET", baseUrl: "https://api.test", path: "/customers", responses: [], argumnets: [] };
  const project = writeProject("dry-run", {
    "qzp.json": QZP,
    // The app is taken as open once its test-case explorer shows a row.
    "test/Ping.web.tc.vqmx": ">>summary: ping\n",
    "api/shop.api.vqmx": `>>summary: shop\n\n^^customers()\n${JSON.stringify(api, null, 4)}\n^^\n`,
  });
  const row = (i) => ({ id: i, name: `Customer ${i}`, tags: ["a", "b"] });
  const rows = Array.from({ length: 8800 }, (_, i) => row(i));
  const body = JSON.stringify({ rows }, null, 2);
  const T = "[[10:00:00]] ";
  kit.scenario({
    rules: [
      {
        program: "qzp",
        contains: ["dry-run"],
        script: [
          { out: `${T}[API_STATUS] 200` },
          { out: `${T}[API_BODY] ${body.split("\n").join("[QZP_NEW_LINE]")}` },
        ],
      },
    ],
  });
  await openApp(project);
  await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-api]'); n?.click(); return !!n;"), { what: "the APIs item" });
  await waitFor(() => clickRow("[data-testid=explorer-panel]", "shop.api"), { what: "the API file in the explorer" });
  await waitFor(() => js("return !!document.querySelector('[data-testid=api-test-button]')"), { what: "the Test button" });
  const exits = () => kit.fakeLog().filter((e) => e.name === "qzp" && e.event === "exit" && e.argv.includes("dry-run"));
  const shown = [];
  for (let i = 0; i < 5; i++) {
    const before = exits().length;
    const at = await driver.executeAsync(
      `const done = arguments[0];
       document.querySelector("[data-testid=api-test-button]").click();
       const poll = () => {
         if (document.querySelector("[data-testid=api-response-large-body] .token.property"))
           return requestAnimationFrame(() => setTimeout(() => done(performance.timeOrigin + performance.now())));
         requestAnimationFrame(poll);
       };
       poll();`,
    );
    await waitFor(() => exits().length > before, { what: "the runner's exit logged" });
    shown.push(at - exits()[before].time * 1000);
    await painted();
    if (i === 0) shoot("bench-app-window-dry-run.png");
    await js("document.querySelector('[data-testid=function-run-dialog] button[aria-label=Close]').click(); return null;");
    await waitFor(() => js("return !document.querySelector('[data-testid=function-run-dialog]')"), { what: "the dialog closed" });
  }
  console.log(
    `real window, ${(body.length / 1e6).toFixed(2)} MB JSON body shown after the runner's end: ${stats(shown)} [${shown.map((x) => x.toFixed(0)).join(", ")}] (budget 1000 ms)`,
  );
  await driver.deleteSession();
}

// Typing into a one-line field (a test's summary) and a table cell (a page element's locator):
// keydown to the next painted frame, then a burst of 20 characters typed as real X key presses in
// 0.4 s followed at once by a click on the next field, which must land whole in its own field.
const KEY_PAINT = `window.__keys = [];
  document.addEventListener("keydown", () => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - t0)));
  }, true);
  return null;`;

async function typeTimed(selector, text) {
  await js("window.__keys.length = 0; return null;");
  for (const [i, k] of [...text].entries()) {
    await keysTo(selector, k);
    await waitFor(() => js("return window.__keys.length > arguments[0]", [i]), { what: "the key's paint", intervalMs: 20 });
    await new Promise((r) => setTimeout(r, 60));
  }
  return js("return window.__keys");
}

async function fields() {
  const test = ">>testDataType: \n>>summary: a\n\n--Reload page-- \n";
  const project = writeProject("fields", { "qzp.json": QZP, "page/Login.page.vqmx": LOGIN_PAGE, "test/a.web.tc.vqmx": test });
  const file = path.join(project, "test", "a.web.tc.vqmx");
  await openApp(project);
  await waitFor(() => clickRow("[data-testid=explorer-tree-test_case]", "a.web.tc"), { what: "the test in the explorer" });
  const summary = "[data-testid=summary-input] input";
  await waitFor(() => js("return !!document.querySelector(arguments[0])", [summary]), { what: "the test's summary", timeoutMs: 60000 });
  await js(KEY_PAINT);
  const typed = await typeTimed(summary, "typed text");
  console.log(`real window, keystroke to paint in a one-line field (summary): ${stats(typed)} (budget 16 ms median)`);
  await keysTo(summary, "\uE007");

  // The burst: real X key presses 20 ms apart, then a WebDriver click on the tags field at once.
  await keysTo(summary, "\uE009a\uE000");
  const burst = "Shop app for burst20";
  const x = spawnSync(
    "xdotool",
    ["search", "--sync", "--onlyvisible", "--name", "^Kestrion$", "windowfocus", "--sync", "type", "--delay", "20", burst],
    { env: { ...process.env, DISPLAY: xvfb.display }, encoding: "utf8", timeout: 15000 },
  );
  const tags = Object.values(await driver.findCss("[data-testid=tags-input] input"))[0];
  await driver.cmd("POST", `/element/${tags}/click`, {});
  if (x.status !== 0) throw new Error(`xdotool: ${x.stderr}`);
  let landed = false;
  try {
    await waitFor(() => readFileSync(file, "utf8").includes(`>>summary: ${burst}\n`), { what: "the burst in the file", timeoutMs: 10000 });
    landed = true;
  } catch {
    // reported below
  }
  const held = /^>>summary: (.*)$/m.exec(readFileSync(file, "utf8"))?.[1];
  const strays = await js("return document.querySelector('[data-testid=tags-input] input').value");
  console.log(
    `real window, 20 characters typed in 0.4 s then a click on the next field: ${landed && !strays ? "landed whole" : `the file holds "${held}", the next field "${strays}"`}`,
  );

  // A table cell: the page's element locator, opened by a click on its cell.
  await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-test_page]'); n?.click(); return !!n;"), { what: "the pages item" });
  await waitFor(() => clickRow("[data-testid=explorer-panel]", "Login.page"), { what: "the page in the explorer" });
  await waitFor(() => js("const c = [...document.querySelectorAll('[data-testid=element-row] [role=button]')].find((b) => b.innerText.trim() === '#user'); c?.click(); return !!c;"), { what: "the locator cell", timeoutMs: 60000 });
  await waitFor(
    () => js("const a = document.activeElement; const ok = !!a?.closest('[data-testid=element-row]') && (a.isContentEditable || 'value' in a); if (ok) a.setAttribute('data-bench-cell', ''); return ok;"),
    { what: "the cell's editor" },
  );
  await js(KEY_PAINT);
  const cell = await typeTimed("[data-bench-cell]", "-edited");
  console.log(`real window, keystroke to paint in a table cell (element locator): ${stats(cell)} (budget 16 ms median)`);
  await painted();
  shoot("bench-app-window-fields.png");
  await driver.deleteSession();
}

try {
  const started = await startLineFake(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py"), "--client-id", CLIENT_ID, "--client-secret", CLIENT_SECRET]);
  web = { child: started.child, base: "http://" + started.line.replace("listening on ", "") };
  await fetch(web.base + "/__script", {
    method: "POST",
    body: JSON.stringify({ projects: [{ name: "Checkout Flow", project_uniq_id: "p-1", automation_types: { web: true, api: true }, setup_complete: true, mode: "native" }] }),
  });
  xvfb = await startXvfb();
  iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
  kit = await startCompanionKit(iso.root, web.base);
  kit.prepare();
  Object.assign(iso.env, kit.env);
  writeFileSync(
    iso.env.KESTRION_SETTINGS,
    JSON.stringify(fakeSettings(web.base, { packageStoreUrl: kit.store.base }, CLIENT_ID, CLIENT_SECRET)),
  );
  driver = await WebDriver.start(iso.env, log);
  for (const [name, run] of [["editor", editorHost], ["explorer", explorer], ["test_case", testCase], ["constants", constantsEditor], ["dry_run", dryRun], ["fields", fields], ["memory", tabsMemory], ["run_memory", runMemory]]) {
    if (only && !only.includes(name)) continue;
    try {
      await run();
    } catch (err) {
      process.exitCode = 1;
      console.error(`${name}: ${err.message}`);
      if (xvfb) shoot(`bench-app-window-${name}-failed.png`);
      await driver.deleteSession().catch(() => {});
    }
  }
} finally {
  await driver?.deleteSession().catch(() => {});
  await stopGroup(driver?.child);
  await stopGroup(xvfb?.child);
  await stopGroup(web?.child);
  await kit?.stop();
  iso?.cleanup();
  if (process.exitCode) console.error(log.join("").slice(-4000));
}
