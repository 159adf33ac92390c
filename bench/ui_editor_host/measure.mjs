// Prints the time from a tab click to the first paint of that file's editor (host mount, exists
// check, read, editor), and from a keystroke in a 2,000-line JSON body to the end of the frame that
// paints it coloured. Budgets: a tab switch under 50 ms; a keystroke under 16 ms median and 50 ms worst.
//
// "End of the frame" is taken by a user-blocking task posted from the frame's callbacks: it runs as
// soon as the frame's paint is handed to the compositor. A plain timer would also wait for every task
// queued before it (the selection event of the edit, observers, reads in flight), which run after
// the frame has gone to the screen; waiting for the next frame's callbacks adds a whole frame.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { artifactsDir } from "../../tests/e2e/lib/procs.mjs";
import { startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { LARGE_JSON_LINES } from "../lib/projects.mjs";

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "page/Login.page.vqmx":
    ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n",
};
for (const name of ["Login", "Cart", "Pay"])
  FILES[`test/${name}.web.tc.vqmx`] =
    `>>summary: ${name}\n\n\n--Reload page-- \n--Input value-- [[ann]] --in-- {{Login > user}} \n`;

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s.at(-1).toFixed(1)} ms over ${s.length}`;
};

// Letters, then Enters and Backspaces, typed in the middle of a `lines`-line JSON body.
async function typing(page, lines) {
    await page.goto(wb.server.url + `e2e/code-editor.html?lines=${lines}`);
    const input = "[data-testid=code-editor-page] .cm-content";
    await page.locator(input).waitFor({ timeout: 30000 });
    await page.waitForFunction(
      () =>
        document.querySelectorAll("[data-testid=code-editor-page] .token")
          .length > 200,
    );
    // The caret in the middle, on screen: only the lines near the screen are drawn.
    await page.evaluate((sel) => {
      const view = document.querySelector(sel).cmTile.root.view;
      const at = view.state.doc.toString().indexOf('"item 1000"');
      view.focus();
      view.dispatch({
        selection: { anchor: at + 6 },
        effects: view.constructor.scrollIntoView(at, { y: "center" }),
      });
    }, input);
    await page.waitForFunction(
      (sel) =>
        [...document.querySelectorAll(`${sel} .cm-line`)].some((l) =>
          l.textContent.includes('"item 1000"'),
        ),
      input,
    );
    await page.evaluate(() => {
      window.__keys = [];
      document.addEventListener(
        "keydown",
        () => {
          const t0 = performance.now();
          // The edit is in the next frame; the task runs once that frame is painted.
          requestAnimationFrame(() =>
            window.__afterFrame(() => window.__keys.push(performance.now() - t0)),
          );
        },
        true,
      );
    });
    await page.keyboard.type("edited", { delay: 60 });
    await page.waitForFunction(() => window.__keys.length >= 6);
    for (let i = 0; i < 24; i++)
      await page.keyboard.press(i % 2 ? "x" : "Backspace", { delay: 60 });
    await page.waitForFunction(() => window.__keys.length >= 30);
    const keys = await page.evaluate(() => window.__keys);
    const changes = await page.evaluate(() => window.__codeEditor.changes);
    const held = await page.evaluate(
      (sel) => document.querySelectorAll(`${sel} .cm-line`).length,
      input,
    );
    console.log(
      `keystroke to coloured paint, ${lines.toLocaleString("en")}-line JSON: ${stats(keys)} (budget 16 ms median, 50 ms worst); ${changes} changes, ${held} lines drawn`,
    );
    // Enter and Backspace in the middle: a line cut in two (the new line takes the indent) and joined
    // again, the thousand lines after it moving down and back.
    await page.evaluate(() => (window.__keys = []));
    // Two Backspaces join them: the editor takes an indent's two spaces in one.
    for (let i = 0; i < 21; i++)
      await page.keyboard.press(i % 3 ? "Backspace" : "Enter", { delay: 60 });
    await page.waitForFunction(() => window.__keys.length >= 21);
    console.log(
      `Enter and Backspace in the middle of it: ${stats(await page.evaluate(() => window.__keys))} (budget 16 ms median, 50 ms worst)`,
    );
    await page.screenshot({
      path: path.join(artifactsDir, `bench-editor-host-json-${lines}.png`),
    });
}

// A 5 MB JSON body opened read-only: the time from the page's render to the frame that shows its
// lines, and whether select-all and copy give all of it.
async function largeReadOnly(page) {
  await page.goto(wb.server.url + `e2e/code-editor.html?lines=${LARGE_JSON_LINES}&readonly=1&paste=1`);
  const opened = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const poll = () => {
          if (document.querySelector("[data-testid=code-editor-page] .cm-line .token"))
            window.__afterFrame(() => resolve(performance.now() - window.__codeEditor.renderAt));
          else requestAnimationFrame(poll);
        };
        poll();
      }),
  );
  const size = await page.evaluate(() => window.__codeEditor.content.length);
  await page.focus("[data-testid=code-editor-page] .cm-content");
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Control+c");
  await page.focus("[data-testid=paste-target]");
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector("[data-testid=paste-target]").value.length > 0);
  const whole = await page.evaluate(
    () => document.querySelector("[data-testid=paste-target]").value === window.__codeEditor.content,
  );
  console.log(
    `${(size / 1e6).toFixed(1)} MB JSON opened read-only: ${opened.toFixed(0)} ms to its first coloured frame (budget 300 ms); select-all and copy ${whole ? "give the whole text" : "DO NOT give the whole text"}`,
  );
}

// The heap after 1,000 one-letter edits of a 1.6 MB body, against the heap once it is open.
async function editHeap(page) {
  await page.goto(wb.server.url + "e2e/code-editor.html?lines=18500");
  await page.locator("[data-testid=code-editor-page] .cm-content").waitFor({ timeout: 30000 });
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };
  await page.focus("[data-testid=code-editor-page] .cm-content");
  const size = await page.evaluate(() => window.__codeEditor.content.length);
  const before = await heap();
  // Each letter its own step of the undo history: typed at the start and the end in turn, never
  // next to the one before.
  for (let i = 0; i < 1000; i++) {
    await page.keyboard.press(i % 2 ? "Control+Home" : "Control+End");
    await page.keyboard.type("a");
  }
  await page.waitForFunction((n) => window.__codeEditor.text?.length === n, size + 1000);
  const after = await heap();
  console.log(
    `heap after 1,000 one-letter edits of a ${(size / 1e6).toFixed(1)} MB body: +${((after - before) / 1e6).toFixed(1)} MB over the open editor's (budget 20 MB)`,
  );
  await cdp.detach();
}

