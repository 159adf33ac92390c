// Installs four large archives of the fake companion program from the fake package store, in
// Chromium against kestrion-host: the time of all four against one alone, how often the status
// list changes while downloads run, and the page's script heap against the archive size.
import path from "node:path";
import { existsSync } from "node:fs";
import readline from "node:readline";
import { DEFAULT_VERSIONS, startCompanionKit } from "../../tests/e2e/lib/companions.mjs";
import { buildDir, isolatedEnv, repoRoot, startGroup, stopGroup } from "../../tests/e2e/lib/procs.mjs";
import { launchChromium, startUiServer } from "../../tests/e2e/lib/relay.mjs";

const MB = 1024 * 1024;
const SIZE = Number(process.env.COMPANION_BENCH_MB ?? 50) * MB;
const hostBinary = path.join(buildDir, "kestrion-host");
const distDir = path.join(repoRoot, "ui", "dist-e2e");
if (!existsSync(hostBinary) || !existsSync(path.join(distDir, "index.html"))) {
  console.error("needs build/kestrion-host and ui/dist-e2e");
  process.exit(1);
}

async function startWebService() {
  const child = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/web_service.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  return { child, base: "http://" + line.replace("listening on ", "").trim() };
}

// Runs in the page: frame gaps, changes of the status list, and when the setup starts and ends.
function probe() {
  const t0 = performance.now();
  const state = { frames: [], changes: [], downloading: [], setupStart: 0, setupEnd: 0 };
  window.__bench = state;
  let last = t0;
  const frame = (t) => {
    state.frames.push(t - last);
    last = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new MutationObserver(() => {
    const now = performance.now();
    const list = document.querySelector("[data-testid=companion-status-list]");
    if (list) {
      if (!state.setupStart && /Setting up|Updating/.test(document.body.innerText)) state.setupStart = now;
      state.changes.push(now);
      if (list.querySelector("[data-testid=companion-percentage]")) state.downloading.push(now);
    } else if (state.setupStart && !state.setupEnd && !document.querySelector("[data-testid=companion-status-list]")) {
      state.setupEnd = now;
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function install(browser, server, web, kit, cdpHeap) {
  const context = await browser.newContext();
  await context.addInitScript(
    (config) => {
      window.__KESTRION_CONFIG__ = config;
      Object.defineProperty(Navigator.prototype, "onLine", { get: () => true });
    },
    { webAppUrl: web.base, s3BucketUrl: kit.store.base },
  );
  await context.addInitScript(probe);
  await context.route(`${web.base}/**`, async (route) => {
    const cors = { "access-control-allow-origin": new URL(server.url).origin, "access-control-allow-headers": "authorization, content-type" };
    if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), ...cors } });
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const { metrics } = await cdp.send("Performance.getMetrics").catch(() => ({ metrics: [] }));
      const heap = metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? 0;
      peak = Math.max(peak, heap);
      await new Promise((r) => setTimeout(r, 200));
    }
  })();
  await page.goto(server.url);
  await page.waitForSelector("[data-testid=sign-in]", { timeout: 600000 });
  sampling = false;
  await sampler;
  const s = await page.evaluate(() => {
    const b = window.__bench;
    const during = b.changes.filter((t) => t >= b.setupStart && t <= b.setupEnd);
    const gaps = during.slice(1).map((t, i) => t - during[i]);
    // Changes while a percentage shows: how often the live figure moves during downloads.
    const dl = b.downloading.filter((t) => t >= b.setupStart && t <= b.setupEnd);
    const dlGaps = dl.slice(1).map((t, i) => t - dl[i]);
    return {
      seconds: (b.setupEnd - b.setupStart) / 1000,
      changes: during.length,
      maxChangeGap: Math.max(0, ...gaps),
      maxDownloadGap: Math.max(0, ...dlGaps),
      maxFrameGap: Math.max(...b.frames.slice(5)),
    };
  });
  cdpHeap.push(peak);
  await context.close();
  return { ...s, heapPeakMB: peak / MB };
}

async function scenario(sizeBytes, mode, duration) {
  const web = await startWebService();
  const iso = isolatedEnv();
  const kit = await startCompanionKit(iso.root, web.base);
  Object.assign(iso.env, kit.env);
  const server = await startUiServer({ distDir, hostArgv: [hostBinary], env: iso.env });
  const browser = await launchChromium();
  const heaps = [];
  try {
    kit.prepare(DEFAULT_VERSIONS, { pad: sizeBytes, mode, duration });
    const all = await install(browser, server, web, kit, heaps);
    // One program alone: a new version of the agent.
    kit.prepare({ ...DEFAULT_VERSIONS, "kestrion-agent": "2.3.5" }, { pad: sizeBytes, mode, duration });
    const one = await install(browser, server, web, kit, heaps);
    return { all, one };
  } finally {
    await browser.close();
    await server.close();
    await kit.stop();
    await stopGroup(web.child);
    iso.cleanup();
  }
}

const fmt = (r) => `${r.seconds.toFixed(2)} s, ${r.changes} list changes, longest gap between changes ${(r.maxChangeGap / 1000).toFixed(2)} s (${(r.maxDownloadGap / 1000).toFixed(2)} s while a percentage shows), longest frame ${r.maxFrameGap.toFixed(0)} ms, heap peak ${r.heapPeakMB.toFixed(1)} MB`;

const full = await scenario(SIZE, "normal");
console.log(`four ${SIZE / MB} MB archives at full speed: ${fmt(full.all)}`);
console.log(`one ${SIZE / MB} MB archive at full speed:   ${fmt(full.one)}`);
console.log(`all four / one alone: ${(full.all.seconds / full.one.seconds).toFixed(2)} (budget 1.5)`);
const slow = await scenario(SIZE, "slow", 6);
console.log(`four ${SIZE / MB} MB archives over 6 s each: ${fmt(slow.all)}`);
console.log(`one alone over 6 s: ${fmt(slow.one)}; all four / one alone: ${(slow.all.seconds / slow.one.seconds).toFixed(2)}`);
const small = await scenario(1 * MB, "slow", 6);
console.log(`four 1 MB archives over 6 s each: ${fmt(small.all)}`);
console.log(`heap peak with ${SIZE / MB} MB archives against 1 MB: ${(slow.all.heapPeakMB - small.all.heapPeakMB).toFixed(1)} MB more`);
