// Times the constants editor over 10 groups x 500 constants (open, one commit on disk), the
// project's constant variables over 100 files x 200 constants, and a 2,000 x 10 data table
// (open, scrolling), in Chromium against kestrion-host. Prints figures; asserts nothing on time.
// The end-to-end build sends every call through a WebSocket relay to kestrion-host's pipes; the
// app hands its calls to the native side in its own process. So the opening and the commit are
// also split into the page's own parts, the relay's, and kestrion-host answering the same read
// and write straight on its pipe (the reply read by this script included).
import { readFileSync } from "node:fs";
import path from "node:path";
import { startWorkbench } from "../../tests/e2e/lib/workbench.mjs";
import { startGroup, stopGroup, waitFor } from "../../tests/e2e/lib/procs.mjs";
import { hostBinary } from "../../tests/e2e/lib/workbench.mjs";
import { clickUntil, median, openNav, scrollFrames } from "./timing.mjs";
import { QZP, bigConstants } from "../lib/projects.mjs";

const json4 = (v) => JSON.stringify(v, null, 4);
const constants = (n, prefix) => Array.from({ length: n }, (_, i) => ({ name: `${prefix}${i}`, type: "text", value: `v${i}` }));
const files = {
  "qzp.json": QZP,
  "global-data/constants/big.const.vqmx": bigConstants(),
  "test-data/big.td.vqmx": json4([
    {
      environments: ["default"],
      isDefault: true,
      type: "TABLE",
      dataConfig: {
        columns: Array.from({ length: 10 }, (_, c) => ({ name: `col${c}`, type: "text" })),
        rows: Array.from({ length: 2000 }, (_, r) => Array.from({ length: 10 }, (_, c) => `r${r}c${c}`)),
      },
    },
  ]),
};
for (let f = 0; f < 100; f++)
  files[`global-data/constants/many/f${f}.const.vqmx`] = json4([
    { environments: ["default"], isDefault: true, constants: constants(200, "k") },
  ]);

/** Milliseconds kestrion-host takes to answer the page's call `line`, sent on its pipe `n` times. */
async function hostCalls(line, n) {
  const host = startGroup([hostBinary], { env: wb.iso.env, stdio: ["pipe", "pipe", "ignore"] });
  try {
    host.stdout.setEncoding("utf8");
    // Chunks are kept until a line ends, so a reply of many chunks is joined once.
    let chunks = [];
    let waiting;
    host.stdout.on("data", (chunk) => {
      if (!chunk.includes("\n")) return void chunks.push(chunk);
      const lines = (chunks.join("") + chunk).split("\n");
      chunks = [lines.pop()];
      for (const line of lines) {
        const reply = JSON.parse(line);
        if (waiting && reply.id === waiting.id) waiting.done(reply);
      }
    });
    const times = [];
    const request = JSON.parse(line);
    for (let i = 0; i < n; i++) {
      const id = 1000 + i;
      const text = JSON.stringify({ ...request, id });
      const t0 = performance.now();
      const reply = await new Promise((done) => {
        waiting = { id, done };
        host.stdin.write(text + "\n");
      });
      times.push(performance.now() - t0);
      if (!reply.ok) throw new Error(`the call failed: ${JSON.stringify(reply.error)}`);
    }
    return times;
  } finally {
    await stopGroup(host);
  }
}

