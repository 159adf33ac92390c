// Figures of the debug log and the Jira import over a real temporary folder: 100,000 log lines appended
// in run-sized batches (total time and the longest stretch the event loop was blocked), the shared
// report built and encrypted over that log, and 1,000 Jira issues (10 pages) mapped and written.
import { mkdtempSync, rmSync } from "node:fs";
import * as fsp from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { afterAll, bench, describe } from "vitest";
import { DebugLog, type DebugLogFiles, decryptLogLine } from "../src/core/debugLog";
import type { DirEntry, FileSystem } from "../src/core/fileSystem";
import { type JiraHttp, importJiraTestCases, issuesToTestCases, searchJiraIssues } from "../src/core/jira";
import { ProjectFs } from "../src/core/projectFs";

const root = mkdtempSync(path.join(os.tmpdir(), "kestrion-bench-reports-"));
afterAll(() => rmSync(root, { recursive: true, force: true }));

const PASS = "5d0c8e3fa71b";
const files: DebugLogFiles = {
  exists: (p) =>
    fsp.access(p).then(
      () => true,
      () => false,
    ),
  // One flat string, as the host's reply is (node's text read joins its chunks into a rope that the
  // first search then flattens in one long step, a cost the app does not have).
  readTextFile: async (p) => (await fsp.readFile(p)).toString("utf-8"),
  appendTextFile: (p, t) => fsp.appendFile(p, t),
  mkdir: (p) => fsp.mkdir(p, { recursive: true }).then(() => undefined),
  remove: (p) => fsp.rm(p),
  listDir: async (p) => (await fsp.readdir(p)).map((n) => path.join(p, n)),
};

/** The longest gap between 1 ms timer ticks while `work` runs. */
async function withLagProbe<T>(
  work: () => Promise<T>,
): Promise<{ value: T; maxLagMs: number; totalMs: number; cpuMs: number }> {
  let last = performance.now();
  let maxLag = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    maxLag = Math.max(maxLag, now - last);
    last = now;
  }, 1);
  const start = performance.now();
  const cpu = process.cpuUsage();
  const value = await work();
  const totalMs = performance.now() - start;
  const used = process.cpuUsage(cpu);
  clearInterval(timer);
  // CPU time of this process too: on a shared, loaded machine the wall time says little alone.
  return { value, maxLagMs: maxLag, totalMs, cpuMs: (used.user + used.system) / 1000 };
}

const runLine = (i: number) =>
  `[qzp] ${new Date(1765800000000 + i).toISOString()} step ${i}: --Click on-- {{Checkout > pay}} passed in ${i % 997} ms`;
const LINES = 100_000;
const BATCH = 40;

const log = new DebugLog({
  files,
  appDataDir: path.join(root, "data"),
  appCacheDir: path.join(root, "cache"),
  passphrase: () => PASS,
});

describe("debug log", () => {
  bench(
    `append ${LINES} lines in batches of ${BATCH}`,
    async () => {
      await log.clear();
      const { totalMs, maxLagMs, cpuMs } = await withLagProbe(async () => {
        const pending: Promise<unknown>[] = [];
        for (let i = 0; i < LINES; i += BATCH) {
          pending.push(log.append(Array.from({ length: BATCH }, (_, k) => runLine(i + k))));
          // Each batch is one output event of a run; the page's loop turns between them.
          await new Promise((r) => setImmediate(r));
        }
        await Promise.all(pending);
      });
      console.log(
        `append: ${LINES} lines in ${totalMs.toFixed(0)} ms (CPU ${cpuMs.toFixed(0)} ms), longest block of the event loop ${maxLagMs.toFixed(1)} ms`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );

  bench(
    "Share Debug Logs: build and encrypt the report",
    async () => {
      const { value, totalMs, maxLagMs, cpuMs } = await withLagProbe(() =>
        log.collectEncrypted('{"os":"Linux"}', "p-1"),
      );
      const report = decryptLogLine(value, PASS);
      if (!report.includes(runLine(LINES - 1))) throw new Error("the report lost lines");
      console.log(
        `share: report of ${(report.length / 1e6).toFixed(1)} MB built and encrypted in ${totalMs.toFixed(0)} ms (CPU ${cpuMs.toFixed(0)} ms), longest block ${maxLagMs.toFixed(1)} ms`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});

class DiskFileSystem implements FileSystem {
  exists = (p: string) =>
    fsp.access(p).then(
      () => true,
      () => false,
    );
  isDir = (p: string) =>
    fsp.stat(p).then(
      (s) => s.isDirectory(),
      () => false,
    );
  readTextFile = (p: string) => fsp.readFile(p, "utf-8");
  readFile = async (p: string) => new Uint8Array(await fsp.readFile(p));
  writeTextFile = (p: string, t: string) => fsp.writeFile(p, t);
  writeFile = (p: string, d: Uint8Array) => fsp.writeFile(p, d);
  mkdir = (p: string) => fsp.mkdir(p, { recursive: true }).then(() => undefined);
  readDir = async (p: string): Promise<DirEntry[]> =>
    (await fsp.readdir(p, { withFileTypes: true })).map((e) => ({
      name: e.name,
      path: path.join(p, e.name),
      isDir: e.isDirectory(),
    }));
  remove = (p: string) => fsp.rm(p);
  removeDir = (p: string) => fsp.rm(p, { recursive: true });
  rename = (a: string, b: string) => fsp.rename(a, b);
  copyFile = (a: string, b: string) => fsp.copyFile(a, b);
}

const doc = (...t: string[]) => ({
  type: "doc",
  version: 1,
  content: t.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })),
});
const ISSUES = Array.from({ length: 1000 }, (_, i) => ({
  key: `SHOP-${i + 1}`,
  fields: {
    summary: `Case ${i}`,
    priority: { id: "2" },
    customfield_1: doc("Open the cart", "Add an item", "Pay"),
    customfield_2: doc("Receipt shown"),
    labels: ["checkout", "smoke"],
  },
}));
const http: JiraHttp = async (url) => {
  const start = Number(new URL(url).searchParams.get("startAt"));
  return { status: 200, data: { total: ISSUES.length, issues: ISSUES.slice(start, start + 100) } };
};
const f = (key: string) => ({ id: key, key, name: key });
const mapping = {
  summary: f("summary"),
  priority: f("priority"),
  precondition: f(""),
  teststeps: f("customfield_1"),
  expected: f("customfield_2"),
  labels: f("labels"),
};

describe("Jira import", () => {
  bench(
    "1,000 issues (10 pages) mapped and written",
    async () => {
      const projectDir = path.join(root, "project");
      await fsp.mkdir(projectDir, { recursive: true });
      const pfs = new ProjectFs({
        fs: new DiskFileSystem(),
        invoke: async () => null,
        appDataDir: path.join(root, "data"),
      });
      const found = await searchJiraIssues(
        http,
        { endpoint: "https://acme.atlassian.net", email: "a@b.c", apiToken: "t" },
        "project = SHOP",
        Object.values(mapping).map((m) => m.key),
      );
      if (!found.success) throw new Error(found.error);
      const start = performance.now();
      const outcome = await importJiraTestCases(
        pfs,
        projectDir,
        issuesToTestCases(found.data, mapping, "https://acme.atlassian.net"),
      );
      const first = performance.now() - start;
      const again = performance.now();
      await importJiraTestCases(pfs, projectDir, issuesToTestCases(found.data, mapping, "https://acme.atlassian.net"));
      console.log(
        `jira: ${outcome.imported} of ${outcome.total} written in ${first.toFixed(0)} ms after the last page; re-import over existing files ${(performance.now() - again).toFixed(0)} ms`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
