// The real window keeps what the focused field holds however the user leaves: Ctrl+W closes the
// tab (not the app) after writing it, Ctrl+S reports only once it is on disk, and the window's
// close by its menu item (Ctrl+Shift+W), by the window manager, or by SIGTERM writes it first.
import assert from "node:assert/strict";
import {
  existsSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  statSync,
} from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";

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
    const desk = desktop();
    const { js, x, shoot } = desk;
    let file;
    let launched; // the app's pid
    const appPid = () =>
      descendants(desk.driver.child.pid).find((pid) => {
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
      const r = desk.xdo(["windowfocus", "--sync", "key", "--clearmodifiers", combo]);
      // A key that closes the window may take it away before xdotool releases the modifiers.
      if (!closes || !/BadWindow/.test(r.stderr))
        assert.equal(r.status, 0, r.stderr);
    };
    const summary = () =>
      /^>>summary: (.*)$/m.exec(readFileSync(file, "utf8"))?.[1];

    // Starts the app when it is not running (a test before may have closed it) and opens the test.
    async function openTest() {
      // A window that has gone leaves its session dead even while the process still ends: a
      // session that does not answer a trivial script within a loaded machine's minute is dead.
      const answers = () =>
        Promise.race([
          js("return true").catch(() => false),
          new Promise((r) => setTimeout(() => r(false), 60000)),
        ]);
      if (!launched || !alive(launched) || !(await answers())) {
        if (launched && alive(launched)) process.kill(launched, "SIGKILL");
        // A driver whose app has ended hangs on a new session: each launch gets its own.
        await stopGroup(desk.driver?.child);
        await desk.launch({ answerMs: 45000 });
        launched = await waitFor(appPid, { what: "the app's process" });
        await desk.signInUntilExplorer({ timeoutMs: 60000 });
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
        await desk.driver.findCss("[data-testid=summary-input] input"),
      )[0];
      await desk.driver.cmd("POST", `/element/${id}/value`, { text });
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
      await desk.start({
        files: { "test/Login.web.tc.vqmx": written("old") },
        launch: false,
      });
      file = path.join(desk.project, "test", "Login.web.tc.vqmx");
    });

    after(() => desk.stop({ quiet: true }));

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
          const found = desk.xdo([]);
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
