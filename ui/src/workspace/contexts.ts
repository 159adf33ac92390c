// The shared state every screen reads, with the defaults seen outside the providers.
import { createContext, useContext } from "react";
import type { FileEntry } from "../core/fileTypes";
import { type EditorPreferences, type UserPreferences, defaultUserPreferences } from "../core/preferences";
import type { FileWriteError, ProjectFs } from "../core/projectFs";
import { type ProjectConfig, emptyProjectConfig } from "../core/project";
import type { SessionUser } from "../core/web/client";
import type { ImportEntry, ImportStatus } from "../core/ai/apiImport";
import { type FeatureHistoryOps, unavailableFeatureHistory } from "../core/feature/history";

type SetNumber = (value: number | ((old: number) => number)) => void;
const noop = () => undefined;

export const UserContext = createContext<{ user: SessionUser | undefined }>({ user: undefined });
export const ZoomOverrideContext = createContext<{ zoomOverride: boolean; setZoomOverride: (on: boolean) => void }>({
  zoomOverride: false,
  setZoomOverride: noop,
});
export const GlobalMessageContext = createContext<{ showGlobalMessage: (text: string, durationMs?: number) => void }>({
  showGlobalMessage: noop,
});
export const DebugModeContext = createContext<{ debugMode: boolean }>({ debugMode: false });
export const ReloadVersionContext = createContext<{ reloadVersion: number; setReloadVersion: SetNumber }>({
  reloadVersion: 1,
  setReloadVersion: noop,
});
export type PreferenceUpdate = (latest: UserPreferences) => UserPreferences;
export const UserPreferenceContext = createContext<{
  userPreference: UserPreferences;
  /** A record, or an update of the latest one (for writers that change one member). */
  updateUserPreference: (record: UserPreferences | PreferenceUpdate, reload: boolean) => Promise<void>;
}>({ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined });
export type NotificationType = "error" | "info" | "success" | "warning";
export const NotificationContext = createContext<{ notify: (n: { type: NotificationType; title: string }) => void }>({
  notify: noop,
});
export const FileTreeVersionContext = createContext<{ fileTreeVersion: number; setFileTreeVersion: SetNumber }>({
  fileTreeVersion: 0,
  setFileTreeVersion: noop,
});
export const ProjectContext = createContext<ProjectConfig>(emptyProjectConfig());

export const BuildFlags = Object.freeze({ APP_SETUP_SCRIPTS_ENABLED: false });

export const useUser = () => useContext(UserContext).user;
export const useUserPreference = () => useContext(UserPreferenceContext);
export const useReloadVersion = () => useContext(ReloadVersionContext);
export const useNotify = () => useContext(NotificationContext).notify;
export const useProject = () => useContext(ProjectContext);

// ---- The workspace's shared state (provided by the main screen and the editor host). ----

/** A setter in React's form: a value or an update of the old one. */
export type Setter<T> = (value: T | ((old: T) => T)) => void;
/** `setX` for every member `x` of a state record. */
export type SettersOf<T> = { [K in keyof T & string as `set${Capitalize<K>}`]-?: Setter<T[K]> };
/** A record of values, each with its setter, as a context carries it. */
export type StateWithSetters<T> = T & SettersOf<T>;

/** The state with a do-nothing setter per member: the value seen outside a provider. */
export function withNoopSetters<T extends object>(values: T): StateWithSetters<T> {
  const out: Record<string, unknown> = { ...(values as Record<string, unknown>) };
  for (const key of Object.keys(values)) out[`set${key.charAt(0).toUpperCase()}${key.slice(1)}`] = noop;
  return out as StateWithSetters<T>;
}

export interface FileErrorRecord {
  errorCode: FileWriteError;
  filePath?: string;
}
export const FileErrorContext = createContext<{
  fileError: FileErrorRecord | undefined;
  setFileError: (error: FileErrorRecord | undefined) => void;
}>({
  fileError: undefined,
  setFileError: noop,
});

export interface FileOpenActions {
  setActiveFile: (entry: FileEntry) => void;
  onFileOpen: (entry: FileEntry) => void;
  onFileClose: (entry: FileEntry) => void;
}
/** The project's file access; the workspace provides the shell's, tests an in-memory one. */
export const ProjectFsContext = createContext<ProjectFs | undefined>(undefined);

