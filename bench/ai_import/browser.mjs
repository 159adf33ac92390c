// Times the AI import of 300 API documents in Chromium against kestrion-host and the AI service
// fake, which answers every request at once. Prints figures; asserts nothing on time.
import { readdirSync } from "node:fs";
import path from "node:path";
import { stopGroup } from "../../tests/e2e/lib/procs.mjs";
import { returningUser, startAiFake, startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { median } from "../ui_env_data/timing.mjs";

const COUNT = 300;
const GROUPS = 10;
const P = {
  processing: "/api/v1/ws/pre_processing_api",
  import: "/api/v1/ws/generate_api_from_user_doc",
  grouping: "/api/v1/ws/generate_api_groups",
};
const names = Array.from({ length: COUNT }, (_, i) => `operation${i}`);
const collection = {
  info: { name: "Shop", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
  item: names.map((name, i) => ({ name, request: { method: i % 2 ? "POST" : "GET", url: `https://shop.test/${name}` } })),
};
const description = {
  api_name: "{{api_docs.name}}",
  method: "GET",
  baseUrl: "https://shop.test",
  path: "/{{api_docs.name}}",
  arguments: [{ name: "id", type: "string", description: "the id", faker_code: "faker.string.uuid()" }],
  request: { queryParams: [], headers: [{ name: "Accept", value: "application/json", type: "string" }], body: { type: "NONE" } },
  responses: [{ status_code: 200, description: "ok", response_schema: {} }],
};
const groups = Array.from({ length: GROUPS }, (_, g) => ({
  target: `area${g}`,
  apis: names.filter((_, i) => i % GROUPS === g).map((api_name) => ({ api_name })),
}));

const wb = await startWorkbench({ name: "bench-ai-import" });
const ai = await startAiFake(wb.web.base);
try {
  await ai.script({
    paths: {
      [P.processing]: [{ steps: [{ send: { success: true, data: names.map((name) => ({ name })) } }] }],
      [P.import]: [{ steps: [{ send: { success: true, data: description } }] }],
      [P.grouping]: [{ steps: [{ send: { success: true, data: groups } }] }],
    },
  });
  const project = wb.project("shop", { "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }), "api/.keep": "" });
  const page = await wb.openPage({ viewport: { width: 1440, height: 900 }, config: { aiWebSockerUrl: ai.ws } });
  await wb.signInAndOpen(page, project, { userPreference: returningUser });
  // The fake then knows the signed-in user's token itself and answers without asking the web
  // service on every connection.
  const { access_tokens: tokens } = await wb.web.control("/__state");
  await ai.script({ tokens });
  await page.getByRole("button", { name: "APIs", exact: true }).click();
  await page.click("[data-testid=explorer-import-apis]");
  await page.locator("[data-testid=api-import-input]").fill(JSON.stringify(collection));

  // From the click to the final entry on screen (the list follows the newest entry by itself);
  // meanwhile the gaps between drawn frames are kept.
  const start = await page.locator("[data-testid=api-import-start]").elementHandle();
  const figures = await page.evaluate(
    (button) =>
      new Promise((resolve, reject) => {
        const starts = [];
        const t0 = performance.now();
        button.click();
        const step = (now) => {
          starts.push(now);
          const done = [...document.querySelectorAll("[data-testid=api-import-entry]")].some((e) =>
            e.textContent.includes("Import process finished."),
          );
          if (done) {
            const gaps = starts.slice(2).map((t, i) => t - starts[i + 1]);
            return resolve({ ms: now - t0, gaps });
          }
          if (now - t0 > 180000) return reject(new Error("the import did not finish"));
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    start,
  );
  const final = await page.locator("[data-testid=api-import-entry]", { hasText: "Import process finished." }).innerText();
  const files = readdirSync(path.join(project, "api")).filter((f) => f.endsWith(".api.vqmx"));
  const sorted = [...figures.gaps].sort((a, b) => a - b);
  console.log(`${COUNT} API documents imported into ${files.length} API files in ${figures.ms.toFixed(0)} ms (budget 5000)`);
  console.log(`  final entry: ${final.trim()}`);
  const slow = figures.gaps.filter((g) => g > 50).length;
  console.log(
    `  frames meanwhile: ${figures.gaps.length}, median ${median(figures.gaps).toFixed(1)} ms, longest ` +
      `${sorted.at(-1).toFixed(1)} ms, ${slow} over 50 ms (responsive: longest under 100 ms)`,
  );
  await page.shot("bench-ai-import");
  if (files.length !== GROUPS) throw new Error(`expected ${GROUPS} API files, found ${files.length}`);
} finally {
  await stopGroup(ai.child);
  await wb.stop();
}
