import { describe, expect, test, vi } from "vitest";
import { CompanionProgram as P, type CompanionProgram } from "./companions";
import { DownloadOs } from "./fileTypes";
import {
  CompanionInstaller,
  type CompanionStatus,
  type DownloadRequest,
  type ExpectedVersion,
  type ProgramRun,
  SetupIssue,
  SetupMessage,
  type SetupNotice,
  applyDownloadProgress,
  applyDownloadStatus,
  companionDownloadUrl,
  emptyDownloadView,
  expectedVersionsFrom,
  fetchExpectedVersions,
  markerMessage,
  parseSetupOutput,
  parseVersionOutput,
  rowIcon,
  rowPercentage,
  rowStatusText,
  setupArgs,
  setupErrorMessage,
} from "./install";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ok } from "./result";

const DATA = "/data/app";
const DEPS = "/data/app/.dependencies";
const FILE: Record<CompanionProgram, string> = {
  cli: "qzp",
  recorder: "qzp-recorder",
  "qzp-vector-db": "qzp-vector-db",
  "kestrion-agent": "kestrion-agent",
};
const VERSIONS: ExpectedVersion[] = [
  { dependency: P.RECORDER, version: "2.0.1" },
  { dependency: P.CLI, version: "1.0.5" },
  { dependency: P.VECTOR_DB, version: "0.9.0" },
  { dependency: P.KESTRION_AGENT, version: "2.3.4" },
];

describe("version reply", () => {
  const full = {
    recorder: { version: "2.0.1" },
    cli: { version: "1.0.5" },
    "qzp-vector-db": { version: "0.9.0" },
    "kestrion-agent": { version: "2.3.4" },
  };
  test("gives the four in walk order", () => {
    expect(expectedVersionsFrom(full)).toEqual(ok(VERSIONS));
  });
  test("the agent may name no version", () => {
    const r = expectedVersionsFrom({ ...full, "kestrion-agent": {} });
    expect(r.success && r.data[3]).toEqual({ dependency: P.KESTRION_AGENT });
  });
  test.each([
    ["no reply", undefined],
    ["a list", []],
    ["no cli", { ...full, cli: undefined }],
    ["no recorder", { ...full, recorder: undefined }],
    ["no vector store", { ...full, "qzp-vector-db": {} }],
    ["a path in the version", { ...full, cli: { version: "1.0/../../x" } }],
    ["a query in the version", { ...full, recorder: { version: "1?a=b" } }],
    ["only dots", { ...full, cli: { version: ".." } }],
    ["a number", { ...full, cli: { version: 105 } }],
    ["an unusable agent version", { ...full, "kestrion-agent": { version: "2 3" } }],
  ])("%s fails", (_, reply) => {
    expect(expectedVersionsFrom(reply).success).toBe(false);
  });
  test("a failed or non-2xx request fails, without auth and with the app version", async () => {
    const seen: unknown[] = [];
    const answer = await fetchExpectedVersions(async (path, params) => {
      seen.push([path, params]);
      return { status: 500, data: full, headers: {} };
    }, "1.4.33");
    expect(answer.success).toBe(false);
    expect(seen).toEqual([["/s3/dependency_version", { ide_version: "1.4.33" }]]);
    expect((await fetchExpectedVersions(async () => ({ exception: "connection_error" }), "1")).success).toBe(false);
    expect((await fetchExpectedVersions(async () => ({ status: 200, data: full, headers: {} }), "1")).success).toBe(
      true,
    );
  });
});

describe("download address", () => {
  test.each([
    ["https://store.example/", DownloadOs.LINUX, P.CLI, "1.0.5", "https://store.example/linux/cli/1.0.5/Kestrion.zip"],
    [
      "https://store.example",
      DownloadOs.MACOS,
      P.KESTRION_AGENT,
      undefined,
      "https://store.example/macos/kestrion-agent/Kestrion-Agent.zip",
    ],
    ["https://s/base", DownloadOs.LINUX, P.VECTOR_DB, "0.9", "https://s/base/linux/qzp-vector-db/0.9/Kestrion.zip"],
  ])("%s %s %s %s", (base, os, program, version, url) => {
    expect(companionDownloadUrl(base, os, program, version)).toBe(url);
  });
});

