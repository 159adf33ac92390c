// The agent session as end-to-end scripts drive it (the agent's screens come later): one
// session at a time, its callbacks collected for the script to read.
import {
  type AgentSession,
  forceStopAgentSession,
  forceStopAgentTest,
  startAgentSession,
  stopAgentSession,
  submitAgentTest,
} from "../../core/runner/agentSession";
import { agentSessionDeps } from "./services";

let session: AgentSession | undefined;
const seen: string[] = [];

export async function agentProbe(op: string, args: unknown[]): Promise<unknown> {
  switch (op) {
    case "start": {
      seen.length = 0;
      const [url, workers, testSessionId, projectId] = args as [string, number, string, string];
      const r = await startAgentSession(agentSessionDeps(), {
        url,
        workers,
        testSessionId,
        projectId,
        callbacks: {
          onTestComplete: (id, status) => seen.push(`complete ${id} ${status}`),
          onTestError: (id, error) => seen.push(`error ${id} ${error}`),
          onLog: (level, text) => seen.push(`${level}: ${text}`),
        },
      });
      session = r.success ? r.data : undefined;
      return r.success ? { success: true } : r;
    }
    case "submit":
      return session && submitAgentTest(session, args[0] as string, args[1], args[2] as number);
    case "stopTest":
      return session && forceStopAgentTest(session, args[0] as string);
    case "stop":
      return session && stopAgentSession(session);
    case "forceStop":
      return session && forceStopAgentSession(session);
    case "seen":
      return [...seen];
  }
  return undefined;
}
