// One run of the runner: the profile and mobile OS it runs with, the child, its output read into
// the run tree, and what happens at its end. The tree grows in place outside React; the run
// context gets a new top-level list at most once per animation frame.
import type { Commands } from "../core/commands";
import { joinPath, lastComponent, parentDir } from "../core/fileSystem";
import type { ProjectConfig } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import type { Result } from "../core/result";
import { type RunProfile, defaultRunProfile, readRunProfile, saveRunProfile } from "../core/runProfiles";
import { runnerCommandLine } from "../core/runner/commandLines";
import { RunnerOutputMarkers as M, type RunNode } from "../core/runner/markers";
import { autohealLabel, snapshotStorePath } from "../core/runner/panel";
import {
  AUTOHEAL_SAVED_LINE,
  applyAgentReportLine,
  startReportBuild,
  type RunState as ParseState,
  markStartFailure,
  markTerminated,
  newRunState,
  parseRunnerLine,
} from "../core/runner/parse";
import { autohealPayload, isUnauthorizedLine, parseJson } from "../core/runner/readers";
import { type RunnerFolders, breakpointFileAllowed, imageSourceAllowed } from "../core/runner/runFiles";
import type { ChildHandle, RunContextValue } from "../workspace";

export interface SpawnedHandlers {
  onStdout: (line: string) => void;
  onStderr: (line: string) => void;
  onClose: () => void;
}

/** What a run needs from the outside; the app passes the shell's, tests their own. */
export interface RunEnv {
  pfs: ProjectFs;
  commands: Commands;
  project: ProjectConfig;
  appCacheDir: string;
  tempDir: string;
  debug: boolean;
  spawnRunner: (args: string[], handlers: SpawnedHandlers) => Promise<Result<ChildHandle>>;
  appendDebugLog: (lines: readonly string[]) => Promise<void>;
  trackEvent: (name: string, properties?: Record<string, unknown>) => void;
  /** Runs `fn` before the next paint (requestAnimationFrame in the app). */
  nextFrame: (fn: () => void) => void;
  /**
   * Runs `fn` as a task of its own. Given, a flood of output is read in short slices between
   * paints; without it every line is read as it arrives.
   */
  nextTask?: (fn: () => void) => void;
  now: () => number;
}

export interface RunRequest {
  testType: string;
  testFile?: string;
  suiteFile?: string;
  profileFile?: string;
  environment?: string;
  mobileOs?: string;
  allowedMobileOs?: readonly string[];
  appCache?: AppCacheEntry;
  agent?: boolean;
}

/** The least of the app-path cache a run reads (the test's app entry). */
export interface AppCacheEntry {
  apkPath?: string;
  iosAppPath?: string;
  androidAppVersions?: string;
  iosAppVersions?: string;
  useLocalApp?: boolean;
}

interface Session {
  runId: number;
  state: ParseState;
  child: ChildHandle | undefined;
  kept: string[];
  autoheal: Promise<boolean>[];
  scheduled: boolean;
  lastFrame: number;
  contextAt: number;
  closed: boolean;
  /** Lines waiting to be read (standard error ones marked), and how far the reading got. */
  pending: { text: string; stderr: boolean }[];
  read: number;
  reading: boolean;
  closeWaiting: boolean;
}

const newSession = (runId: number): Session => ({
  runId,
  state: newRunState(),
  child: undefined,
  kept: [],
  autoheal: [],
  scheduled: false,
  lastFrame: 0,
  contextAt: 0,
  closed: false,
  pending: [],
  read: 0,
  reading: false,
  closeWaiting: false,
});

// A read slice is kept short, so a paint never waits long behind the output of a fast runner.
const SLICE_MS = 8;

let current: Session | undefined;

/** The tree of the current run (the view reads it in place). */
export const currentRunTree = (): RunNode[] => current?.state.logs ?? [];
/** The nodes appended to the current run's tree, in order. */
export const currentRunAdditions = () => current?.state.added;

