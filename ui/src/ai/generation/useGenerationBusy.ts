// Which generation owns the busy state: its request id, the feature it works on, its socket and
// whether it can be stopped yet. Answers of a stopped generation are still written elsewhere.
import { useCallback, useRef, useState } from "react";
import type { AiSocket } from "../../core/ai/socket";
import type { BusyFeature } from "./context";

export function useGenerationBusy() {
  const [isGenerating, setIsGenerating] = useState(false);
  const [isStopReady, setIsStopReady] = useState(false);
  const [busyFeature, setBusyFeature] = useState<BusyFeature | undefined>(undefined);
  const [generatingRequestId, setGeneratingRequestId] = useState("");
  const [webSocket, setWebSocket] = useState<AiSocket | undefined>(undefined);
  // The running generation's request id; answers of a stopped one are still written, but it no
  // longer owns the busy state.
  const current = useRef<string>("");
  const socketRef = useRef<AiSocket | undefined>(undefined);

  const signalEndOfCall = useCallback(() => {
    current.current = "";
    socketRef.current = undefined;
    setIsGenerating(false);
    setIsStopReady(false);
    setGeneratingRequestId("");
    setBusyFeature(undefined);
    setWebSocket(undefined);
  }, []);

  const begin = useCallback((requestId: string, feature: BusyFeature) => {
    current.current = requestId;
    setIsGenerating(true);
    setIsStopReady(false);
    setBusyFeature(feature);
    setGeneratingRequestId(requestId);
  }, []);

  /** The socket of the generation `requestId`, kept only while that one still owns the busy state. */
  const opened = useCallback((requestId: string, socket: AiSocket) => {
    if (current.current !== requestId) return;
    socketRef.current = socket;
    setWebSocket(socket);
  }, []);

  const stopReady = useCallback((requestId: string) => {
    if (current.current === requestId) setIsStopReady(true);
  }, []);

  return {
    isGenerating,
    isStopReady,
    busyFeature,
    generatingRequestId,
    webSocket,
    current,
    socketRef,
    signalEndOfCall,
    begin,
    opened,
    stopReady,
  };
}
