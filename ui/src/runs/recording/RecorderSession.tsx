// Rendered once inside the recorder context: keeps the context and the session environment
// where session code outside React reaches them.
import { useRecorder } from "../../workspace/contexts";
import { AddElementHost } from "./addElementHost";
import { bridgeRecorder } from "./bridge";
import { useRecordingEnv } from "./useRecordingEnv";

export default function RecorderSession() {
  const recorder = useRecorder();
  const env = useRecordingEnv();
  bridgeRecorder(recorder, env);
  return <AddElementHost />;
}
