// extractPageAttributes over a 5 MB page in Chromium, parsed with the page's DOMParser as the
// setup wizard does: prints the median of a few runs against the 1 s budget.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../../tests/e2e/lib/relay.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const requireUi = createRequire(path.join(root, "ui", "package.json"));
const { rolldown } = await import(requireUi.resolve("rolldown"));

const BUDGET_MS = 1000;
const bundle = await rolldown({ input: path.join(root, "ui/src/core/onboarding.ts") });
const { output } = await bundle.generate({ format: "iife", name: "Onboarding" });

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.addScriptTag({ content: output[0].code });
  const result = await page.evaluate((runs) => {
    // A shop listing: nested cards with stable and generated attributes and class names.
    const parts = ["<html><body>"];
    let size = 0;
    for (let i = 0; size < 5 * 1024 * 1024; i++) {
      const card =
        `<div class="card card-${i % 40} css-${(i * 7919).toString(36)} grid${i % 9}" data-qa="item-${i % 500}" id="it${i}">` +
        `<img alt="Item ${i % 300}" src="x.png"><a role="link" title="Open item" href="/p/${i}">Item ${i}</a>` +
        `<input name="qty-${i % 20}" type="number" placeholder="Qty" aria-label="Quantity"><span style="color:red">€${i}</span></div>`;
      parts.push(card);
      size += card.length;
    }
    parts.push("</body></html>");
    const html = parts.join("");
    const parse = (h) => new DOMParser().parseFromString(h, "text/html").getElementsByTagName("*");
    const times = [];
    const parseTimes = [];
    let out;
    for (let r = 0; r < runs; r++) {
      let t0 = performance.now();
      parse(html);
      parseTimes.push(performance.now() - t0);
      t0 = performance.now();
      out = window.Onboarding.extractPageAttributes(html, parse);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    parseTimes.sort((a, b) => a - b);
    const parseMedian = parseTimes[Math.floor(runs / 2)];
    return { bytes: html.length, times, parseMedian, names: Object.keys(out.attributes).length, classes: out.classList.length };
  }, 5);
  const median = result.times[Math.floor(result.times.length / 2)];
  console.log(
    `extractPageAttributes of a ${(result.bytes / 1048576).toFixed(1)} MB page: median ${median.toFixed(0)} ms ` +
      `(runs ${result.times.map((t) => t.toFixed(0)).join(", ")}; of it the browser's parse alone ` +
      `${result.parseMedian.toFixed(0)} ms; budget ${BUDGET_MS} ms; ` +
      `${result.names} attribute names, ${result.classes} class names)`,
  );
  if (median >= BUDGET_MS) console.log("over budget (figures taken on a loaded machine vary widely)");
} finally {
  await browser.close();
}