const wb = await startWorkbench({ name: "bench-editor-host" });
try {
  const project = wb.project("shop", FILES);
  const page = await wb.openPage();
  await page.addInitScript(() => {
    window.__afterFrame = (fn) =>
      typeof scheduler !== "undefined"
        ? scheduler.postTask(fn, { priority: "user-blocking" })
        : setTimeout(fn);
  });
  await wb.signInAndOpen(page, project, {
    userPreference: {
      behaviourTracking: {
        firstTime: false,
        runTooltipShown: false,
        firstTimeRecording: true,
      },
    },
  });
  const tests = ["Login", "Cart", "Pay"].map((n) =>
    path.join(project, "test", `${n}.web.tc.vqmx`),
  );
  const ready = (p) =>
    `[data-testid=test-case-editor][data-path="${p}"] [data-testid=step-list]`;
  for (const [i, p] of tests.entries()) {
    await page
      .locator(
        "[data-testid=explorer-tree-test_case] [data-testid=explorer-row]",
        { hasText: path.basename(p, ".vqmx") },
      )
      .click();
    await page.waitForSelector(ready(p), { timeout: 30000 });
    if (i === 0) await page.waitForTimeout(500);
  }
  // Click a tab, then look frame by frame until its editor is shown: the frame that finds it paints it.
  const switchTo = (p, selector) =>
    page.evaluate(
      ([id, sel]) =>
        new Promise((resolve) => {
          const t0 = performance.now();
          document.getElementById(id).click();
          // Shown, not only present: the host may build an editor before showing it.
          const poll = () => {
            if (document.querySelector(sel)?.checkVisibility())
              window.__afterFrame(() => resolve(performance.now() - t0));
            else requestAnimationFrame(poll);
          };
          requestAnimationFrame(poll);
        }),
      ["file-tab-item-" + p, selector],
    );
  const switches = [];
  for (let round = 0; round < 10; round++)
    for (const p of tests) switches.push(await switchTo(p, ready(p)));
  console.log(
    `tab switch to a small test case: ${stats(switches.slice(3))} (budget 50 ms)`,
  );
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({
    path: path.join(artifactsDir, "bench-editor-host-tabs.png"),
  });

  await typing(page, 2000);
  await typing(page, 100000);
  await largeReadOnly(page);
  await editHeap(page);
} finally {
  await wb.stop();
}