const wb = await startWorkbench({ name: "bench-env-data" });
try {
  const project = wb.project("shop", files);
  const page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
  // When Enter went down, when the transport took a large call (its encoding starts) and when the
  // call had left for the relay, in the page's clock.
  await page.addInitScript(() => {
    window.__sends = [];
    const stringify = JSON.stringify;
    JSON.stringify = function (value, ...rest) {
      if (typeof value?.cmd === "string" && value.args?.contents?.length > 100000)
        window.__sends.push({ taken: performance.now(), cmd: value.cmd });
      return stringify.call(this, value, ...rest);
    };
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      const r = send.call(this, data);
      const last = window.__sends.at(-1);
      if (typeof data === "string" && data.length > 100000 && last && last.sent === undefined) {
        last.sent = performance.now();
        last.data = data;
      }
      return r;
    };
    document.addEventListener(
      "keydown",
      (e) => e.key === "Enter" && ((window.__enterAt = performance.now()), (window.__enterEpoch = performance.timeOrigin + window.__enterAt)),
      true,
    );
    // The opening: when the click came, when the file's read left and when its reply came back.
    window.__reads = [];
    document.addEventListener("click", () => (window.__clickAt = performance.now()), true);
    const sendRead = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      if (typeof data === "string" && data.length < 100000 && data.includes("readText") && data.includes("big.const.vqmx"))
        window.__reads.push({ asked: performance.now(), data });
      return sendRead.call(this, data);
    };
    const listen = WebSocket.prototype.addEventListener;
    WebSocket.prototype.addEventListener = function (type, listener, ...rest) {
      if (type !== "message") return listen.call(this, type, listener, ...rest);
      return listen.call(
        this,
        type,
        (ev) => {
          const read = window.__reads.at(-1);
          if (read && read.answered === undefined && typeof ev.data === "string" && ev.data.length > 100000)
            read.answered = performance.now();
          return listener(ev);
        },
        ...rest,
      );
    };
  });
  await wb.signInAndOpen(page, project);

  await openNav(page, "environments");
  const openMs = await clickUntil(
    page,
    "[data-testid=explorer-row]:has-text('big')",
    "[data-testid=constants-editor-CONSTANTS] [data-testid=constant-group]:nth-child(10) input",
  );
  console.log(`constants editor, 10 groups x 500 constants: open ${openMs.toFixed(0)} ms (budget 300)`);
  const opened = await page.evaluate((ms) => {
    const read = window.__reads.find((r) => r.answered !== undefined);
    return read && { asked: read.asked - window.__clickAt, answered: read.answered - read.asked, drawn: window.__clickAt + ms - read.answered, data: read.data };
  }, openMs);
  if (opened) {
    console.log(`  the page, click until the file's read leaves it: ${opened.asked.toFixed(0)} ms`);
    console.log(`  its reply through the relay: ${opened.answered.toFixed(0)} ms`);
    console.log(`  the page, reply received until the editor is drawn: ${opened.drawn.toFixed(0)} ms`);
  }

  // A commit is timed from the page's Enter keydown to the file on disk holding the new value, on
  // the epoch clock of both the page and this script. The driver's own time before the key reaches
  // the page (finding the input, its checks, the key's trip) is shown apart.
  const file = path.join(project, "global-data/constants/big.const.vqmx");
  const epoch = () => performance.timeOrigin + performance.now();
  const commits = [];
  const driven = [];
  const inPage = [];
  const sending = [];
  let lastWrite;
  for (let i = 0; i < 5; i++) {
    const value = page.locator("input[aria-label='Value 1']").first();
    await value.fill(`edited${i}`);
    await page.evaluate(() => (window.__sends.length = 0));
    const t0 = epoch();
    await value.press("Enter");
    await waitFor(() => readFileSync(file, "utf8").includes(`"edited${i}"`), { intervalMs: 2, what: "the commit" });
    const disk = epoch();
    commits.push(disk - (await page.evaluate(() => window.__enterEpoch)));
    driven.push(disk - t0);
    const call = await page.evaluate(() => {
      const write = window.__sends.find((s) => s.cmd.includes("writeTextFile") && s.sent !== undefined);
      return write && { page: write.taken - window.__enterAt, sending: write.sent - write.taken, data: write.data };
    });
    if (call) {
      inPage.push(call.page);
      sending.push(call.sending);
      lastWrite = call.data;
    }
  }
  console.log(`constants commit, Enter until on disk: median ${median(commits).toFixed(0)} ms of ${commits.length} (budget 50)`);
  console.log(`  the same from the driver's press of Enter: median ${median(driven).toFixed(0)} ms`);
  if (inPage.length) {
    console.log(`  the page, Enter until its transport takes the write: median ${median(inPage).toFixed(1)} ms`);
    console.log(`  the test build's transport encoding the call and sending it to the relay: median ${median(sending).toFixed(1)} ms`);
  }
  if (opened) {
    const host = await hostCalls(opened.data, 5);
    console.log(`  kestrion-host answering that read from its pipe, no relay: median ${median(host).toFixed(1)} ms`);
  }
  if (lastWrite) {
    const host = await hostCalls(lastWrite, 5);
    console.log(
      `  kestrion-host writing the ${(lastWrite.length / 1024).toFixed(0)} KB call from its pipe, no relay: median ${median(host).toFixed(1)} ms`,
    );
  }

  const data = await wb.openPage();
  await data.goto(`${wb.server.url}e2e/bench-data.html`);
  await data.waitForFunction(() => !!window.__projectData);
  const lists = [];
  for (let i = 0; i < 3; i++)
    lists.push(
      await data.evaluate(async (p) => {
        const t0 = performance.now();
        const n = await window.__projectData.constants(p);
        if (n !== 100 * 200 + 500) throw new Error(`${n} variables`);
        return performance.now() - t0;
      }, project),
    );
  console.log(`listProjectConstants, 100 files x 200 constants: median ${median(lists).toFixed(0)} ms (budget 500)`);

  await openNav(page, "test_data");
  const tableMs = await clickUntil(
    page,
    "[data-testid=explorer-tree-test_data] [data-testid=explorer-row]:has-text('big')",
    "[data-testid=test-data-table] [data-testid=test-data-row] [role=textbox]",
  );
  console.log(`data table, 2,000 rows x 10 columns: open ${tableMs.toFixed(0)} ms (budget 500)`);
  const frames = await scrollFrames(page, "[data-testid=test-data-table] > div");
  console.log(
    `data table scrolling: ${frames.count} frames, ${frames.missed} missed, median ${frames.median.toFixed(1)} ms, longest ${frames.max.toFixed(1)} ms`,
  );
  await page.screenshot({ path: path.join("test-artifacts", "bench-env-data-table.png") });
  if (page.errors.length) throw new Error(page.errors.join("\n"));
} finally {
  await wb.stop();
}
