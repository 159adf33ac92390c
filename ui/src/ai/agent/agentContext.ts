// The agent run's context: the shared controller and the hook the run screens read it through.
import { createContext, useContext, useMemo, useSyncExternalStore } from "react";
import { type AgentController, type AgentRunState, agentController } from "./agentController";

export type AiAgentValue = AgentRunState &
  Pick<
    AgentController,
    | "onStartSuperAutomation"
    | "onCancel"
    | "stopAiAgent"
    | "stopKestrionExecutionByTestId"
    | "fetchSessionSnapshot"
    | "isRunningFor"
  >;

export const AiAgentContext = createContext<AgentController>(agentController);

/** The run's state and operations; works beside the provider too (the chat sits there). */
export function useAiAgent(): AiAgentValue {
  const c = useContext(AiAgentContext);
  const state = useSyncExternalStore(c.subscribe, c.getState);
  return useMemo(
    () => ({
      ...state,
      onStartSuperAutomation: c.onStartSuperAutomation,
      onCancel: c.onCancel,
      stopAiAgent: c.stopAiAgent,
      stopKestrionExecutionByTestId: c.stopKestrionExecutionByTestId,
      fetchSessionSnapshot: c.fetchSessionSnapshot,
      isRunningFor: c.isRunningFor,
    }),
    [state, c],
  );
}