export const FileOpenContext = createContext<FileOpenActions>({
  setActiveFile: noop,
  onFileOpen: noop,
  onFileClose: noop,
});

export const DEFAULT_NAV_TAB = "test_case";
export const NavTabContext = createContext<{ activeNavTab: string; setActiveNavTab: (id: string) => void }>({
  activeNavTab: DEFAULT_NAV_TAB,
  setActiveNavTab: noop,
});

/** `setHighlight` shows the text and clears it 3 s later. */
export const HIGHLIGHT_MS = 3000;
export const HighlightContext = createContext<{ highlight: string; setHighlight: (text: string) => void }>({
  highlight: "",
  setHighlight: noop,
});

export type ClipboardEntry =
  | { type: "undefined" }
  | { type: "steps"; data: unknown[]; metadata: { testType: string } }
  | { type: "element"; data: unknown; source?: string }
  | { type: "page_fn" | "api"; data: unknown };
export const EMPTY_CLIPBOARD: ClipboardEntry = Object.freeze({ type: "undefined" });
export const ClipboardContext = createContext<{
  clipboard: ClipboardEntry;
  setClipboard: (entry: ClipboardEntry) => void;
}>({ clipboard: EMPTY_CLIPBOARD, setClipboard: noop });

export const EditorPreferenceContext = createContext<{
  editorPreference: EditorPreferences;
  setEditorPreference: (record: EditorPreferences) => void;
}>({
  editorPreference: {},
  setEditorPreference: noop,
});

export interface TestCounts {
  total: number;
  completed: number;
  passed: number;
}

/** A started companion program as the run and recorder state keep it (the shell's `Child`). */
export interface ChildHandle {
  readonly id: string;
  readonly pid: number;
  write(data: string | Uint8Array): Promise<void>;
  kill(): Promise<void>;
}

/** Run state; the members' meaning belongs to the run panel, the workspace only holds them. */
export interface RunState {
  runId: number;
  isRunning: boolean;
  showLogs: boolean;
  testCounts: TestCounts;
  logs: unknown[];
  backupLocatorsUsed: Record<string, unknown>[];
  fallbackLocatorsUsed: Record<string, unknown>[];
  execChild: ChildHandle | undefined;
  logsHeight: number;
  breakpointData: unknown[] | undefined;
  openLocatorFixModal: boolean;
  executionData: { sessionId?: string; score?: unknown } | undefined;
}
export const initialRunState = (): RunState => ({
  runId: -1,
  isRunning: false,
  showLogs: false,
  testCounts: { total: 0, completed: 0, passed: 0 },
  logs: [],
  backupLocatorsUsed: [],
  fallbackLocatorsUsed: [],
  execChild: undefined,
  logsHeight: 24,
  breakpointData: undefined,
  openLocatorFixModal: false,
  executionData: undefined,
});
export type RunContextValue = StateWithSetters<RunState>;
export const RunContext = createContext<RunContextValue>(withNoopSetters(initialRunState()));

export type RecorderMode =
  | "loading"
  | "inline_loading"
  | "opening_browser"
  | "running_test"
  | "recording"
  | "picking"
  | "inline_picking"
  | "show_steps"
  | "error"
  | "downloading";
/** The modes in which the recorder dialog takes the whole workspace. */
export const FULL_SCREEN_RECORDER_MODES: readonly RecorderMode[] = [
  "loading",
  "opening_browser",
  "downloading",
  "running_test",
  "recording",
  "picking",
  "show_steps",
  "error",
];

export interface RecorderState {
  actions: unknown[];
  pageStates: {
    currentWindow: number;
    currentTab: number;
    currentFrame: string | undefined;
    allWindows: { id: number; tabs: { id: number }[] }[];
  };
}
export const emptyRecorderState = (): RecorderState => ({
  actions: [],
  pageStates: { currentWindow: 1, currentTab: 1, currentFrame: undefined, allWindows: [] },
});