const folders = (env: RunEnv): RunnerFolders => ({ appDataDir: env.pfs.env.appDataDir, tempDir: env.tempDir });

/** The first browser of the first OS row, else "Chromium". */
function profileBrowser(profile: RunProfile): string {
  const os = profile.desktopOsProfiles?.[0] as { browserProfiles?: { browser?: string }[] } | undefined;
  return os?.browserProfiles?.[0]?.browser ?? "Chromium";
}

/** Reads the profile, fixes its test type and mobile OS (saving when changed) and answers the OS. */
export async function resolveRunMobileOs(
  env: RunEnv,
  profileFile: string | undefined,
  req: RunRequest,
): Promise<string | undefined> {
  const allowed = req.allowedMobileOs?.length ? req.allowedMobileOs : ["android"];
  if (!profileFile) return req.mobileOs ?? (req.testType === "mobile" ? allowed[0] : undefined);
  const read = await readRunProfile(env.pfs, profileFile);
  if (!read.success) return req.mobileOs;
  const profile = read.data;
  env.trackEvent("run_test_clicked", { testType: req.testType, browser: profileBrowser(profile) });
  let changed = false;
  if (profile.testType !== req.testType) {
    profile.testType = req.testType;
    changed = true;
  }
  if (req.testType === "mobile") {
    const os = req.mobileOs ?? (profile.mobileOs && allowed.includes(profile.mobileOs) ? profile.mobileOs : allowed[0]);
    if (profile.mobileOs !== os) {
      profile.mobileOs = os;
      changed = true;
    }
  }
  if (changed) await saveRunProfile(env.pfs, profile, profileFile);
  return profile.mobileOs;
}

// The panel follows the live tree through a small store (one commit per frame at most, and
// not more often than every FRAME_MS while lines stream in); the run context, which every
// workspace screen reads, gets the tree only every CONTEXT_MS and at the end.
const FRAME_MS = 100;
const CONTEXT_MS = 1000;
const listeners = new Set<() => void>();
let treeVersion = 0;

