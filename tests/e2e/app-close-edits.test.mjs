// The real window keeps what the focused field holds however the user leaves: Ctrl+W closes the
// tab (not the app) after writing it, Ctrl+S reports only once it is on disk, and the window's
// close by its menu item (Ctrl+Shift+W), by the window manager, or by SIGTERM writes it first.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { startCompanionKit } from "./lib/companions.mjs";
import { WebDriver } from "./lib/webdriver.mjs";
import { fakeSettings } from "./lib/workbench.mjs";
import {
  artifactsDir,
  buildDir,
  isolatedEnv,
  repoRoot,
  startGroup,
  startXvfb,
  stopGroup,
  waitFor,
} from "./lib/procs.mjs";

const app = path.join(buildDir, "kestrion");
const CLIENT_ID = "e2e-client";
const CLIENT_SECRET = "e2e-secret";
// The test as its writer puts it: an edit of the summary changes nothing else in the file.
const written = (summary) =>
  `>>testDataType: \n>>summary: ${summary}\n>>tags: \n>>feature: \n>>ticketUrl: \n>>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n--Reload page-- \n\n`;

/** The pids of the processes started below `root`, its own too. */
function descendants(root) {
  const parent = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(
        Number(name),
        Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]),
      );
    } catch {
      /* gone meanwhile */
    }
  }
  const below = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  return [...parent.keys()].filter(below);
}

