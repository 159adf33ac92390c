// A long-running session of the AI test agent: started once, fed tests over standard input, and
// read line by line for its progress and events. The shell (spawning, the token file, the web
// service) comes in through `AgentSessionDeps`, so the whole session is plain logic.
import { type Result, fail, ok } from "../result";
import { AgentInput, agentRunArgs } from "./commandLines";
import { errorMessage as messageOf } from "../guards";

export const AgentTestStatus = {
  PENDING: "pending",
  IN_PROGRESS: "in_progress",
  COMPLETED: "completed",
  FAILED: "failed",
  CANCELLED: "cancelled",
  PAUSED: "paused",
} as const;
export type AgentTestStatus = (typeof AgentTestStatus)[keyof typeof AgentTestStatus];

/** One `[[kestrion-agent-event]]` record as handed on; `recorderOutput` is always empty. */
export interface AgentEvent {
  event: string;
  scenario_id?: string;
  label?: string;
  step_count?: number;
  error?: string;
  recorderOutput: string;
  [member: string]: unknown;
}

export type AgentLogLevel = "info" | "error";

export interface AgentCallbacks {
  onTestComplete: (testId: string, status: AgentTestStatus, event: AgentEvent) => void;
  onTestError: (testId: string, error: string) => void;
  onLog: (level: AgentLogLevel, text: string) => void;
}

/** The running agent as the session sees it. */
export interface AgentChild {
  write(text: string): Promise<void>;
  kill(): Promise<void>;
}

export interface AgentSpawnHandlers {
  onStdout: (line: string) => void;
  onStderr: (line: string) => void;
  onClose: () => void;
}

export interface AgentSessionDeps {
  /** The user's access token from the token file; undefined when there is none. */
  readAccessToken(): Promise<string | undefined>;
  /** Starts the agent (in the companion folder) with these arguments. */
  spawnAgent(args: string[], handlers: AgentSpawnHandlers): Promise<Result<AgentChild>>;
  /** POSTs `/create_ai_log` with this body. */
  postAiLog(body: AiUsageLog): Promise<unknown>;
  /** Set in debug mode: receives both output streams. */
  appendDebugLog?: (texts: readonly string[]) => unknown;
}

export interface AiUsageLog {
  project_id: string;
  ai_action: string;
  user_action: string;
  user_input_tokens: number;
  credits: number;
  quantity: number;
}

export interface AgentSessionOptions {
  url: string;
  workers: number;
  testSessionId: string;
  projectId: string;
  callbacks: AgentCallbacks;
}

export interface AgentSession {
  child: AgentChild | undefined;
  testSessionId: string;
  url: string;
  workers: number;
  projectId: string;
  callbacks: AgentCallbacks;
  /** Takes the token out of any text that leaves the session. */
  redact: (text: string) => string;
  deps: AgentSessionDeps;
}

export const NOT_AUTHENTICATED = "You are not authenticated to use TavikAI!";
export const SESSION_NOT_ACTIVE = "Kestrion agent session is not active";
export const TEST_ID_REQUIRED = "testId is required";
export const LINE_BREAK_IN_ID = "testId may not hold a line break";
export const AGENT_EVENT_MARKER = "[[kestrion-agent-event]]";

const hasLineBreak = (text: string) => /[\r\n]/.test(text);

/** The usage record of an agent scenario. */
export const aiUsageLog = (projectId: string, credits: number, status: string): AiUsageLog => ({
  project_id: projectId,
  ai_action: `tavikai_automate_test_${status}`,
  user_action: "tavikai",
  user_input_tokens: 0,
  credits,
  quantity: 0.5,
});

export async function logAiUsage(session: AgentSession, credits: number, status: string): Promise<void> {
  try {
    await session.deps.postAiLog(aiUsageLog(session.projectId, credits, status));
  } catch (e) {
    session.callbacks.onLog("error", session.redact(`Error logging AI usage: ${messageOf(e)}`));
  }
}

const usableTestId = (event: AgentEvent): string | undefined => {
  const id = event.label || event.scenario_id;
  return id && id !== "undefined" ? id : undefined;
};

const creditsOf = (event: AgentEvent): number =>
  typeof event.step_count === "number" && event.step_count > 0 ? event.step_count : 1;

/** Acts on one agent event: logs, usage records and the test callbacks. */
export function handleAgentEvent(session: AgentSession, raw: Record<string, unknown>): void {
  const event: AgentEvent = { ...raw, event: String(raw.event ?? ""), recorderOutput: "" };
  const { callbacks } = session;
  const log = (level: AgentLogLevel, text: string) => callbacks.onLog(level, session.redact(text));
  const noId = () =>
    log(
      "error",
      `Cannot determine testId from ${event.event} event. Label: ${String(event.label)}, Scenario ID: ${String(event.scenario_id)}`,
    );
  switch (event.event) {
    case "scenario_started":
      void logAiUsage(session, creditsOf(event), "started");
      log("info", `Scenario started: ${String(event.scenario_id)}`);
      return;
    case "scenario_ended": {
      log("info", `Scenario ended: ${String(event.scenario_id)}`);
      const testId = usableTestId(event);
      void logAiUsage(session, creditsOf(event), "completed");
      if (!testId) return noId();
      callbacks.onTestComplete(testId, AgentTestStatus.COMPLETED, event);
      return;
    }
    case "scenario_failed": {
      const testId = usableTestId(event);
      void logAiUsage(session, creditsOf(event), "failed");
      if (!testId) return noId();
      callbacks.onTestError(testId, session.redact(event.error || "Test execution failed"));
      callbacks.onTestComplete(testId, AgentTestStatus.FAILED, event);
      return;
    }
    case "session_ended":
      log("info", "Kestrion agent session ended");
      return;
  }
}

