// Ending a recording session: what to stop and when. The delayed kill of a mobile session's
// process tree happens only if that same session is still the last one and its child lives.
import { recorderCommandText } from "../../core/recording/recorderIo";
import type { ChildHandle, RecorderValues } from "../contexts";

export interface RecorderStopDeps {
  removeFile: (path: string) => Promise<void>;
  killTree: (pid: number) => Promise<void>;
  /** The id of the session running now (bumped by each start). */
  sessionId: () => number;
  schedule: (fn: () => void, ms: number) => void;
}

export const MOBILE_KILL_DELAY_MS = 30_000;

const ended = (child: ChildHandle) => (child as ChildHandle & { hasEnded?: () => boolean }).hasEnded?.() === true;

export async function stopRecorderProcess(
  state: Pick<RecorderValues, "testType" | "recorderChild" | "mobileData">,
  deps: RecorderStopDeps,
): Promise<void> {
  const child = state.recorderChild;
  if (state.testType === "mobile") {
    const commandFile = state.mobileData.commandFile;
    const kill = async () => {
      if (!child || ended(child)) return;
      await deps.killTree(child.pid).catch(() => undefined);
      await child.kill().catch(() => undefined);
    };
    if (commandFile) {
      await deps.removeFile(commandFile).catch(() => undefined);
      const session = deps.sessionId();
      deps.schedule(() => {
        if (deps.sessionId() === session) void kill();
      }, MOBILE_KILL_DELAY_MS);
    } else {
      await kill();
    }
    return;
  }
  if (child) {
    const stop = recorderCommandText("stop_recording");
    if (stop.success) await child.write(stop.data).catch(() => undefined);
    await child.kill().catch(() => undefined);
  }
}
