// Recording sessions: the recorder (web) or a runner picker session (mobile), read line by line
// into the recorder context. Each session keeps its own event list outside React and hands the
// context a new record per event; the context's setters are stable, so a session may outlive
// the component that started it.
import { CompanionProgram, dependenciesDir, targetDir } from "../../core/companions";
import { joinPath, lastComponent } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { type PageFiles, listPages, readPageElements, readPageMetaData } from "../../core/page";
import { projectPreferencePathIfExists } from "../../core/project";
import { type Result, fail, ok } from "../../core/result";
import type { ProjectPages } from "../../core/recording/elements";
import { recordedEventToSteps } from "../../core/recording/eventToSteps";
import {
  type RecordedEvent,
  type RecordedPage,
  type RecorderState,
  emptyRecorderState,
  stepOf,
} from "../../core/recording/model";
import {
  MOBILE_COMMAND_FAILED,
  PICKER_SESSION_TEST,
  type RecorderCommand,
  RecorderMarkers as R,
  agentRecorderArgs,
  agentVideoPath,
  commandFileAllowed,
  isStorageStateAction,
  jsonAfter,
  mobileCommandText,
  mobileErrorOf,
  pickerProfilePath,
  pickerSessionProfile,
  readRecorderPreferences,
  recorderArgs,
  recorderCommandText,
  resolveStorageStateEvent,
  saveStorageState,
} from "../../core/recording/recorderIo";
import { runnerCommandLine } from "../../core/runner/commandLines";
import { newRunState, parseRunnerLine } from "../../core/runner/parse";
import { autohealPayload, remoteExecutionCommand, isReplayEnd } from "../../core/runner/readers";
import { parseHooksText } from "../../core/customFunctions";
import type {
  AgentRecorderArgs,
  ChildHandle,
  LineHandlers,
  RecorderContextValue,
  RecordingEnv,
  StartRecorderArgs,
} from "../../workspace";
import { applyAutohealData } from "../runSession";

export type { AgentRecorderArgs, LineHandlers, RecordingEnv, StartRecorderArgs };

type Recorder = RecorderContextValue;

interface WebSession {
  state: RecorderState;
  project: ProjectPages;
  knownPages: Map<string, string>;
  shots: Map<string, string | undefined>;
  actions: RecordedEvent[];
  pageData: unknown[];
  environment: string;
  child?: ChildHandle;
  /** The runner replaying the test's steps in the recorder's browser, while it runs. */
  replay?: ChildHandle;
  queue: Promise<void>;
}

let web: WebSession | undefined;

const hasEnded = (child: ChildHandle) => (child as ChildHandle & { hasEnded?: () => boolean }).hasEnded?.() === true;

function stopReplay(s: WebSession): void {
  const replay = s.replay;
  s.replay = undefined;
  if (replay && !hasEnded(replay)) void replay.kill().catch(() => undefined);
}

/**
 * Ends what a dismissed session still runs beside its recorder: a replay of the test's steps
 * would otherwise go on driving a browser nobody records. Only the session of that recorder.
 */
export function endRecordingSession(recorderChild: ChildHandle): void {
  const s = web;
  if (!s || s.child !== recorderChild) return;
  web = undefined;
  stopReplay(s);
}

const appData = (env: RecordingEnv) => env.pfs.env.appDataDir;
const pageDir = (env: RecordingEnv) => joinPath(env.project.path, "page");

/** The project's pages of a test type, read once for element matching. */
export async function readProjectPages(env: RecordingEnv, testType: string): Promise<ProjectPages> {
  const files: PageFiles = { pfs: env.pfs, projectDir: env.project.path };
  const entries = await listPages(env.pfs.fs, [pageDir(env)], testType).catch(() => [] as FileEntry[]);
  const pages: RecordedPage[] = [];
  for (const entry of entries) {
    const [elements, metaData] = await Promise.all([readPageElements(files, entry), readPageMetaData(files, entry)]);
    pages.push({ fileName: entry.name, filePath: entry.path, elements, metaData });
  }
  return { pageDir: pageDir(env), testType, pages };
}