/** One line of the agent's standard output. */
export function handleAgentStdout(session: AgentSession, rawLine: string): void {
  const line = rawLine.trim();
  if (line === "") return;
  const log = (level: AgentLogLevel, text: string) => session.callbacks.onLog(level, session.redact(text));
  const marker = line.indexOf(AGENT_EVENT_MARKER);
  if (marker >= 0) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(line.slice(marker + AGENT_EVENT_MARKER.length).trim());
    } catch {
      log("error", `Unreadable agent event: ${line}`);
      return;
    }
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
      log("error", `Unreadable agent event: ${line}`);
      return;
    }
    try {
      handleAgentEvent(session, parsed as Record<string, unknown>);
    } catch (e) {
      log("error", `Error handling event: ${messageOf(e)}`);
    }
    return;
  }
  if (line.includes("Started test session:")) log("info", "Kestrion agent session started");
  else if (/\u2705 (Test|Scenario)/.test(line) || line.includes("completed")) log("info", line);
  else if (line.includes("\u274C Error")) log("error", line);
}

/** Starts the agent; fails without a token or when the program does not start. */
export async function startAgentSession(deps: AgentSessionDeps, o: AgentSessionOptions): Promise<Result<AgentSession>> {
  let token: string | undefined;
  try {
    token = await deps.readAccessToken();
  } catch {
    token = undefined;
  }
  if (!token) return fail(NOT_AUTHENTICATED);
  const secret = token;
  const redact = (text: string) => (text.includes(secret) ? text.split(secret).join("***") : text);
  const session: AgentSession = {
    child: undefined,
    testSessionId: o.testSessionId,
    url: o.url,
    workers: o.workers,
    projectId: o.projectId,
    callbacks: o.callbacks,
    redact,
    deps,
  };
  const debug = (stream: string, line: string) => void deps.appendDebugLog?.([redact(`[agent ${stream}] ${line}`)]);
  const spawned = await deps.spawnAgent(
    agentRunArgs({ workers: o.workers, url: o.url, testSessionId: o.testSessionId, accessToken: token }),
    {
      onStdout: (line) => {
        debug("stdout", line);
        handleAgentStdout(session, line);
      },
      onStderr: (line) => {
        debug("stderr", line);
        if (line.trim() !== "") o.callbacks.onLog("error", redact(`Kestrion agent error: ${line}`));
      },
      onClose: () => {
        session.child = undefined;
        o.callbacks.onLog("info", "Kestrion agent session closed");
      },
    },
  );
  if (!spawned.success) return fail(redact(spawned.error));
  session.child = spawned.data;
  o.callbacks.onLog("info", "Starting Kestrion agent session...");
  return ok(session);
}

export async function submitAgentTest(
  session: AgentSession,
  testId: string,
  steps: unknown,
  cdpPort: number,
): Promise<Result<void>> {
  const { child, callbacks } = session;
  if (!child) return fail(SESSION_NOT_ACTIVE);
  if (hasLineBreak(testId)) return fail(LINE_BREAK_IN_ID);
  try {
    await child.write(AgentInput.executeTestScenario({ test_id: testId, cdp_port: cdpPort, test_steps: steps }));
  } catch (e) {
    const text = session.redact(`Failed to submit test '${testId}': ${messageOf(e)}`);
    callbacks.onLog("error", text);
    return fail(text);
  }
  callbacks.onLog("info", `Submitted test '${testId}' to Kestrion agent (CDP port: ${cdpPort})`);
  return ok(undefined);
}

export async function stopAgentSession(session: AgentSession): Promise<Result<void>> {
  const { child, callbacks } = session;
  if (!child) return fail(SESSION_NOT_ACTIVE);
  callbacks.onLog("info", "Stopping Kestrion agent session...");
  try {
    await child.write(AgentInput.stop());
    return ok(undefined);
  } catch (e) {
    const text = session.redact(`Error stopping session: ${messageOf(e)}`);
    callbacks.onLog("error", text);
    return fail(text);
  }
}

/** Asks the agent to stop at once, then kills it; neither step may fail the caller. */
export async function forceStopAgentSession(session: AgentSession): Promise<void> {
  const { child, callbacks } = session;
  if (!child) return;
  callbacks.onLog("info", "Force stopping Kestrion agent session...");
  try {
    await child.write(AgentInput.forceStop());
  } catch {
    // The agent may already be gone; the kill below is what counts.
  }
  try {
    await child.kill();
  } catch {
    // Already ended.
  }
  session.child = undefined;
}

export async function forceStopAgentTest(session: AgentSession, testId: string): Promise<Result<void>> {
  const { child, callbacks } = session;
  if (!child) return fail(SESSION_NOT_ACTIVE);
  if (testId.trim() === "") return fail(TEST_ID_REQUIRED);
  // One command per line: an id that would break the line is refused.
  if (hasLineBreak(testId)) return fail(LINE_BREAK_IN_ID);
  callbacks.onLog("info", `Force stopping Kestrion agent execution for test '${testId}'...`);
  try {
    await child.write(AgentInput.forceStopTest(testId));
    return ok(undefined);
  } catch (e) {
    const text = session.redact(`Error stopping test '${testId}': ${messageOf(e)}`);
    callbacks.onLog("error", text);
    return fail(text);
  }
}