describe("version output", () => {
  test.each([
    [P.CLI, "1.0.5\r\n", "1.0.5"],
    [P.RECORDER, "2.0\n.1\n", "2.0.1"],
    [P.VECTOR_DB, "0.9.0", "0.9.0"],
    [P.CLI, "", "error"],
    [P.KESTRION_AGENT, "starting\nKestrion Agent 2.3.4\n", "2.3.4"],
    [P.KESTRION_AGENT, "Kestrion Agent 2.3.4\r\n\r\n", "2.3.4"],
    [P.KESTRION_AGENT, "   \n", "error"],
    [P.KESTRION_AGENT, "", "error"],
  ])("%s of %j is %s", (program, out, version) => {
    expect(parseVersionOutput(program, out)).toBe(version);
  });
});

describe("setup output", () => {
  const ESC = "\x1b";
  test.each([
    [
      "plain",
      "[[QZP-MISSING-DEPENDENCIES]] Chromium is missing",
      "[[QZP-MISSING-DEPENDENCIES]]",
      "Chromium is missing",
    ],
    [
      "colours and stamp",
      `${ESC}[31m[[2024-05-01T10:00:01.123456+02:00]] [[QZP-MISSING-DEPENDENCIES]] libnss3 ${ESC}[0m`,
      "[[QZP-MISSING-DEPENDENCIES]]",
      "libnss3",
    ],
    ["combined colour", `${ESC}[1;33m[[QZP-DEPENDENCY-FAIL]] ffmpeg${ESC}[0m`, "[[QZP-DEPENDENCY-FAIL]]", "ffmpeg"],
    [
      "only the first stamp goes",
      "[[2024-05-01T10:00:01.123456-05:00]] [[QZP-DEPENDENCY-FAIL]] at [[2024-05-01T10:00:02.000000-05:00]]",
      "[[QZP-DEPENDENCY-FAIL]]",
      "at [[2024-05-01T10:00:02.000000-05:00]]",
    ],
    [
      "a stamp with three digits stays",
      "[[2024-05-01T10:00:01.123+02:00]] [[QZP-DEPENDENCY-FAIL]] x",
      "[[QZP-DEPENDENCY-FAIL]]",
      "[[2024-05-01T10:00:01.123+02:00]]  x",
    ],
  ])("%s", (_, line, marker, message) => {
    expect(markerMessage(line, marker)).toBe(message);
  });

  test.each([
    ["exit 0", { code: 0, stdout: "ok\n", stderr: "" }, { success: true, errors: [] }],
    ["exit 1", { code: 1, stdout: "", stderr: "" }, { success: false, errors: [] }],
    ["killed", { code: null, stdout: "", stderr: "" }, { success: false, errors: [] }],
    [
      "missing lines win over fail lines, on stdout only",
      {
        code: 0,
        stdout: "[[QZP-DEPENDENCY-FAIL]] a\r\n[[QZP-MISSING-DEPENDENCIES]] b\n[[QZP-MISSING-DEPENDENCIES]] c",
        stderr: "[[QZP-MISSING-DEPENDENCIES]] d",
      },
      { success: false, errors: ["b", "c"] },
    ],
    [
      "at most two fail lines, stdout before stderr",
      {
        code: 0,
        stdout: "x\n[[QZP-DEPENDENCY-FAIL]] one",
        stderr: "[[QZP-DEPENDENCY-FAIL]] two\n[[QZP-DEPENDENCY-FAIL]] three",
      },
      { success: false, errors: ["one", "two"] },
    ],
    [
      "a missing line on stderr alone counts nothing",
      { code: 0, stdout: "", stderr: "[[QZP-MISSING-DEPENDENCIES]] d" },
      { success: true, errors: [] },
    ],
  ])("%s", (_, run, result) => {
    expect(parseSetupOutput(run)).toEqual(result);
  });

  test("each program's setup arguments", () => {
    expect(setupArgs(P.CLI, DATA)).toEqual(["--target=/data/app/", "setup"]);
    expect(setupArgs(P.RECORDER, DATA)).toEqual(['"chromiumDir=/data/app/.dependencies"', "setup"]);
    expect(setupArgs(P.VECTOR_DB, DATA)).toEqual(["--version"]);
    expect(setupArgs(P.KESTRION_AGENT, DATA)).toEqual(["--version"]);
  });
});

