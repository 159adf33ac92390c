// Every command line and standard-input line the interface sends to the companion programs.
// The runner's sub-commands come from one table: how the base arguments apply, whether the
// line is spawned or run to the end, and its options in order.
import { SEP } from "../fileSystem";

export interface RunnerContext {
  projectDir: string;
  /** The application data directory (`--target`). */
  appDataDir: string;
  /** The application cache directory, where the token file lies (`--token-path`). */
  appCacheDir: string;
  /** The debug-log mode. */
  debug: boolean;
}

/** "--source" … "--token-path" …, "--debug" "true" when debugging, then the sub-command. */
export function runnerBaseArgs(ctx: RunnerContext, subCommand: readonly string[], debug = ctx.debug): string[] {
  const args = [
    "--source",
    ctx.projectDir,
    "--target",
    ctx.appDataDir,
    "--ide",
    "true",
    "--token-path",
    ctx.appCacheDir,
  ];
  if (debug) args.push("--debug", "true");
  return [...args, ...subCommand];
}

type Base = "yes" | "noDebug" | "no";
type Run = "spawn" | "execute";
/** [flag, option key, required]; a value of `true` for a flag-only option adds the flag alone. */
type Option = readonly [flag: string, key: string, required?: boolean];

interface SubCommandShape {
  words: readonly string[];
  base: Base;
  run: Run;
  options: readonly Option[];
}

const shapeOf = (words: string[], base: Base, run: Run, options: Option[] = []): SubCommandShape => ({
  words,
  base,
  run,
  options,
});

export const RUNNER_SUB_COMMANDS = {
  run: shapeOf(["run"], "yes", "spawn", [
    ["--test", "test"],
    ["--suite", "suite"],
    ["--run-profile", "runProfile"],
    ["--environment", "environment"],
    ["--mobile-build-folder", "mobileBuildFolder"],
    ["--mobile-cloud-app-versions", "mobileCloudAppVersions"],
  ]),
  "agent-run": shapeOf(["agent-run"], "yes", "spawn", [
    ["--test", "test"],
    ["--suite", "suite"],
    ["--run-profile", "runProfile"],
    ["--environment", "environment"],
    ["--mobile-build-folder", "mobileBuildFolder"],
    ["--mobile-cloud-app-versions", "mobileCloudAppVersions"],
  ]),
  "open-agent-report": shapeOf(["open-agent-report"], "yes", "spawn", [
    ["--test-session-id", "testSessionId"],
    ["--silent-mode", "silentMode"],
  ]),
  "dry-run": shapeOf(["dry-run"], "yes", "execute", [
    ["--test", "test", true],
    ["--run-profile", "runProfile"],
    ["--environment", "environment"],
  ]),
  "run-steps-in-browser": shapeOf(["run-steps-in-browser"], "noDebug", "spawn", [
    ["--test", "test", true],
    ["--debug-port", "debugPort", true],
    ["--run-hooks", "runHooks"],
    ["--environment", "environment"],
  ]),
  "start-app": shapeOf(["start-app"], "noDebug", "spawn", [
    ["--environment", "environment", true],
    ["--app-path", "appPath", true],
  ]),
  "stop-app": shapeOf(["stop-app"], "noDebug", "spawn", [
    ["--environment", "environment", true],
    ["--app-path", "appPath", true],
  ]),
  "get-app-details": shapeOf(["get-app-details"], "yes", "execute", [
    ["--file-path", "filePath", true],
    ["--os", "os", true],
  ]),
  "setup-mobile-check": shapeOf(["setup-mobile", "--action", "check"], "yes", "execute", [["--os", "os", true]]),
  "setup-mobile-setup": shapeOf(["setup-mobile", "--action", "setup"], "yes", "execute", [
    ["--os", "os", true],
    ["--dependencies", "dependencies", true],
  ]),
  "setup-mobile-clean": shapeOf(["setup-mobile", "--action", "clean"], "yes", "execute", [["--os", "os", true]]),
  "start-emulator": shapeOf(["start-emulator"], "yes", "spawn", [
    ["--os", "os", true],
    ["--name", "name", true],
  ]),
  "delete-emulator": shapeOf(["delete-emulator"], "yes", "execute", [
    ["--os", "os", true],
    ["--name", "name", true],
  ]),
  "open-appium-wda-project": shapeOf(["open-appium-wda-project"], "yes", "execute"),
  "setup-web-check": shapeOf(["setup-web", "--action", "check"], "yes", "execute"),
  "check-mobile-ports": shapeOf(["check-mobile-ports"], "no", "execute"),
  "freeup-mobile-ports": shapeOf(["freeup-mobile-ports"], "no", "execute"),
  "test-connection": shapeOf(["test-connection"], "no", "execute", [
    ["--connection-type", "connectionType", true],
    ["--host", "host", true],
    ["--port", "port", true],
    ["--username", "username", true],
    ["--password", "password", true],
    ["--database", "database", true],
    ["--service-name", "serviceName"],
    ["--proj-path", "projPath", true],
    ["--target", "target", true],
    ["--db-file", "dbFile", true],
  ]),
  "test-db-query": shapeOf(["test-db-query"], "no", "execute", [
    ["--query", "query", true],
    ["--db-config-file-path", "dbConfigFilePath", true],
    ["--proj-path", "projPath", true],
    ["--target", "target", true],
    ["--query-file", "queryFile", true],
  ]),
  "dump-web-data": shapeOf(["dump-web-data"], "yes", "spawn", [["--url", "url", true]]),
  "tavik-clean": shapeOf(["tavik-clean"], "noDebug", "execute"),
} as const satisfies Record<string, SubCommandShape>;

