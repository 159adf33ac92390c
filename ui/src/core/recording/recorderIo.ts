// What the interface says to the recorder and the picker sessions, and what it keeps for them:
// the recorder's options, stored browser storage states, command lines and stdin lines.
import { joinPath } from "../fileSystem";
import { validateFileName } from "../names";
import { ProjectLayout } from "../project";
import type { ProjectFs } from "../projectFs";
import { type Result, fail, ok } from "../result";
import { RecorderCommand } from "../runner/commandLines";
import { isInside, safeSegment } from "../runner/panel";

export { RecorderCommand };

// ---------------------------------------------------------------- recorder options

export interface RecorderPreferences {
  browser: "CHROMIUM" | "CHROME" | "EDGE" | string;
  resolution?: { x: number; y: number };
  runHooks?: boolean;
  urlLoadTimeout?: number;
}
export const DEFAULT_URL_LOAD_TIMEOUT = 30;
export const RecorderPanelWidth = 500;
export const recorderPreferencePath = (appDataDir: string) =>
  joinPath(appDataDir, ".preferences", "recorder.preference");

export async function readRecorderPreferences(pfs: ProjectFs): Promise<RecorderPreferences> {
  const read = await pfs.readJsonFile<Partial<RecorderPreferences>>(recorderPreferencePath(pfs.env.appDataDir));
  const data = read.success && read.data && typeof read.data === "object" ? read.data : {};
  return { ...data, browser: data.browser ?? "CHROMIUM" };
}

export async function writeRecorderPreferences(pfs: ProjectFs, prefs: Partial<RecorderPreferences>) {
  return pfs.writeJsonFile(
    { ...prefs, browser: prefs.browser ?? "CHROMIUM" },
    recorderPreferencePath(pfs.env.appDataDir),
    true,
  );
}

// ---------------------------------------------------------------- storage states

const checkName = (what: string, name: string): Result<string> => {
  const v = validateFileName(name);
  return v.valid ? ok(name) : fail(`${what} ${v.error}`);
};

export function storageStatePath(projectDir: string, environment: string, name: string): Result<string> {
  const env = checkName("Environment name", environment);
  if (!env.success) return env;
  const file = checkName("Storage state name", name);
  if (!file.success) return file;
  return ok(joinPath(projectDir, ProjectLayout.storageState(environment, name)));
}

export async function saveStorageState(
  pfs: ProjectFs,
  projectDir: string,
  environment: string,
  name: string,
  state: unknown,
): Promise<Result<string>> {
  const path = storageStatePath(projectDir, environment, name);
  if (!path.success) return path;
  const written = await pfs.writeJsonFile(state, path.data, true);
  return written.success ? ok(path.data) : fail(`Unable to write ${path.data}`);
}

/** The state stored for the environment, else the one of "default". */
export async function readStorageState(
  pfs: ProjectFs,
  projectDir: string,
  environment: string,
  name: string,
): Promise<Result<unknown>> {
  for (const env of environment === "default" ? ["default"] : [environment, "default"]) {
    const path = storageStatePath(projectDir, env, name);
    if (!path.success) return path;
    const read = await pfs.readJsonFile(path.data);
    if (read.success) return ok(read.data);
  }
  return fail(`Unable to read storage state ${name}`);
}

export interface WaitForEvent {
  action: string;
  payload: Record<string, unknown>;
  status?: { success: boolean; error?: string; message?: string } | string;
}

/** The recorder's answer to a pending storage-state or cookie request, as the status to show. */
export async function resolveStorageStateEvent(
  event: { action: string; payload?: unknown },
  waiting: WaitForEvent,
  save: (name: string, state: unknown) => Promise<Result<string>>,
): Promise<{ success: boolean; error?: string }> {
  const payload = (event.payload && typeof event.payload === "object" ? event.payload : {}) as Record<string, unknown>;
  if (event.action === "get_storage_state") {
    if (payload.storageState === undefined) return { success: false, error: "No storage state found" };
    const custom = (payload.customData ?? {}) as Record<string, unknown>;
    const requested = ((waiting.payload.returnData ?? {}) as Record<string, unknown>).fileName;
    const name =
      typeof custom.fileName === "string" && custom.fileName !== "" ? custom.fileName : String(requested ?? "");
    const saved = await save(name, payload.storageState);
    return saved.success ? { success: true } : { success: false, error: saved.error };
  }
  return {
    success: payload.success === true,
    ...(typeof payload.error === "string" && payload.error !== "" ? { error: payload.error } : {}),
  };
}

