import { beforeEach, describe, expect, test } from "vitest";
import { commandsOver } from "../core/commands";
import { MemoryFileSystem } from "../core/memoryFileSystem";
import { emptyProjectConfig } from "../core/project";
import { ProjectFs } from "../core/projectFs";
import type { RunNode } from "../core/runner/markers";
import { type ChildHandle, type RunContextValue, initialRunState } from "../workspace";
import {
  type RunEnv,
  type SpawnedHandlers,
  applyAutohealData,
  currentRunTree,
  handleRunOutput,
  resumeRun,
  sessionForTests,
  stopRun,
} from "./runSession";

/** A run context whose setters write into one record, as the workspace's state record does. */
function runContext() {
  const state = initialRunState() as unknown as Record<string, unknown>;
  const value = state as unknown as RunContextValue;
  for (const key of Object.keys(initialRunState())) {
    const name = `set${key[0].toUpperCase()}${key.slice(1)}`;
    (value as unknown as Record<string, unknown>)[name] = (v: unknown) => {
      state[key] = typeof v === "function" ? (v as (o: unknown) => unknown)(state[key]) : v;
    };
  }
  return value;
}

function setup(files: Record<string, string> = {}, spawnError?: string) {
  const fs = new MemoryFileSystem({ "/proj/qzp.json": "{}", ...files });
  const calls: { name: string; args: unknown }[] = [];
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/app",
    commands: commandsOver(async (name, args) => {
      calls.push({ name, args });
      return null;
    }),
  });
  const spawned: { args: string[]; handlers: SpawnedHandlers; killed: boolean }[] = [];
  let clock = 1000;
  const env: RunEnv = {
    pfs,
    commands: pfs.env.commands,
    project: { ...emptyProjectConfig(), id: "p1", path: "/proj" },
    appCacheDir: "/cache",
    tempDir: "/tmp",
    debug: false,
    spawnRunner: async (args, handlers) => {
      if (spawnError) return { success: false, error: spawnError };
      const entry = { args, handlers, killed: false };
      spawned.push(entry);
      const child: ChildHandle = {
        id: `c${spawned.length}`,
        pid: 4000 + spawned.length,
        write: async () => undefined,
        kill: async () => {
          entry.killed = true;
        },
      };
      return { success: true, data: child };
    },
    appendDebugLog: async () => undefined,
    trackEvent: () => undefined,
    nextFrame: (fn) => fn(),
    now: () => (clock += 1),
  };
  return { fs, env, run: runContext(), spawned, calls };
}

const names = (nodes: RunNode[]) => nodes.map((n) => [n.name, n.status]);

beforeEach(() => sessionForTests.reset());

