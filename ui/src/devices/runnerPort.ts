// The mobile calls' way to the runner: its command lines through the companion service, the
// output in the debug log while debug mode is on.
import { createContext, useContext, useMemo } from "react";
import { CompanionProgram } from "../core/companions";
import type { MobileRunnerPort, RunnerOutput } from "../core/mobile/runner";
import type { ProjectFs } from "../core/projectFs";
import { type Result, fail, ok } from "../core/result";
import { type RunnerOptions, type RunnerSubCommand, runnerCommandLine } from "../core/runner/commandLines";
import { executeCompanion, spawnCompanion } from "../platform/companions";
import { appCacheDir } from "../platform/path";
import { DebugModeContext, ProjectContext, useProjectFs, appendDebugLog } from "../workspace";

let cacheDir: Promise<string> | undefined;
const cachedCacheDir = () => (cacheDir ??= appCacheDir().catch(() => ""));

/** Replaces the runner below it (component tests). */
export const MobileRunnerOverride = createContext<MobileRunnerPort | undefined>(undefined);

/** What a runner port needs of the workspace. */
export interface RunnerPortEnv {
  pfs: ProjectFs;
  projectPath: string;
  debug: boolean;
}

/** The mobile calls' runner port, for callers outside React too. */
export function mobileRunnerPort({ pfs, projectPath, debug }: RunnerPortEnv): MobileRunnerPort {
  const line = async (name: RunnerSubCommand, options: RunnerOptions) =>
    runnerCommandLine(
      {
        projectDir: projectPath,
        appDataDir: pfs.env.appDataDir,
        appCacheDir: await cachedCacheDir(),
        debug,
      },
      name,
      options,
    );
  return {
    debug,
    appendDebugLog: (texts) => void appendDebugLog(texts),
    async execute(name, options = {}) {
      const l = await line(name, options);
      if (!l.success) return l;
      const r = await executeCompanion(CompanionProgram.CLI, l.data.args);
      return r.success ? ok({ code: r.data.code, stdout: r.data.stdout, stderr: r.data.stderr }) : r;
    },
    async stream(name, options, onLine) {
      const l = await line(name, options);
      if (!l.success) return l;
      const out: string[] = [];
      const err: string[] = [];
      return new Promise<Result<RunnerOutput>>((resolve) => {
        void spawnCompanion(CompanionProgram.CLI, l.data.args, {
          onStdout: (text) => {
            out.push(text);
            onLine(text);
          },
          onStderr: (text) => err.push(text),
          onClose: (end) => resolve(ok({ code: end.code, stdout: out.join("\n"), stderr: err.join("\n") })),
          onError: (text) => resolve(fail(text)),
        }).then((started) => {
          if (!started.success) resolve(started);
        });
      });
    },
    async start(name, options) {
      const l = await line(name, options);
      if (!l.success) return l;
      const log = (text: string) => void (debug ? appendDebugLog([text]) : undefined);
      const started = await spawnCompanion(CompanionProgram.CLI, l.data.args, { onStdout: log, onStderr: log });
      return started.success ? ok(undefined) : started;
    },
  };
}

export function useMobileRunner(): MobileRunnerPort | undefined {
  const override = useContext(MobileRunnerOverride);
  const pfs = useProjectFs();
  const project = useContext(ProjectContext);
  const { debugMode } = useContext(DebugModeContext);
  return useMemo(() => {
    if (!pfs) return undefined;
    return override ?? mobileRunnerPort({ pfs, projectPath: project.path, debug: debugMode });
  }, [pfs, project.path, debugMode, override]);
}