async function testHasSteps(env: RecordingEnv, test: FileEntry | undefined): Promise<boolean> {
  if (!test) return false;
  const read = await env.pfs.readText(test.path);
  if (!read.success) return false;
  let inDetails = false;
  for (const raw of read.data.split("\n")) {
    const line = raw.trim();
    if (line.startsWith("^^detailed_steps")) inDetails = true;
    else if (inDetails && line === "^^") inDetails = false;
    else if (!inDetails && line !== "" && !line.startsWith(">>") && !line.startsWith("#")) return true;
  }
  return false;
}

/** Hooks run only when asked for and a hook file applies to every web test. */
async function hooksRun(env: RecordingEnv, asked: boolean | undefined): Promise<boolean> {
  if (!asked) return false;
  const dir = joinPath(env.project.path, "custom-functions", "hooks");
  if (!(await env.pfs.exists(dir))) return false;
  const entries = await env.pfs.fs.readDir(dir).catch(() => []);
  for (const e of entries) {
    const path = joinPath(dir, e.name);
    if (!e.name.endsWith(".hook.vqmx")) continue;
    const read = await env.pfs.readText(path);
    if (!read.success) continue;
    const hooks = await parseHooksText(read.data, path).catch(() => undefined);
    if (hooks?.forAllTests && hooks.testTypes.includes("web")) return true;
  }
  return false;
}

export async function writeRecorderCommand(
  child: ChildHandle | undefined,
  command: RecorderCommand,
  first?: unknown,
  second?: unknown,
): Promise<Result<void>> {
  if (!child) return fail("The recorder is not running");
  const line = recorderCommandText(command, first, second);
  if (!line.success) return line;
  try {
    await child.write(line.data);
    return ok(undefined);
  } catch {
    return fail("The recorder did not take the command");
  }
}

export function applyWindowEvent(
  state: RecorderState,
  e: { window_id?: number; tab_id?: number; action?: string; manually_added?: boolean },
): RecorderState {
  const windows = state.pageStates.allWindows.map((w) => ({ id: w.id, tabs: [...w.tabs] }));
  const w = Number(e.window_id);
  const t = Number(e.tab_id);
  if (e.action === "window_added" && !windows.some((x) => x.id === w)) windows.push({ id: w, tabs: [] });
  else if (e.action === "window_closed")
    return withWindows(
      state,
      windows.filter((x) => x.id !== w),
    );
  else if (e.action === "tab_added") {
    const win = windows.find((x) => x.id === w);
    if (win && !win.tabs.some((x) => x.id === t)) win.tabs.push({ id: t });
  } else if (e.action === "tab_closed") {
    const win = windows.find((x) => x.id === w);
    if (win) win.tabs = win.tabs.filter((x) => x.id !== t);
  }
  return withWindows(state, windows);
}
const withWindows = (state: RecorderState, allWindows: RecorderState["pageStates"]["allWindows"]): RecorderState => ({
  ...state,
  pageStates: { ...state.pageStates, allWindows },
});

function eventContext(env: RecordingEnv, rec: Recorder, s: WebSession) {
  return {
    project: s.project,
    renamedElements: rec.renamedElements,
    swappedElements: new Map([...rec.swappedElements].map(([k, v]) => [Number(k), v as Record<string, string>])),
    saveAsNewElements: rec.saveAsNewElements,
    screenshotPath: (name: string) => s.shots.get(name),
    random: env.random,
  };
}

/** Adds one event to the session (recorder events and the dialog's own actions alike). */
export async function addRecordedEvent(env: RecordingEnv, rec: () => Recorder, event: RecordedEvent): Promise<void> {
  const s = web;
  if (!s) return;
  if (s.project.testType === "mobile") {
    const run = s.queue.then(() => addToSession(env, rec, s, event));
    s.queue = run.catch(() => undefined);
    return run;
  }
  return addToSession(env, rec, s, event);
}