export type RunnerSubCommand = keyof typeof RUNNER_SUB_COMMANDS;
export type RunnerOptions = Record<string, string | number | boolean | undefined>;

export interface RunnerCommandLine {
  args: string[];
  run: Run;
}

/** The `--mobile-cloud-app-versions` value: name ":" version per app, joined with ",". */
export const mobileCloudAppVersions = (apps: readonly { name: string; version: string }[]): string =>
  apps.map((a) => `${a.name}:${a.version}`).join(",");

/**
 * The runner's line for a sub-command. Options that are absent (or empty) are left out; a
 * missing required option is an error record, never a half-built line.
 */
export function runnerCommandLine(
  ctx: RunnerContext,
  name: RunnerSubCommand,
  options: RunnerOptions = {},
): { success: true; data: RunnerCommandLine } | { success: false; error: string } {
  const s: SubCommandShape = RUNNER_SUB_COMMANDS[name];
  const sub: string[] = [...s.words];
  for (const [flag, key, required] of s.options) {
    const value = options[key];
    if (value === undefined || value === "" || value === false) {
      if (required) return { success: false, error: `${name} needs ${flag}` };
      continue;
    }
    sub.push(flag, String(value));
  }
  let args: string[];
  if (s.base === "no") args = sub;
  else if (name === "dump-web-data") args = ["--debug", "true", ...runnerBaseArgs(ctx, sub, false)];
  else args = runnerBaseArgs(ctx, sub, s.base === "yes" ? ctx.debug : false);
  return { success: true, data: { args, run: s.run } };
}

/** The runner's setup line (run in `.dependencies`). */
export const runnerSetupArgs = (appDataDir: string): string[] => [`--target=${appDataDir}${SEP}`, "setup"];

// --- the agent -----------------------------------------------------------------------------

export function agentRunArgs(o: {
  workers: number;
  url: string;
  testSessionId: string;
  accessToken: string;
}): string[] {
  return [
    "run",
    "--workers",
    String(o.workers),
    "--url",
    o.url,
    "--test-session-id",
    o.testSessionId,
    "--auth-token",
    `Bearer ${o.accessToken}`,
    "--agent-llm-provider",
    "browser_use",
  ];
}

export const AgentInput = {
  executeTestScenario: (scenario: { test_id: string; cdp_port: number; test_steps: unknown }): string =>
    `execute_test_scenario::${JSON.stringify({ test_id: scenario.test_id, cdp_port: scenario.cdp_port, test_steps: scenario.test_steps })}\n`,
  stop: (): string => "stop\n",
  forceStop: (): string => "force-stop\n",
  forceStopTest: (testId: string): string => `force-stop-test::${testId}\n`,
} as const;

// --- the vector store ----------------------------------------------------------------------

export interface VectorDbRequest {
  token: string;
  reqid: string;
  action: string;
  index: string;
  projectPath: string;
  newData?: string;
  query?: string;
  testType?: string;
  reset?: boolean;
}

export function vectorDbArgs(r: VectorDbRequest): string[] {
  const args = [
    `--token=${r.token}`,
    "--reqid",
    r.reqid,
    "--action",
    r.action,
    "--index",
    r.index,
    "--project_path",
    r.projectPath,
  ];
  if (r.newData !== undefined) args.push("--new_data", r.newData);
  if (r.query !== undefined) args.push("--query", r.query);
  if (r.testType !== undefined) args.push("--test_type", r.testType);
  if (r.reset) args.push("--reset");
  return args;
}

// --- the recorder's standard input -----------------------------------------------------------

export const RecorderCommand = {
  STOP_RECORDING: "stop_recording",
  PICK_ELEMENT: "pick_element",
  PAGE_TITLE: "page_title",
  PAGE_HTML: "page_html",
  LAUNCH_NEW_WINDOW: "launch_new_window",
  GET_STORAGE_STATE: "get_storage_state",
  SET_STORAGE_STATE: "set_storage_state",
  ADD_COOKIE: "add_cookie",
  CANVAS_MODE: "canvas_mode",
  DISABLE_SCREENSHOT: "disable_screenshot",
} as const;
export type RecorderCommand = (typeof RecorderCommand)[keyof typeof RecorderCommand];

/** command "::" first (or "_") "::" second (or nothing), then a line feed. */
export const recorderCommandLine = (command: RecorderCommand, first?: string, second?: string): string =>
  `${command}::${first ?? "_"}::${second ?? ""}\n`;
