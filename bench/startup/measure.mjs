// Start-up benchmark: process start to first paint, and idle PSS of the whole process tree
// (app + WebKit processes), for the real app and for a bare WebKitGTK window, side by side. A
// third window, the bare one showing a React and Fluent UI page with none of the app's code,
// tells what the interface's libraries alone cost.
import { existsSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { WebDriver } from "../../tests/e2e/lib/webdriver.mjs";
import { buildDir, isolatedEnv, startXvfb, stopGroup, waitFor } from "../../tests/e2e/lib/procs.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 5);
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 3000);
const floorDir = path.resolve(import.meta.dirname, "../../ui/dist-e2e");
const floorPage = "e2e/startup-floor.html";
const subjects = [
  { name: "baseline", binary: path.join(buildDir, "kestrion-baseline") },
  { name: "kestrion", binary: path.join(buildDir, "kestrion") },
  ...(existsSync(path.join(floorDir, floorPage))
    ? [{ name: "floor", binary: path.join(buildDir, "kestrion-baseline"), args: [floorDir, floorPage] }]
    : []),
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
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      table.set(Number(entry), { name, ppid: Number(fields[1]), start: Number(fields[19]) });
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

// PSS in kB, whole and split into anonymous and file-backed pages.
function pssKb(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m").exec(text)?.[1] ?? 0);
    return { all: field("Pss"), anon: field("Pss_Anon"), file: field("Pss_File") };
  } catch {
    return { all: 0, anon: 0, file: 0 };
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
    await driver.newSession(subject.binary, { args: subject.args ?? [] });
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
    const table = processTable();
    const tree = descendants(found.pid, table);
    const others = [...table].filter(([pid, p]) => !tree.includes(pid) && /^WebKit(WebProces|NetworkPr)/.test(p.name));
    const pss = tree.map(pssKb).reduce((sum, p) => ({ all: sum.all + p.all, anon: sum.anon + p.anon, file: sum.file + p.file }));
    return {
      paint: (paintMs - startMs) / 1000,
      pssMb: pss.all / 1024,
      anonMb: pss.anon / 1024,
      fileMb: pss.file / 1024,
      processes: tree.length,
      others: others.length,
    };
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
        `run ${i + 1} ${subject.name.padEnd(8)} first paint ${r.paint.toFixed(3)} s  idle PSS ${r.pssMb.toFixed(1)} MB (anonymous ${r.anonMb.toFixed(1)}, file ${r.fileMb.toFixed(1)}; ${r.processes} processes)`,
      );
    }
  }
} finally {
  await stopGroup(xvfb.child);
}

const summary = Object.fromEntries(
  subjects.map((s) => {
    const of = (key) => median(results[s.name].map((r) => r[key]));
    return [s.name, { paint: of("paint"), pss: of("pssMb"), anon: of("anonMb"), file: of("fileMb") }];
  }),
);
const b = summary.baseline;
const k = summary.kestrion;
const renderer = process.env.WEBKIT_DISABLE_DMABUF_RENDERER ? "DMA-BUF renderer off by the user" : "the app's renderer choice";
console.log(`\nmedians over ${runs} runs (Xvfb, each window with ${renderer}), load average ${os.loadavg()[0].toFixed(2)}:`);
console.log(`  first paint  baseline ${b.paint.toFixed(3)} s   kestrion ${k.paint.toFixed(3)} s   ratio ${(k.paint / b.paint).toFixed(2)}   difference ${(k.paint - b.paint).toFixed(3)} s (budget 0.050 s)`);
console.log(`  idle PSS     baseline ${b.pss.toFixed(1)} MB   kestrion ${k.pss.toFixed(1)} MB   ratio ${(k.pss / b.pss).toFixed(2)}   difference ${(k.pss - b.pss).toFixed(1)} MB (budget ratio 1.15)`);
console.log(`  anonymous    baseline ${b.anon.toFixed(1)} MB   kestrion ${k.anon.toFixed(1)} MB   difference ${(k.anon - b.anon).toFixed(1)} MB`);
console.log(`  file-backed  baseline ${b.file.toFixed(1)} MB   kestrion ${k.file.toFixed(1)} MB   difference ${(k.file - b.file).toFixed(1)} MB`);
// PSS splits a shared page among every process that maps it: another WebKit on the machine takes
// its share of the libraries' pages, and every figure above reads low.
const foreign = Math.max(...Object.values(results).flat().map((r) => r.others));
if (foreign > 0) console.log(`  note: ${foreign} other WebKit process${foreign > 1 ? "es" : ""} ran beside these windows, so every PSS figure reads low`);
const f = summary.floor;
if (f) {
  console.log(`  React and Fluent UI alone, idle PSS ${f.pss.toFixed(1)} MB: ratio ${(f.pss / b.pss).toFixed(2)} to the baseline; the app adds ${(k.pss - f.pss).toFixed(1)} MB to it`);
}