async function addToSession(
  env: RecordingEnv,
  rec: () => Recorder,
  s: WebSession,
  event: RecordedEvent,
): Promise<void> {
  if (web !== s) return;
  if (event.screenshot && !s.shots.has(event.screenshot)) {
    const path = joinPath(targetDir(appData(env)), env.project.id, "autoheal_snaps", `${event.screenshot}.png`);
    s.shots.set(event.screenshot, (await env.pfs.exists(path)) ? path : undefined);
  }
  const { state, result } = recordedEventToSteps(event, s.state, eventContext(env, rec(), s));
  s.state = state;
  const r = rec();
  r.setRecordedEvents(state as never);
  r.setRecordedResult(result as never);
}

/** The list matched again after the dialog changed renames, swaps or the save-as-new choice. */
export function recomputeRecording(env: RecordingEnv, rec: Recorder): void {
  const s = web;
  if (!s) return;
  void import("../../core/recording/eventToSteps").then(({ recomputeRecording: again }) =>
    rec.setRecordedResult(again(s.state, eventContext(env, rec, s)) as never),
  );
}

export async function startRecorder(
  env: RecordingEnv,
  rec: () => Recorder,
  a: StartRecorderArgs,
): Promise<Result<ChildHandle>> {
  const r = rec();
  r.setTestType("web");
  r.setRecordedEvents(emptyRecorderState() as never);
  r.setRecordedResult(undefined);
  const deps = dependenciesDir(appData(env));
  await env.pfs.ensureDir(deps);
  const pages = await listPages(env.pfs.fs, [pageDir(env), "web"], "web").catch(() => [] as FileEntry[]);
  const knownPages = new Map(
    pages.map((p) => {
      const base = lastComponent(p.path).split(".")[0];
      return [base.toLowerCase(), base] as const;
    }),
  );
  const prefs = await readRecorderPreferences(env.pfs);
  const hasSteps = await testHasSteps(env, a.testFile);
  const locatorPreference = await projectPreferencePathIfExists(env.pfs, "locator", env.project.path).catch(
    () => undefined,
  );
  const webAppPath = await projectPreferencePathIfExists(env.pfs, "web-app", env.project.path).catch(() => undefined);
  let webAppPreference: { path: string; flutterApp?: boolean; enableWebSecurity?: boolean } | undefined;
  if (webAppPath) {
    const read = await env.pfs.readJsonFile<Record<string, unknown>>(webAppPath);
    const data = read.success ? read.data : {};
    const opts = (data.browserOptions ?? {}) as Record<string, unknown>;
    webAppPreference = { path: webAppPath, flutterApp: !!data.flutterApp, enableWebSecurity: !!opts.enableWebSecurity };
  }
  const args = recorderArgs({
    url: a.url,
    type: a.type,
    dependenciesDir: deps,
    targetDir: targetDir(appData(env)),
    projectId: env.project.id || undefined,
    saveHtml: !!a.onClose,
    prefs,
    locatorPreference: locatorPreference ?? undefined,
    webAppPreference,
    replayPort: hasSteps || !!prefs.runHooks,
  });
  const runHooks = await hooksRun(env, prefs.runHooks);
  const session: WebSession = {
    state: emptyRecorderState(),
    project: { pageDir: pageDir(env), testType: "web", pages: [] },
    knownPages,
    shots: new Map(),
    actions: [],
    pageData: [],
    environment: a.environment,
    queue: Promise.resolve(),
  };
  web = session;
  const kept: string[] = [];
  let replay: "none" | "running" | "done" = hasSteps || runHooks ? "none" : "done";
  const modeAfterOpen = () => (a.type === "element" ? (a.inline ? "inline_picking" : "picking") : "recording");
  const keep = (line: string) => {
    if (env.debug && line.trim() !== "") kept.push(line);
  };
  const onStdout = (line: string) => {
    keep(line);
    if (web !== session) return;
    const r = rec();
    if (replay === "none" && line.trimStart().startsWith(R.browserOpened)) {
      replay = "running";
      const port = Number(jsonAfter<{ debugPort?: number }>(line, R.browserOpened)?.debugPort) || 9222;
      void writeRecorderCommand(session.child, "disable_screenshot", "true");
      r.setRecorderMode("running_test");
      const replaying = runTestSteps(env, rec, {
        testFile: a.testFile!,
        debugPort: port,
        environment: a.environment,
        runHooks,
        recorderChild: () => session.child,
        onDone: (error) => {
          replay = "done";
          session.replay = undefined;
          const now = rec();
          // A session dismissed (or failed) while its steps replayed stays as it is.
          if (web !== session || now.recorderMode !== "running_test") return;
          now.setRecorderMode(modeAfterOpen());
          now.setSource((s) => ({ ...(s ?? {}), replayedSteps: [true] }) as never);
          if (error) now.setRecorderError(error);
          void writeRecorderCommand(session.child, "disable_screenshot", "false");
        },
      });
      void replaying.then((started) => {
        if (!started.success || replay === "done") return;
        session.replay = started.data;
        // Dismissed while the runner started.
        if (web !== session) stopReplay(session);
      });
      return;
    }
    if (replay === "running") return;
    if (line.includes(R.missingBrowser) || line.includes(R.error)) {
      const marker = line.includes(R.missingBrowser) ? R.missingBrowser : R.error;
      r.setRecorderMode("error");
      r.setRecorderError(line.slice(line.indexOf(marker) + marker.length).trim());
    } else if (line.includes(R.dependencies)) r.setRecorderMode(a.inline ? "inline_loading" : "loading");
    else if (line.includes(R.browserOpened)) r.setRecorderMode(modeAfterOpen());
    else if (line.includes(R.event)) {
      const event = jsonAfter<RecordedEvent>(line, R.event);
      if (!event || typeof event.action !== "string") return;
      r.setHoverAndPick(false);
      if (typeof event.page === "string") {
        const known = session.knownPages.get(event.page.toLowerCase());
        if (known) event.page = known;
        else session.knownPages.set(event.page.toLowerCase(), event.page);
      }
      session.queue = session.queue.then(() => onEvent(env, rec, session, event)).catch(() => undefined);
    } else if (line.includes(R.browserEvent)) {
      const e = jsonAfter<Record<string, unknown>>(line, R.browserEvent);
      if (!e) return;
      session.state = applyWindowEvent(session.state, e);
      r.setRecordedEvents(session.state as never);
      if (e.action === "tab_added" && e.manually_added) {
        const step = stepOf("open_new_tab");
        if (step) void addRecordedEvent(env, rec, { action: "open_new_tab", step, time: env.now() });
      }
    } else if (line.includes(R.pageData)) {
      const data = jsonAfter(line, R.pageData);
      if (data) session.pageData.push(data);
    }
  };
  const spawned = await env.spawn(
    CompanionProgram.RECORDER,
    args,
    {
      onStdout,
      onStderr: keep,
      onClose: () => {
        if (kept.length > 0) void env.appendDebugLog(kept.splice(0));
        // Without its browser a replay has nothing left to drive.
        stopReplay(session);
        if (web === session) rec().setSwappedElements(new Map());
        a.onClose?.(session.pageData, session.actions);
      },
    },
    deps,
  );
  if (!spawned.success) {
    r.setRecorderMode("error");
    r.setRecorderError(spawned.error);
    return spawned;
  }
  session.child = spawned.data;
  // The project's pages load while the browser opens; events wait for them in the queue.
  session.queue = readProjectPages(env, "web").then((p) => {
    session.project = p;
  });
  if (!a.inline) r.setRecorderMode("opening_browser");
  r.setRecorderChild(spawned.data);
  return spawned;
}

