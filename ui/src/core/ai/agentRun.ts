// The pure rules of an agent run: which tests take part and with which step texts, the browser
// ports, matching the agent's reports to tests, and what the run view shows of a snapshot.
import type { KestrionSessionSnapshot, KestrionStepResultRow } from "../commands";
import { lastComponent } from "../fileSystem";
import type { RecordedEvent, RecordedResult, RecorderState } from "../recording/model";
import { AgentTestStatus } from "../runner/agentSession";
import type { DetailedStep, TestCase } from "../testCase";

export { AgentTestStatus };

export interface AgentLog {
  name: string;
  type: string;
  status: string;
  url?: string;
}

export interface AgentTest {
  id: string;
  status: AgentTestStatus;
  error?: string;
  detailedSteps: string[];
  test: TestCase;
  file: { path: string; name: string; type: "WEB_TEST_CASE" };
  recordedEvents: RecorderState;
  recorderOutput?: RecordedResult;
  currentIndex: number;
  remoteDebugPort?: number;
  logs: AgentLog[];
  videoPath?: string;
  startTime?: number;
  url?: string;
}

export type AgentTests = Record<string, AgentTest>;

/** Each detailed step's trimmed action and expected result, each only when not empty. */
export function agentStepTexts(steps: readonly DetailedStep[]): string[] {
  const out: string[] = [];
  for (const d of steps) {
    const action = (d.action ?? "").trim();
    const expected = (d.expectedResult ?? "").trim();
    if (action) out.push(action);
    if (expected) out.push(expected);
  }
  return out;
}

/** "<n>. <text>" from 1, tabs taken out. */
export const numberedSteps = (texts: readonly string[]): string[] =>
  texts.map((t, i) => `${i + 1}. ${t.split("\t").join("").trim()}`);

export const FIRST_PORT = 9222;
export const LAST_PORT = 10000;

/** The first debugging port from 9222 that no running test uses; past 10000 it starts over. */
export function choosePort(used: ReadonlySet<number>): number {
  for (let p = FIRST_PORT; p <= LAST_PORT; p++) if (!used.has(p)) return p;
  return FIRST_PORT;
}

const stripEnd = (name: string, end: string) => (name.endsWith(end) ? name.slice(0, -end.length) : name);

/** The test a report names: by id, by file name, or by file name without ".tc.vqmx" or ".vqmx". */
export function findAgentTest(tests: AgentTests, idOrName: string): AgentTest | undefined {
  if (tests[idOrName]) return tests[idOrName];
  const all = Object.values(tests);
  return (
    all.find((t) => t.file.name === idOrName) ??
    all.find((t) => stripEnd(t.file.name, ".tc.vqmx") === idOrName || stripEnd(t.file.name, ".vqmx") === idOrName)
  );
}

/** The name the agent knows a test by for a force stop. */
export const agentStopName = (fileName: string): string => fileName.replace(/\.(vqmx|web|api|mobile)$/, "");

export const isFinished = (s: AgentTestStatus) =>
  s === AgentTestStatus.COMPLETED || s === AgentTestStatus.FAILED || s === AgentTestStatus.CANCELLED;
export const isActive = (s: AgentTestStatus) => s === AgentTestStatus.PENDING || s === AgentTestStatus.IN_PROGRESS;

/** The agent test of a test case read from a file; undefined when it has no detailed steps. */
export function agentTestOf(test: TestCase, path: string, id: string, emptySteps = false): AgentTest | undefined {
  const texts = agentStepTexts(test.detailedSteps ?? []);
  if (texts.length === 0) return undefined;
  return {
    id,
    status: AgentTestStatus.PENDING,
    error: undefined,
    detailedSteps: texts,
    test: emptySteps ? { ...test, steps: [] } : test,
    file: { path, name: lastComponent(path), type: "WEB_TEST_CASE" },
    recordedEvents: {
      actions: [],
      pageStates: { currentWindow: 1, currentTab: 1, currentFrame: undefined, allWindows: [] },
    },
    currentIndex: 0,
    logs: [],
  };
}

