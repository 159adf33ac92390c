// Times the feature editor in Chromium against kestrion-host and the AI service fake. Prints
// figures; asserts nothing on time.
import { stopGroup, waitFor } from "../../tests/e2e/lib/procs.mjs";
import { startAiFake, startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { clickUntil, openNav, scrollFrames } from "../ui_env_data/timing.mjs";

const GEN = "/api/v1/ws/generate_test_description_from_spec";
const steps = [{ action: "Open the page", expectedResult: "It opens" }, { action: "Submit the form" }];
const desc = (i) => ({ summary: `Checks case ${i}`, label: `Case ${i}`, detailedSteps: steps, tags: ["smoke"], priority: i % 4, type: "web" });
const testFile = (feature, i) =>
  `>>summary: Case ${i}\n>>tags: smoke\n>>feature: ${feature}\n>>priority: ${i % 4}\n\n^^detailed_steps\nOpen --> Opens\n^^\n\n`;

const files = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "feature/big.feature.vqmx": ">>summary: Big feature\n\n",
  "feature/small.feature.vqmx": ">>summary: Small feature\n\n",
  "feature/answer.feature.vqmx": ">>summary: Answer feature\n\n",
};
const history = [];
let index = 0;
for (let e = 0; e < 300; e++) {
  const at = new Date(Date.UTC(2026, 0, 1, 0, e)).toISOString();
  if (e % 3 === 0)
    history.push({ timestamp: at, action: "REQUEST", user: {}, data: { attachments: [{ type: "message", payload: { message: `Request ${e}` } }] } });
  else if (e % 3 === 1) {
    // 100 answers of 10 tests: 1,000 generated tests.
    const testCases = Array.from({ length: 10 }, () => {
      const i = index++;
      return { test: desc(i), index: i, filePath: `/nowhere/test/big/Case_${i}.web.tc.vqmx` };
    });
    history.push({ timestamp: at, action: "RESPONSE", user: {}, data: { requestId: `r${e}`, numTestCases: 10, aiResponse: { duration: 1200, questions: [], testCases } } });
  } else history.push({ timestamp: at, action: "GENERATION_MESSAGE", user: {}, data: { message: `Note ${e}` } });
}
files["feature/big.history.json"] = JSON.stringify({ history });
for (let i = 0; i < 5000; i++) {
  const feature = i < 1000 ? "big" : i < 1005 ? "small" : `other${i % 40}`;
  files[`test/${feature}/Case_${i}.web.tc.vqmx`] = testFile(feature, i);
}

const wb = await startWorkbench({ name: "bench-features" });
const ai = await startAiFake(wb.web.base);
try {
  const project = wb.project("features", files);
  const testcases = Object.fromEntries(
    Array.from({ length: 100 }, (_, i) => [`t${i}`, { ...desc(i), steps: [{ action: "Open" }, { verify: "Opens" }] }]),
  );
  await ai.script({ paths: { [GEN]: [{ steps: [{ send: { success: true, last_chunk: true, data: { testcases, questions: [] } } }] }] } });
  const page = await wb.openPage({ viewport: { width: 1280, height: 900 }, config: { aiWebSockerUrl: ai.ws } });
  // Notes when the AI service's answer with the tests reaches the page, so the figure of writing
  // and showing them leaves out the request's own way there (the vector search, the connection).
  await page.addInitScript((aiBase) => {
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        if (!String(args[0]).startsWith(aiBase)) return;
        this.addEventListener("message", (e) => {
          if (window.__answerAt === undefined && typeof e.data === "string" && e.data.includes('"testcases"'))
            window.__answerAt = performance.now();
        });
      }
    };
  }, ai.ws);
  await wb.signInAndOpen(page, project, {
    userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: true } },
  });
  await openNav(page, "feature");
  const row = (name) => `[data-testid=explorer-row]:has-text('${name}')`;

  const editor = (name) => `[data-testid=editor-host][data-path$='/${name}.feature.vqmx']`;
  const bigMs = await clickUntil(page, row("big"), `${editor("big")} [data-testid=generated-test]`);
  console.log(`feature with 300 history entries, 1,000 tests and 1,000 test files: opened in ${bigMs.toFixed(0)} ms (budget 500)`);
  // The editor opens at the last entry; scroll the whole conversation from the top.
  await page.evaluate(() => {
    document.querySelector("[data-testid=conversation]").scrollTop = 0;
  });
  await page.waitForTimeout(300);
  const frames = await scrollFrames(page, "[data-testid=conversation]");
  console.log(
    `its conversation scrolled over ${frames.count} frames: median ${frames.median.toFixed(1)} ms, longest ${frames.max.toFixed(1)} ms (budget 16.7)`,
  );

  const smallMs = await clickUntil(page, row("small"), `${editor("small")} [data-testid=feature-editor][data-tests]`);
  console.log(`feature whose 5 tests are among 5,000 test files: opened with its tests found in ${smallMs.toFixed(0)} ms (budget 500)`);

  await clickUntil(page, row("answer"), `${editor("answer")} [data-testid=ai-chat-input]`);
  await page.getByLabel("Message").fill("generate");
  const shown = page.evaluate(
    (sel) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        const poll = () => {
          if (document.querySelector(`${sel} [data-testid=generated-test]`))
            return requestAnimationFrame(() => {
              const now = performance.now();
              resolve({ sent: now - t0, answered: now - window.__answerAt });
            });
          requestAnimationFrame(poll);
        };
        poll();
      }),
    editor("answer"),
  );
  await page.getByLabel("Message").press("Enter");
  const answer = await shown;
  console.log(`an answer of 100 tests: written and shown ${answer.answered.toFixed(0)} ms after it arrived (budget 1000)`);
  console.log(`  the same from the Enter key: ${answer.sent.toFixed(0)} ms (with the vector search and the connection)`);
  await waitFor(async () => (await page.locator("[data-testid=you-saved-dialog]").count()) > 0, { what: "the finish" });
  if (page.errors.length) throw new Error(page.errors.join("\n"));
} finally {
  await stopGroup(ai.child);
  await wb.stop();
}