async function onEvent(env: RecordingEnv, rec: () => Recorder, s: WebSession, event: RecordedEvent): Promise<void> {
  const r = rec();
  const waiting = r.waitForEvent;
  if (isStorageStateAction(event.action) && waiting.action === event.action) {
    const status = await resolveStorageStateEvent(event, waiting, (name, state) =>
      saveStorageState(env.pfs, env.project.path, s.environment || "default", name, state),
    );
    r.setWaitForEvent({ ...waiting, status } as never);
    if (!status.success && event.action === "get_storage_state") return;
  }
  s.actions.push(event);
  await addRecordedEvent(env, rec, event);
}

export interface ReplayArgs {
  testFile: FileEntry;
  debugPort: number;
  environment: string;
  runHooks: boolean;
  recorderChild: () => ChildHandle | undefined;
  /** Called once: after the done line, or with an error when the runner ends without it. */
  onDone: (error?: string) => void;
}

export const REPLAY_ENDED_EARLY =
  "The replay of the test's steps ended before it was done. Recording continues from the browser's current page.";

/** Replays the test's steps in the recorder's browser; its output is the dialog's run tree. */
export async function runTestSteps(
  env: RecordingEnv,
  rec: () => Recorder,
  a: ReplayArgs,
): Promise<Result<ChildHandle>> {
  const line = runnerCommandLine(
    { projectDir: env.project.path, appDataDir: appData(env), appCacheDir: env.appCacheDir, debug: env.debug },
    "run-steps-in-browser",
    {
      test: a.testFile.path,
      debugPort: a.debugPort,
      runHooks: a.runHooks ? "true" : undefined,
      environment: a.environment,
    },
  );
  if (!line.success) return line;
  const tree = newRunState();
  const kept: string[] = [];
  const autoheal: Promise<unknown>[] = [];
  let done = false;
  const finish = (error?: string) => {
    done = true;
    if (kept.length > 0) void env.appendDebugLog(kept.splice(0));
    void Promise.allSettled(autoheal).then(() => a.onDone(error));
  };
  const onLine = (text: string) => {
    if (done) return;
    if (env.debug && text.trim() !== "") kept.push(text);
    if (isReplayEnd(text)) {
      finish();
      return;
    }
    const command = remoteExecutionCommand(text);
    if (command) {
      const child = a.recorderChild();
      if (command.command === "launch_new_window") void writeRecorderCommand(child, "launch_new_window");
      else void writeRecorderCommand(child, command.command, command.payload);
      return;
    }
    const heal = autohealPayload(text);
    if (heal !== undefined) {
      autoheal.push(
        applyAutohealData({ pfs: env.pfs, tempDir: env.tempDir, now: env.now }, env.project.path, heal).catch(
          () => false,
        ),
      );
      return;
    }
    parseRunnerLine(tree, text);
    rec().setExecLogs([...tree.logs]);
  };
  const spawned = await env.spawn(CompanionProgram.CLI, line.data.args, {
    onStdout: onLine,
    onStderr: onLine,
    onClose: () => {
      if (!done) finish(REPLAY_ENDED_EARLY);
    },
  });
  if (!spawned.success) {
    const r = rec();
    r.setRecorderMode("error");
    r.setRecorderError(spawned.error);
  }
  return spawned;
}