export function subscribeRunTree(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
export const runTreeVersion = (): number => treeVersion;
/** The live counters of the current run, if any. */
export const currentRunCounts = () => current?.state.counts;

function publishContext(run: () => RunContextValue, s: Session): void {
  s.contextAt = s.lastFrame;
  const r = run();
  r.setLogs([...s.state.logs]);
  r.setTestCounts({ ...s.state.counts });
  if (r.backupLocatorsUsed.length !== s.state.backupLocatorsUsed.length)
    r.setBackupLocatorsUsed([...s.state.backupLocatorsUsed]);
  if (r.fallbackLocatorsUsed.length !== s.state.fallbackLocatorsUsed.length)
    r.setFallbackLocatorsUsed([...s.state.fallbackLocatorsUsed]);
}

function publish(env: RunEnv, run: () => RunContextValue, s: Session, now = false): void {
  const flush = () => {
    s.scheduled = false;
    if (current !== s) return;
    s.lastFrame = env.now();
    treeVersion += 1;
    for (const l of listeners) l();
    if (now || s.lastFrame - s.contextAt >= CONTEXT_MS) publishContext(run, s);
  };
  if (now) return flush();
  if (s.scheduled) return;
  s.scheduled = true;
  const wait = FRAME_MS - (env.now() - s.lastFrame);
  if (wait > 0) setTimeout(() => env.nextFrame(flush), wait);
  else env.nextFrame(flush);
}

function resetRunState(run: RunContextValue, runId: number): void {
  run.setRunId(runId);
  run.setLogs([]);
  run.setTestCounts({ total: 0, completed: 0, passed: 0 });
  run.setBackupLocatorsUsed([]);
  run.setFallbackLocatorsUsed([]);
  run.setExecChild(undefined);
  run.setExecutionData(undefined);
  run.setBreakpointData(undefined);
}

/** Clears the panel's history ("Clear"). */
export function clearRun(run: RunContextValue, later: (fn: () => void) => void = (fn) => void setTimeout(fn, 0)): void {
  current = undefined;
  treeVersion += 1;
  for (const l of listeners) l();
  resetRunState(run, -1);
  // React keeps each component's previous render (its props and closures) until it renders
  // again: one more empty update lets go of the finished run's tree.
  later(() => {
    if (current !== undefined) return;
    treeVersion += 1;
    for (const l of listeners) l();
    run.setLogs([]);
  });
}

async function readBreakpoint(env: RunEnv, run: () => RunContextValue, s: Session, path: string): Promise<void> {
  let entry: Record<string, unknown> = { breakpointFile: path };
  if (breakpointFileAllowed(path, folders(env))) {
    const text = await env.pfs.fs.readTextFile(path).catch(() => "");
    const value = parseJson(text);
    if (value && typeof value === "object" && !Array.isArray(value))
      entry = { ...(value as Record<string, unknown>), breakpointFile: path };
  }
  if (current === s) run().setBreakpointData([entry]);
}

/** Copies the screenshot beside the element's snapshot store and records the entry. */
export async function applyAutohealData(
  env: Pick<RunEnv, "pfs" | "tempDir" | "now">,
  projectDir: string,
  data: unknown,
  replayLabel = "",
): Promise<boolean> {
  if (!data || typeof data !== "object") return false;
  const d = data as { element?: unknown; testLabel?: unknown; screenshotPath?: unknown; attrs?: unknown };
  if (typeof d.element !== "string") return false;
  const where = snapshotStorePath(joinPath(projectDir, "page"), d.element);
  if (!where) return false;
  const label = autohealLabel(typeof d.testLabel === "string" ? d.testLabel : "", replayLabel);
  const fs = env.pfs.fs;
  const dir = parentDir(where.store);
  await fs.mkdir(dir);
  let store: Record<string, unknown[]> = {};
  if (await fs.exists(where.store)) {
    const parsed = parseJson(await fs.readTextFile(where.store).catch(() => ""));
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) store = parsed as Record<string, unknown[]>;
    else return false; // an unreadable store is never overwritten
  }
  const entries = Array.isArray(store[where.elementName]) ? store[where.elementName] : [];
  if (entries.some((e) => (e as { testLabel?: unknown })?.testLabel === label)) return false;
  let snapshot = "";
  const shot = typeof d.screenshotPath === "string" ? d.screenshotPath : "";
  if (shot && imageSourceAllowed(shot, { appDataDir: env.pfs.env.appDataDir, tempDir: env.tempDir })) {
    const own = lastComponent(shot);
    snapshot = own && own !== "." && own !== ".." ? own : `snap_${env.now()}.png`;
    try {
      await fs.copyFile(shot, joinPath(dir, snapshot));
    } catch {
      snapshot = "";
    }
  }
  store[where.elementName] = [...entries, { testLabel: label, snapshot, label: d.element, attrs: d.attrs ?? {} }];
  await fs.writeTextFile(where.store, JSON.stringify(store, null, 4));
  return true;
}

/**
 * Starts a run: profile and OS, a fresh run state, the runner child and its output. Answers
 * once the child is started (or could not be).
 */
