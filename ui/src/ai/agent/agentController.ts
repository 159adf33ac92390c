// The shared state of agent runs: one run at a time, each test in its own browser on its own
// debugging port, driven by the agent session and recorded as steps. Kept outside React so the
// chat (which sits beside the workspace) and the run view read the same run.
import {
  type AgentTest,
  type AgentTests,
  AgentTestStatus,
  agentTestOf,
  choosePort,
  dropsStartUrl,
  findAgentTest,
  finishedIndex,
  isActive,
  numberedSteps,
} from "../../core/ai/agentRun";
import { type AiChatMessage, AiMessageStatus, AiMessageType } from "../../core/ai/chatStore";
import type { KestrionSessionSnapshot } from "../../core/commands";
import type { FileEntry } from "../../core/fileTypes";
import { recordedEventToSteps } from "../../core/recording/eventToSteps";
import type { ProjectPages } from "../../core/recording/elements";
import { type RecordedEvent, mathRandom } from "../../core/recording/model";
import {
  type AgentCallbacks,
  type AgentSession,
  type AgentSessionOptions,
  forceStopAgentSession,
  forceStopAgentTest,
  stopAgentSession,
  submitAgentTest,
} from "../../core/runner/agentSession";
import { type Result, fail } from "../../core/result";
import type { TestCase } from "../../core/testCase";
import type { ChildHandle } from "../../workspace";
import { errorMessage as messageOf } from "../../core/guards";

export interface AgentRunState {
  aiTests: AgentTests;
  isRunning: boolean;
  loading: boolean;
  error: string;
  source: FileEntry | undefined;
  kestrionTestSessionId: string | undefined;
  concurrency: string;
  url: string;
}

/** What a run needs of the shell and the workspace; the provider fills it in. */
export interface AgentRunDeps {
  project: { id: string; path: string };
  readTest(path: string): Promise<Result<TestCase>>;
  tavikClean(): Promise<void>;
  startSession(o: AgentSessionOptions): Promise<Result<AgentSession>>;
  startRecorder(a: {
    url: string;
    port: number;
    testId: string;
    onBrowserOpened: () => void;
    onFailure: (text: string) => void;
    onEvent: (event: RecordedEvent) => void;
    onVideo: (path: string) => void;
  }): Promise<Result<ChildHandle>>;
  projectPages(): Promise<ProjectPages>;
  saveMessage(m: AiChatMessage): Promise<void>;
  snapshot(testSessionId: string, stepsLimit: number): Promise<Result<KestrionSessionSnapshot>>;
  uuid(): string;
  now(): number;
}

export const DEFAULT_CONCURRENCY = "4";
export const MESSAGE_REWRITE_MS = 15000;
export const NO_URL = "Please provide a url to start the automation";
export const SESSION_INACTIVE = "Kestrion agent session is not active";

const initial = (): AgentRunState => ({
  aiTests: {},
  isRunning: false,
  loading: false,
  error: "",
  source: undefined,
  kestrionTestSessionId: undefined,
  concurrency: DEFAULT_CONCURRENCY,
  url: "",
});

export class AgentController {
  private state = initial();
  private listeners = new Set<() => void>();
  private deps: AgentRunDeps | undefined;
  private session: AgentSession | undefined;
  private recorders = new Map<string, ChildHandle>();
  private ports = new Map<string, number>();
  private starting = new Set<string>();
  private runMessage: AiChatMessage | undefined;
  private rewriteTimer: ReturnType<typeof setInterval> | undefined;
  private written: AgentTests | undefined;
  private pages: Promise<ProjectPages> | undefined;