describe("setup message", () => {
  const r = (dependency: CompanionProgram, extra: object) => ({ dependency, completed: false, version: "1", ...extra });
  test.each([
    ["all completed", [{ dependency: P.CLI, completed: true }], true, undefined],
    [
      "texts first",
      [{ dependency: P.RECORDER, completed: true }, r(P.CLI, { downloadFailed: true, hasError: ["a", "b"] })],
      true,
      "Error setting up dependencies:<br><br>a\n\nb",
    ],
    [
      "download",
      [r(P.VECTOR_DB, { downloadFailed: true }), r(P.CLI, { hasError: ["x"] })],
      true,
      SetupMessage.DOWNLOAD_FAILED,
    ],
    ["runner blocked", [r(P.CLI, { hasError: [] })], false, SetupMessage.BLOCKED],
    ["runner present", [r(P.CLI, { hasError: [] })], true, SetupMessage.GENERIC],
    ["other program, runner missing", [r(P.RECORDER, {})], false, SetupMessage.GENERIC],
  ])("%s", (_, results, runnerExists, message) => {
    expect(setupErrorMessage(results, runnerExists)).toBe(message);
  });
});

describe("status list", () => {
  const row = (status: string, completed = false): CompanionStatus => ({ dependency: P.CLI, status, completed });
  test.each([
    [row("Installed", true), "Installed", "done"],
    [row("", true), "Installed", "done"],
    [row(""), "Checking", "busy"],
    [row("Downloading"), "Downloading", "busy"],
    [row("Download failed"), "Download failed", "failed"],
    [row("Install failed"), "Install failed", "failed"],
    [row("Unable to fetch stable version"), "Unable to fetch stable version", "failed"],
  ])("%j shows %s", (r, text, icon) => {
    expect(rowStatusText(r)).toBe(text);
    expect(rowIcon(r)).toBe(icon);
  });

  type Ev = ["status", string, string] | ["progress", string, number];
  const run = (events: Ev[]) =>
    events.reduce(
      (v, e) =>
        e[0] === "status"
          ? applyDownloadStatus(v, { status: e[2], id: e[1] })
          : applyDownloadProgress(v, { percentage: e[2], id: e[1] }),
      emptyDownloadView(),
    );
  test.each<[string, Ev[], string, number | undefined]>([
    ["progress before in-progress is ignored", [["progress", "KE", 10]], P.CLI, undefined],
    [
      "rounded to two decimals",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 12.3456],
      ],
      P.CLI,
      12.35,
    ],
    [
      "0 % changes nothing",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 0],
      ],
      P.CLI,
      undefined,
    ],
    [
      "never backwards",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 40],
        ["progress", "KE", 30],
      ],
      P.CLI,
      40,
    ],
    [
      "completed drops it",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 40],
        ["status", "KE", "completed"],
        ["progress", "KE", 50],
      ],
      P.CLI,
      undefined,
    ],
    [
      "failed drops it",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 40],
        ["status", "KE", "failed"],
      ],
      P.CLI,
      undefined,
    ],
    [
      "a row finds its download id",
      [
        ["status", "qzp-recorder", "in-progress"],
        ["progress", "qzp-recorder", 5],
      ],
      P.RECORDER,
      5,
    ],
    [
      "the runner's row does not read its own name",
      [
        ["status", "cli", "in-progress"],
        ["progress", "cli", 5],
      ],
      P.CLI,
      undefined,
    ],
    [
      "a second download starts from nothing",
      [
        ["status", "KE", "in-progress"],
        ["progress", "KE", 90],
        ["status", "KE", "failed"],
        ["status", "KE", "in-progress"],
        ["progress", "KE", 3],
      ],
      P.CLI,
      3,
    ],
  ])("%s", (_, events, dependency, percentage) => {
    expect(rowPercentage(run(events), dependency)).toBe(percentage);
  });
  test("malformed payloads change nothing", () => {
    const v = emptyDownloadView();
    expect(applyDownloadStatus(v, "in-progress")).toBe(v);
    expect(applyDownloadProgress(v, { id: "KE", percentage: "5" })).toBe(v);
  });
});

// ---------------------------------------------------------------------------------------------
// The installer over MemoryFileSystem and a scripted runner and downloader.

type Script = (args: string[]) => ProgramRun | Promise<ProgramRun> | "throw";

interface World {
  fs: MemoryFileSystem;
  runs: { program: CompanionProgram; args: string[]; cwd: string }[];
  downloads: DownloadRequest[];
  installer: CompanionInstaller;
  /** What each installed program answers; the program version goes by the file's text. */
  scripts: Partial<Record<CompanionProgram, Script>>;
  storeFails: Set<CompanionProgram>;
  versions: ExpectedVersion[] | "fail";
}

