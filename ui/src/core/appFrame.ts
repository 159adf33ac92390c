// The application frame's state: what the root holds between the start sequence, the native
// menu events and the screens, as one record changed only by events. `appStep` is pure; the
// effects it asks for (analytics, a session check, writes, zoom) are run by the root.
import type { UserPreferences } from "./preferences";
import { defaultUserPreferences } from "./preferences";
import {
  type Screen,
  type Session,
  applyLoginComplete,
  applySessionCheck,
  chooseScreen,
  initialSession,
} from "./session";
import type { SessionCheck } from "./web/client";

/** One companion program in the start-up check. */
export interface DependencyEntry {
  dependency: string;
  completed: boolean;
  status: string;
}

export interface SetupNotice {
  message?: string;
  error?: string;
}

export interface Architecture {
  systemArch: string;
  appArch: string;
  mismatch: boolean;
}

export type DebugDialogMode = "start" | "share" | undefined;

export interface AppState {
  session: Session;
  userPreference: UserPreferences | undefined;
  preferencesLoading: boolean;
  dependencies: DependencyEntry[];
  dependencyCheckDone: boolean;
  setupNotice: SetupNotice;
  /** Bumped to reload the screens and run the session check again. */
  reloadVersion: number;
  fileTreeVersion: number;
  debugMode: boolean;
  debugDialog: { mode: DebugDialogMode; payload: string };
  issueDialog: { open: boolean; payload: string };
  resetDialog: boolean;
  aboutDialog: boolean;
  /** A recording holds the page at 100 % while it runs. */
  zoomOverride: boolean;
  globalMessage: string;
  architecture: Architecture | undefined;
  offline: boolean;
  checkStarted: boolean;
}

export const initialAppState = (dependencies: DependencyEntry[] = []): AppState => ({
  session: initialSession(),
  userPreference: undefined,
  preferencesLoading: true,
  dependencies,
  dependencyCheckDone: false,
  setupNotice: {},
  reloadVersion: 1,
  fileTreeVersion: 0,
  debugMode: false,
  debugDialog: { mode: undefined, payload: "" },
  issueDialog: { open: false, payload: "" },
  resetDialog: false,
  aboutDialog: false,
  zoomOverride: false,
  globalMessage: "",
  architecture: undefined,
  offline: false,
  checkStarted: false,
});

export type NumberUpdate = number | ((old: number) => number);

export type AppEvent =
  | { type: "sessionCheckStarted" }
  | { type: "sessionChecked"; check: SessionCheck }
  /** The native `login_complete` event. */
  | { type: "loginComplete"; payload: unknown }
  /** The start sequence read (and rewrote) the preferences. */
  | { type: "preferencesRead"; record: UserPreferences }
  | { type: "preferencesUnreadable" }
  /** A preference write went through; the record is what was written. */
  | { type: "preferencesWritten"; record: UserPreferences }
  | { type: "closeProject" }
  | { type: "dependencies"; dependencies: DependencyEntry[]; notice?: SetupNotice }
  | { type: "dependencyCheckDone" }
  | { type: "reloadVersion"; update: NumberUpdate }
  | { type: "fileTreeVersion"; update: NumberUpdate }
  | { type: "issueDialog"; open: true; payload: string }
  | { type: "issueDialog"; open: false }
  | { type: "resetDialog"; open: boolean }
  | { type: "aboutDialog"; open: boolean }
  /** The menu's "Enable Debug Mode": the old log goes first, then debug mode starts. */
  | { type: "debugRequested" }
  | { type: "debugStarted" }
  | { type: "debugShared"; payload: string }
  | { type: "debugDialogClosed" }
  | { type: "zoomOverride"; on: boolean }
  | { type: "globalMessage"; text: string }
  | { type: "architecture"; architecture: Architecture }
  | { type: "online"; online: boolean };

export type AppEffect =
  | { type: "identifyUser"; id: string }
  | { type: "sessionCheck" }
  | { type: "writePreferences"; record: UserPreferences; reload: boolean }
  /** The page zoom as a factor (1 is 100 %). */
  | { type: "applyZoom"; factor: number }
  | { type: "showGlobalMessage"; text: string }
  | { type: "clearDebugLog" };

export interface AppStep {
  state: AppState;
  effects: AppEffect[];
}

const update = (old: number, u: NumberUpdate) => (typeof u === "function" ? u(old) : u);

const zoomOf = (state: AppState): AppEffect[] =>
  state.zoomOverride
    ? [{ type: "applyZoom", factor: 1 }]
    : state.userPreference?.zoomLevel
      ? [{ type: "applyZoom", factor: state.userPreference.zoomLevel / 100 }]
      : [];

