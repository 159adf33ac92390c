// The shell's side of a recording session: companion programs through the command service,
// the debug log, random names.
import { useContext, useMemo } from "react";
import { mathRandom } from "../../core/recording/model";
import { spawnCompanion } from "../../platform/companions";
import { appCacheDir } from "../../platform/path";
import { DebugModeContext, ProjectContext, useProjectFs, appendDebugLog } from "../../workspace";
import { TEMP_DIR } from "../useRunEnv";
import type { RecordingContext, RecordingEnv } from "../../workspace";

let cacheDir: Promise<string> | undefined;

/** The recording environment of a workspace's files, project and debug mode; none without files. */
export async function recordingEnvOf({ pfs, project, debug }: RecordingContext): Promise<RecordingEnv | undefined> {
  if (!pfs) return undefined;
  const env: RecordingEnv = {
    pfs,
    project,
    appCacheDir: await (cacheDir ??= appCacheDir().catch(() => "")),
    tempDir: TEMP_DIR,
    debug,
    spawn: async (program, args, handlers, cwd) => {
      let ended = false;
      const spawned = await spawnCompanion(
        program,
        args,
        {
          onStdout: handlers.onStdout,
          onStderr: handlers.onStderr,
          onClose: () => {
            ended = true;
            handlers.onClose();
          },
          onError: (text) => handlers.onStderr(`[ERROR] ${text}`),
        },
        cwd,
      );
      if (!spawned.success) return spawned;
      const child = spawned.data;
      return { success: true, data: Object.assign(child, { hasEnded: () => ended }) };
    },
    appendDebugLog,
    random: mathRandom,
    now: () => Date.now(),
  };
  return env;
}

export function useRecordingEnv(): () => Promise<RecordingEnv | undefined> {
  const pfs = useProjectFs();
  const project = useContext(ProjectContext);
  const { debugMode } = useContext(DebugModeContext);
  return useMemo(() => () => recordingEnvOf({ pfs, project, debug: debugMode }), [pfs, project, debugMode]);
}
