// Start-up benchmark: process start to first paint, and idle PSS of the whole process tree
// (app + WebKit processes), for the real app and for a bare WebKitGTK window, side by side.
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import path from "node:path";
import { WebDriver } from "../../tests/e2e/lib/webdriver.mjs";
import { buildDir, isolatedEnv, startXvfb, stopGroup, waitFor } from "../../tests/e2e/lib/procs.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 5);
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 3000);
const subjects = [
  { name: "baseline", binary: path.join(buildDir, "kestrion-baseline") },
  { name: "kestrion", binary: path.join(buildDir, "kestrion") },
];

const clockTicks = 100; // USER_HZ on Linux
const bootTime = Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1]);

function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(Number(entry), { ppid: Number(fields[1]), start: Number(fields[19]) });
    } catch {
      /* gone */
    }
  }
  return table;
}

function descendants(root, table) {
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, p] of table) if (p.ppid === out[i]) out.push(pid);
  return out;
}

function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

function findApp(driverPid, binary) {
  const table = processTable();
  for (const pid of descendants(driverPid, table)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === binary) return { pid, table };
    } catch {
      /* not ours to read */
    }
  }
  return null;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

async function measure(subject, display) {
  const iso = isolatedEnv({ DISPLAY: display, KESTRION_AUTOMATION: "1" });
  const driver = await WebDriver.start(iso.env, []);
  try {
    await driver.newSession(subject.binary);
    const found = findApp(driver.child.pid, subject.binary);
    if (!found) throw new Error(`no ${subject.name} process found`);
    const startMs = (bootTime + found.table.get(found.pid).start / clockTicks) * 1000;
    const paintMs = await waitFor(
      () =>
        driver.execute(`const p = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
          return p ? performance.timeOrigin + p.startTime : null;`),
      { what: "first paint", intervalMs: 50 },
    );
    await new Promise((r) => setTimeout(r, idleMs));
    const tree = descendants(found.pid, processTable());
    const pss = tree.reduce((sum, pid) => sum + pssKb(pid), 0);
    return { paint: (paintMs - startMs) / 1000, pssMb: pss / 1024, processes: tree.length };
  } finally {
    try {
      await driver.deleteSession();
    } catch {
      /* the group stop below ends it anyway */
    }
    await stopGroup(driver.child);
    iso.cleanup();
  }
}

const xvfb = await startXvfb();
const results = Object.fromEntries(subjects.map((s) => [s.name, []]));
try {
  for (let i = 0; i < runs; i++) {
    for (const subject of subjects) {
      const r = await measure(subject, xvfb.display);
      results[subject.name].push(r);
      console.log(
        `run ${i + 1} ${subject.name.padEnd(8)} first paint ${r.paint.toFixed(3)} s  idle PSS ${r.pssMb.toFixed(1)} MB (${r.processes} processes)`,
      );
    }
  }
} finally {
  await stopGroup(xvfb.child);
}

const summary = Object.fromEntries(
  subjects.map((s) => [s.name, { paint: median(results[s.name].map((r) => r.paint)), pss: median(results[s.name].map((r) => r.pssMb)) }]),
);
const b = summary.baseline;
const k = summary.kestrion;
console.log(`\nmedians over ${runs} runs (software rendering under Xvfb):`);
console.log(`  first paint  baseline ${b.paint.toFixed(3)} s   kestrion ${k.paint.toFixed(3)} s   ratio ${(k.paint / b.paint).toFixed(2)}   difference ${(k.paint - b.paint).toFixed(3)} s (budget 0.150 s)`);
console.log(`  idle PSS     baseline ${b.pss.toFixed(1)} MB   kestrion ${k.pss.toFixed(1)} MB   ratio ${(k.pss / b.pss).toFixed(2)}   difference ${(k.pss - b.pss).toFixed(1)} MB (budget 60 MB)`);