const exec = (code: number, stdout = "", stderr = ""): ProgramRun => ({ code, stdout, stderr });

function world(setup: (w: World) => void = () => undefined, probeTimeLimitMs?: number): World {
  const fs = new MemoryFileSystem();
  const w: World = {
    fs,
    runs: [],
    downloads: [],
    scripts: {},
    storeFails: new Set(),
    versions: VERSIONS,
    installer: undefined as unknown as CompanionInstaller,
  };
  const programOf = (file: string) =>
    (Object.keys(FILE) as CompanionProgram[]).find((p) => FILE[p] === file) as CompanionProgram;
  w.installer = new CompanionInstaller({
    fs,
    appDataDir: DATA,
    downloadOs: DownloadOs.LINUX,
    appVersion: "1.4.33",
    packageStoreUrl: "https://store.example",
    now: () => 1700000000000,
    warn: () => undefined,
    probeTimeLimitMs,
    fetchVersions: async () => (w.versions === "fail" ? { success: false, error: "x" } : ok(w.versions)),
    download: async (req) => {
      w.downloads.push(req);
      const program = programOf(req.targetName);
      if (w.storeFails.has(program)) return false;
      // The fake archive's program prints the version of the address it came from.
      const version = req.url.split("/").slice(-2, -1)[0];
      fs.put(`${req.targetPath}/${req.targetName}`, version);
      if (program === P.VECTOR_DB) fs.put(`${req.targetPath}/_internal/lib.so`, "x");
      return true;
    },
    execute: async (program, args, cwd) => {
      w.runs.push({ program, args, cwd });
      const file = `${DEPS}/${FILE[program]}`;
      if (!(await fs.exists(file))) throw new Error(`program ${program} not found at ${file}`);
      const scripted = w.scripts[program]?.(args);
      if (scripted === "throw") throw new Error("spawn failed");
      if (scripted) return scripted;
      const version = fs.text(file) ?? "";
      if (args.includes("version") || args.includes("--version"))
        return exec(0, program === P.KESTRION_AGENT ? `Kestrion Agent ${version}\n` : `${version}\r\n`);
      return exec(0, "setup done\n");
    },
  });
  setup(w);
  return w;
}

function installAll(w: World, versions: Partial<Record<CompanionProgram, string>> = {}) {
  for (const v of VERSIONS) {
    const version = versions[v.dependency] ?? (v.version as string);
    w.fs.put(`${DEPS}/${FILE[v.dependency]}`, version);
  }
  w.fs.put(`${DEPS}/history.json`, JSON.stringify([{ time: 1, updated: ["cli"], version: "1.4.32" }]));
}

async function setup(w: World) {
  const updates: { rows: CompanionStatus[]; notice?: SetupNotice }[] = [];
  await w.installer.setupCompanions((rows, notice) => updates.push({ rows, notice }));
  const last = updates[updates.length - 1];
  const notices = updates.filter((u) => u.notice).map((u) => u.notice);
  return { updates, rows: last.rows, notice: notices[notices.length - 1] };
}

const json = (w: World, name: string) => JSON.parse(w.fs.text(`${DEPS}/${name}`) ?? "null");

