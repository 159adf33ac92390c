// Times the test-case editor in Chromium against kestrion-host. Prints figures; asserts nothing on time.
import { readFileSync, statSync } from "node:fs";
import path from "node:path";
import { startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { waitFor } from "../../tests/e2e/lib/procs.mjs";
import { clickUntil, median } from "../ui_env_data/timing.mjs";
import { LOGIN_PAGE, QZP, bigTest, detailedTest } from "../lib/projects.mjs";

const files = {
  "qzp.json": QZP,
  "page/Login.page.vqmx": LOGIN_PAGE,
  "test/big.web.tc.vqmx": bigTest(),
  "test/detailed.web.tc.vqmx": detailedTest(),
};
for (let i = 0; i < 2000; i++)
  files[`test/many/t${i}.web.tc.vqmx`] =
    `>>testDataType: \n>>summary: t${i}\n>>tags: ${i % 3 ? "smoke" : "full"}\n>>feature: ${i % 4 ? "checkout" : "login"}\n` +
    `>>priority: ${i % 5}\n\n--Reload page-- \n`;

const wb = await startWorkbench({ name: "bench-test-case" });
try {
  const project = wb.project("shop", files);
  const page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
  await wb.signInAndOpen(page, project, {
    userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: true } },
  });
  const row = (name) => `[data-testid=explorer-row]:has-text('${name}')`;

  const openMs = await clickUntil(page, row("big.web.tc"), "[data-testid=test-case-editor] [data-testid=step-row]");
  console.log(`5,000-step test case: tab click to editable rows ${openMs.toFixed(0)} ms (budget 500)`);

  const big = path.join(project, "test/big.web.tc.vqmx");
  const before = statSync(big).mtimeMs;
  await page.locator("[data-testid=step-row][data-row='0'] [data-part-type=text]").first().click();
  const input = page.locator("[data-testid=step-row][data-row='0'] input[data-part-type=text]");
  await input.fill("edited");
  const paint = page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener(
          "keydown",
          () => {
            const t0 = performance.now();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
          },
          { capture: true, once: true },
        );
      }),
  );
  await input.press("Enter");
  console.log(`one step committed: painted after ${(await paint).toFixed(1)} ms (budget 50)`);
  await waitFor(() => readFileSync(big, "utf8").includes("[[edited]]"), { what: "the commit on disk" });
  const writes = statSync(big).mtimeMs > before ? "written" : "not written";
  console.log(`the test file was ${writes}`);

  await page.locator(row("detailed.web.tc")).first().click();
  await page.locator("[data-testid=file-tab]", { hasText: "detailed" }).waitFor();
  await page.locator("[role=tab]:visible >> text=Detailed steps").click();
  const cell = page.locator("[data-testid=detailed-action]:visible").first();
  await cell.click();
  await page.evaluate(() => {
    window.__keys = [];
    document.addEventListener(
      "input",
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => window.__keys.push(performance.now() - t0));
      },
      true,
    );
  });
  await page.keyboard.type(" more words typed here", { delay: 30 });
  const keys = await page.evaluate(() => window.__keys);
  console.log(
    `typing in a 500-row detailed-steps table: median ${median(keys).toFixed(1)} ms, longest ${Math.max(...keys).toFixed(1)} ms per keystroke over ${keys.length} (budget 16)`,
  );

  const data = await wb.openPage();
  await data.goto(`${wb.server.url}e2e/bench-data.html`);
  await data.waitForFunction(() => !!window.__projectData);
  // The part of the opening spent reading and parsing, in a page that has parsed nothing yet.
  const parseMs = await data.evaluate(async ([p, file]) => {
    const t0 = performance.now();
    const steps = await window.__projectData.parseTest(p, file);
    if (steps !== 5000) throw new Error(`${steps} steps`);
    return performance.now() - t0;
  }, [project, big]);
  console.log(`of the opening, reading and parsing the 5,000-step test alone: ${parseMs.toFixed(0)} ms`);
  const runs = [];
  for (let i = 0; i < 3; i++)
    runs.push(
      await data.evaluate(async (p) => {
        const t0 = performance.now();
        const r = await window.__projectData.selection(p);
        if (r.tests < 2000) throw new Error(`${r.tests} tests`);
        return performance.now() - t0;
      }, project),
    );
  // The first pass reads every test; later ones take the metadata kept while the folder is watched.
  console.log(
    `test filters (feature, OS, priority, tags) over 2,002 tests: first ${runs[0].toFixed(0)} ms, median ${median(runs).toFixed(0)} ms (budget 1000)`,
  );
  if (page.errors.length) throw new Error(page.errors.join("\n"));
} finally {
  await wb.stop();
}
