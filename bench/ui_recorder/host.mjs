// Times the recorder's device view and review in Debian's Chromium against kestrion-host (the
// e2e build's recorder bench page); figures are printed, never asserted.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, isolatedEnv, repoRoot } from "../../tests/e2e/lib/procs.mjs";
import { launchChromium, startUiServer } from "../../tests/e2e/lib/relay.mjs";

const put = (dir, files) => {
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    writeFileSync(path.join(dir, rel), text);
  }
};

// 2,000 nodes: 400 list rows of five nodes, many sharing texts and ids, as real lists do.
const rows = Array.from(
  { length: 400 },
  (_, i) =>
    `<android.widget.LinearLayout bounds="[0,${i * 10}][1080,${i * 10 + 10}]">` +
    `<android.widget.TextView text="Item ${i % 50}" resource-id="app:id/title" bounds="[0,${i * 10}][540,${i * 10 + 5}]"/>` +
    `<android.widget.TextView text="Price &quot;${i % 7}&quot;" bounds="[540,${i * 10}][1080,${i * 10 + 5}]"/>` +
    `<android.widget.Button resource-id="app:id/buy" content-desc="Buy ${i % 25}"/>` +
    `<android.view.View/></android.widget.LinearLayout>`,
);
const SOURCE = `<?xml version="1.0"?><hierarchy rotation="0">${rows.join("")}</hierarchy>`;

const iso = isolatedEnv();
const log = [];
const server = await startUiServer({
  distDir: path.join(repoRoot, "ui", "dist-e2e"),
  hostArgv: [path.join(buildDir, "kestrion-host")],
  env: iso.env,
  log,
});
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${server.url}e2e/bench-recorder.html`);
  await page.waitForFunction(() => !!window.__benchRecorder, null, { timeout: 60000 });
  const call = (name, ...args) => page.evaluate(([n, a]) => window.__benchRecorder[n](...a), [name, args]);
  const report = (what, r, budget) =>
    console.log(
      `${what}: ${r.ms.toFixed(1)} ms${budget ? ` (budget ${budget} ms)` : ""} ${JSON.stringify({ ...r, ms: undefined })}`,
    );
  for (let run = 0; run < 3; run++)
    report("parsePageSource of 2,000 nodes", await call("parse", SOURCE, "android"), 500);
  // Each key typed into the shown tree counts until the frame holding its matches is drawn.
  await page.evaluate(() => {
    window.__keys = [];
    document.addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        // A task queued from the next frame's callbacks runs once that frame is rendered.
        requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - t0)));
      },
      true,
    );
  });
  const typing = ["buy 1", 5, "app:id/ti", 9, "price"];
  for (let run = 0; run < 3; run++) {
    report("Source tree of 2,000 nodes drawn", await call("showSource", SOURCE, "android"));
    await page.evaluate(() => (window.__keys = []));
    await page.locator("[data-testid=device-source-search]").click();
    for (const t of typing)
      if (typeof t === "string") await page.keyboard.type(t, { delay: 40 });
      else for (let i = 0; i < t; i++) await page.keyboard.press("Backspace", { delay: 40 });
    await page.waitForFunction(() => window.__keys.length >= 33);
    const keys = (await page.evaluate(() => window.__keys)).sort((a, b) => a - b);
    const shown = await page.locator("[data-testid=device-source-count]").textContent();
    report(
      "Source search, key to drawn matches (median of 33 keys)",
      { ms: keys[keys.length >> 1], worst: Math.round(keys.at(-1)), shown },
      50,
    );
  }

  const dir = path.join(iso.root, "review");
  const files = {
    "qzp.json": JSON.stringify({ id: "review", name: "review", automationTypes: ["web"] }),
    "global-data/constants/users.const.vqmx": JSON.stringify([
      { environments: ["default"], isDefault: true, constants: [{ name: "admin", type: "text", value: "admin@shop.test" }] },
    ]),
  };
  for (let p = 0; p < 20; p++) {
    const elements = Array.from({ length: 50 }, (_, i) => `==button_${i};CSS;#b${i};Button;[];[button_${i}];[];;==`);
    const fn = `\n\n^^clickTwo()\n\t--Click on-- {{button_1}} \n\t--Click on-- {{button_2}} \n\t--Click on-- {{button_4}} \n\n^^\n`;
    files[`page/web/Page${p}.page.vqmx`] = `>>summary: \n>>recorderName: Page${p}\n\n${elements.join("\n")}\n${fn}`;
  }
  put(dir, files);
  for (let run = 0; run < 3; run++) report("review of a 300-step recording", await call("review", dir, 300), 1000);
} finally {
  await browser.close();
  await server.close();
  iso.cleanup();
}