export const isStorageStateAction = (action: string) =>
  action === "get_storage_state" || action === "set_storage_state" || action === "add_cookie";

// ---------------------------------------------------------------- command lines

export interface RecorderArgsInput {
  url?: string;
  type: "steps" | "element" | "nodes";
  dependenciesDir: string;
  targetDir: string;
  projectId?: string;
  saveHtml: boolean;
  prefs: RecorderPreferences;
  locatorPreference?: string;
  webAppPreference?: { path: string; flutterApp?: boolean; enableWebSecurity?: boolean };
  /** The test has steps or hooks run: the replay attaches through this port. */
  replayPort: boolean;
}

export function recorderArgs(i: RecorderArgsInput): string[] {
  const args = [i.url ? `url=${i.url}` : ""];
  if (i.type === "element") args.push("pickElement");
  args.push(`"chromiumDir=${i.dependenciesDir}"`, `targetPath=${i.targetDir}`);
  if (i.projectId) args.push(`projId=${i.projectId}`);
  if (i.saveHtml) args.push("saveHtml");
  const r = i.prefs.resolution;
  args.push(r && r.x > 0 && r.y > 0 ? `size=${r.x}x${r.y}` : `position=${RecorderPanelWidth}x0`);
  args.push(`browser=${(i.prefs.browser || "CHROMIUM").toLowerCase()}`);
  if (i.prefs.urlLoadTimeout) args.push(`pageLoadTimeout=${i.prefs.urlLoadTimeout * 1000}`);
  if (i.locatorPreference) args.push(`locatorPreference=${i.locatorPreference}`);
  if (i.webAppPreference) {
    args.push(`webAppPreference=${i.webAppPreference.path}`);
    if (i.webAppPreference.flutterApp) args.push("unlockFlutter=true");
    if (i.webAppPreference.enableWebSecurity) args.push("browserOpts=enableWebSecurity:true");
  }
  if (i.replayPort) args.push("port=9222");
  return args;
}

/** One stdin line: command "::" first "::" second. Objects go as compact JSON; a line break in a value is refused. */
export function recorderCommandText(command: RecorderCommand, first?: unknown, second?: unknown): Result<string> {
  const arg = (v: unknown): Result<string | undefined> => {
    if (v === undefined) return ok(undefined);
    const s = typeof v === "string" ? v : JSON.stringify(v);
    return /[\r\n]/.test(s) ? fail(`A recorder command cannot carry a line break: ${command}`) : ok(s);
  };
  const a = arg(first);
  if (!a.success) return a;
  const b = arg(second);
  if (!b.success) return b;
  return ok(`${command}::${a.data ?? "_"}::${b.data ?? ""}\n`);
}

/** Where the next command goes: window "__" tab. */
export const windowTabOf = (window: number, tab: number) => `${window}__${tab}`;

export const MOBILE_COMMAND_FAILED = "Unable to perform action on device! Please close and record again.";
export const mobileCommandText = (command: string, args?: unknown): string =>
  args === undefined ? command : `${command} ${JSON.stringify(args)}`;

/** A command file the runner names may only lie in the application data or temp folder. */
export const commandFileAllowed = (path: string, appDataDir: string, tempDir: string): boolean =>
  isInside(path, appDataDir) || isInside(path, tempDir);

// ---------------------------------------------------------------- mobile picker and agent sessions

export const PICKER_SESSION_TEST = "QZP_START_MOBILE_ELEMENT_PICKER_SESSION:";
export const pickerProfilePath = (appDataDir: string) =>
  joinPath(appDataDir, "appium-picker-session", "qzp-appium-session-profile.json");

