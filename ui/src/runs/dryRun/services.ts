// The shell's side of the one-answer runs: the runner run to the end through the command
// service, and the agent spawned with its standard input kept open. Argument lists carry the
// access token and the stored database password, so they never appear in a text made here.
import { CompanionProgram } from "../../core/companions";
import type { DbRunner } from "../../core/dbConfig";
import type { AgentChild, AgentSessionDeps, AgentSpawnHandlers } from "../../core/runner/agentSession";
import { type DbRunnerEnv, type RunnerExec, runDbQuery, testDbConnection } from "../../core/runner/dryRun";
import { type Result, fail, ok } from "../../core/result";
import { companionInstallDir, executeCompanion, spawnCompanion } from "../../platform/companions";
import { commands } from "../../platform/commands";
import { webClient } from "../../workspace";

/** The runner run to the end; a start failure comes back as standard error. */
export const runnerExec: RunnerExec = {
  async execute(args, cwd) {
    const r = await executeCompanion(CompanionProgram.CLI, args, cwd);
    return r.success
      ? { code: r.data.code, stdout: r.data.stdout, stderr: r.data.stderr }
      : { code: null, stdout: "", stderr: r.error };
  },
};

const runnerDir = async () => {
  const dir = await companionInstallDir();
  return dir.endsWith("/") ? dir : `${dir}/`;
};

const dbEnv = async (): Promise<DbRunnerEnv> => ({ runner: runnerExec, runnerDir: await runnerDir() });

/** The runner's database calls, for the database editors. */
export const shellDbRunner: DbRunner = {
  testDbConnection: async (config, projectDir, targetDir, dbFile) =>
    testDbConnection(await dbEnv(), config, projectDir, targetDir, dbFile),
  runDbQuery: async (query, projectDir, targetDir, queryFile) =>
    runDbQuery(await dbEnv(), query, projectDir, targetDir, queryFile),
};

/** Starts the agent in the companion folder. */
export async function spawnAgent(args: string[], handlers: AgentSpawnHandlers): Promise<Result<AgentChild>> {
  const child = await spawnCompanion(CompanionProgram.KESTRION_AGENT, args, {
    onStdout: handlers.onStdout,
    onStderr: handlers.onStderr,
    onClose: () => handlers.onClose(),
    onError: (text) => handlers.onStderr(text),
  });
  if (!child.success) return fail(child.error);
  return ok({ write: (text) => child.data.write(text), kill: () => child.data.kill() });
}

/** The token file's access token, read without the log-out a missing token means elsewhere. */
export async function readAccessToken(): Promise<string | undefined> {
  const read = await commands.call("read_token");
  const record = read.success ? (read.data as { access_token?: unknown }) : undefined;
  return typeof record?.access_token === "string" && record.access_token !== "" ? record.access_token : undefined;
}

/** The agent session's shell, with the debug log when debug mode is on. */
export function agentSessionDeps(appendDebugLog?: AgentSessionDeps["appendDebugLog"]): AgentSessionDeps {
  return {
    readAccessToken,
    spawnAgent,
    postAiLog: (body) => webClient.webRequest("post", "/create_ai_log", { body }),
    appendDebugLog,
  };
}
