// The shared state every screen reads, with the defaults seen outside the providers.
import { createContext, useContext } from "react";
import { type UserPreferences, defaultUserPreferences } from "../core/preferences";
import { type ProjectConfig, emptyProjectConfig } from "../core/project";
import type { SessionUser } from "../core/web/client";
import type { FileEntry } from "../core/fileTypes";
import type { EditorPreferences } from "../core/preferences";
import { type Clipboard, emptyClipboard } from "../core/stepList";

type SetNumber = (value: number | ((old: number) => number)) => void;
const noop = () => undefined;

export const UserContext = createContext<{ user: SessionUser | undefined }>({ user: undefined });
export const ZoomOverrideContext = createContext<{ zoomOverride: boolean; setZoomOverride: (on: boolean) => void }>({ zoomOverride: false, setZoomOverride: noop });
export const GlobalMessageContext = createContext<{ showGlobalMessage: (text: string, durationMs?: number) => void }>({ showGlobalMessage: noop });
export const DebugModeContext = createContext<{ debugMode: boolean }>({ debugMode: false });
export const ReloadVersionContext = createContext<{ reloadVersion: number; setReloadVersion: SetNumber }>({ reloadVersion: 1, setReloadVersion: noop });
export const UserPreferenceContext = createContext<{
  userPreference: UserPreferences;
  updateUserPreference: (record: UserPreferences, reload: boolean) => Promise<void>;
}>({ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined });
export type NotificationType = "error" | "info" | "success" | "warning";
export const NotificationContext = createContext<{ notify: (n: { type: NotificationType; title: string }) => void }>({ notify: noop });
export const FileTreeVersionContext = createContext<{ fileTreeVersion: number; setFileTreeVersion: SetNumber }>({ fileTreeVersion: 0, setFileTreeVersion: noop });
export const ProjectContext = createContext<ProjectConfig>(emptyProjectConfig());

export const BuildFlags = Object.freeze({ APP_SETUP_SCRIPTS_ENABLED: false });

export const useUser = () => useContext(UserContext).user;
export const useUserPreference = () => useContext(UserPreferenceContext);
export const useReloadVersion = () => useContext(ReloadVersionContext);
export const useNotify = () => useContext(NotificationContext).notify;
export const useProject = () => useContext(ProjectContext);

// Shared state of the workspace that the step list reads; the workspace screen provides them.
// Outside a provider these defaults keep a list usable on its own.
export interface FileOpenState {
  setActiveFile: (entry: FileEntry | undefined) => void;
  onFileOpen: (entry: FileEntry) => void;
  onFileClose: (entry: FileEntry) => void;
}
export const FileOpenContext = createContext<FileOpenState>({ setActiveFile: noop, onFileOpen: noop, onFileClose: noop });

export const HighlightContext = createContext<{ highlight: string; setHighlight: (text: string) => void }>({ highlight: "", setHighlight: noop });

export const ClipboardContext = createContext<{ clipboard: Clipboard; setClipboard: (c: Clipboard) => void }>({ clipboard: emptyClipboard(), setClipboard: noop });

export const EditorPreferenceContext = createContext<{ editorPreference: EditorPreferences }>({ editorPreference: {} });

export interface BreakpointData {
  filePath?: string;
  fnName?: string;
  stepIndex?: number;
}
export const RunContext = createContext<{ runId: number; isRunning: boolean; breakpointData?: BreakpointData }>({ runId: -1, isRunning: false });

export const RecorderContext = createContext<{
  testType: string;
  recorderMode?: string;
  recordedResult?: unknown;
  swappedElements: Map<number, string>;
  renamedElements?: Record<string, string>;
}>({ testType: "web", swappedElements: new Map() });

export const useClipboard = () => useContext(ClipboardContext);
export const useHighlight = () => useContext(HighlightContext);
export const useEditorPreference = () => useContext(EditorPreferenceContext).editorPreference;
