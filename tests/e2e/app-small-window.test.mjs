// Every screen a newcomer reaches, in the real window at its first size (800 by 600): each one's
// controls lie inside the window or inside a container that scrolls to them, and its key control
// takes a real click.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { startTryApp, stopTryApp } from "./lib/tryApp.mjs";
import { artifactsDir, buildDir, waitFor } from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");

// Each screen's key control, which must come inside the window and take a real click, and what
// must hold its text without running over (or scrolling sideways); a text cut short with an
// ellipsis shows whole on hover.
const KEY = {
  "nav-item-settings": ["[role=dialog] [role=tab]:last-child"],
  "smoke.suite": [
    "[data-testid=suite-editor] .ms-Dropdown",
    "[data-testid=suite-editor]",
  ],
  "Commit History": [
    "[data-testid=git-history-row] span:last-child",
    "[data-testid=git-history] > div:first-child > span, [data-testid=git-history-row] > span",
  ],
  "Repository Branches": ["[data-testid=git-branch-entry]"],
};

// Controls outside the window that no scrolling container brings into it.
const UNREACHABLE = `
  const W = window.innerWidth, H = window.innerHeight;
  const scrolls = (el, axis) => {
    for (let p = el.parentElement; p; p = p.parentElement) {
      const s = getComputedStyle(p);
      const o = axis === "y" ? s.overflowY : s.overflowX;
      if ((o === "auto" || o === "scroll") && (axis === "y" ? p.scrollHeight > p.clientHeight : p.scrollWidth > p.clientWidth)) return true;
    }
    return false;
  };
  const out = [];
  for (const el of document.querySelectorAll("button, input, textarea, .cm-content, select, [role=tab], [role=button], a[href]")) {
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2 || getComputedStyle(el).visibility === "hidden") continue;
    const offY = r.bottom > H + 1 || r.top < -1;
    const offX = r.right > W + 1 || r.left < -1;
    if ((offY && !scrolls(el, "y")) || (offX && !scrolls(el, "x")))
      out.push((el.getAttribute("data-testid") || el.getAttribute("aria-label") || el.innerText || el.placeholder || el.tagName).trim().slice(0, 40) + " @" + [r.left, r.top, r.right, r.bottom].map(Math.round).join(","));
  }
  return out;`;

