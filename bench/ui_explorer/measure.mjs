// Prints, over a project of 40,000 generated files: the Test Cases explorer painted when its
// item is chosen again (warm), a 5,000-file folder expanded, quick open per keystroke, and the
// usages of a page that 1,000 tests use. Budgets: 0.5 s, 100 ms, 16 ms, 1 s.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { artifactsDir } from "../../tests/e2e/lib/procs.mjs";
import { startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { explorerFiles } from "../lib/projects.mjs";

const TOTAL = Number(process.env.EXPLORER_BENCH_FILES ?? 40000);
const BIG = 5000;
const USERS = 1000;
const files = explorerFiles(TOTAL, { big: BIG, users: USERS });

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s.at(-1).toFixed(1)} ms over ${s.length}`;
};
// Runs in the page: clicks the element, then waits frame by frame for the selector; one more frame paints.
// A selector that never shows fails the run after two minutes instead of holding it for good.
const clickUntil = (page, clickSel, readySel) =>
  page.evaluate(
    ([c, r]) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        document.querySelector(c).click();
        const poll = () => {
          if (document.querySelector(r)) return requestAnimationFrame(() => resolve(performance.now() - t0));
          if (performance.now() - t0 > 120000) return reject(new Error(`${r} did not show after clicking ${c}`));
          requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      }),
    [clickSel, readySel],
  );

const note = (text) => console.error(`.. ${text}`);
const wb = await startWorkbench({ name: "bench-explorer" });
try {
  const project = wb.project("big", files);
  note(`${Object.keys(files).length} files written`);
  const page = await wb.openPage();
  await wb.signInAndOpen(page, project, {
    userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: false, firstTimeRecording: true } },
  });
  note("project open");
  const tree = "[data-testid=explorer-tree-test_case]";
  await page.waitForSelector(`${tree} [data-testid=explorer-row]`, { timeout: 120000 });
  const paints = [];
  for (let i = 0; i < 5; i++) {
    await clickUntil(page, "[data-testid=nav-item-test_data]", "[data-testid=nav-section-resources]");
    paints.push(await clickUntil(page, "[data-testid=nav-item-test_case]", `${tree} [data-testid=explorer-row]`));
  }
  const mounted = await page.locator(`${tree} [data-testid=explorer-row]`).count();
  console.log(`Test Cases explorer, warm: ${stats(paints)}, ${mounted} rows mounted (budget 500 ms)`);

  const bigRow = `${tree} [data-testid=explorer-row][data-path="${path.join(project, "test", "_big")}"]`;
  const expand = await clickUntil(page, bigRow, `${tree} [data-testid=explorer-row][data-path$="case0.web.tc.vqmx"]`);
  console.log(`expanding a ${BIG}-file folder: ${expand.toFixed(1)} ms (budget 100 ms)`);
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, "bench-explorer-tree.png") });

  await page.keyboard.press("Control+p");
  await page.waitForSelector("[data-testid=quick-open]");
  // The file list is read when the dialog opens: the keystrokes measured come once it is in.
  await page.keyboard.type("c");
  await page.waitForSelector("[data-testid=quick-open-row]", { timeout: 120000 });
  await page.keyboard.press("Backspace");
  await page.evaluate(() => {
    window.__keys = [];
    window.__stale = 0;
    const input = document.querySelector("[data-testid=quick-open] input");
    document.addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        // A task queued from the next frame's callbacks runs once that frame is rendered; by then
        // the list must be the one of the text in the field.
        requestAnimationFrame(() =>
          setTimeout(() => {
            window.__keys.push(performance.now() - t0);
            if (document.querySelector("[data-testid=quick-open-list]")?.dataset.query !== input.value)
              window.__stale++;
          }),
        );
      },
      true,
    );
  });
  await page.keyboard.type("case1234", { delay: 80 });
  await page.waitForFunction(() => window.__keys.length >= 8);
  const stale = await page.evaluate(() => window.__stale);
  console.log(
    `quick open, keystroke to paint: ${stats(await page.evaluate(() => window.__keys))}` +
      `${stale ? `, ${stale} painted before their list` : ""} (budget 16 ms)`,
  );
  await page.keyboard.press("Escape");

  await page.click("[data-testid=nav-item-test_page]");
  await page.mouse.move(700, 500);
  const pageRow = page.locator("[data-testid=explorer-tree-test_page] [data-testid=explorer-row]", { hasText: /^\s*Login\.page\s*$/ });
  await pageRow.click({ button: "right" });
  await page.click("[data-testid=file-context-menu] >> text=Rename");
  await page.keyboard.press("Control+a");
  await page.keyboard.type("SignIn");
  // Measured in the page, from the key to the frame that shows the found usages in the title.
  const title = `Login.page file has ${USERS} usages in ${USERS} files`;
  await page.evaluate((text) => {
    window.__usages = undefined;
    document.addEventListener(
      "keydown",
      (e) => {
        if (e.key !== "Enter") return;
        const t0 = performance.now();
        const poll = () => {
          const shown = document.querySelector("[data-testid=usage-check-dialog] .kdialog-title");
          if (shown?.textContent.includes(text))
            return requestAnimationFrame(() => setTimeout(() => (window.__usages = performance.now() - t0)));
          if (performance.now() - t0 > 120000) return (window.__usages = -1);
          requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      },
      { capture: true, once: true },
    );
  }, title);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__usages !== undefined, undefined, { timeout: 130000 });
  const usages = await page.evaluate(() => window.__usages);
  if (usages < 0) throw new Error(`"${title}" did not show`);
  console.log(`usages of a page used by ${USERS} tests: ${usages.toFixed(0)} ms (budget 1000 ms)`);
  await page.screenshot({ path: path.join(artifactsDir, "bench-explorer-usages.png") });
} finally {
  await wb.stop();
}