describe("checkCompanions", () => {
  test("no version reply", async () => {
    const w = world((w) => (w.versions = "fail"));
    expect(await w.installer.checkCompanions()).toEqual({ success: false, error: SetupIssue.ERROR_READING_VERSIONS });
  });
  test("no .dependencies is a first setup", async () => {
    expect(await world().installer.checkCompanions()).toEqual({
      success: false,
      error: SetupIssue.FIRST_SETUP,
      expectedVersions: VERSIONS,
    });
  });
  test.each([["[]"], [""], ["not json"]])("a history of %j wipes the folder", async (history) => {
    const w = world();
    installAll(w);
    w.fs.put(`${DEPS}/history.json`, history);
    expect(await w.installer.checkCompanions()).toMatchObject({ error: SetupIssue.FIRST_SETUP });
    expect(await w.fs.exists(DEPS)).toBe(false);
  });
  test("everything current", async () => {
    const w = world();
    installAll(w);
    expect(await w.installer.checkCompanions()).toEqual({ success: true });
    expect(json(w, "current-version.json")).toEqual({
      recorder: "2.0.1",
      cli: "1.0.5",
      "qzp-vector-db": "0.9.0",
      "kestrion-agent": "2.3.4",
    });
    expect(w.runs.map((r) => [r.program, r.args, r.cwd])).toEqual([
      [P.RECORDER, ["version"], DEPS],
      [P.CLI, ["version"], DEPS],
      [P.VECTOR_DB, ["--version"], DEPS],
      [P.KESTRION_AGENT, ["--version"], DEPS],
    ]);
  });
  test("a cached version is trusted while the file exists", async () => {
    const w = world();
    installAll(w, { cli: "0.1" });
    w.fs.put(`${DEPS}/current-version.json`, JSON.stringify({ cli: "1.0.5" }));
    expect(await w.installer.checkCompanions()).toEqual({ success: true });
    expect(w.runs.map((r) => r.program)).not.toContain(P.CLI);
  });
  test("outdated, missing and failing programs", async () => {
    const w = world();
    installAll(w, { recorder: "1.9" });
    await w.fs.remove(`${DEPS}/qzp-vector-db`);
    w.fs.put(`${DEPS}/current-version.json`, JSON.stringify({ "qzp-vector-db": "0.9.0" }));
    w.scripts[P.KESTRION_AGENT] = () => exec(2, "Kestrion Agent 2.3.4");
    expect(await w.installer.checkCompanions()).toEqual({
      success: false,
      error: SetupIssue.UPDATE_VERSION,
      dependencies: [P.RECORDER, P.VECTOR_DB, P.KESTRION_AGENT],
      expectedVersions: VERSIONS,
    });
    expect(json(w, "current-version.json")).toEqual({ "qzp-vector-db": "0.9.0", recorder: "1.9", cli: "1.0.5" });
  });
  test("with no agent version named, an agent that answers is current", async () => {
    const w = world((w) => (w.versions = [...VERSIONS.slice(0, 3), { dependency: P.KESTRION_AGENT }]));
    installAll(w, { "kestrion-agent": "7.7.7" });
    expect(await w.installer.checkCompanions()).toEqual({ success: true });
    w.scripts[P.KESTRION_AGENT] = () => "throw";
    await w.fs.remove(`${DEPS}/current-version.json`);
    expect(await w.installer.checkCompanions()).toMatchObject({
      error: SetupIssue.UPDATE_VERSION,
      dependencies: [P.KESTRION_AGENT],
    });
  });
});