describe(
  "every screen at 800 by 600",
  { skip: !existsSync(app) && "build/kestrion is not built" },
  () => {
    const session = {};
    let facts;
    let driver;
    let xvfb;
    const log = [];
    const faults = [];
    const root = mkdtempSync(path.join(os.tmpdir(), "kestrion-small-"));
    const js = (body, args = []) => driver.execute(body, args);
    const painted = () =>
      driver.executeAsync(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));",
      );
    const xdo = (...args) => {
      const r = spawnSync("xdotool", args, {
        env: { ...process.env, DISPLAY: xvfb.display },
        encoding: "utf8",
        timeout: 15000,
      });
      assert.equal(r.status, 0, `xdotool ${args.join(" ")}: ${r.stderr}`);
      return r.stdout;
    };
    const menuItem = (m, n) => {
      xdo(
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        "^Kestrion$",
        "windowfocus",
        "--sync",
      );
      xdo("key", "F10");
      for (let i = 0; i < m; i++) xdo("key", "Right");
      for (let i = 0; i < n; i++) xdo("key", "Down");
      xdo("key", "Return");
    };
    const click = (selector, text = "") =>
      js(
        "const el = [...document.querySelectorAll(arguments[0])].find((x) => (x.innerText ?? '').includes(arguments[1])); el?.click(); return !!el;",
        [selector, text],
      );
    const has = (selector, text = "") =>
      js(
        "return [...document.querySelectorAll(arguments[0])].some((x) => (x.innerText ?? '').includes(arguments[1]));",
        [selector, text],
      );
    const pageOrigin = async () => {
      const g = Object.fromEntries(
        [
          ...xdo(
            "search",
            "--sync",
            "--onlyvisible",
            "--name",
            "^Kestrion$",
            "getwindowgeometry",
            "--shell",
          ).matchAll(/^(\w+)=(\d+)$/gm),
        ].map((m) => [m[1], Number(m[2])]),
      );
      const inner = await js("return [window.innerWidth, window.innerHeight]");
      return { x: g.X + g.WIDTH - inner[0], y: g.Y + g.HEIGHT - inner[1] };
    };
    /** The screen that `selector` marks is up and nothing on it is still loading. */
    const shown = (selector, what = selector) =>
      waitFor(
        () =>
          js(
            "return !!document.querySelector(arguments[0]) && ![...document.querySelectorAll('.ms-Spinner')].some((s) => s.getClientRects().length)",
            [selector],
          ),
        { what, timeoutMs: 30000 },
      );
    const gone = (selector) =>
      waitFor(
        () => js("return !document.querySelector(arguments[0])", [selector]),
        {
          what: `${selector} to close`,
        },
      );
    /** Shows a section of the navigation bar; a click on the one shown would fold it. */
    const navTo = async (item, marker) => {
      await waitFor(
        () =>
          js(
            "const b = document.querySelector(arguments[0]); if (b && b.getAttribute('aria-pressed') !== 'true') b.click(); return !!b;",
            [`[data-testid=nav-item-${item}]`],
          ),
        { what: `the ${item} button` },
      );
      await shown(marker, item);
    };
    /** Looks at the screen: a screenshot, and the controls no scrolling reaches. */
    const look = async (name) => {
      await painted().catch(() => {});
      mkdirSync(artifactsDir, { recursive: true });
      spawnSync(
        "import",
        ["-window", "root", path.join(artifactsDir, `small-${name}.png`)],
        { env: { ...process.env, DISPLAY: xvfb.display } },
      );
      let off = await js(UNREACHABLE);
      // A toast sliding in passes above the window's top for a moment.
      off = off.filter((o) => !o.startsWith("Close toast"));
      if (off.length) faults.push(`${name}: ${off.join("; ")}`);
      console.log(`${name}: ${off.length ? off.join("; ") : "ok"}`);
    };
    /** The key control scrolled into view inside the window, and a real click on it lands on it. */
    const reach = async ([selector, fits], name) => {
      if (fits) {
        const over = await js(
          "return [...document.querySelectorAll(arguments[0])].filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).textOverflow !== 'ellipsis').map((e) => (e.innerText || e.dataset.testid || '').slice(0, 30) + ' ' + e.clientWidth + '<' + e.scrollWidth)",
          [fits],
        );
        const wide = over.length
          ? await js(
              "const box = document.querySelector(arguments[0]).getBoundingClientRect(); return [...document.querySelector(arguments[0]).querySelectorAll('*')].filter((e) => e.getBoundingClientRect().right > box.right - 15).slice(0, 8).map((e) => (e.className || e.tagName) + ' ' + Math.round(e.getBoundingClientRect().width) + ' ' + Math.round(e.getBoundingClientRect().right))",
              [fits],
            )
          : [];
        assert.deepEqual(
          over,
          [],
          `${name}: content wider than its box: ${wide.join("; ")}`,
        );
      }
      const box = await waitFor(
        () =>
          js(
            "const el = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length); if (!el) return null; el.scrollIntoView({ block: 'nearest', inline: 'nearest' }); const r = el.getBoundingClientRect(); el.dataset.hit = ''; el.addEventListener('mousedown', () => { el.dataset.hit = 'yes'; }, { once: true, capture: true }); return [r.left, r.top, r.right, r.bottom, window.innerWidth, window.innerHeight];",
            [selector],
          ),
        { what: `${name}: ${selector}`, timeoutMs: 20000 },
      );
      const [l, t, r, b, w, h] = box;
      assert.ok(
        l >= 0 && t >= 0 && r <= w && b <= h,
        `${name}: ${selector} at ${box.slice(0, 4)} lies outside the ${w}x${h} window`,
      );
      const o = await pageOrigin();
      xdo(
        "mousemove",
        String(Math.round(o.x + (l + r) / 2)),
        String(Math.round(o.y + (t + b) / 2)),
        "mousedown",
        "1",
      );
      await waitFor(
        () =>
          js(
            "return [...document.querySelectorAll(arguments[0])].some((e) => e.dataset.hit === 'yes')",
            [selector],
          ),
        {
          what: `${name}: a real click on ${selector}`,
          timeoutMs: 5000,
        },
      ).finally(() => xdo("mouseup", "1"));
    };

    /**
     * A field a newcomer types into: whole inside every box that clips it (a scrollbar's strip
     * counts as outside), on top at its corners, with nothing around it scrolling sideways; a
     * real click puts the caret in it and real keys type into it.
     */
    const FIELD = `
      const el = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length);
      if (!el) return null;
      el.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = el.getBoundingClientRect();
      let [l, t, rt, b] = [0, 0, innerWidth, innerHeight];
      const sideways = [];
      for (let p = el.parentElement; p; p = p.parentElement) {
        const s = getComputedStyle(p);
        if (p !== document.documentElement && (s.overflowX !== "visible" || s.overflowY !== "visible")) {
          const q = p.getBoundingClientRect();
          l = Math.max(l, q.left + p.clientLeft);
          t = Math.max(t, q.top + p.clientTop);
          rt = Math.min(rt, q.left + p.clientLeft + p.clientWidth);
          b = Math.min(b, q.top + p.clientTop + p.clientHeight);
        }
        if (/auto|scroll/.test(s.overflowX) && p.scrollWidth > p.clientWidth + 1)
          sideways.push((p.dataset.testid || p.className || p.tagName) + " " + p.clientWidth + "<" + p.scrollWidth);
      }
      const inside = r.left >= l - 0.5 && r.top >= t - 0.5 && r.right <= rt + 0.5 && r.bottom <= b + 0.5;
      const over = [[r.left + 2, r.top + 2], [r.right - 2, r.top + 2], [r.left + 2, r.bottom - 2], [r.right - 2, r.bottom - 2]]
        .map(([x, y]) => document.elementFromPoint(x, y))
        .filter((e) => e && !el.contains(e) && !e.contains(el))
        .map((e) => e.dataset.testid || e.getAttribute("aria-label") || e.className || e.tagName);
      return { box: [r.left, r.top, r.right, r.bottom].map(Math.round), clip: [l, t, rt, b].map(Math.round), inside, sideways, over };`;
    const whole = async (selector, name) => {
      const seen = await waitFor(() => js(FIELD, [selector]), {
        what: `${name}: ${selector}`,
        timeoutMs: 30000,
      });
      await look("field-" + name);
      assert.ok(
        seen.inside && !seen.sideways.length && !seen.over.length,
        `${name}: ${selector} at ${seen.box} is not whole in ${seen.clip}, or scrolls sideways (${seen.sideways}), or lies under ${seen.over}`,
      );
      return seen;
    };
    const typeInto = async (selector, name, text) => {
      const [l, t, r, b] = (await whole(selector, name)).box;
      const o = await pageOrigin();
      xdo(
        "mousemove",
        String(Math.round(o.x + (l + r) / 2)),
        String(Math.round(o.y + (t + b) / 2)),
        "click",
        "1",
      );
      await waitFor(
        () =>
          js(
            "const a = document.activeElement; return !!a && (/^(INPUT|TEXTAREA)$/.test(a.tagName) || a.isContentEditable) && [...document.querySelectorAll(arguments[0])].some((e) => e === a || e.contains(a));",
            [selector],
          ),
        {
          what: `${name}: the caret in the field after a real click`,
          timeoutMs: 10000,
        },
      );
      xdo("key", "ctrl+a");
      xdo("type", "--delay", "30", text);
      xdo("key", "Return");
    };
    /** The file below the project (or the app's data) whose name starts with `stem`. */
    const fileOf = (stem) => {
      const walk = (dir) =>
        readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
          e.name === ".git"
            ? []
            : e.isDirectory()
              ? walk(path.join(dir, e.name))
              : e.name.startsWith(stem)
                ? [path.join(dir, e.name)]
                : [],
        );
      return [facts.project, facts.env.XDG_DATA_HOME]
        .flatMap((d) => (existsSync(d) ? walk(d) : []))
        .find(Boolean);
    };
    const written = (stem, text) =>
      waitFor(
        () => {
          const f = fileOf(stem);
          return f && readFileSync(f, "utf8").includes(text);
        },
        { what: `${text} written to ${stem}`, timeoutMs: 30000 },
      );

    before(async () => {
      await startTryApp(session, root, log);
      ({ facts, driver, xvfb } = session);
      await waitFor(() => js("return document.readyState === 'complete'"), {
        what: "the page",
      });
      await js(
        "Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;",
      );
    });

    after(() => stopTryApp(session, root, log));

    test("each screen keeps its controls within reach", async () => {
      assert.equal(await js("return window.innerWidth"), 800);
      await waitFor(() => has("[data-testid=sign-in] button", "Log In"), {
        what: "the sign-in screen",
        timeoutMs: 60000,
      });
      await look("sign-in");
      await click("[data-testid=sign-in] button", "Log In");
      await waitFor(
        () => has("[data-testid=recent-project]", "checkout-flow"),
        { what: "the welcome screen", timeoutMs: 60000 },
      );
      await look("welcome");
      await click("[data-testid=recent-project]", "checkout-flow");
      await waitFor(
        () =>
          js(
            "return !!document.querySelector('[data-testid=nav-item-whiteboard]')",
          ),
        { what: "the workspace", timeoutMs: 90000 },
      );
      await look("workspace");
      const items = await js(
        "return [...document.querySelectorAll('[data-testid^=nav-item-]')].map((e) => e.dataset.testid)",
      );
      for (const item of items) {
        const id = item.slice("nav-item-".length);
        const dialog = ["project-preferences", "settings", "account"].includes(
          id,
        );
        const marker = dialog
          ? "[role=dialog]"
          : id === "git"
            ? "[data-testid=git-panel]"
            : id === "whiteboard"
              ? "[data-testid=whiteboard], [data-testid=file-tab]"
              : "[data-testid=explorer-panel] [data-testid=explorer-row]";
        await navTo(id, marker);
        await look(item);
        if (KEY[item]) await reach(KEY[item], item);
        if (dialog) {
          xdo("key", "Escape");
          await gone("[role=dialog]");
        }
      }
      for (const [nav, name] of [
        ["test_case", "Buy_one_item.web.tc"],
        ["test_page", "Login.page"],
        ["test_profiles", "smoke.suite"],
      ]) {
        await navTo(
          nav,
          "[data-testid=explorer-panel] [data-testid=explorer-row]",
        );
        await waitFor(() => click("[data-testid=explorer-row]", name), {
          what: name,
          timeoutMs: 20000,
        });
        await shown(
          "[data-testid=file-tab][aria-selected=true], [data-testid=file-tab]",
          name,
        );
        await look("editor-" + name);
        if (KEY[name]) await reach(KEY[name], name);
      }
      for (const [nav, tree] of [
        ["api", "api"],
        ["test_data", "test_data"],
        ["test_data", "data_store"],
        ["test_data", "db_config"],
        ["environments", "constants"],
        ["test_profiles", "run_profile"],
        ["feature", "feature"],
      ]) {
        const sel = `[data-testid=explorer-tree-${tree}] [data-testid=explorer-row]`;
        await navTo(nav, sel);
        // The menu is a callout: the editor the last file opened may take the focus and close
        // it; then it is opened again.
        await waitFor(
          async () => {
            if (
              await js(
                "return !!document.querySelector('[data-testid=file-context-menu] input')",
              )
            )
              return true;
            if (
              await js(
                "return !!document.querySelector('[data-testid=file-context-menu]')",
              )
            )
              await click("[data-testid=file-context-menu] button", "New ");
            else
              await js(
                "document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 })); return null;",
                [sel],
              );
            return false;
          },
          { what: `${tree}'s name field`, timeoutMs: 40000, intervalMs: 300 },
        );
        await look("create-" + tree);
        const field = Object.values(
          await driver.findCss("[data-testid=file-context-menu] input"),
        )[0];
        await driver.cmd("POST", `/element/${field}/value`, {
          text: `small_${tree}\uE007`,
        });
        await gone("[data-testid=file-context-menu]");
        await waitFor(() => has("[data-testid=file-tab]", `small_${tree}`), {
          what: `small_${tree}'s editor`,
        });
        await shown("[data-testid=file-tab]");
        await look("editor-" + tree);
      }
      // The fields a narrow editor used to push past its edge: each whole in view and typed into,
      // and what was typed reaches the file.
      for (const [nav, file, fields] of [
        [
          "test_page",
          "Login.page",
          [["[data-testid=element-locator]", "#small-user"]],
        ],
        ["test_data", "small_db_config", [["[aria-label=Port]", "5433"]]],
        [
          "environments",
          "small_constants",
          [
            ["[aria-label='Name 1']", "small_name"],
            ["[aria-label='Value 1']", "small-value"],
          ],
        ],
        [
          "test_profiles",
          "small_run_profile",
          [["[data-testid=resolution] > :nth-child(3) input", "768"]],
        ],
      ]) {
        await navTo(
          nav,
          "[data-testid=explorer-panel] [data-testid=explorer-row]",
        );
        await waitFor(() => click("[data-testid=explorer-row]", file), {
          what: file,
          timeoutMs: 20000,
        });
        await waitFor(
          () => has("[data-testid=file-tab][aria-selected=true]", file),
          { what: `${file}'s tab`, timeoutMs: 20000 },
        );
        for (const [selector, text] of fields) {
          await shown(selector, `${file}: ${selector}`);
          await typeInto(selector, file, text);
          await written(file, text);
        }
      }
      // The Device Manager's dialog, and each tab of a new API in a collection.
      await navTo("environments", "[data-testid=nav-section-device_manager]");
      await click("[data-testid=nav-section-device_manager]");
      await shown(
        "[data-testid=nav-dialog-device_manager] [data-testid=device-manager]",
        "the Device Manager",
      );
      await look("device-manager");
      xdo("key", "Escape");
      await gone("[data-testid=nav-dialog-device_manager]");
      await navTo(
        "api",
        "[data-testid=explorer-panel] [data-testid=explorer-row]",
      );
      await waitFor(() => click("[data-testid=explorer-row]", "small_api"), {
        what: "small_api",
        timeoutMs: 20000,
      });
      await waitFor(
        () => has("[data-testid=file-tab][aria-selected=true]", "small_api"),
        { what: "small_api's tab", timeoutMs: 20000 },
      );
      await click("[data-testid=api-collection-editor] button", "Add API");
      await look("api-added");
      await shown(
        "[data-testid=http-request-editor] [role=tab]",
        "the new API's request",
      );
      await whole("[data-testid=api-path]", "api-path");
      const apiTabs = await js(
        "return [...document.querySelectorAll('[data-testid=http-request-editor] [role=tab]')].map((t) => t.innerText.trim())",
      );
      for (const [i, t] of apiTabs.entries()) {
        await js(
          "document.querySelectorAll('[data-testid=http-request-editor] [role=tab] button')[arguments[0]].click(); return null;",
          [i],
        );
        await waitFor(
          () =>
            js(
              "return document.querySelectorAll('[data-testid=http-request-editor] [role=tab]')[arguments[0]].getAttribute('aria-selected') === 'true'",
              [i],
            ),
          { what: `the API's ${t} tab` },
        );
        await shown("[data-testid=http-request-editor]");
        await look(`api-${t.replace(/\W+/g, "_")}`);
      }
      for (const nav of ["settings", "project-preferences"]) {
        await navTo(nav, "[role=dialog] [role=tab]");
        const tabs = await js(
          "return [...document.querySelectorAll('[role=dialog] [role=tab]')].map((t) => t.innerText.trim())",
        );
        for (const [i, t] of tabs.entries()) {
          await js(
            "document.querySelectorAll('[role=dialog] [role=tab]')[arguments[0]].click(); return null;",
            [i],
          );
          await waitFor(
            () =>
              js(
                "return document.querySelectorAll('[role=dialog] [role=tab]')[arguments[0]].getAttribute('aria-selected') === 'true'",
                [i],
              ),
            { what: `the ${t} tab` },
          );
          await shown("[role=dialog]");
          await look(`${nav}-${t.replace(/\W+/g, "_")}`);
        }
        xdo("key", "Escape");
        await gone("[role=dialog]");
      }
      await click("[data-testid=file-tab]", "Buy_one_item");
      await waitFor(
        () =>
          js(
            "const b = document.querySelector('[data-testid=test-case-header] [data-testid=run-button]'); return !!b && !b.disabled;",
          ),
        { what: "RUN", timeoutMs: 40000 },
      );
      await js(
        "document.querySelector('[data-testid=test-case-header] [data-testid=run-button]').click(); return null;",
      );
      await waitFor(
        () =>
          js(
            "return [...document.querySelectorAll('[data-testid=run-node]')].some((n) => n.getAttribute('data-status') === '[PASS]')",
          ),
        { what: "the run's output", timeoutMs: 60000 },
      );
      await look("run-panel");
      await click("[data-testid=ai-chat-button]");
      await shown("[data-testid=ai-assistant-panel]");
      await look("assistant");
      await js(
        "document.querySelector('[data-testid=ai-assistant-panel] [aria-label=Close]')?.click(); document.querySelector('[data-testid=run-close]')?.click(); return null;",
      );
      await navTo("git", "[data-testid=git-panel]");
      await look("git");
      for (const [label, marker] of [
        ["Commit History", "[data-testid=git-history-row]"],
        ["Repository Branches", "[data-testid=git-branch-entry]"],
      ]) {
        await js(
          "document.querySelector(`[data-testid=git-panel] button[aria-label='${arguments[0]}']`).click(); return null;",
          [label],
        );
        await shown(marker, label);
        await look("git-" + label.replace(/ /g, "_"));
        if (KEY[label]) await reach(KEY[label], label);
        xdo("key", "Escape");
        await gone(marker);
      }
      menuItem(3, 2);
      await shown("[data-testid=report-issue]", "Report Issue");
      await look("report-issue");
      await js(
        "document.querySelector('[data-testid=report-issue] [aria-label=Close]')?.click(); return null;",
      );
      menuItem(2, 1);
      await waitFor(() => has("[data-testid=setup-new]", "Setup New Project"), {
        what: "the welcome screen",
        timeoutMs: 30000,
      });
      await js(
        "document.querySelector('[data-testid=setup-new]').click(); return null;",
      );
      await waitFor(
        () => has("[data-testid=wizard-step-count]", "Step 1 of 6"),
        { what: "the wizard", timeoutMs: 30000 },
      );
      await waitFor(
        () => has("[data-testid=wizard-project-select]", "Shop Setup"),
        { what: "Shop Setup offered", timeoutMs: 20000 },
      );
      await look("wizard-1");
      // Step 1's folder through the shell's own folder dialog (GTK's, a window of its own): its
      // location field takes the path, and the project's folder is made below the chosen one.
      const parent = path.join(root, "wizard-parent");
      mkdirSync(parent, { recursive: true });
      await js(
        "document.querySelector('[data-testid=wizard-choose-folder]').click(); return null;",
      );
      const chooser = ["--onlyvisible", "--name", "^Choose project folder$"];
      const dialogUp = () =>
        spawnSync("xdotool", ["search", ...chooser], {
          env: { ...process.env, DISPLAY: xvfb.display },
          timeout: 15000,
        }).status === 0;
      await waitFor(dialogUp, { what: "the folder dialog", timeoutMs: 60000 });
      xdo("search", "--sync", ...chooser, "windowfocus", "--sync");
      await look("wizard-1-folder-dialog");
      // It opens on Recent, where a typed folder is not taken: Home first, then the path.
      xdo("key", "alt+Home");
      xdo("key", "ctrl+l");
      xdo("type", "--delay", "30", parent);
      await look("wizard-1-folder-typed");
      xdo("key", "Return");
      // A path to a folder may first only open it; the dialog's Open then takes it.
      let tries = 0;
      await waitFor(
        () => {
          if (!dialogUp()) return true;
          if (tries++)
            spawnSync(
              "xdotool",
              ["search", ...chooser, "windowfocus", "key", "alt+o"],
              {
                env: { ...process.env, DISPLAY: xvfb.display },
                timeout: 15000,
              },
            );
          return false;
        },
        {
          what: "the folder dialog to take the folder",
          timeoutMs: 30000,
          intervalMs: 1500,
        },
      );
      await waitFor(() => has("[data-testid=wizard-folder]", parent), {
        what: "the chosen folder in step 1",
        timeoutMs: 20000,
      });
      await look("wizard-1-folder");
      await waitFor(
        () =>
          js(
            "const b = document.querySelector('[data-testid=wizard-continue]'); return !!b && !b.disabled;",
          ),
        { what: "step 1's Continue", timeoutMs: 20000 },
      );
      await js(
        "document.querySelector('[data-testid=wizard-continue]').click(); return null;",
      );
      await waitFor(
        () => has("[data-testid=wizard-step-count]", "Step 2 of 6"),
        { what: "step 2", timeoutMs: 30000 },
      );
      const made = path.join(parent, "Shop Setup", "qzp.json");
      await waitFor(
        () => existsSync(made) && readFileSync(made, "utf8").includes("try-2"),
        { what: "the project's folder made below the chosen one" },
      );
      await look("wizard-2");
      const id = Object.values(
        await driver.findCss("[data-testid=wizard-url-step] input"),
      )[0];
      await driver.cmd("POST", `/element/${id}/value`, {
        text: "https://shop.test/",
      });
      await js(
        "document.querySelector('[data-testid=wizard-continue]').click(); return null;",
      );
      await waitFor(
        () => has("[data-testid=wizard-step-count]", "Step 4 of 6"),
        { what: "step 4", timeoutMs: 60000 },
      );
      await look("wizard-4");
      await waitFor(
        () =>
          js(
            "const b = document.querySelector('[data-testid=wizard-done-recording]'); return !!b && !b.disabled;",
          ),
        { what: "recorded", timeoutMs: 30000 },
      );
      await js(
        "document.querySelector('[data-testid=wizard-done-recording]').click(); return null;",
      );
      await waitFor(
        () => has("[data-testid=wizard-step-count]", "Step 6 of 6"),
        { what: "summary", timeoutMs: 60000 },
      );
      await look("wizard-6");
      assert.deepEqual(faults, [], "controls out of the window's reach");
    });
  },
);