// ---------------------------------------------------------------- mobile picker sessions

export interface MobilePickerArgs {
  type: "steps" | "element";
  os: string;
  app?: { name: string; path?: string; versions?: string };
  profilePath: string;
  inline: boolean;
}

export async function startMobilePickerSession(
  env: RecordingEnv,
  rec: () => Recorder,
  a: MobilePickerArgs,
): Promise<Result<ChildHandle>> {
  const r = rec();
  r.setTestType("mobile");
  r.setRecordedResult(undefined);
  const read = await env.pfs.readJsonFile<Record<string, unknown>>(a.profilePath);
  if (!read.success) {
    r.setRecorderMode("error");
    r.setRecorderError(`Unable to read the run profile ${a.profilePath}`);
    return fail("profile");
  }
  const profileFile = pickerProfilePath(appData(env));
  const written = await env.pfs.writeJsonFile(pickerSessionProfile(read.data, a.os), profileFile, true);
  if (!written.success) {
    r.setRecorderMode("error");
    r.setRecorderError(`Unable to write ${profileFile}`);
    return fail("profile");
  }
  const line = runnerCommandLine(
    { projectDir: env.project.path, appDataDir: appData(env), appCacheDir: env.appCacheDir, debug: env.debug },
    "run",
    {
      test: PICKER_SESSION_TEST + (a.app?.name ?? ""),
      runProfile: profileFile,
      environment: "default",
      mobileBuildFolder: a.app?.path,
      mobileCloudAppVersions: a.app?.versions,
    },
  );
  if (!line.success) return line;
  const tree = newRunState();
  const kept: string[] = [];
  const picked = a.type === "element" ? (a.inline ? "inline_picking" : "picking") : "recording";
  const onLine = (text: string, stdout: boolean) => {
    if (env.debug && text.trim() !== "") kept.push(text);
    const now = rec();
    if (stdout && !text.includes(R.pickerSession)) {
      if (text.includes(R.mobileOpened)) now.setRecorderMode(picked);
      else if (text.includes(R.mobileState)) {
        const json = text.split(R.mobileState).join("").trim();
        let state: Record<string, unknown> = {};
        try {
          const parsed = JSON.parse(json.replace(/^\[\[[^\]]*\]\]\s*/, ""));
          if (parsed && typeof parsed === "object") state = parsed;
        } catch {
          // an unreadable state only ends the loading cover
        }
        now.setRecorderMode(picked);
        now.setMobileData((d) => ({ ...d, ...state, loading: false }));
      } else if (text.includes(R.mobileFile)) {
        const file = text.slice(text.indexOf(R.mobileFile) + R.mobileFile.length).trim();
        if (commandFileAllowed(file, appData(env), env.tempDir))
          now.setMobileData((d) => ({ ...d, commandFile: file }));
        else now.setRecorderError("The session named a command file outside the application folders");
      }
      const error = mobileErrorOf(text);
      if (error !== undefined) {
        now.setRecorderError(error);
        now.setMobileData((d) => ({ ...d, loading: false }));
        if (!text.includes(R.recorderError)) now.setRecorderMode("error");
      }
    }
    parseRunnerLine(tree, text);
    now.setExecLogs([...tree.logs]);
  };
  const spawned = await env.spawn(CompanionProgram.CLI, line.data.args, {
    onStdout: (t) => onLine(t, true),
    onStderr: (t) => onLine(t, false),
    onClose: () => {
      if (kept.length > 0) void env.appendDebugLog(kept.splice(0));
    },
  });
  if (!spawned.success) {
    r.setRecorderMode("error");
    r.setRecorderError(spawned.error);
    return spawned;
  }
  // Device actions go through the same event list as the recorder's, matched with mobile pages.
  const session: WebSession = {
    state: emptyRecorderState(),
    project: { pageDir: pageDir(env), testType: "mobile", pages: [] },
    knownPages: new Map(),
    shots: new Map(),
    actions: [],
    pageData: [],
    environment: "default",
    child: spawned.data,
    queue: readProjectPages(env, "mobile").then(
      (p) => {
        session.project = p;
      },
      () => undefined,
    ),
  };
  web = session;
  r.setRecordedEvents(emptyRecorderState() as never);
  r.setRecorderChild(spawned.data);
  r.setMobileData({ os: a.os, loading: true });
  if (!a.inline) r.setRecorderMode("opening_browser");
  r.setHoverAndPick(a.type === "element");
  return spawned;
}

