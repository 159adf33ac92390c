// The runner's start-app and stop-app lines of an environment, and the site check before a run.
import { readEnvironmentFile } from "../core/constants";
import { runnerCommandLine } from "../core/runner/commandLines";
import { isUnauthorizedLine } from "../core/runner/readers";
import { type SiteStatus, checkSiteUrl } from "../kit/siteCheck";
import type { RunEnv } from "./runSession";

export type AppCommand = "start-app" | "stop-app";

/**
 * Spawns the app script of an environment. The child runs on (a started app keeps serving);
 * its output is only read for the unauthorised marker, which asks for a session check.
 */
export async function runWithEnvironmentApp(
  env: Pick<RunEnv, "pfs" | "commands" | "project" | "appCacheDir" | "spawnRunner">,
  args: { environment: string; command: AppCommand; appPath: string },
): Promise<{ success: boolean; error?: string }> {
  const line = runnerCommandLine(
    { projectDir: env.project.path, appDataDir: env.pfs.env.appDataDir, appCacheDir: env.appCacheDir, debug: false },
    args.command,
    { environment: args.environment, appPath: args.appPath },
  );
  if (!line.success) return { success: false, error: line.error };
  const child = await env.spawnRunner(line.data.args, {
    onStdout: (text) => {
      if (isUnauthorizedLine(text)) void env.commands.call("ping", { allowRetry: false });
    },
    onStderr: () => undefined,
    onClose: () => undefined,
  });
  return child.success ? { success: true } : { success: false, error: child.error };
}

export interface EnvironmentCheck {
  environment: string;
  isLocal: boolean;
  status: SiteStatus;
}

/** The site check of the environment a run uses; undefined (run at once) when it is up. */
export async function environmentDown(
  env: Pick<RunEnv, "pfs" | "commands" | "project">,
  environment: string,
  check: () => Promise<SiteStatus> = () => checkSiteUrl(env.pfs, env.project.path, environment, env.commands),
): Promise<EnvironmentCheck | undefined> {
  const status = await check();
  if (status.up) return undefined;
  const file = await readEnvironmentFile(env.pfs, env.project.path);
  const isLocal = file.success && file.data.environments.some((e) => e.name === environment && e.isLocal);
  return { environment, isLocal, status };
}