describe("handleRunOutput", () => {
  test("a run writes a temporary profile, spawns `run` with it and reads its lines into the tree", async () => {
    const { env, run, spawned, fs } = setup();
    await handleRunOutput(env, () => run, { testType: "web", testFile: "/proj/test/a.web.tc.vqmx" });
    expect(run.isRunning).toBe(true);
    expect(run.logsHeight).toBe(400);
    const args = spawned[0].args;
    expect(args.slice(args.indexOf("run"))).toEqual([
      "run",
      "--test",
      "/proj/test/a.web.tc.vqmx",
      "--run-profile",
      "/app/run-profile/p1/temp-web.profile.vqmx",
    ]);
    expect(await fs.exists("/app/run-profile/p1/temp-web.profile.vqmx")).toBe(true);
    const h = spawned[0].handlers;
    h.onStdout("[[10:00:00]] [TOTAL-TESTS] 1");
    h.onStdout("[[10:00:00]] a.web > T::[START]");
    h.onStderr("[[10:00:01]] a.web > T::[FAIL]");
    h.onClose();
    await new Promise((r) => setTimeout(r, 0));
    expect(run.isRunning).toBe(false);
    expect(run.testCounts).toEqual({ total: 1, completed: 1, passed: 0 });
    expect(names(run.logs as RunNode[])).toEqual([["a.web > T", "[FAIL]"]]);
  });

  test("debug mode sends the run's lines to the debug log at its end; the usage event names the browser", async () => {
    const profile = "/proj/run-profile/nightly.profile.vqmx";
    const { env, run, spawned } = setup({
      [profile]: JSON.stringify({
        testType: "web",
        desktopOsProfiles: [{ os: "LOCAL", browserProfiles: [{ browser: "FIREFOX" }] }],
      }),
    });
    const logged: string[][] = [];
    const events: [string, unknown][] = [];
    env.debug = true;
    env.appendDebugLog = async (lines) => void logged.push([...lines]);
    env.trackEvent = (name, properties) => void events.push([name, properties]);
    await handleRunOutput(env, () => run, { testType: "web", profileFile: profile });
    expect(events).toEqual([["run_test_clicked", { testType: "web", browser: "FIREFOX" }]]);
    const args = spawned[0].args;
    expect(args.slice(args.indexOf("--debug"), args.indexOf("--debug") + 3)).toEqual(["--debug", "true", "run"]);
    spawned[0].handlers.onStdout("[[10:00:00]] a.web > T::[START]");
    spawned[0].handlers.onStderr("a warning");
    expect(logged).toEqual([]);
    spawned[0].handlers.onClose();
    await new Promise((r) => setTimeout(r, 0));
    expect(logged).toEqual([["[[10:00:00]] a.web > T::[START]", "a warning"]]);
  });

  test("a profile without browsers reports Chromium; without debug mode nothing is logged", async () => {
    const profile = "/proj/run-profile/api.profile.vqmx";
    const { env, run, spawned } = setup({ [profile]: "{}" });
    const logged: string[][] = [];
    const events: [string, unknown][] = [];
    env.appendDebugLog = async (lines) => void logged.push([...lines]);
    env.trackEvent = (name, properties) => void events.push([name, properties]);
    await handleRunOutput(env, () => run, { testType: "api", profileFile: profile });
    expect(events).toEqual([["run_test_clicked", { testType: "api", browser: "Chromium" }]]);
    expect(spawned[0].args.includes("--debug")).toBe(false);
    spawned[0].handlers.onStdout("[[10:00:00]] a.api > T::[START]");
    spawned[0].handlers.onClose();
    await new Promise((r) => setTimeout(r, 0));
    expect(logged).toEqual([]);
  });

  test("read in slices, every line is in the tree before the close ends the run", async () => {
    const { env, run, spawned } = setup();
    const tasks: (() => void)[] = [];
    env.nextTask = (fn) => void tasks.push(fn);
    await handleRunOutput(env, () => run, { testType: "web" });
    const h = spawned[0].handlers;
    h.onStdout("[[10:00:00]] [TOTAL-TESTS] 300");
    for (let i = 0; i < 300; i++) {
      h.onStdout(`[[10:00:00]] t${i}::[START]`);
      h.onStdout(`[[10:00:01]] t${i}::[PASS]`);
    }
    h.onClose();
    await new Promise((r) => setTimeout(r, 0));
    expect(run.isRunning).toBe(true);
    let slices = 0;
    while (tasks.length > 0) {
      tasks.shift()!();
      slices += 1;
    }
    await new Promise((r) => setTimeout(r, 0));
    // The test clock moves 1 ms per reading, so each slice ends at its first look at the time.
    expect(slices).toBeGreaterThan(1);
    expect(run.isRunning).toBe(false);
    expect(run.testCounts).toEqual({ total: 300, completed: 300, passed: 300 });
    expect((run.logs as RunNode[]).length).toBe(300);
  });

  test("a runner that cannot start ends the run with its error", async () => {
    const { env, run } = setup({}, "qzp not found at /app/.dependencies/qzp");
    await handleRunOutput(env, () => run, { testType: "web" });
    expect(run.isRunning).toBe(false);
    expect(names(run.logs as RunNode[])).toEqual([["qzp not found at /app/.dependencies/qzp", "[ERROR]"]]);
  });

  test("lines and the close of an older child never reach a newer run", async () => {
    const { env, run, spawned } = setup();
    await handleRunOutput(env, () => run, { testType: "web" });
    await handleRunOutput(env, () => run, { testType: "web" });
    spawned[0].handlers.onStdout("[[10:00:00]] old::[START]");
    spawned[0].handlers.onClose();
    spawned[1].handlers.onStdout("[[10:00:00]] new::[START]");
    await new Promise((r) => setTimeout(r, 0));
    expect(run.isRunning).toBe(true);
    expect(names(currentRunTree())).toEqual([["new", "[START]"]]);
  });

  test("unauthorised lines check the session once each and are not shown", async () => {
    const { env, run, spawned, calls } = setup();
    await handleRunOutput(env, () => run, { testType: "web" });
    spawned[0].handlers.onStdout("[[QZP-UnAuthorized]]");
    spawned[0].handlers.onStdout("[[QZP-UnAuthorized]] again");
    expect(calls.filter((c) => c.name === "ping")).toEqual([
      { name: "ping", args: { allowRetry: false } },
      { name: "ping", args: { allowRetry: false } },
    ]);
    expect(currentRunTree()).toEqual([]);
  });

  test("Stop kills the child's tree, ends the run and ignores the late close", async () => {
    const { env, run, spawned, calls } = setup();
    await handleRunOutput(env, () => run, { testType: "web" });
    await stopRun(env, () => run);
    expect(calls.find((c) => c.name === "kill_process_with_children")?.args).toEqual({ pid: 4001 });
    expect(spawned[0].killed).toBe(true);
    expect(run.isRunning).toBe(false);
    expect(names(currentRunTree())).toEqual([["Terminated by user!", "[ERROR]"]]);
    spawned[0].handlers.onStdout("[[10:00:00]] late::[START]");
    expect(currentRunTree()).toHaveLength(1);
  });

  test("a breakpoint file is read where the runner keeps its files and deleted on Resume", async () => {
    const { env, run, spawned, fs } = setup({ "/tmp/bp/1.json": '{"filePath":"/proj/test/a.web.tc.vqmx"}' });
    await handleRunOutput(env, () => run, { testType: "web" });
    spawned[0].handlers.onStdout("[[10:00:00]] [WAIT_FOR_BREAKPOINT] /tmp/bp/1.json");
    await new Promise((r) => setTimeout(r, 0));
    expect(run.breakpointData).toEqual([{ filePath: "/proj/test/a.web.tc.vqmx", breakpointFile: "/tmp/bp/1.json" }]);
    await resumeRun(env, () => run, run.breakpointData ?? []);
    expect(await fs.exists("/tmp/bp/1.json")).toBe(false);
    expect(run.breakpointData).toBeUndefined();
  });

  test("a breakpoint file outside those folders is neither read nor deleted", async () => {
    const { env, run, spawned, fs } = setup({ "/proj/secret.json": '{"filePath":"x"}' });
    await handleRunOutput(env, () => run, { testType: "web" });
    spawned[0].handlers.onStdout("[[10:00:00]] [WAIT_FOR_BREAKPOINT] /proj/secret.json");
    await new Promise((r) => setTimeout(r, 0));
    expect(run.breakpointData).toEqual([{ breakpointFile: "/proj/secret.json" }]);
    await resumeRun(env, () => run, run.breakpointData ?? []);
    expect(await fs.exists("/proj/secret.json")).toBe(true);
  });
});