/** The next state and the effects one event asks for. */
export function appStep(state: AppState, event: AppEvent): AppStep {
  const next = (patch: Partial<AppState>, effects: AppEffect[] = []): AppStep => ({
    state: { ...state, ...patch },
    effects,
  });
  switch (event.type) {
    case "sessionCheckStarted":
      return next({ checkStarted: true });
    case "sessionChecked":
    case "loginComplete": {
      const step =
        event.type === "sessionChecked"
          ? applySessionCheck(state.session, event.check)
          : applyLoginComplete(state.session, event.payload);
      const effects: AppEffect[] = [];
      if (step.identify) effects.push({ type: "identifyUser", id: step.identify });
      if (step.recheck) effects.push({ type: "sessionCheck" });
      return next({ session: step.session }, effects);
    }
    case "preferencesRead": {
      const s = { ...state, userPreference: event.record, preferencesLoading: false };
      return { state: s, effects: s.zoomOverride ? [] : zoomOf(s) };
    }
    case "preferencesUnreadable":
      return next({ userPreference: defaultUserPreferences(), preferencesLoading: false });
    case "preferencesWritten": {
      const before = state.userPreference?.zoomLevel;
      const zoom = event.record.zoomLevel;
      const effects: AppEffect[] = [];
      if (zoom && zoom !== before) {
        if (!state.zoomOverride) effects.push({ type: "applyZoom", factor: zoom / 100 });
        effects.push({ type: "showGlobalMessage", text: `${zoom}%` });
      }
      return next({ userPreference: event.record }, effects);
    }
    case "closeProject": {
      const current = state.userPreference ?? defaultUserPreferences();
      return next({}, [{ type: "writePreferences", record: { ...current, lastOpenProject: "" }, reload: true }]);
    }
    case "dependencies":
      return next(
        event.notice
          ? { dependencies: event.dependencies, setupNotice: event.notice }
          : { dependencies: event.dependencies },
      );
    case "dependencyCheckDone":
      return next({ dependencyCheckDone: true });
    case "reloadVersion":
      return next({ reloadVersion: update(state.reloadVersion, event.update) });
    case "fileTreeVersion":
      return next({ fileTreeVersion: update(state.fileTreeVersion, event.update) });
    case "issueDialog":
      return next({ issueDialog: event.open ? { open: true, payload: event.payload } : { open: false, payload: "" } });
    case "resetDialog":
      return next({ resetDialog: event.open });
    case "aboutDialog":
      return next({ aboutDialog: event.open });
    case "debugRequested":
      if (state.debugMode) return next({ debugDialog: { mode: "start", payload: "" } });
      return next({}, [{ type: "clearDebugLog" }]);
    case "debugStarted":
      return next({ debugMode: true, debugDialog: { mode: "start", payload: "" } });
    case "debugShared":
      return next({ debugMode: false, debugDialog: { mode: "share", payload: event.payload } });
    case "debugDialogClosed":
      return next({ debugDialog: { mode: undefined, payload: "" } });
    case "zoomOverride": {
      if (event.on === state.zoomOverride) return next({});
      const s = { ...state, zoomOverride: event.on };
      return { state: s, effects: zoomOf(s) };
    }
    case "globalMessage":
      return next({ globalMessage: event.text });
    case "architecture":
      return next({ architecture: event.architecture });
    case "online":
      return next({ offline: !event.online });
  }
}

/** The screen the root shows. */
export function screenOf(state: AppState): Screen {
  return chooseScreen({
    architectureMismatch: !!state.architecture?.mismatch,
    hasPreferences: !!state.userPreference,
    preferencesLoading: state.preferencesLoading,
    offline: state.offline && state.checkStarted,
    sessionState: state.session.state,
    dependenciesComplete: state.dependencyCheckDone && state.dependencies.every((d) => d.completed),
    lastOpenProject: state.userPreference?.lastOpenProject ?? "",
  });
}

/** The native menu events the frame answers, as frame events. */
export function menuEvent(name: string, payload: unknown): AppEvent | undefined {
  const text = () => String(payload ?? "");
  switch (name) {
    case "login_complete":
      return { type: "loginComplete", payload };
    case "close_project":
    case "open_project":
      return { type: "closeProject" };
    case "report_issue":
      return { type: "issueDialog", open: true, payload: text() };
    case "reset_dependency":
      return { type: "resetDialog", open: true };
    case "enable_debug_mode":
      return { type: "debugRequested" };
    case "share_debug_logs":
      return { type: "debugShared", payload: text() };
    case "about":
      return { type: "aboutDialog", open: true };
  }
  return undefined;
}

export const FRAME_MENU_EVENTS = [
  "login_complete",
  "close_project",
  "open_project",
  "report_issue",
  "reset_dependency",
  "enable_debug_mode",
  "share_debug_logs",
  "about",
] as const;
