import { describe, expect, it } from "vitest";
import { commandsOver } from "../core/commands";
import { emptyProjectConfig } from "../core/project";
import { PROJECT, fixtureProject } from "../core/testing/fixtureProject";
import { runWithEnvironmentApp } from "./environmentApp";
import type { SpawnedHandlers } from "./runSession";

function appEnv(spawned: { success: true; data: never } | { success: false; error: string }) {
  const calls: { cmd: string; args: unknown }[] = [];
  const runs: { args: string[]; handlers: SpawnedHandlers }[] = [];
  const { pfs } = fixtureProject();
  const env = {
    pfs,
    commands: commandsOver(async (cmd, args) => (calls.push({ cmd, args }), true)),
    project: { ...emptyProjectConfig(), path: PROJECT },
    appCacheDir: "/cache",
    spawnRunner: async (args: string[], handlers: SpawnedHandlers) => (runs.push({ args, handlers }), spawned),
  };
  return { env, calls, runs };
}

describe("an environment's app script", () => {
  it.each(["start-app", "stop-app"] as const)("%s spawns the runner line without debug", async (command) => {
    const { env, runs } = appEnv({ success: true, data: { pid: 7 } as never });
    const r = await runWithEnvironmentApp(env, { environment: "local", command, appPath: "/apps/shop" });
    expect(r).toEqual({ success: true });
    expect(runs[0].args.slice(-5)).toEqual([command, "--environment", "local", "--app-path", "/apps/shop"]);
    expect(runs[0].args).not.toContain("--debug");
  });

  it("asks for a session check per unauthorised line and ignores every other line", async () => {
    const { env, calls, runs } = appEnv({ success: true, data: { pid: 7 } as never });
    await runWithEnvironmentApp(env, { environment: "local", command: "start-app", appPath: "/a" });
    const h = runs[0].handlers;
    h.onStdout("server listening");
    h.onStdout("[[QZP-UnAuthorized]] token expired");
    h.onStderr("[[QZP-UnAuthorized]]");
    h.onStdout("[[QZP-UnAuthorized]]");
    h.onClose();
    expect(calls).toEqual([
      { cmd: "ping", args: { allowRetry: false } },
      { cmd: "ping", args: { allowRetry: false } },
    ]);
  });

  it("reports a spawn failure and a missing app folder", async () => {
    const failed = appEnv({ success: false, error: "program cli not found at /x" });
    expect(
      await runWithEnvironmentApp(failed.env, { environment: "local", command: "start-app", appPath: "/a" }),
    ).toEqual({ success: false, error: "program cli not found at /x" });
    const none = appEnv({ success: true, data: {} as never });
    const r = await runWithEnvironmentApp(none.env, { environment: "local", command: "start-app", appPath: "" });
    expect(r.success).toBe(false);
    expect(none.runs).toEqual([]);
  });
});