describe("applyAutohealData", () => {
  const data = (o: Record<string, unknown> = {}) => ({
    element: "Login > user name",
    testLabel: "a.web > T",
    screenshotPath: "/tmp/shots/heal.png",
    attrs: { id: "u" },
    ...o,
  });
  const STORE = "/proj/page/ke__autoheal/Login/ke__snaps.json";

  test("copies the screenshot beside the store and adds one entry per label", async () => {
    const { env, fs } = setup({ "/tmp/shots/heal.png": "png" });
    expect(await applyAutohealData(env, "/proj", data())).toBe(true);
    expect(await applyAutohealData(env, "/proj", data())).toBe(false);
    expect(JSON.parse(await fs.readTextFile(STORE))).toEqual({
      "user name": [{ testLabel: "a.web > T", snapshot: "heal.png", label: "Login > user name", attrs: { id: "u" } }],
    });
    expect(await fs.readTextFile("/proj/page/ke__autoheal/Login/heal.png")).toBe("png");
  });

  test.each([
    ["an element path that leaves the page folder", { element: ".. > .. > x" }],
    ["no element", { element: 3 }],
  ])("%s is dropped", async (_, o) => {
    const { env, fs } = setup();
    expect(await applyAutohealData(env, "/proj", data(o))).toBe(false);
    expect(await fs.exists(STORE)).toBe(false);
  });

  test("a screenshot outside the runner's folders is not copied", async () => {
    const { env, fs } = setup({ "/home/u/.ssh/key.png": "secret" });
    expect(await applyAutohealData(env, "/proj", data({ screenshotPath: "/home/u/.ssh/key.png" }))).toBe(true);
    expect(JSON.parse(await fs.readTextFile(STORE))["user name"][0].snapshot).toBe("");
    expect(await fs.exists("/proj/page/ke__autoheal/Login/key.png")).toBe(false);
  });

  test("an unreadable store is never overwritten", async () => {
    const { env, fs } = setup({ [STORE]: "{broken" });
    expect(await applyAutohealData(env, "/proj", data())).toBe(false);
    expect(await fs.readTextFile(STORE)).toBe("{broken");
  });
});