export async function handleRunOutput(env: RunEnv, run: () => RunContextValue, req: RunRequest): Promise<void> {
  let profileFile = req.profileFile;
  if (!profileFile) {
    const found = await defaultRunProfile(env.pfs, env.project.path, env.project.id, req.testType);
    if (found.success) profileFile = found.data.path;
  }
  const mobileOs = await resolveRunMobileOs(env, profileFile, req);
  const cache = req.appCache;
  const ios = mobileOs === "ios";
  const appPath = req.testType === "mobile" ? (ios ? cache?.iosAppPath : cache?.apkPath) : undefined;
  const cloudVersions =
    req.testType === "mobile" && cache && !cache.useLocalApp
      ? ios
        ? cache.iosAppVersions
        : cache.androidAppVersions
      : undefined;

  const runId = env.now();
  const s = newSession(runId);
  current = s;
  const r = run();
  resetRunState(r, runId);
  r.setShowLogs(true);
  r.setLogsHeight(400);
  r.setIsRunning(true);

  const line = runnerCommandLine(
    {
      projectDir: env.project.path,
      appDataDir: env.pfs.env.appDataDir,
      appCacheDir: env.appCacheDir,
      debug: env.debug,
    },
    req.agent ? "agent-run" : "run",
    {
      test: req.testFile,
      suite: req.suiteFile,
      runProfile: profileFile,
      environment: req.environment,
      mobileBuildFolder: appPath,
      mobileCloudAppVersions: cloudVersions,
    },
  );
  const options = { counts: true, breakpoints: true, executionData: req.agent === true };
  const effectsOf = (effects: ReturnType<typeof parseRunnerLine>) => {
    for (const e of effects) {
      if (e.kind === "readBreakpoint") void readBreakpoint(env, run, s, e.path);
      else run().setExecutionData({ ...s.state.executionData });
    }
  };
  const readStdout = (text: string) => {
    if (text.includes(M.autohealData)) {
      const data = autohealPayload(text);
      s.autoheal.push(
        data === undefined ? Promise.resolve(false) : applyAutohealData(env, env.project.path, data).catch(() => false),
      );
      return;
    }
    if (isUnauthorizedLine(text)) {
      void env.commands.call("ping", { allowRetry: false });
      return;
    }
    effectsOf(parseRunnerLine(s.state, text, options));
  };
  const readSlice = () => {
    const end = env.now() + SLICE_MS;
    const pending = s.pending;
    while (s.read < pending.length && current === s && !s.closed) {
      const line = pending[s.read++];
      if (line.stderr) effectsOf(parseRunnerLine(s.state, line.text, options));
      else readStdout(line.text);
      if ((s.read & 63) === 0 && env.now() >= end) break;
    }
    if (current === s && !s.closed) publish(env, run, s);
    if (s.read < pending.length && current === s && !s.closed) return env.nextTask?.(readSlice);
    s.pending = [];
    s.read = 0;
    s.reading = false;
    if (s.closeWaiting) void finishRun(env, run, s);
  };
  const take = (text: string, stderr: boolean) => {
    if (current !== s || s.closed) return;
    if (env.debug) s.kept.push(text);
    if (!env.nextTask) {
      if (stderr) effectsOf(parseRunnerLine(s.state, text, options));
      else readStdout(text);
      publish(env, run, s);
      return;
    }
    s.pending.push({ text, stderr });
    if (!s.reading) {
      s.reading = true;
      env.nextTask(readSlice);
    }
  };
  const handlers: SpawnedHandlers = {
    onStdout: (text) => take(text, false),
    onStderr: (text) => take(text, true),
    // The close waits for the lines read before it.
    onClose: () => {
      if (s.reading) s.closeWaiting = true;
      else void finishRun(env, run, s);
    },
  };
  if (!line.success) {
    markStartFailure(s.state, line.error);
    publish(env, run, s, true);
    r.setIsRunning(false);
    return;
  }
  const child = await env.spawnRunner(line.data.args, handlers);
  if (!child.success) {
    markStartFailure(s.state, child.error);
    publish(env, run, s, true);
    if (current === s) run().setIsRunning(false);
    return;
  }
  s.child = child.data;
  if (current === s) run().setExecChild(child.data);
}

async function finishRun(env: RunEnv, run: () => RunContextValue, s: Session): Promise<void> {
  if (s.closed) return;
  s.closed = true;
  if (s.kept.length > 0) void env.appendDebugLog(s.kept.splice(0));
  const results = await Promise.all(s.autoheal);
  if (current !== s) return;
  if (results.some(Boolean)) parseRunnerLine(s.state, AUTOHEAL_SAVED_LINE);
  publish(env, run, s, true);
  const r = run();
  if (s.state.backupLocatorsUsed.length > 0 || s.state.fallbackLocatorsUsed.length > 0) r.setOpenLocatorFixModal(true);
  r.setBreakpointData(undefined);
  r.setIsRunning(false);
}

