// The workspace's shared state that outlives a tab: the highlighted text and the recorder's session.
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ProjectFs } from "../../core/projectFs";
import { restoreWindowGeometry } from "../../kit";
import {
  type ChildHandle,
  HIGHLIGHT_MS,
  type RecorderContextValue,
  ZoomOverrideContext,
  initialRecorderValues,
} from "../contexts";
import { slots } from "../slots";
import { stopRecorderProcess } from "./recorderStop";
import { useStateRecord } from "./useStateRecord";

/** A text shown highlighted for a moment; a newer one restarts the moment. */
export function useHighlight() {
  const [highlight, setHighlightText] = useState("");
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const highlightValue = useMemo(
    () => ({
      highlight,
      setHighlight: (text: string) => {
        clearTimeout(highlightTimer.current);
        setHighlightText(text);
        highlightTimer.current = setTimeout(() => setHighlightText(""), HIGHLIGHT_MS);
      },
    }),
    [highlight],
  );
  useEffect(() => () => clearTimeout(highlightTimer.current), []);
  return highlightValue;
}

/** The recorder's shared state, and its dismissal: the process stopped and the window put back. */
export function useRecorder(pfs: ProjectFs | undefined): RecorderContextValue {
  const { setZoomOverride } = useContext(ZoomOverrideContext);
  const [recorder, resetRecorder] = useStateRecord(initialRecorderValues);

  // Each new recorder child is a new session; a delayed stop of an older one must not touch it.
  const session = useRef({ id: 0, child: undefined as ChildHandle | undefined });
  if (recorder.recorderChild && recorder.recorderChild !== session.current.child)
    session.current = { id: session.current.id + 1, child: recorder.recorderChild };
  const recorderRef = useRef(recorder);
  recorderRef.current = recorder;

  const dismissRecorder = useCallback(() => {
    const state = recorderRef.current;
    setZoomOverride(false);
    void stopRecorderProcess(state, {
      removeFile: (path) => (pfs ? pfs.fs.remove(path) : Promise.resolve()),
      killTree: async (pid) => {
        const reply = await pfs?.env.commands.call("kill_process_with_children", { pid });
        if (reply && !reply.success) console.warn(`Stopping the recorder failed: ${reply.error}`);
      },
      sessionId: () => session.current.id,
      schedule: (fn, ms) => void setTimeout(fn, ms),
    });
    const geometry = state.resetWindowProps;
    if (geometry.width > 0 && geometry.height > 0)
      void restoreWindowGeometry(
        { width: geometry.width, height: geometry.height, x: geometry.x ?? 0, y: geometry.y ?? 0 },
        "Physical",
      ).catch(() => undefined);
    session.current = { id: session.current.id + 1, child: undefined };
    resetRecorder({ ...initialRecorderValues(), testType: undefined });
  }, [pfs, resetRecorder, setZoomOverride]);
  return useMemo(() => ({ ...recorder, dismissRecorder, pickElement: slots.pickElement }), [recorder, dismissRecorder]);
}
