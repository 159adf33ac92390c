// The recorder context and the session environment as last rendered, for session code that
// runs outside React (output handlers, the start panel's slot). The context's setters are stable.
import type { RecorderContextValue } from "../../workspace";
import type { RecordingEnv } from "./session";

let recorder: RecorderContextValue | undefined;
let envFactory: (() => Promise<RecordingEnv | undefined>) | undefined;

export const recorderNow = (): RecorderContextValue => {
  if (!recorder) throw new Error("The recorder is not available before the workspace opens");
  return recorder;
};
export const hasRecorder = () => recorder !== undefined;
export const recordingEnv = async () => envFactory?.();

export function bridgeRecorder(value: RecorderContextValue, env: () => Promise<RecordingEnv | undefined>): void {
  recorder = value;
  envFactory = env;
}
