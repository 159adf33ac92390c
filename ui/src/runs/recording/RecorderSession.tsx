// Rendered once inside the recorder context: keeps the context and the session environment
// where session code outside React reaches them, and ends a session's leftovers on dismissal.
import { useEffect, useRef } from "react";
import { type ChildHandle, useRecorder } from "../../workspace";
import { AddElementHost } from "./addElementHost";
import { bridgeRecorder } from "./bridge";
import { useRecordingEnv } from "./useRecordingEnv";

export default function RecorderSession() {
  const recorder = useRecorder();
  const env = useRecordingEnv();
  bridgeRecorder(recorder, env);
  const { recorderChild, recorderMode } = recorder;
  const last = useRef<ChildHandle | undefined>(undefined);
  useEffect(() => {
    if (recorderChild) {
      last.current = recorderChild;
      return;
    }
    const ended = last.current;
    if (recorderMode !== undefined || !ended) return;
    last.current = undefined;
    void import("./session").then((m) => m.endRecordingSession(ended));
  }, [recorderChild, recorderMode]);
  return <AddElementHost />;
}