describe("setupCompanions", () => {
  test("a first start installs all four with one history entry", async () => {
    const w = world();
    const { updates, rows, notice } = await setup(w);
    expect(updates[0]).toEqual({
      rows: ["recorder", "cli", "qzp-vector-db", "kestrion-agent"].map((d) => ({
        dependency: d,
        status: "Checking",
        completed: false,
      })),
      notice: { message: SetupMessage.CHECKING },
    });
    expect(updates[1].notice).toEqual({ message: SetupMessage.FIRST_SETUP });
    expect(rows.every((r) => r.completed && r.status === "Installed")).toBe(true);
    expect(notice).toEqual({ message: SetupMessage.FIRST_SETUP });
    expect(w.downloads.map((d) => [d.id, d.url, d.targetPath, d.sourceName, d.targetName])).toEqual([
      ["qzp-recorder", "https://store.example/linux/recorder/2.0.1/Kestrion.zip", DEPS, "qzp-recorder", "qzp-recorder"],
      ["KE", "https://store.example/linux/cli/1.0.5/Kestrion.zip", DEPS, "KE", "qzp"],
      [
        "qzp-vector-db",
        "https://store.example/linux/qzp-vector-db/0.9.0/Kestrion.zip",
        DEPS,
        "qzp-vector-db",
        "qzp-vector-db",
      ],
      [
        "kestrion-agent",
        "https://store.example/linux/kestrion-agent/2.3.4/Kestrion-Agent.zip",
        DEPS,
        "kestrion-agent",
        "kestrion-agent",
      ],
    ]);
    expect(json(w, "history.json")).toEqual([
      { time: 1700000000000, updated: ["recorder", "cli", "qzp-vector-db", "kestrion-agent"], version: "1.4.33" },
    ]);
    expect(json(w, "current-version.json")).toEqual({
      recorder: "2.0.1",
      cli: "1.0.5",
      "qzp-vector-db": "0.9.0",
      "kestrion-agent": "2.3.4",
    });
    expect(w.fs.text(`${DEPS}/history.json`)).toContain('\n    {\n        "time"');
    expect(w.runs.filter((r) => r.args.includes("setup")).map((r) => [r.program, r.args])).toEqual([
      [P.RECORDER, ['"chromiumDir=/data/app/.dependencies"', "setup"]],
      [P.CLI, ["--target=/data/app/", "setup"]],
    ]);
    // Rows pass Downloading and Installing and stay open until every install has ended.
    const cliStates = updates.map((u) => u.rows.find((r) => r.dependency === P.CLI));
    expect(cliStates.map((r) => r?.status).filter((s, i, a) => s !== a[i - 1])).toEqual([
      "Checking",
      "Downloading",
      "Installing",
      "Installed",
    ]);
    expect(updates.slice(0, -1).every((u) => u.rows.some((r) => !r.completed))).toBe(true);
  });

  test("one outdated program is reinstalled alone, its extra folder removed first", async () => {
    const w = world();
    installAll(w, { "qzp-vector-db": "0.8.0" });
    w.fs.put(`${DEPS}/_internal/old.so`, "old");
    const { rows, notice } = await setup(w);
    expect(notice).toEqual({ message: SetupMessage.UPDATE });
    expect(w.downloads.map((d) => d.id)).toEqual(["qzp-vector-db"]);
    expect(await w.fs.exists(`${DEPS}/_internal/old.so`)).toBe(false);
    expect(rows.every((r) => r.completed)).toBe(true);
    expect(json(w, "history.json")).toHaveLength(2);
    expect(json(w, "current-version.json")["qzp-vector-db"]).toBe("0.9.0");
  });

  test("no version reply: one failed row and the message", async () => {
    const { rows, notice } = await setup(world((w) => (w.versions = "fail")));
    expect(rows).toEqual([{ dependency: "Dependencies", status: "Unable to fetch stable version", completed: false }]);
    expect(notice).toEqual({ error: SetupMessage.VERSIONS_FAILED });
  });

  test("all current: one completed row, nothing downloaded", async () => {
    const w = world();
    installAll(w);
    const { rows } = await setup(w);
    expect(rows).toEqual([{ dependency: "Dependencies", status: "Installed", completed: true }]);
    expect(w.downloads).toEqual([]);
  });

  test.each<[string, (w: World) => void, Partial<Record<string, string>>, string]>([
    ["a failed download", (w) => w.storeFails.add(P.CLI), { cli: "Download failed" }, SetupMessage.DOWNLOAD_FAILED],
    [
      "a setup that lists missing dependencies",
      (w) =>
        (w.scripts[P.RECORDER] = (a) =>
          (a.includes("setup")
            ? exec(0, "\x1b[31m[[QZP-MISSING-DEPENDENCIES]] libgbm1 <b>x</b>\x1b[0m\n")
            : undefined) as ProgramRun),
      { recorder: "Install failed" },
      "Error setting up dependencies:<br><br>libgbm1 <b>x</b>",
    ],
    [
      "a setup that exits non-zero",
      (w) => (w.scripts[P.CLI] = (a) => (a.includes("setup") ? exec(3) : undefined) as ProgramRun),
      { cli: "Install failed" },
      SetupMessage.GENERIC,
    ],
    [
      "a setup that cannot start",
      (w) => (w.scripts[P.KESTRION_AGENT] = () => "throw"),
      { "kestrion-agent": "Install failed" },
      "Error setting up dependencies:<br><br>An error occurred during setup.",
    ],
  ])("%s shows its message and records no version", async (_, arrange, failed, message) => {
    const w = world(arrange);
    const { rows, notice } = await setup(w);
    expect(notice?.error).toBe(message);
    for (const row of rows) {
      if (failed[row.dependency])
        expect(row).toEqual({ dependency: row.dependency, status: failed[row.dependency], completed: false });
      else expect(row.completed).toBe(true);
    }
    const current = json(w, "current-version.json") ?? {};
    for (const program of Object.keys(failed)) expect(current[program]).toBeUndefined();
    expect(Object.keys(current)).toHaveLength(4 - Object.keys(failed).length);
    expect(json(w, "history.json")[0].updated).toEqual(
      ["recorder", "cli", "qzp-vector-db", "kestrion-agent"].filter((p) => !failed[p]),
    );
  });

  test("a program being reinstalled loses its version entry even when its install fails", async () => {
    const w = world();
    installAll(w, { cli: "1.0.4" });
    w.fs.put(`${DEPS}/current-version.json`, JSON.stringify({ cli: "1.0.4", recorder: "2.0.1" }));
    w.storeFails.add(P.CLI);
    await setup(w);
    expect(json(w, "current-version.json").cli).toBeUndefined();
    expect(await w.fs.exists(`${DEPS}/qzp`)).toBe(false);
    expect(await w.installer.checkCompanions()).toMatchObject({
      error: SetupIssue.UPDATE_VERSION,
      dependencies: [P.CLI],
    });
  });

  test("the blocked-runner message when the runner's file is gone after setup", async () => {
    const w = world();
    w.scripts[P.CLI] = (a) => {
      if (a.includes("setup")) void w.fs.remove(`${DEPS}/qzp`);
      return exec(1);
    };
    expect((await setup(w)).notice?.error).toBe(SetupMessage.BLOCKED);
  });
});