export async function sendMobileCommand(
  env: Pick<RecordingEnv, "pfs" | "tempDir">,
  commandFile: string | undefined,
  command: string,
  args?: unknown,
): Promise<Result<void>> {
  if (
    !commandFile ||
    !commandFileAllowed(commandFile, env.pfs.env.appDataDir, env.tempDir) ||
    !(await env.pfs.exists(commandFile))
  )
    return fail(MOBILE_COMMAND_FAILED);
  const written = await env.pfs.writeText(commandFile, mobileCommandText(command, args));
  return written.success ? ok(undefined) : fail(MOBILE_COMMAND_FAILED);
}

// ---------------------------------------------------------------- recorder sessions of agent tests

const agentLaunches = new Set<string>();

export async function AgentRecorderSession(
  env: RecordingEnv,
  a: AgentRecorderArgs,
): Promise<Result<{ child: ChildHandle; debugPort: number }>> {
  const key = `${a.testId}:${a.port}`;
  if (agentLaunches.has(key)) {
    console.warn(`Browser launch already in progress for test ${a.testId}`);
    return fail(`Browser launch already in progress for test ${a.testId}`);
  }
  const video = agentVideoPath(targetDir(appData(env)), env.project.id, a.testId, env.now(), a.uuid());
  if (!video.success) return video;
  agentLaunches.add(key);
  const locatorPreference = await projectPreferencePathIfExists(env.pfs, "locator", env.project.path).catch(
    () => undefined,
  );
  const webAppPreference = await projectPreferencePathIfExists(env.pfs, "web-app", env.project.path).catch(
    () => undefined,
  );
  const args = agentRecorderArgs({
    url: a.url,
    port: a.port,
    dependenciesDir: dependenciesDir(appData(env)),
    targetDir: targetDir(appData(env)),
    projectId: env.project.id,
    locatorPreference: locatorPreference ?? undefined,
    webAppPreference: webAppPreference ?? undefined,
    videoPath: video.data,
  });
  const knownPages = new Map<string, string>();
  const pageData: unknown[] = [];
  return new Promise((resolve) => {
    let settled = false;
    let child: ChildHandle | undefined;
    const settle = (r: Result<{ child: ChildHandle; debugPort: number }>) => {
      if (settled) return;
      settled = true;
      agentLaunches.delete(key);
      resolve(r);
    };
    void env
      .spawn(
        CompanionProgram.RECORDER,
        args,
        {
          onStdout: (line) => {
            if (line.includes(R.browserOpened)) {
              const port = Number(jsonAfter<{ debugPort?: number }>(line, R.browserOpened)?.debugPort) || a.port;
              if (child && !settled) {
                a.onBrowserOpened?.();
                settle(ok({ child, debugPort: port }));
              }
            } else if (line.includes(R.videoPath))
              a.onVideo?.(line.slice(line.indexOf(R.videoPath) + R.videoPath.length).trim());
            else if (line.includes(R.pageData)) {
              const d = jsonAfter(line, R.pageData);
              if (d) pageData.push(d);
            } else if (line.includes(R.event)) {
              const event = jsonAfter<RecordedEvent>(line, R.event);
              if (!event) return;
              if (typeof event.page === "string") {
                const lower = event.page.toLowerCase();
                const known = knownPages.get(lower);
                if (known) event.page = known;
                else knownPages.set(lower, event.page);
              }
              a.onEvent?.(a.testId, event, pageData);
            }
          },
          onStderr: (line) => {
            if (line.includes(R.failure)) {
              a.onFailure?.(line);
              settle(fail(line));
            }
          },
          onClose: () => agentLaunches.delete(key),
        },
        dependenciesDir(appData(env)),
      )
      .then((spawned) => {
        if (!spawned.success) return settle(spawned);
        child = spawned.data;
        setTimeout(() => settle(ok({ child: spawned.data, debugPort: a.port })), 500);
      });
  });
}

export const isMobilePage = (type: FileType) => type === FileType.MOBILE_PAGE || type === FileType.MOBILE_COMPONENT;
