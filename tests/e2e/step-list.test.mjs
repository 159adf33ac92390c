// The step list over a real 5,000-step test case in Debian's Chromium, read and written through
// kestrion-host: only visible rows are mounted, a committed part reaches the file, and the
// timings of a keystroke, a commit and scrolling are printed (never asserted).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { artifactsDir, buildDir, isolatedEnv, repoRoot } from "./lib/procs.mjs";
import { launchChromium, startUiServer } from "./lib/relay.mjs";
import { codeInput } from "./lib/codeEditor.mjs";

const hostBinary = path.join(buildDir, "kestrion-host");
const distDir = path.join(repoRoot, "ui", "dist-e2e");
const STEPS = 5000;

function bigTest() {
  const lines = [">>summary: many steps", "", ""];
  for (let i = 1; i <= STEPS; i++) {
    if (i % 10 === 0) lines.push(">{", `const n${i} = ${i};`, `if (n${i} > 3) {`, `  console.log(n${i});`, "}", "}<");
    else if (i % 3 === 0) lines.push(`::text${i} = --Get text of-- {{Login > user}} `);
    else if (i % 3 === 1) lines.push(`--Input value-- [[value${i}]] --in-- {{Login > password}} `);
    else lines.push("--Reload page-- ");
  }
  return lines.join("\n") + "\n";
}

describe("step list over a 5,000-step test case", () => {
  let server;
  let browser;
  let page;
  let iso;
  let testFile;
  const log = [];

  before(async () => {
    assert.ok(existsSync(hostBinary), `${hostBinary} is not built`);
    assert.ok(existsSync(path.join(distDir, "e2e", "step-list.html")), "ui/dist-e2e is not built");
    iso = isolatedEnv();
    const project = path.join(iso.root, "proj");
    mkdirSync(path.join(project, "page"), { recursive: true });
    mkdirSync(path.join(project, "test"), { recursive: true });
    writeFileSync(path.join(project, "qzp.json"), JSON.stringify({ id: "p1", name: "proj" }, null, 4));
    writeFileSync(path.join(project, "page", "Login.page.vqmx"), ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n==password;CSS;#pass;Input;[];[];[];;==\n");
    testFile = path.join(project, "test", "big.web.tc.vqmx");
    writeFileSync(testFile, bigTest());
    server = await startUiServer({ distDir, hostArgv: [hostBinary], env: iso.env, log });
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
    page.on("pageerror", (err) => log.push(`page error: ${err.message}\n`));
    await page.goto(`${server.url}e2e/step-list.html?project=${encodeURIComponent(project)}&file=${encodeURIComponent(testFile)}`);
    await page.waitForSelector("[data-testid=virtual-step-list] [data-testid=step-row]", { timeout: 60000 });
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("mounts only the visible rows of the virtual list", async () => {
    const mounted = await page.locator("[data-testid=step-row]").count();
    assert.ok(mounted > 5 && mounted < 80, `mounted rows: ${mounted}`);
    assert.equal(await page.locator("[data-testid=step-number]").first().innerText(), "1.");
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, "step-list.png") });
  });

  test("a committed part is written to the test file", async (t) => {
    await page.locator("[data-testid=step-row][data-row='0'] [data-part-type=text]").first().click();
    const input = page.locator("[data-testid=step-row][data-row='0'] input[data-part-type=text]");
    await input.waitFor();
    await page.evaluate(() => {
      window.__timings = { input: [], commit: [] };
      const afterPaint = (list) => {
        const t0 = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => list.push(performance.now() - t0)));
      };
      document.addEventListener("input", () => afterPaint(window.__timings.input), true);
      document.addEventListener("keydown", (e) => e.key === "Enter" && afterPaint(window.__timings.commit), true);
    });
    await input.fill("");
    await input.pressSequentially("changed", { delay: 20 });
    await page.screenshot({ path: path.join(artifactsDir, "step-list-editing.png") });
    await input.press("Enter");
    await page.waitForFunction(() => window.__stepList?.written >= 1, null, { timeout: 30000 });
    const timings = await page.evaluate(() => window.__timings);
    const text = readFileSync(testFile, "utf8");
    assert.match(text, /--Input value-- \[\[changed\]\] --in-- \{\{Login > password\}\} /);
    // Nothing else was lost on the way: every step is written back.
    const reloads = Array.from({ length: STEPS }, (_, k) => k + 1).filter((i) => i % 10 !== 0 && i % 3 === 2).length;
    assert.equal(text.split("\n").filter((l) => l.includes("--Reload page--")).length, reloads);
    assert.equal(text.split("\n").filter((l) => l === ">{").length, STEPS / 10);
    const max = (xs) => Math.max(...xs).toFixed(1);
    t.diagnostic(`keystroke to paint: max ${max(timings.input)} ms over ${timings.input.length} keys; commit to paint: ${max(timings.commit)} ms`);
  });

  test("a code block opens for editing where it is clicked", async () => {
    const preview = page.locator("[data-testid=step-row][data-row='9'] [data-testid=code-preview]");
    const box = await preview.boundingBox();
    // Past the end of the second line ("if (n10 > 3) {"): the caret lands at that line's end.
    await page.mouse.click(box.x + box.width - 30, box.y + 15 + 21.6 * 1.5);
    const input = page.locator(codeInput("[data-testid=step-row][data-row='9']"));
    await input.waitFor();
    await page.keyboard.type(" // here");
    await page.locator("[data-testid=step-row][data-row='0'] [data-testid=step-number]").click();
    await page.waitForFunction(() => window.__stepList?.written >= 2, null, { timeout: 30000 });
    assert.match(readFileSync(testFile, "utf8"), /\nif \(n10 > 3\) \{ \/\/ here\n {2}console\.log\(n10\);\n/);
  });

  test("scrolling keeps the mounted rows few", async (t) => {
    // Frames are timed by the time each frame began (the argument of requestAnimationFrame), as
    // shown on screen: a callback run late within its frame is no lost frame, a frame that
    // missed its turn starts a whole frame (16.7 ms at 60 Hz) later.
    const figures = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const list = document.querySelector("[data-testid=virtual-step-list]");
          const starts = [];
          const step = (now) => {
            starts.push(now);
            list.scrollTop += 120;
            if (starts.length < 182) requestAnimationFrame(step);
            else {
              const gaps = starts.slice(2).map((t, i) => t - starts[i + 1]);
              const total = gaps.reduce((a, b) => a + b, 0);
              resolve({
                fps: gaps.length / (total / 1000),
                worst: Math.max(...gaps),
                missed: gaps.reduce((n, g) => n + Math.max(0, Math.round(g / (1000 / 60)) - 1), 0),
                mounted: document.querySelectorAll("[data-testid=step-row]").length,
                top: list.scrollTop,
              });
            }
          };
          requestAnimationFrame(step);
        }),
    );
    assert.ok(figures.top > 10000, `scrolled to ${figures.top}`);
    assert.ok(figures.mounted < 80, `mounted rows while scrolling: ${figures.mounted}`);
    t.diagnostic(
      `scrolling: ${figures.fps.toFixed(1)} frames/s, ${figures.missed} frames missed, longest frame ${figures.worst.toFixed(1)} ms, ${figures.mounted} rows mounted`,
    );
    await page.screenshot({ path: path.join(artifactsDir, "step-list-scrolled.png") });
  });
});