/** "Stop": the child's whole tree is killed (a failure is ignored), then the run ends. */
export async function stopRun(env: RunEnv, run: () => RunContextValue): Promise<void> {
  const s = current;
  const r = run();
  if (!s || !r.isRunning) return;
  const child = s.child;
  if (child) {
    await env.commands.call("kill_process_with_children", { pid: child.pid }).catch(() => undefined);
    await child.kill().catch(() => undefined);
  }
  if (current !== s) return;
  s.closed = true;
  markTerminated(s.state);
  publish(env, run, s, true);
  r.setBreakpointData(undefined);
  r.setIsRunning(false);
  if (s.kept.length > 0) void env.appendDebugLog(s.kept.splice(0));
}

/** "Resume": every pending breakpoint file is deleted; the runner goes on once it is gone. */
export async function resumeRun(
  env: Pick<RunEnv, "pfs" | "tempDir">,
  run: () => RunContextValue,
  breakpoints: readonly unknown[],
): Promise<void> {
  const f = { appDataDir: env.pfs.env.appDataDir, tempDir: env.tempDir };
  for (const b of breakpoints) {
    const path = (b as { breakpointFile?: unknown })?.breakpointFile;
    if (typeof path === "string" && breakpointFileAllowed(path, f))
      await env.pfs.fs.remove(path).catch(() => undefined);
  }
  if (current) current.state.breakpointPending = false;
  run().setBreakpointData(undefined);
}

/**
 * `startRun` "open-agent-report": the report server. Not silent, it shows "Building report..."
 * in the current run until the server names its address. Answers the child.
 */
export async function startReportRun(
  env: RunEnv,
  run: () => RunContextValue,
  o: { sessionId?: string; silentMode: boolean },
): Promise<ChildHandle | undefined> {
  const line = runnerCommandLine(
    {
      projectDir: env.project.path,
      appDataDir: env.pfs.env.appDataDir,
      appCacheDir: env.appCacheDir,
      debug: env.debug,
    },
    "open-agent-report",
    { testSessionId: o.sessionId, silentMode: o.silentMode ? "true" : undefined },
  );
  if (!line.success) return undefined;
  let s = current;
  if (!o.silentMode) {
    if (!s) {
      s = newSession(env.now());
      current = s;
      run().setRunId(s.runId);
    }
    startReportBuild(s.state);
    publish(env, run, s, true);
    run().setShowLogs(true);
    run().setIsRunning(true);
  }
  const owner = s;
  const onLine = (text: string) => {
    if (o.silentMode || !owner || current !== owner) return;
    if (applyAgentReportLine(owner.state, text, owner.state.executionData.sessionId ?? o.sessionId) !== undefined)
      publish(env, run, owner);
  };
  const child = await env.spawnRunner(line.data.args, {
    onStdout: onLine,
    onStderr: onLine,
    onClose: () => {
      if (!o.silentMode && owner && current === owner) run().setIsRunning(false);
    },
  });
  if (!child.success) {
    if (!o.silentMode && owner && current === owner) {
      markStartFailure(owner.state, child.error);
      publish(env, run, owner, true);
      run().setIsRunning(false);
    }
    return undefined;
  }
  if (!o.silentMode && owner) owner.child = child.data;
  return child.data;
}

/**
 * `runAndOpenReport`: the run; in an agent run without a report server yet, the server is
 * started silently beside it and kept in the agent-report context.
 */
export async function runAndOpenReport(
  env: RunEnv,
  run: () => RunContextValue,
  req: RunRequest,
  report?: { child: ChildHandle | undefined; setChild: (child: ChildHandle | undefined) => void },
): Promise<void> {
  await handleRunOutput(env, run, req);
  if (req.agent && report && !report.child) {
    const child = await startReportRun(env, run, { silentMode: true });
    if (child) report.setChild(child);
  }
}

export const sessionForTests = {
  reset: () => {
    current = undefined;
  },
  current: () => current,
};