describe(
  "edits survive leaving the window",
  { skip: !existsSync(app) && "build/kestrion is not built" },
  () => {
    let xvfb;
    let driver;
    let web;
    let iso;
    let kit;
    let project;
    let file;
    let launched; // the app's pid
    const log = [];
    const js = (body) => driver.execute(body);
    const x = (args) =>
      spawnSync(args[0], args.slice(1), {
        env: { ...process.env, DISPLAY: xvfb.display },
        encoding: "utf8",
        timeout: 15000,
      });
    const shoot = (name) => {
      mkdirSync(artifactsDir, { recursive: true });
      x(["import", "-window", "root", path.join(artifactsDir, name)]);
    };
    const appPid = () =>
      descendants(driver.child.pid).find((pid) => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === app;
        } catch {
          return false;
        }
      });
    const alive = (pid) => {
      try {
        return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
      } catch {
        return false; // gone
      }
    };
    /** Real X key presses: WebDriver's keys never reach the GTK accelerators. */
    const keys = (combo, { closes = false } = {}) => {
      const r = x([
        "xdotool",
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        "^Kestrion$",
        "windowfocus",
        "--sync",
        "key",
        "--clearmodifiers",
        combo,
      ]);
      // A key that closes the window may take it away before xdotool releases the modifiers.
      if (!closes || !/BadWindow/.test(r.stderr))
        assert.equal(r.status, 0, r.stderr);
    };
    const summary = () =>
      /^>>summary: (.*)$/m.exec(readFileSync(file, "utf8"))?.[1];

    // Starts the app when it is not running (a test before may have closed it) and opens the test.
    async function openTest() {
      // A window that has gone leaves its session dead even while the process still ends.
      const answers = () =>
        Promise.race([
          js("return true").catch(() => false),
          new Promise((r) => setTimeout(() => r(false), 5000)),
        ]);
      if (!launched || !alive(launched) || !(await answers())) {
        if (launched && alive(launched)) process.kill(launched, "SIGKILL");
        // A driver whose app has ended hangs on a new session: each launch gets its own.
        await stopGroup(driver?.child);
        // Now and then a fresh driver's first session never answers right after an app ended:
        // one more driver then, with the processes printed to see why.
        for (let attempt = 1; ; attempt++) {
          driver = await WebDriver.start(iso.env, log);
          const started = driver
            .newSession(app, { browserName: "kestrion" })
            .then(() => true);
          started.catch(() => {});
          if (
            await Promise.race([
              started,
              new Promise((r) => setTimeout(() => r(false), 45000)),
            ])
          )
            break;
          console.error(
            `launch ${attempt} did not answer in 45 s; processes:`,
            spawnSync("ps", ["-eo", "pid,ppid,stat,etime,args"], {
              encoding: "utf8",
            })
              .stdout.split("\n")
              .filter((l) => /kestrion|WebKit/.test(l))
              .join("\n"),
          );
          await stopGroup(driver.child);
          if (attempt === 2) throw new Error("the app did not start");
        }
        launched = await waitFor(appPid, { what: "the app's process" });
        await waitFor(() => js("return document.readyState === 'complete'"), {
          what: "the page",
        });
        // The test namespace has no network; WebKit would say so and stop at "No internet!".
        await js(
          "Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online')); return null;",
        );
        await waitFor(
          async () =>
            (await js(
              "return !!document.querySelector('[data-testid=explorer-row]')",
            )) ||
            ((await js(
              "const b = [...document.querySelectorAll('button')].find((x) => x.innerText.includes('Log In')); b?.click(); return false;",
            )) ??
              false),
          { what: "the explorer of the open project", timeoutMs: 60000 },
        );
      }
      await waitFor(
        () =>
          js(
            "const r = [...document.querySelectorAll('[data-testid=explorer-row]')].find((r) => r.innerText.includes('Login.web.tc')); r?.click(); return !!r;",
          ),
        {
          what: "the test in the explorer",
        },
      );
      await waitFor(
        () =>
          js(
            "return !!document.querySelector('[data-testid=test-case-editor] [data-testid=summary-input] input')",
          ),
        { what: "the test-case editor", timeoutMs: 40000 },
      );
    }

    /** Types into the summary through WebKit and leaves the field focused, nothing committed. */
    async function typeIntoSummary(text) {
      const id = Object.values(
        await driver.findCss("[data-testid=summary-input] input"),
      )[0];
      await driver.cmd("POST", `/element/${id}/value`, { text });
      await waitFor(
        () =>
          js(
            `const i = document.querySelector('[data-testid=summary-input] input'); return document.activeElement === i && i.value.endsWith(${JSON.stringify(text)});`,
          ),
        {
          what: "the typed text in the focused summary",
        },
      );
    }

    before(async () => {
      const child = startGroup(
        [
          "/usr/bin/python3",
          path.join(repoRoot, "tests/fakes/web_service.py"),
          "--client-id",
          CLIENT_ID,
          "--client-secret",
          CLIENT_SECRET,
        ],
        {
          stdio: ["ignore", "pipe", "inherit"],
        },
      );
      const line = await new Promise((resolve) =>
        readline.createInterface({ input: child.stdout }).once("line", resolve),
      );
      web = {
        child,
        base: "http://" + line.trim().replace("listening on ", ""),
      };
      await fetch(web.base + "/__script", {
        method: "POST",
        body: JSON.stringify({
          projects: [
            {
              name: "Checkout Flow",
              project_uniq_id: "p-1",
              automation_types: { web: true },
              setup_complete: true,
              mode: "native",
            },
          ],
        }),
      });
      xvfb = await startXvfb();
      iso = isolatedEnv({ DISPLAY: xvfb.display, KESTRION_AUTOMATION: "1" });
      kit = await startCompanionKit(iso.root, web.base);
      kit.prepare();
      Object.assign(iso.env, kit.env);
      writeFileSync(
        iso.env.KESTRION_SETTINGS,
        JSON.stringify(
          fakeSettings(
            web.base,
            { packageStoreUrl: kit.store.base },
            CLIENT_ID,
            CLIENT_SECRET,
          ),
        ),
      );
      project = path.join(iso.root, "projects", "shop");
      file = path.join(project, "test", "Login.web.tc.vqmx");
      for (const [rel, text] of Object.entries({
        "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
        "test/Login.web.tc.vqmx": written("old"),
      })) {
        mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
        writeFileSync(path.join(project, rel), text);
      }
      const prefs = path.join(
        iso.env.XDG_DATA_HOME,
        "dev.kestrion.workbench",
        ".preferences",
      );
      mkdirSync(prefs, { recursive: true });
      writeFileSync(
        path.join(prefs, "user.preference"),
        JSON.stringify({
          theme: "dark",
          lastOpenProject: project,
          projects: [project],
          behaviourTracking: {
            firstTime: false,
            runTooltipShown: true,
            firstTimeRecording: false,
          },
        }),
      );
    });

    after(async () => {
      await driver?.deleteSession().catch(() => {});
      await stopGroup(driver?.child);
      await stopGroup(xvfb?.child);
      await stopGroup(web?.child);
      await kit?.stop();
      iso?.cleanup();
      if (process.exitCode) console.error(log.join(""));
    });

    test("Ctrl+W writes the focused field and closes the tab, not the app", async () => {
      await openTest();
      const pid = appPid();
      await typeIntoSummary(" v4");
      keys("ctrl+w");
      try {
        await waitFor(
          () =>
            js(
              "return document.querySelectorAll('[data-testid=file-tab]').length === 0",
            ),
          { what: "the tab to close" },
        );
      } finally {
        shoot("close-edits-ctrl-w.png");
      }
      assert.ok(alive(pid), "the app still runs");
      assert.equal(readFileSync(file, "utf8"), written("old v4"));
    });

    test("Ctrl+S reports only once the typed text is on disk, and the field keeps the focus", async () => {
      await openTest();
      const before = summary();
      await typeIntoSummary(" s");
      keys("ctrl+s");
      await waitFor(
        () =>
          js(
            "return document.querySelector('[data-testid=global-message]')?.innerText.includes('Changes are auto saved') ?? false",
          ),
        {
          what: "the auto-saved message",
        },
      );
      // Read once, right after the message: it must never show before the write has landed.
      assert.equal(readFileSync(file, "utf8"), written(`${before} s`));
      assert.ok(
        await js(
          "return document.activeElement === document.querySelector('[data-testid=summary-input] input')",
        ),
        "the summary keeps the focus",
      );

      // With nothing typed since, Ctrl+S reports again and writes nothing.
      const shown = () =>
        js(
          "return document.querySelector('[data-testid=global-message]')?.innerText.includes('Changes are auto saved') ?? false",
        );
      await waitFor(async () => !(await shown()), {
        what: "the message to go",
      });
      const stamp = statSync(file).mtimeMs;
      keys("ctrl+s");
      await waitFor(shown, { what: "the auto-saved message again" });
      assert.equal(
        statSync(file).mtimeMs,
        stamp,
        "the file was not written again",
      );
    });

    const closers = [
      [
        "the Close Window item's shortcut (Ctrl+Shift+W)",
        " m",
        () => keys("ctrl+shift+w", { closes: true }),
      ],
      [
        "the window manager's close",
        " d",
        () => {
          const found = x([
            "xdotool",
            "search",
            "--sync",
            "--onlyvisible",
            "--name",
            "^Kestrion$",
          ]);
          assert.equal(found.status, 0, found.stderr);
          const r = x([
            "/usr/bin/python3",
            path.join(repoRoot, "tests/e2e/lib/wm_delete.py"),
            found.stdout.trim().split("\n")[0],
          ]);
          assert.equal(r.status, 0, r.stderr);
        },
      ],
      ["SIGTERM", " t", (pid) => process.kill(pid, "SIGTERM")],
    ];
    for (const [how, typed, close] of closers) {
      test(`closing the window by ${how} writes the focused field first`, async () => {
        await openTest();
        const pid = appPid();
        const before = summary();
        await typeIntoSummary(typed);
        close(pid);
        await waitFor(() => !alive(pid), {
          what: "the app to end",
          timeoutMs: 20000,
        });
        assert.equal(readFileSync(file, "utf8"), written(before + typed));
      });
    }
  },
);
