// "Test" on an API whose dry run answers with 1 MB of pretty-printed JSON, in Chromium against
// kestrion-host and the fake runner: from the runner's end (its exit, in the fake's log) to the
// frame that shows the coloured body, the longest task of the page meanwhile, a tab switch and
// scrolling once it is shown. Prints figures; asserts nothing on time.
import { startWorkbench, returningUser } from "../../tests/e2e/lib/workbench.mjs";
import { waitFor } from "../../tests/e2e/lib/procs.mjs";
import { median } from "../ui_env_data/timing.mjs";
import { QZP } from "../lib/projects.mjs";

const RUNS = Number(process.env.DRY_RUN_BENCH_RUNS || 3);
const collection =
  ">>summary: shop\n\n^^ping()\n" +
  JSON.stringify({ method: "GET", baseUrl: "https://api.test", path: "/ping", responses: [], argumnets: [] }, null, 4) +
  "\n^^\n";

// A server's pretty-printed body of 1 MB: its line feeds travel as the token.
const row = (i) => ({ id: i, name: `Customer ${i}`, tags: ["a", "b"] });
const perRow = JSON.stringify({ rows: [row(10000), row(10001)] }, null, 2).length - JSON.stringify({ rows: [row(10000)] }, null, 2).length;
const rows = Array.from({ length: Math.floor(1_000_000 / perRow) }, (_, i) => row(i));
const body = JSON.stringify({ rows }, null, 2);
const T = "[[10:00:00]] ";
const script = [
  { out: `${T}[API_URL] https://api.test/customers` },
  { out: `${T}[API_STATUS] 200` },
  { out: `${T}[API_HEADERS] {"content-type":"application/json"}` },
  { out: `${T}[API_BODY] ${body.split("\n").join("[QZP_NEW_LINE]")}` },
];

const wb = await startWorkbench({ name: "bench-dry-run" });
try {
  const project = wb.project("shop", { "qzp.json": QZP, "api/shop.api.vqmx": collection });
  const page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
  await wb.signInAndOpen(page, project, { userPreference: returningUser });
  wb.kit.scenario({ rules: [{ program: "qzp", contains: ["dry-run"], script }] });
  await page.click("[data-testid=nav-item-api]");
  await page.click("[data-testid=explorer-row] >> text=shop.api");
  await page.waitForSelector("[data-testid=api-collection-editor]", { timeout: 60000 });
  await page.evaluate(() => {
    window.__tasks = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.__tasks.push([performance.timeOrigin + e.startTime, e.duration]);
    }).observe({ type: "longtask", buffered: false });
  });
  const exits = () => wb.kit.fakeLog().filter((e) => e.name === "qzp" && e.event === "exit" && e.argv.includes("dry-run"));

  const shown = [];
  const longest = [];
  const tabs = [];
  const frames = [];
  for (let i = 0; i < RUNS; i++) {
    const before = exits().length;
    const row = page.locator("[data-testid=function-row]", { hasText: "ping" }).first();
    await row.hover();
    // The frame that first shows the body's "rows" property coloured, in the page's clock (epoch ms).
    const seen = page.evaluate(
      () =>
        new Promise((resolve) => {
          const poll = () => {
            const el = document.querySelector("[data-testid=api-response-large-body] .token.property");
            if (el) requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now()));
            else requestAnimationFrame(poll);
          };
          poll();
        }),
    );
    await row.locator("[data-testid=api-test-button]").click();
    const at = await seen;
    await waitFor(() => exits().length > before, { what: "the runner's exit logged" });
    const end = exits()[before].time * 1000;
    shown.push(at - end);
    longest.push(
      await page.evaluate(([from, to]) => Math.max(0, ...window.__tasks.filter(([t]) => t >= from - 50 && t <= to).map(([, d]) => d)), [end, at]),
    );
    // A click on the other tab, until the frame showing the header table.
    tabs.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const tab = [...document.querySelectorAll("[data-testid=function-run-dialog] [role=tab]")].find((t) =>
              t.textContent.includes("Response Headers"),
            );
            const t0 = performance.now();
            tab.click();
            const poll = () =>
              document.querySelector("[data-testid=api-response-headers]")
                ? requestAnimationFrame(() => resolve(performance.now() - t0))
                : requestAnimationFrame(poll);
            poll();
          }),
      ),
    );
    await page.locator("[data-testid=function-run-dialog] [role=tab] >> text=Response Body").click();
    await page.waitForSelector("[data-testid=api-response-large-body] .token.property");
    // 120 frames of scrolling, 400 px each: the gaps between drawn frames.
    frames.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const el = document.querySelector("[data-testid=api-response-large-body]");
            const starts = [];
            const step = (now) => {
              starts.push(now);
              el.scrollTop += 400;
              if (starts.length < 122) requestAnimationFrame(step);
              else resolve(Math.max(...starts.slice(2).map((t, k) => t - starts[k + 1])));
            };
            requestAnimationFrame(step);
          }),
      ),
    );
    await page.locator("[data-testid=function-run-dialog] button[aria-label=Close]").click();
    await page.waitForSelector("[data-testid=function-run-dialog]", { state: "detached" });
  }
  const f = (xs) => xs.map((x) => x.toFixed(0)).join(", ");
  console.log(`dry run of ${(body.length / 1e6).toFixed(2)} MB JSON (${body.split("\n").length} lines), ${RUNS} runs`);
  console.log(`  body shown after the runner's end: median ${median(shown).toFixed(0)} ms [${f(shown)}] (budget 1000 ms)`);
  console.log(`  longest page task meanwhile: median ${median(longest).toFixed(0)} ms [${f(longest)}]`);
  console.log(`  tab switch to the frame drawn: median ${median(tabs).toFixed(0)} ms [${f(tabs)}]`);
  console.log(`  scrolling, longest gap between frames: median ${median(frames).toFixed(0)} ms [${f(frames)}]`);
  if (page.errors.length) console.log(`  page errors: ${page.errors.join("; ")}`);
} finally {
  await wb.stop();
}
