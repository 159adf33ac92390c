// The README's try-app recipe in the real window, as a newcomer walks it: scripts/try-app --no-app
// sets up the fakes and the sample project, the app under Xvfb signs in and opens the project,
// one file of every kind is made from the explorer (sections whose folder is not made yet
// included), a run shows its steps ending while it goes on, a suite runs, a recording is saved and
// the reuse suggestions applied without the editor calling it a change from outside, Report Issue
// reaches the tracker fake, Git opens, and the setup wizard walks the project that is not set up.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { startTryApp, stopTryApp } from "./lib/tryApp.mjs";
import { artifactsDir, buildDir, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");

// Each explorer item and the trees it shows, with the folder of each below the project (the
// local run profiles live under the app's data folder). The first five are not made by a new
// project: those sections start as empty roots.
const TREES = [
  ["feature", [["feature", "feature"]]],
  ["test_case", [["test_case", "test"]]],
  ["test_page", [["test_page", "page"]]],
  [
    "api",
    [
      ["api", "api"],
      ["api_auth", "api-auth", "empty"],
    ],
  ],
  [
    "library_functions",
    [
      ["hooks", "custom-functions/hooks", "empty"],
      ["functions", "custom-functions/functions", "empty"],
    ],
  ],
  [
    "test_profiles",
    [
      ["test_suite", "test-suite"],
      ["run_profile", "run-profile"],
      ["local_run_profile", "APP/run-profile/try-1"],
    ],
  ],
  [
    "test_data",
    [
      ["db_config", "db-config"],
      ["data_store", "data-store"],
      ["test_data", "test-data"],
    ],
  ],
  [
    "environments",
    [
      ["constants", "global-data/constants"],
      ["secrets", "global-data/secrets"],
    ],
  ],
  [
    "import_test_cases",
    [
      ["csv_config", "csv-config", "empty"],
      ["jira_config", "jira-config", "empty"],
    ],
  ],
];

function filesBelow(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
}

describe("the try-app recipe in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const session = {};
  let facts;
  let driver;
  let xvfb;
  const log = [];
  const root = mkdtempSync(path.join(os.tmpdir(), "kestrion-tryout-"));
  const shoot = (file) => {
    mkdirSync(artifactsDir, { recursive: true });
    spawnSync("import", ["-window", "root", path.join(artifactsDir, `tryout-${file}.png`)], { env: { ...process.env, DISPLAY: xvfb.display } });
  };
  const js = (body, args = []) => driver.execute(body, args);
  const painted = () => driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  const shot = async (file) => {
    await painted().catch(() => {});
    shoot(file);
  };
  const click = (selector, text = "") =>
    js("const el = [...document.querySelectorAll(arguments[0])].find((x) => (x.innerText ?? '').includes(arguments[1])); el?.click(); return !!el;", [selector, text]);
  /** Clicks the innermost element whose whole text is `text`. */
  const clickExact = (selector, text) =>
    js(
      "const all = [...document.querySelectorAll(arguments[0])].filter((x) => (x.innerText ?? '').trim() === arguments[1]); const el = all[all.length - 1]; el?.click(); return !!el;",
      [selector, text],
    );
  const has = (selector, text = "") => js("return [...document.querySelectorAll(arguments[0])].some((x) => (x.innerText ?? '').includes(arguments[1]));", [selector, text]);
  /** Types into the element as the keyboard would, then Enter; a field drawn again meanwhile is found again. */
  const type = (selector, text) =>
    waitFor(
      async () => {
        const id = Object.values(await driver.findCss(selector))[0];
        await driver.cmd("POST", `/element/${id}/value`, { text: text + "\uE007" });
        return true;
      },
      { what: `typing into ${selector}` },
    );
  /** Real X input to the window: menus and dialogs of GTK take no WebDriver events. */
  const xdo = (...args) => {
    const r = spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: xvfb.display }, encoding: "utf8", timeout: 15000 });
    assert.equal(r.status, 0, `xdotool ${args.join(" ")}: ${r.stderr}`);
    return r.stdout;
  };
  /** Picks the n-th item of the m-th menu of the window's menu bar, by keys (F10 opens the first). */
  const menuItem = (m, n) => {
    xdo("search", "--sync", "--onlyvisible", "--name", "^Kestrion$", "windowfocus", "--sync");
    xdo("key", "F10");
    for (let i = 0; i < m; i++) xdo("key", "Right");
    for (let i = 0; i < n; i++) xdo("key", "Down");
    xdo("key", "Return");
  };
  const fill = async (selector, text) => {
    const id = await waitFor(async () => Object.values(await driver.findCss(selector))[0], { what: selector, timeoutMs: 20000 }).catch(async (err) => {
      await shot("failed-fill");
      throw err;
    });
    await driver.cmd("POST", `/element/${id}/click`, {});
    await driver.cmd("POST", `/element/${id}/value`, { text });
  };
  const folderOf = (rel) => (rel.startsWith("APP/") ? path.join(facts.env.XDG_DATA_HOME, "dev.kestrion.workbench", rel.slice(4)) : path.join(facts.project, rel));
  const showItem = async (item, firstTree) => {
    if (!(await js("return !!document.querySelector(arguments[0])", [`[data-testid=explorer-tree-${firstTree}]`])))
      await js("document.querySelector(arguments[0]).click(); return null;", [`[data-testid=nav-item-${item}]`]);
    await waitFor(() => js("return !!document.querySelector(arguments[0])", [`[data-testid=explorer-tree-${firstTree}] [data-testid=explorer-row]`]), {
      what: `the ${firstTree} tree`,
      timeoutMs: 20000,
    });
  };

  before(async () => {
    await startTryApp(session, root, log);
    ({ facts, driver, xvfb } = session);
  });

  after(() => stopTryApp(session, root, log));

  test("sign in and open the sample project from Recently Opened", async () => {
    await waitFor(() => js("return document.readyState === 'complete'"), { what: "the page" });
    // The test namespace has no network; WebKit would say so and stop at "No internet!".
    await js("Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;");
    await waitFor(() => has("[data-testid=sign-in] button", "Log In"), { what: "the sign-in screen", timeoutMs: 60000 });
    await shot("sign-in");
    await click("[data-testid=sign-in] button", "Log In");
    await waitFor(() => has("[data-testid=recent-project]", "checkout-flow"), { what: "the welcome screen's recent project", timeoutMs: 60000 });
    await shot("welcome");
    await click("[data-testid=recent-project]", "checkout-flow");
    await waitFor(() => js("return !!document.querySelector('[data-testid=navigation-bar]')"), { what: "the project's explorer", timeoutMs: 90000 });
    await shot("workspace");
  });

  test("one file of every kind from the explorer, folders not made yet included", async () => {
    const made = [];
    for (const [item, trees] of TREES) {
      await showItem(item, trees[0][0]);
      for (const [tree, folder, empty] of trees) {
        const sel = `[data-testid=explorer-tree-${tree}]`;
        if (empty) {
          // An empty root: its heading, "No files present!" and the New action (none for CSV configurations).
          assert.ok(!existsSync(folderOf(folder)), `${folder} is not made by a new project`);
          const rows = await js("return [...document.querySelectorAll(arguments[0])].map((r) => r.innerText.trim())", [`${sel} [data-testid=explorer-row]`]);
          assert.equal(rows.length, 1, `${tree}: ${JSON.stringify(rows)}`);
          assert.ok(await has(`${sel} [data-testid=explorer-empty]`, "No files present!"), `${tree}: the empty state`);
          assert.equal(await has(`${sel} [data-testid=explorer-empty] button`, "New "), tree !== "csv_config", `${tree}: its New action`);
        }
        // The root's context menu lists what the section makes.
        const open = () =>
          js(
            "const r = document.querySelector(arguments[0]); r.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 })); return null;",
            [`${sel} [data-testid=explorer-row]`],
          );
        await open();
        // The callout is laid out hidden first: its texts count once it shows.
        const kinds = await waitFor(
          async () => {
            const k = await js(
              "return [...document.querySelectorAll('[data-testid=file-context-menu] button')].map((b) => b.innerText.trim()).filter((t) => t.startsWith('New ') && t !== 'New Folder')",
            );
            return k.length > 0 && k;
          },
          { what: `what ${tree}'s menu makes` },
        );
        if (empty) await shot(`menu-${tree}`);
        // Escape on the focused menu closes it. The menu may draw itself again while it settles, so
        // the key goes to whatever holds the focus then, until the menu is gone.
        await waitFor(
          async () => {
            if (!(await js("return !!document.querySelector('[data-testid=file-context-menu]')"))) return true;
            const active = Object.values(await driver.cmd("GET", "/element/active"))[0];
            await driver.cmd("POST", `/element/${active}/value`, { text: "\uE00C" });
            return js("return !document.querySelector('[data-testid=file-context-menu]')");
          },
          { what: `${tree}'s menu to close on Escape` },
        );
        for (const [i, kind] of kinds.entries()) {
          const name = `try_${tree}_${i}`;
          // The empty state's own action for the first kind, the menu for the others.
          const own = empty && i === 0 && tree !== "csv_config";
          const madeFile = () => filesBelow(folderOf(folder)).find((f) => path.basename(f).startsWith(name + "."));
          // A menu is a callout: the editor that the last file opened may still take the focus and
          // close it; then it is opened again.
          const file = await waitFor(
            async () => {
              if (madeFile()) return madeFile();
              if (await js("return !!document.querySelector('[data-testid=file-context-menu] input')")) {
                const id = Object.values(await driver.findCss("[data-testid=file-context-menu] input"))[0];
                await driver.cmd("POST", `/element/${id}/value`, { text: name + "\uE007" });
                return waitFor(madeFile, { what: `${kind} made in ${folder}`, timeoutMs: 5000 }).catch(() => undefined);
              }
              if (await js("return !!document.querySelector('[data-testid=file-context-menu]')")) await click("[data-testid=file-context-menu] button", kind);
              else if (own) await click(`${sel} [data-testid=explorer-empty] button`, "New ");
              else await open();
              return undefined;
            },
            { what: `${kind} made in ${folder}`, timeoutMs: 40000, intervalMs: 200 },
          ).catch(async (err) => {
            await shot(`failed-${tree}`);
            const menu = await js("return document.querySelector('[data-testid=file-context-menu]')?.innerText ?? 'no menu'");
            throw new Error(`${err.message}; kinds ${JSON.stringify(kinds)}; menu: ${menu}`);
          });
          made.push(path.relative(facts.project, file));
          await waitFor(() => js("return !document.querySelector('[data-testid=file-context-menu]')"), { what: `${tree}'s menu to close` });
          await waitFor(() => has(`${sel} [data-testid=explorer-row]`, name), { what: `${name} in the tree` });
        }
        if (empty) assert.ok(!(await has(`${sel} [data-testid=explorer-empty]`)), `${tree} is no longer empty`);
      }
      await shot(`explorer-${item}`);
    }
    console.log("made:", made.join(", "));
  });

  test("a run shows each step's end as its line arrives, while the runner goes on", async () => {
    await showItem("test_case", "test_case");
    await waitFor(() => click("[data-testid=explorer-tree-test_case] [data-testid=explorer-row]", "Buy_one_item.web.tc"), { what: "the sample test" });
    await waitFor(() => js("const b = document.querySelector('[data-testid=test-case-header] [data-testid=run-button]'); return !!b && !b.disabled;"), {
      what: "the RUN button",
      timeoutMs: 40000,
    });
    await js("document.querySelector('[data-testid=test-case-header] [data-testid=run-button]').click(); return null;");
    const states = () =>
      js("return [...document.querySelectorAll('[data-testid=run-node]')].map((n) => [n.getAttribute('title'), n.getAttribute('data-status')])");
    // The first step has ended while a later one still runs: the view did not wait for the runner's end.
    await waitFor(
      async () => {
        const s = await states();
        const first = s.find(([t]) => t.startsWith("Open URL"));
        return first?.[1] === "[END]" && s.some(([t, st]) => t.startsWith("Input value") && st === "[BEGIN]");
      },
      { what: "the first step ended while the second runs", timeoutMs: 60000, intervalMs: 50 },
    ).finally(() => shot("run-running"));
    await waitFor(async () => (await states()).some(([t, st]) => t.startsWith("Buy_one_item.web") && st === "[PASS]"), { what: "the test passed", timeoutMs: 30000 });
    await shot("run-done");
  });

  test("a suite run lists each of its tests with its outcome", async () => {
    await js("document.querySelector('[data-testid=run-close]')?.click(); return null;");
    await showItem("test_profiles", "test_suite");
    await waitFor(() => click("[data-testid=explorer-tree-test_suite] [data-testid=explorer-row]", "smoke.suite"), { what: "the sample suite" });
    await waitFor(() => js("const b = [...document.querySelectorAll('[data-testid=run-button]')].find((x) => x.offsetParent); if (!b || b.disabled) return false; b.click(); return true;"), {
      what: "the suite's RUN button",
      timeoutMs: 40000,
    });
    const states = () => js("return [...document.querySelectorAll('[data-testid=run-node]')].map((n) => [n.getAttribute('title'), n.getAttribute('data-status')])");
    await waitFor(
      async () => {
        const s = await states();
        return s.some(([t, st]) => t.startsWith("Buy_one_item.web") && st === "[PASS]") && s.some(([t, st]) => t.startsWith("Valid_sign_in.web") && st === "[FAIL]");
      },
      { what: "one test passed and one failed", timeoutMs: 60000 },
    ).finally(() => shot("suite-run"));
  });

  test("a recording saved, the reuse suggestions applied: the editor reloads without the changed-outside bar", async () => {
    await js("document.querySelector('[data-testid=run-close]')?.click(); return null;");
    await waitFor(() => click("[data-testid=file-tab]", "Buy_one_item.web.tc"), { what: "the test's tab" });
    await waitFor(() => click("[data-testid=record-steps]"), { what: "the record button", timeoutMs: 40000 });
    await waitFor(() => js("return document.querySelectorAll('[data-testid=recorded-step-text]').length >= 3"), { what: "the recorded steps", timeoutMs: 60000 }).finally(() =>
      shot("recorder"),
    );
    await js("document.querySelector('[data-testid=recorder-save-test]').click(); return null;");
    await waitFor(() => js("return !!document.querySelector('[data-testid=recorder-review]')"), { what: "the review", timeoutMs: 30000 });
    await shot("recorder-review");
    const file = path.join(facts.project, "test", "Buy_one_item.web.tc.vqmx");
    const before = readFileSync(file, "utf8");
    await waitFor(() => click("[data-testid=recorder-dialog] button", "Save"), { what: "the review's Save" });
    // The first recording asks for constants; the defaults are kept.
    await waitFor(
      async () => readFileSync(file, "utf8") !== before || (await click("[data-testid=constants-dialog] button", "Save")) || (await click(".ms-Dialog button", "Save")),
      { what: "the recording written", timeoutMs: 30000 },
    );
    await waitFor(() => readFileSync(file, "utf8") !== before, { what: "the recording written", timeoutMs: 30000 });
    await shot("recording-saved");
    await js("document.querySelector('[data-testid=you-saved-dialog] button')?.click(); return null;");
    if (!(await js("return !!document.querySelector('[data-testid=ai-assistant-panel]')"))) await click("[data-testid=ai-chat-button]");
    await waitFor(() => has("[data-testid=ai-assistant-panel]", "Would you like to proceed?"), { what: "the reuse offer", timeoutMs: 40000 });
    await waitFor(() => clickExact("[data-testid=ai-assistant-panel] *", "yes"), { what: "yes" });
    await waitFor(() => has("[data-testid=ai-assistant-panel]", "reusable function"), { what: "the suggestions found", timeoutMs: 40000 });
    await waitFor(() => clickExact("[data-testid=ai-assistant-panel] *", "apply"), { what: "apply" });
    await waitFor(() => js("return !!document.querySelector('[data-testid=function-reuse-dialog]')"), { what: "the suggestions dialog" });
    await shot("reuse-dialog");
    const recorded = readFileSync(file, "utf8");
    await js("document.querySelector('[data-testid=reuse-apply-all]').click(); return null;");
    await waitFor(() => readFileSync(file, "utf8").includes("Login > signIn"), { what: "the call saved", timeoutMs: 30000 });
    assert.notEqual(readFileSync(file, "utf8"), recorded);
    await waitFor(() => has("[data-testid=test-case-editor]", "signIn"), { what: "the editor reloaded", timeoutMs: 30000 }).catch(async (err) => {
      await shot("failed-reuse");
      throw new Error(`${err.message}: ${await js("return [...document.querySelectorAll('[data-testid=test-case-editor]')].map((e) => e.innerText).join(' | ')")}`);
    });
    // The watcher's pause and read: long enough for the bar to come if it would.
    const until = Date.now() + 3000;
    await waitFor(async () => (await has("body", "changed outside the editor")) || Date.now() > until, { what: "the watcher" });
    await shot("reuse-saved");
    assert.ok(!(await has("body", "changed outside the editor")), "the app's own write is no change from outside");
  });


  test("Report Issue from the Help menu files the issue in the local tracker", async () => {
    // Help is the fourth menu of the bar; Report Issue its second item.
    menuItem(3, 2);
    await waitFor(() => has("[data-testid=report-issue]", "Report Issue"), { what: "the Report Issue dialog", timeoutMs: 20000 });
    await fill("input[placeholder='Please enter a title']", "Run button does nothing");
    // The e-mail is asked only when the account has none.
    if (await js("return !!document.querySelector(\"input[placeholder='Please enter your email']\")")) await fill("input[placeholder='Please enter your email']", "ann@shop.test");
    await fill("[data-testid=report-issue] .kit-rich-text", "Open a test case and press Run");
    await clickExact("[data-testid=report-issue] *", "Include my system information");
    await shot("report-issue");
    await js("document.querySelector('[data-testid=report-submit]').click(); return null;");
    await waitFor(() => has("[data-testid=report-success]", "Thank you for reporting the issue."), { what: "the issue filed", timeoutMs: 30000 }).finally(() => shot("report-issue-sent"));
    const filed = (await (await fetch(facts.tracker + "/__log")).json()).filter((r) => r.method === "POST" && r.path === "/rest/api/3/issue");
    assert.equal(filed.length, 1);
    const { fields } = JSON.parse(filed[0].body);
    assert.equal(fields.summary, "[Bug Report] Run button does nothing");
    const text = JSON.stringify(fields.description);
    assert.ok(text.includes("Open a test case and press Run"), text);
    console.log("issue text:", text);
    await js("document.querySelector('[data-testid=report-issue] [aria-label=Close]')?.click(); return null;");
    await waitFor(() => js("return !document.querySelector('[data-testid=report-issue]')"), { what: "the dialog closed" });
  });

  test("Git opens on the sample project's branch", async () => {
    await js("document.querySelector('[data-testid=function-reuse-dialog] [aria-label=Close]')?.click(); document.querySelector('[data-testid=ai-assistant-panel] [aria-label=Close]')?.click(); return null;");
    await js("document.querySelector('[data-testid=nav-item-git]').click(); return null;");
    await waitFor(() => has("[data-testid=git-panel]", "main"), { what: "the git panel", timeoutMs: 40000 });
    // The files made and changed above are the working tree's changes.
    await waitFor(() => has("[data-testid=git-panel]", "Buy_one_item.web.tc.vqmx"), { what: "the changed test among the changes", timeoutMs: 40000 }).finally(() => shot("git"));
    // The sample's remote needs no sign-in: no authentication dialog comes up.
    const until = Date.now() + 3000;
    await waitFor(async () => (await has("body", "Git Authentication")) || Date.now() > until, { what: "the authentication check" });
    assert.ok(!(await has("body", "Git Authentication Failed")), "the sample remote is reachable");
  });

  test("Setup New Project walks a project that is not set up through its steps", async () => {
    // Project > Close project: the welcome screen.
    menuItem(2, 1);
    await waitFor(() => has("[data-testid=setup-new]", "Setup New Project"), { what: "the welcome screen", timeoutMs: 30000 });
    await shot("welcome-again");
    await js("document.querySelector('[data-testid=setup-new]').click(); return null;");
    await waitFor(() => has("[data-testid=wizard-step-count]", "Step 1 of 6"), { what: "the wizard's first step", timeoutMs: 30000 });
    // The user's web projects are fetched: the one not set up is offered first.
    await waitFor(() => has("[data-testid=wizard-project-select]", "Shop Setup"), { what: "Shop Setup offered", timeoutMs: 20000 }).catch(async (err) => {
      await shot("failed-wizard-projects");
      throw err;
    });
    await shot("wizard-step-1");
    // Step 1's folder comes from the shell's folder dialog; the recipe's folder of the same project,
    // under Recently Opened, is what step 1 leaves behind: it opens at step 2.
    await waitFor(() => clickExact("[data-testid=wizard-project-step] *", "Or open an existing project folder instead"), { what: "the way back" });
    await waitFor(() => has("[data-testid=recent-project]", "shop-setup"), { what: "the recent projects", timeoutMs: 30000 });
    await click("[data-testid=recent-project]", "shop-setup");
    await waitFor(() => has("[data-testid=wizard-step-count]", "Step 2 of 6"), { what: "the wizard at step 2", timeoutMs: 30000 }).catch(async (err) => {
      await shot("failed-wizard-step-2");
      throw err;
    });
    await fill("[data-testid=wizard-url-step] input", "https://shop.test/");
    await shot("wizard-step-2");
    await js("document.querySelector('[data-testid=wizard-continue]').click(); return null;");
    // The runner's dump and the page analysis, then the recording of step 4.
    await waitFor(() => has("[data-testid=wizard-step-count]", "Step 4 of 6"), { what: "step 4 after the analysis", timeoutMs: 60000 }).finally(() => shot("wizard-step-3-or-4"));
    await waitFor(() => js("const b = document.querySelector('[data-testid=wizard-done-recording]'); return !!b && !b.disabled;"), { what: "recorded steps", timeoutMs: 30000 });
    await js("document.querySelector('[data-testid=wizard-done-recording]').click(); return null;");
    await waitFor(() => has("[data-testid=wizard-step-count]", "Step 6 of 6"), { what: "the summary", timeoutMs: 60000 }).finally(() => shot("wizard-step-6"));
    assert.ok(await has("[data-testid=wizard-summary-text]", "A small shop"), "the site's summary");
  });
});