export const START_URL_GRACE_MS = 5000;

/** The browser's first load of the start URL is no step of the test. */
export const dropsStartUrl = (event: RecordedEvent, url: string, startTime: number, now: number): boolean =>
  event.action === "open_url" && urlOf(event) === url && now - startTime <= START_URL_GRACE_MS;

const urlOf = (e: RecordedEvent): string | undefined => {
  const p = e.payload;
  if (typeof p === "object" && p && typeof p.url === "string") return p.url;
  return e.value ?? e.target;
};

// ---------------------------------------------------------------- the run view

export interface SnapshotView {
  status: string;
  failed: boolean;
  reason?: string;
  rows: KestrionStepResultRow[];
}

export function snapshotView(s: KestrionSessionSnapshot): SnapshotView {
  // Without a validation the derived status stands in, so a run the reader judged failed shows why.
  const status = s.test_session_status || (s.status === "failed" ? s.status : "running");
  const failed = /fail/i.test(status);
  const reason = failed ? s.failure_reason || s.last_evaluation_previous_goal || undefined : undefined;
  return { status, failed, reason: reason ?? undefined, rows: s.step_results ?? [] };
}

export function finalResultText(status: string | undefined): string | undefined {
  const s = (status ?? "").toLowerCase();
  if (s === "success" || s === "pass") return "Final Result: Success";
  if (s === "error") return "Final Result: Failed";
  if (s === "cancelled") return "Final Result: Cancelled";
  return undefined;
}

export const CANCELLED_HEADER = "Test generation has been cancelled by the user.";
export const FAILED_HEADER = "The test failed to complete execution. ";
export const DONE_HEADER = "Automated test case.";

/** The header over a finished test; undefined while it runs. */
export function testHeader(
  test: Pick<AgentTest, "status" | "error">,
  o: { finishedChatRun?: boolean; sessionStatus?: string; reason?: string },
): string | undefined {
  const cancelled =
    test.status === AgentTestStatus.CANCELLED ||
    (o.finishedChatRun && test.status !== AgentTestStatus.COMPLETED && test.status !== AgentTestStatus.FAILED);
  if (cancelled) return CANCELLED_HEADER;
  if (!isFinished(test.status)) return undefined;
  const failed =
    test.status === AgentTestStatus.FAILED ||
    /fail/i.test(o.sessionStatus ?? "") ||
    (o.sessionStatus ?? "").toLowerCase() === "error";
  if (failed) return FAILED_HEADER + (o.reason || test.error ? `Reason: ${o.reason || test.error}` : "");
  return DONE_HEADER;
}

/** A step text for the view: lines after the first as "- " items. */
export const stepTextLines = (text: string): string[] =>
  text.split("\n").map((l, i) => (i === 0 ? l : `- ${l.trim()}`));

/** What a chat message calls the file a run was started from. */
export const sourceKind = (path: string): string => (path.endsWith(".tc.vqmx") ? "test case" : "suite");

export function agentRunMessageText(status: string, path: string): string {
  const name = lastComponent(path);
  if (status === "completed")
    return `Automation generation completed for the following ${sourceKind(path)} file. ${name}`;
  if (status === "cancelled")
    return `Automation generation cancelled for the following ${sourceKind(path)} file. ${name}`;
  return `Tavik ai automation for ${name}`;
}

/** The stored tests' state shown in a chat row: completed, failed or otherwise cancelled. */
export const storedStatus = (s: string): AgentTestStatus =>
  s === AgentTestStatus.COMPLETED || s === AgentTestStatus.FAILED ? s : AgentTestStatus.CANCELLED;

/** The parallel-automation choices: 1 up to the smaller of 8 and the number of tests. */
export function parallelChoices(tests: number): number[] {
  const top = Math.max(1, Math.min(8, tests));
  return Array.from({ length: top }, (_, i) => i + 1);
}
