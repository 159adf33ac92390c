// The run view's poll of the agent's session: its step rows, status and stop reason once a
// second; a stop reason fails the chosen test once.
import { useEffect, useRef, useState } from "react";
import { type AgentTest, AgentTestStatus, isFinished, snapshotView } from "../../core/ai/agentRun";
import type { KestrionStepResultRow } from "../../core/commands";
import type { AiAgentValue } from "./agentContext";

export const POLL_MS = 1000;
export const STEPS_LIMIT = 200;

export interface Poll {
  loaded: boolean;
  error?: string;
  rows?: KestrionStepResultRow[];
  status?: string;
  reason?: string;
}

export function useAgentRunPoll(sessionId: string | undefined, agent: AiAgentValue, selected: AgentTest | undefined) {
  const [poll, setPoll] = useState<Poll>({ loaded: false });
  const lastReason = useRef<string | undefined>(undefined);
  const lastText = useRef("");
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const stopRef = useRef(agent.stopAiAgent);
  stopRef.current = agent.stopAiAgent;

  const fetchSnapshot = agent.fetchSessionSnapshot;
  useEffect(() => {
    if (!sessionId) return;
    let live = true;
    const once = async () => {
      const r = await fetchSnapshot(sessionId, STEPS_LIMIT);
      if (!live) return;
      if (!r.success) return setPoll((p) => ({ ...p, loaded: true, error: r.error }));
      const v = snapshotView(r.data);
      // An unchanged snapshot (the usual answer between two agent steps) draws nothing.
      const text = JSON.stringify(r.data);
      if (text !== lastText.current) {
        lastText.current = text;
        setPoll({ loaded: true, rows: v.rows, status: v.status, reason: v.reason });
      } else setPoll((p) => (p.error ? { ...p, error: undefined } : p));
      const t = selectedRef.current;
      if (v.reason && v.reason !== lastReason.current) {
        lastReason.current = v.reason;
        if (t && !isFinished(t.status)) stopRef.current(t.id, AgentTestStatus.FAILED, v.reason);
      }
    };
    void once();
    const timer = setInterval(() => void once(), POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [sessionId, fetchSnapshot]);

  return poll;
}
