// The shell's side of a run: the runner started through the command service, the run context
// read fresh at every output line, the debug log and usage events.
import { useContext, useMemo, useRef } from "react";
import { CompanionProgram } from "../core/companions";
import { spawnCompanion } from "../platform/companions";
import { appCacheDir } from "../platform/path";
import {
  DebugModeContext,
  ProjectContext,
  RunContext,
  type RunContextValue,
  useProjectFs,
  appendDebugLog,
  analytics,
} from "../workspace";
import type { RunEnv } from "./runSession";

let cacheDir: Promise<string> | undefined;
const cachedAppCacheDir = () => (cacheDir ??= appCacheDir().catch(() => ""));

export const TEMP_DIR = "/tmp";

// A task of its own without the clamp nested timeouts get.
let channel: MessageChannel | undefined;
const tasks: (() => void)[] = [];
function nextTask(fn: () => void): void {
  if (!channel) {
    channel = new MessageChannel();
    channel.port1.onmessage = () => tasks.shift()?.();
  }
  tasks.push(fn);
  channel.port2.postMessage(null);
}

/** The run environment and a getter of the newest run context, or none before the project is open. */
export function useRunEnv(): { env: () => Promise<RunEnv | undefined>; run: () => RunContextValue } {
  const pfs = useProjectFs();
  const project = useContext(ProjectContext);
  const { debugMode } = useContext(DebugModeContext);
  const runValue = useContext(RunContext);
  const runRef = useRef(runValue);
  runRef.current = runValue;
  return useMemo(
    () => ({
      run: () => runRef.current,
      env: async () => {
        if (!pfs) return undefined;
        const env: RunEnv = {
          pfs,
          commands: pfs.env.commands,
          project,
          appCacheDir: await cachedAppCacheDir(),
          tempDir: TEMP_DIR,
          debug: debugMode,
          spawnRunner: (args, handlers) =>
            spawnCompanion(CompanionProgram.CLI, args, {
              onStdout: handlers.onStdout,
              onStderr: handlers.onStderr,
              onClose: handlers.onClose,
              onError: (text) => handlers.onStderr(`[ERROR] ${text}`),
            }),
          appendDebugLog,
          trackEvent: (name, properties) => analytics.trackEvent(name, properties),
          nextFrame: (fn) => requestAnimationFrame(fn),
          nextTask,
          now: () => Date.now(),
        };
        return env;
      },
    }),
    [pfs, project, debugMode],
  );
}