export function pickerSessionProfile(
  profile: Record<string, unknown>,
  os: string | undefined,
): Record<string, unknown> {
  const timeouts = (profile.timeouts && typeof profile.timeouts === "object" ? profile.timeouts : {}) as Record<
    string,
    unknown
  >;
  return {
    ...profile,
    runLocation: "LOCAL",
    testType: "mobile",
    parallelism: 1,
    mobileOs: os ?? profile.mobileOs,
    timeouts: { ...timeouts, testTimeout: 28800, inactivityTimeout: 7200 },
  };
}

export function agentVideoPath(
  targetDir: string,
  projectId: string,
  testId: string,
  now: number,
  uuid: string,
): Result<string> {
  if (!safeSegment(projectId) || !safeSegment(testId)) return fail("The project and test ids must be plain names");
  return ok(joinPath(targetDir, projectId, "tavik-ai-screen-recordings", `${testId}-${now}-${uuid}.webm`));
}

export function agentRecorderArgs(i: {
  url: string;
  port: number;
  dependenciesDir: string;
  targetDir: string;
  projectId: string;
  locatorPreference?: string;
  webAppPreference?: string;
  videoPath: string;
}): string[] {
  const args = [`url=${i.url}`, `"chromiumDir=${i.dependenciesDir}"`, `"port=${i.port}"`];
  if (i.locatorPreference) args.push(`locatorPreference=${i.locatorPreference}`);
  args.push(`targetPath=${i.targetDir}`, `projId=${i.projectId}`);
  if (i.webAppPreference) args.push(`webAppPreference=${i.webAppPreference}`);
  args.push(`"videoPath=${i.videoPath}"`);
  return args;
}

// ---------------------------------------------------------------- recorder output

export const RecorderMarkers = {
  browserOpened: "[[QZP Browser Opened]]",
  missingBrowser: "[[QZP Missing Browser]]",
  error: "[[QZP Error]]",
  dependencies: "[[QZP Dependencies Downloaded]]",
  event: "[[QZP Event]]",
  browserEvent: "[[QZP Browser Event]]",
  pageData: "[[QZP PageData]]",
  videoPath: "[[QZP Video Path]]",
  failure: "[[QZP Recorder Failure]]",
  replayDone: "[[QZP Remote-Execution Done]]",
  aiStepsEnd: "[[QZP-AI-STEPS-END]]",
  launchNewWindow: "[[QZP Remote-Execution COMMAND launch_new_window]]",
  setStorageState: "[[QZP Remote-Execution COMMAND set_storage_state]]",
  addCookie: "[[QZP Remote-Execution COMMAND add_cookie]]",
  autoheal: "[AUTOHEAL_DATA]",
  mobileOpened: "[[QZP Mobile Opened]]",
  mobileState: "[[QZP Mobile State]]",
  mobileFile: "[[QZP Mobile Recorder FILE]]",
  pickerSession: "[APPIUM-PICKER-SESSION]",
  recorderError: "[RECORDER-ERROR]",
} as const;

/** The JSON after a marker, or undefined when it does not read. */
export function jsonAfter<T = Record<string, unknown>>(line: string, marker: string): T | undefined {
  const at = line.indexOf(marker);
  if (at < 0) return undefined;
  try {
    const value = JSON.parse(line.slice(at + marker.length).trim());
    return value && typeof value === "object" ? (value as T) : undefined;
  } catch {
    return undefined;
  }
}

/** A mobile session's error line, if this is one. */
export function mobileErrorOf(line: string): string | undefined {
  const r = line.lastIndexOf(RecorderMarkers.recorderError);
  if (r >= 0) return line.slice(r + RecorderMarkers.recorderError.length).trim();
  if (line.includes(":: [ERROR]") && line.includes("available port")) {
    const end = line.indexOf(":: [ERROR]");
    const start = line.lastIndexOf("]]", end);
    return line.slice(start < 0 ? 0 : start + 2, end).trim();
  }
  return undefined;
}