/** Recording state; its meaning belongs to the recorder screens. */
export interface RecorderValues {
  testType: string | undefined;
  recorderMode: RecorderMode | undefined;
  recorderType: "steps" | "element" | "nodes" | undefined;
  resetWindowProps: { width: number; height: number; x?: number; y?: number };
  recorderChild: ChildHandle | undefined;
  recordedEvents: RecorderState;
  recordedResult: Record<string, unknown> | undefined;
  source: { test?: FileEntry; page?: FileEntry; replayedSteps?: unknown[] } | undefined;
  hoverAndPick: boolean;
  updateElement: string;
  recorderError: string;
  deletedStepIndexes: number[];
  renamedElements: { currentValue: string; newValue: string }[];
  waitForEvent: { action: string; payload: Record<string, unknown>; status?: string };
  execLogs: unknown[];
  nodeData: Record<string, unknown>;
  mobileData: Record<string, unknown> & { os?: string; loading?: boolean; commandFile?: string };
  allElements: unknown[];
  swappedElements: Map<string, unknown>;
  saveAsNewElements: boolean;
}
export const initialRecorderValues = (): RecorderValues => ({
  testType: "web",
  recorderMode: undefined,
  recorderType: undefined,
  resetWindowProps: { width: 0, height: 0 },
  recorderChild: undefined,
  recordedEvents: emptyRecorderState(),
  recordedResult: undefined,
  source: undefined,
  hoverAndPick: false,
  updateElement: "",
  recorderError: "",
  deletedStepIndexes: [],
  renamedElements: [],
  waitForEvent: { action: "", payload: {} },
  execLogs: [],
  nodeData: {},
  mobileData: {},
  allElements: [],
  swappedElements: new Map(),
  saveAsNewElements: false,
});
/** Picking one element of a page in the browser (web) or on a device (mobile, with the chosen system). */
export interface PickElementRequest {
  page: FileEntry;
  element: string;
  testType: string;
  mobile?: { os: string; profile?: unknown; app?: unknown };
}
export type RecorderContextValue = StateWithSetters<RecorderValues> & {
  dismissRecorder: () => void;
  /** Offered by the recorder once it can pick; the page editor hides its entry without it. */
  pickElement?: (request: PickElementRequest) => Promise<void>;
};
export const RecorderContext = createContext<RecorderContextValue>({
  ...withNoopSetters(initialRecorderValues()),
  dismissRecorder: noop,
});

export const AgentReportContext = createContext<{
  agentReportServerChild: ChildHandle | undefined;
  setAgentReportServerChild: Setter<ChildHandle | undefined>;
}>({
  agentReportServerChild: undefined,
  setAgentReportServerChild: noop,
});

export const useFileError = () => useContext(FileErrorContext);
export const useFileOpen = () => useContext(FileOpenContext);
export const useNavTab = () => useContext(NavTabContext);
export const useHighlight = () => useContext(HighlightContext);
export const useClipboard = () => useContext(ClipboardContext);
export const useEditorPreference = () => useContext(EditorPreferenceContext);
export const useRunState = () => useContext(RunContext);
export const useRecorder = () => useContext(RecorderContext);
export const useAgentReport = () => useContext(AgentReportContext);
export const useProjectFs = () => useContext(ProjectFsContext);

// ---- AI import of APIs and feature history (filled by the ai area's providers). ----

export interface ApiImportState {
  history: Record<string, ImportEntry>;
  generationStatus: ImportStatus;
  isModalOpen: boolean;
  FailedAPIs: string[];
}
export type ApiImportContextValue = StateWithSetters<ApiImportState> & {
  /** Runs the import of the typed documentation; the entries show its progress. */
  startImport: (args: {
    projectPath: string;
    projectId: string;
    input: unknown;
    onClearInput?: () => void;
    onFinished?: () => void;
  }) => Promise<void>;
  stopImport: () => void;
};
export const ApiImportContext = createContext<ApiImportContextValue>({
  ...withNoopSetters<ApiImportState>({ history: {}, generationStatus: "null", isModalOpen: false, FailedAPIs: [] }),
  startImport: async () => undefined,
  stopImport: noop,
});
export const useApiImport = () => useContext(ApiImportContext);

export type FeatureHistoryContextValue = FeatureHistoryOps & { historyEvent: number };
export const FeatureHistoryContext = createContext<FeatureHistoryContextValue>({
  ...unavailableFeatureHistory(),
  historyEvent: 0,
});
export const useFeatureHistory = () => useContext(FeatureHistoryContext);