describe("version probes", () => {
  test("a row says Installed only once its version was read", async () => {
    let answer: (run: ProgramRun) => void = () => undefined;
    const updates: CompanionStatus[][] = [];
    const w = world((w) => {
      w.scripts[P.CLI] = (a) =>
        a.includes("version") ? new Promise<ProgramRun>((resolve) => (answer = resolve)) : exec(0, "setup done\n");
    });
    const done = w.installer.setupCompanions((rows) => updates.push(rows));
    await vi.waitFor(() => expect(w.runs.some((r) => r.program === P.CLI && r.args[0] === "version")).toBe(true));
    const cli = () => updates[updates.length - 1].find((r) => r.dependency === P.CLI)?.status;
    expect(cli()).toBe("Installing");
    answer(exec(0, "1.0.5\n"));
    await done;
    expect(cli()).toBe("Installed");
  });

  // A program that never prints its version holds nothing: the wait ends at the time limit.
  const silent = (w: World) => {
    w.scripts[P.CLI] = (a) => (a.includes("setup") ? exec(0) : new Promise<ProgramRun>(() => undefined));
    w.scripts[P.VECTOR_DB] = () => new Promise<ProgramRun>(() => undefined);
  };
  test("a first setup ends, the silent program's setup failing where it is only a version answer", async () => {
    const w = world(silent, 50);
    const { rows, notice } = await setup(w);
    expect(rows.map((r) => [r.dependency, r.status, r.completed])).toEqual([
      ["recorder", "Installed", true],
      ["cli", "Installed", true],
      ["qzp-vector-db", "Install failed", false],
      ["kestrion-agent", "Installed", true],
    ]);
    expect(notice?.error).toBe("Error setting up dependencies:<br><br>An error occurred during setup.");
    expect(json(w, "current-version.json")).toEqual({ recorder: "2.0.1", cli: "1.0.5", "kestrion-agent": "2.3.4" });
    expect(json(w, "history.json")[0].updated).toEqual(["recorder", "cli", "kestrion-agent"]);
  });
  test("the check at start counts them outdated, and they are not ready", async () => {
    const w = world(silent, 50);
    installAll(w);
    expect(await w.installer.checkCompanions()).toMatchObject({
      error: SetupIssue.UPDATE_VERSION,
      dependencies: [P.CLI, P.VECTOR_DB],
    });
    expect(await w.installer.companionsReady()).toBe(false);
  });
});

describe("companionsReady", () => {
  test.each<[string, (w: World) => void, boolean]>([
    ["all answer", () => undefined, true],
    ["one prints nothing", (w) => (w.scripts[P.VECTOR_DB] = () => exec(0, "  \n")), false],
    ["one exits non-zero", (w) => (w.scripts[P.RECORDER] = () => exec(1, "1.0")), false],
    ["one is missing", (w) => void w.fs.remove(`${DEPS}/qzp`), false],
  ])("%s", async (_, arrange, ready) => {
    const w = world();
    installAll(w);
    arrange(w);
    expect(await w.installer.companionsReady()).toBe(ready);
    expect(w.runs.find((r) => r.program === P.RECORDER)?.args).toEqual(["version"]);
    expect(w.runs.find((r) => r.program === P.CLI)?.args).toEqual(["--version"]);
  });
});