  getState = (): AgentRunState => this.state;
  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => void this.listeners.delete(l);
  };
  setDeps(deps: AgentRunDeps) {
    this.deps = deps;
  }

  private set(patch: Partial<AgentRunState>) {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }
  private setTest(id: string, change: (t: AgentTest) => Partial<AgentTest>) {
    const t = this.state.aiTests[id];
    if (!t) return;
    this.set({ aiTests: { ...this.state.aiTests, [id]: { ...t, ...change(t) } } });
  }
  private log(id: string, name: string, type: "info" | "error" = "info") {
    this.setTest(id, (t) => ({ logs: [...t.logs, { name, type, status: t.status, url: t.url }] }));
  }
  private get concurrency() {
    return Math.max(1, Number(this.state.concurrency) || 1);
  }

  private async readTests(paths: readonly string[]): Promise<AgentTests> {
    const out: AgentTests = {};
    for (const path of paths) {
      const read = await this.deps!.readTest(path);
      if (!read.success) continue;
      const t = agentTestOf(read.data, path, this.deps!.uuid());
      if (t) out[t.id] = t;
    }
    return out;
  }

  onStartSuperAutomation = async (
    url: string,
    testFiles: readonly string[],
    source: FileEntry | undefined,
    tests: readonly { test: TestCase; path: string }[] | undefined,
    concurrency: string | undefined,
  ): Promise<void> => {
    const deps = this.deps;
    if (!deps) return;
    this.runMessage = undefined;
    this.written = undefined;
    const text = concurrency || this.state.concurrency || DEFAULT_CONCURRENCY;
    const workers = tests ? 1 : Math.max(1, Math.min(Number(text) || 1, testFiles.length));
    this.pages = undefined;
    this.set({ aiTests: {}, concurrency: text, source, url, loading: true, error: "" });
    let aiTests: AgentTests = {};
    if (tests) {
      for (const t of tests) {
        const at = agentTestOf(t.test, t.path, deps.uuid(), true);
        if (at) aiTests[at.id] = at;
      }
    } else aiTests = await this.readTests(testFiles);
    this.set({ aiTests, loading: false, isRunning: true });
    await deps.tavikClean().catch(() => undefined);
    const sessionId = `tavik-ai-${deps.now()}-${deps.uuid()}`;
    this.set({ kestrionTestSessionId: sessionId });
    const started = await deps.startSession({
      url,
      workers,
      testSessionId: sessionId,
      projectId: deps.project.id,
      callbacks: this.callbacks(),
    });
    if (!started.success) {
      this.set({ error: `Failed to start Kestrion agent session: ${started.error}`, isRunning: false });
      return;
    }
    this.session = started.data;
    this.schedule();
    const startTime = deps.now();
    this.runMessage = {
      id: startTime,
      status: AiMessageStatus.NEW,
      type: AiMessageType.TAVIK_AI,
      data: { startTime, url, status: AgentTestStatus.IN_PROGRESS, aiTests: this.state.aiTests },
      filePath: source?.path,
      timeStamp: new Date(startTime),
    };
    this.written = this.state.aiTests;
    await deps.saveMessage(this.runMessage);
    clearInterval(this.rewriteTimer);
    this.rewriteTimer = setInterval(() => {
      if (!this.state.isRunning) return clearInterval(this.rewriteTimer);
      if (this.written === this.state.aiTests) return;
      this.writeRunMessage(AiMessageStatus.NEW, AgentTestStatus.IN_PROGRESS);
    }, MESSAGE_REWRITE_MS);
  };

  private writeRunMessage(status: AiChatMessage["status"], runStatus: string) {
    const m = this.runMessage;
    if (!m || !this.deps) return;
    this.written = this.state.aiTests;
    const data = { ...(m.data as Record<string, unknown>), status: runStatus, aiTests: this.state.aiTests };
    this.runMessage = { ...m, status, data };
    void this.deps.saveMessage(this.runMessage);
  }

  /** Starts pending tests while fewer than the concurrency are in progress. */
  private schedule() {
    const all = Object.values(this.state.aiTests);
    let running = all.filter((t) => t.status === AgentTestStatus.IN_PROGRESS).length;
    for (const t of all) {
      if (running >= this.concurrency) break;
      if (t.status !== AgentTestStatus.PENDING || t.detailedSteps.length === 0) continue;
      this.setTest(t.id, () => ({
        status: AgentTestStatus.IN_PROGRESS,
        recordedEvents: {
          actions: [],
          pageStates: { currentWindow: 1, currentTab: 1, currentFrame: undefined, allWindows: [] },
        },
        recorderOutput: undefined,
        currentIndex: 0,
        error: undefined,
        logs: [],
      }));
      running++;
      void this.startAgentTest(t.id, this.state.url);
    }
  }

  startAgentTest = async (testId: string, url: string): Promise<void> => {
    const deps = this.deps;
    if (!deps) return;
    if (!url) {
      this.setTest(testId, () => ({ error: NO_URL }));
      return this.log(testId, "No url provided", "error");
    }
    if (this.starting.has(testId) || this.recorders.has(testId)) return;
    if (!this.session) {
      this.setTest(testId, () => ({ error: SESSION_INACTIVE }));
      return this.log(testId, "Session not started", "error");
    }
    const port = choosePort(new Set(this.ports.values()));
    this.ports.set(testId, port);
    this.starting.add(testId);
    this.log(testId, "Starting web automation with Kestrion agent");
    const startTime = deps.now();
    this.setTest(testId, () => ({ url, startTime, remoteDebugPort: port }));
    const browserFailed = (reason: string) => {
      this.setTest(testId, () => ({ error: `Failed to start browser: ${reason}` }));
      this.log(testId, `Error starting browser: ${reason}`, "error");
      this.stopAiAgent(testId, AgentTestStatus.FAILED, `Failed to start browser: ${reason}`);
    };
    let submitted = false;
    const submitOnce = () => {
      if (submitted) return;
      submitted = true;
      void this.submit(testId, port);
    };
    const started = await deps
      .startRecorder({
        url,
        port,
        testId,
        onBrowserOpened: () => submitOnce(),
        onFailure: browserFailed,
        onEvent: (event) => void this.record(testId, event),
        onVideo: (path) => {
          this.log(testId, `Video recorded: ${path}`);
          this.setTest(testId, () => ({ videoPath: path }));
        },
      })
      .catch((e: unknown) => fail(messageOf(e)));
    this.starting.delete(testId);
    if (!started.success) return browserFailed(started.error);
    // A test stopped while its browser was starting takes the browser down with it.
    if (this.state.aiTests[testId]?.status !== AgentTestStatus.IN_PROGRESS) {
      void started.data.kill().catch(() => undefined);
      return;
    }
    this.recorders.set(testId, started.data);
    // A started session means the browser is up, even when its "opened" line came too early to be seen.
    submitOnce();
  };

  private async submit(testId: string, port: number) {
    const t = this.state.aiTests[testId];
    if (!t || !this.session) return;
    this.log(testId, `Browser opened on CDP port ${port}`);
    const steps = numberedSteps(t.detailedSteps);
    this.log(testId, `Submitting test to kestrion-agent on port ${port}`);
    const r = await submitAgentTest(this.session, testId, steps, port);
    if (!r.success) {
      this.setTest(testId, () => ({ error: `Failed to submit test: ${r.error}` }));
      this.log(testId, `Error submitting test: ${r.error}`, "error");
      this.stopAiAgent(testId, AgentTestStatus.FAILED, `Failed to submit test: ${r.error}`);
    }
  }

  private async record(testId: string, event: RecordedEvent) {
    const t = this.state.aiTests[testId];
    if (!t || !this.deps) return;
    if (dropsStartUrl(event, t.url ?? "", t.startTime ?? 0, this.deps.now())) return;
    this.pages ??= this.deps.projectPages();
    const project = await this.pages;
    const latest = this.state.aiTests[testId];
    if (!latest) return;
    const { state, result } = recordedEventToSteps(event, latest.recordedEvents, {
      project,
      random: mathRandom,
    });
    this.setTest(testId, () => ({ recordedEvents: state, recorderOutput: result }));
  }

  private releaseTest(testId: string) {
    const child = this.recorders.get(testId);
    this.recorders.delete(testId);
    this.ports.delete(testId);
    if (child) void child.kill().catch(() => undefined);
  }

  private finishIfDone() {
    if (Object.values(this.state.aiTests).some((t) => isActive(t.status))) return false;
    if (this.state.isRunning) {
      this.set({ isRunning: false });
      clearInterval(this.rewriteTimer);
      if (this.session) void stopAgentSession(this.session);
      this.writeRunMessage(AiMessageStatus.COMPLETED, AgentTestStatus.COMPLETED);
    }
    return true;
  }

  private callbacks(): AgentCallbacks {
    return {
      onTestComplete: (id, status, data) => {
        const t = findAgentTest(this.state.aiTests, id);
        // A test the user stopped stays stopped, whatever the agent reports for it afterwards.
        if (!t || t.status === AgentTestStatus.CANCELLED) return;
        this.releaseTest(t.id);
        const output = data?.recorderOutput;
        this.setTest(t.id, (x) => ({
          status,
          recorderOutput: output && typeof output === "object" ? (output as never) : x.recorderOutput,
          currentIndex: finishedIndex(x, status),
        }));
        this.finishIfDone();
        setTimeout(() => this.stopAiAgent(t.id, status, this.state.aiTests[t.id]?.error), 0);
      },
      onTestError: (id, error) => {
        const t = findAgentTest(this.state.aiTests, id);
        if (!t || t.status === AgentTestStatus.CANCELLED) return;
        this.releaseTest(t.id);
        this.setTest(t.id, () => ({ status: AgentTestStatus.FAILED, error }));
        if (!this.finishIfDone()) this.schedule();
      },
      onLog: (level, text) => {
        if (level === "error") console.warn(text);
      },
    };
  }

  stopAiAgent = (testId: string, status: AgentTestStatus, error?: string, noSchedule = false): void => {
    this.releaseTest(testId);
    this.setTest(testId, (t) => ({
      status,
      error,
      currentIndex: finishedIndex(t, status),
    }));
    if (this.finishIfDone()) return;
    if (!noSchedule) this.schedule();
  };

  onCancel = async (): Promise<void> => {
    clearInterval(this.rewriteTimer);
    this.set({ isRunning: false, kestrionTestSessionId: undefined });
    for (const id of [...this.recorders.keys()]) this.releaseTest(id);
    if (this.session) {
      const stopped = await stopAgentSession(this.session);
      if (!stopped.success) await forceStopAgentSession(this.session);
    }
    for (const t of Object.values(this.state.aiTests))
      if (isActive(t.status)) this.setTest(t.id, () => ({ status: AgentTestStatus.CANCELLED }));
    this.writeRunMessage(AiMessageStatus.CANCELLED, AgentTestStatus.CANCELLED);
    this.ports.clear();
  };

  stopKestrionExecutionByTestId = async (testName: string): Promise<Result<void>> => {
    if (!this.session) return fail(SESSION_INACTIVE);
    return forceStopAgentTest(this.session, testName);
  };

  fetchSessionSnapshot = async (testSessionId: string, stepsLimit = 200): Promise<Result<KestrionSessionSnapshot>> =>
    this.deps ? this.deps.snapshot(testSessionId, stepsLimit) : fail("No project is open");

  /** Whether this file's run is the one going on. */
  isRunningFor = (path: string | undefined): boolean =>
    this.state.isRunning && !!path && this.state.source?.path === path;
}

export const agentController = new AgentController();
