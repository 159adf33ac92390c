// The recorder panel's own state beside the recording session (its messages, the step waiting
// for an element, the comment being typed, the open dialogs, the save under way) as a reducer,
// and the panel's pure decisions.
import type { Step } from "../steps";
import type { DetailedStep } from "../testCase";
import { elementReference } from "./elements";
import { type PageStates, type RecordedResult, unnamedReference } from "./model";
import type { TemplateEffect } from "./templates";

export type StorageKind = "save" | "load" | "cookie";

export interface RecordedLiteralsAsk {
  urls: string[];
  others: string[];
  hasEnvironment: boolean;
}

export interface RecorderPanelState {
  error: string;
  /** The first-use hint above an empty recording. */
  hint: boolean;
  saving: boolean;
  /** The review's search for reusable functions is running. */
  searching: boolean;
  /** The comment being typed; absent while no comment is open. */
  comment?: string;
  storage?: StorageKind;
  /** The recorded literals offered as constants before the save. */
  constants?: RecordedLiteralsAsk;
  /** The replayed test's detailed steps. */
  detailed: DetailedStep[];
  /** A validation step waiting for its element to be picked. */
  pending?: Step;
  /** A node's recording: once its pages are written, its steps become page functions. */
  nodeSteps?: Step[];
  /** Picking on the device view. */
  picking: boolean;
  /** The window and tab chosen for the extra actions; absent follows the recorder's current one. */
  target?: { window: number; tab: number };
}

export const initialRecorderPanel = (): RecorderPanelState => ({
  error: "",
  hint: true,
  saving: false,
  searching: false,
  detailed: [],
  picking: false,
});

export type RecorderPanelAction =
  | { type: "error"; error: string }
  | { type: "dismissHint" }
  | { type: "searching"; on: boolean }
  | { type: "comment"; text: string | undefined }
  | { type: "storage"; kind: StorageKind | undefined }
  | { type: "askConstants"; ask: RecordedLiteralsAsk }
  | { type: "detailedRead"; steps: DetailedStep[] }
  /** The recording has another number of steps: a pending step was recorded. */
  | { type: "stepsArrived" }
  | { type: "templateChosen"; step: Step; effect: TemplateEffect }
  | { type: "picking"; on: boolean }
  | { type: "window"; window: number; windows: PageStates["allWindows"] }
  | { type: "tab"; window: number; tab: number }
  | { type: "saveStarted" }
  | { type: "saveFailed"; error: string }
  | { type: "saved"; nodeSteps?: Step[] };

export function recorderPanelReducer(state: RecorderPanelState, action: RecorderPanelAction): RecorderPanelState {
  switch (action.type) {
    case "error":
      return { ...state, error: action.error };
    case "dismissHint":
      return { ...state, hint: false };
    case "searching":
      return { ...state, searching: action.on };
    case "comment":
      return { ...state, comment: action.text };
    case "storage":
      return { ...state, storage: action.kind };
    case "askConstants":
      return { ...state, constants: action.ask };
    case "detailedRead":
      return { ...state, detailed: action.steps };
    case "stepsArrived":
      return state.pending ? { ...state, pending: undefined } : state;
    case "templateChosen":
      // A step recorded at once waits for nothing.
      if (action.effect.kind === "record") return state;
      return { ...state, pending: action.step, picking: action.effect.kind === "pick_on_device" || state.picking };
    case "picking":
      return { ...state, picking: action.on };
    case "window":
      return {
        ...state,
        target: { window: action.window, tab: action.windows.find((x) => x.id === action.window)?.tabs[0]?.id ?? 1 },
      };
    case "tab":
      return { ...state, target: { window: action.window, tab: action.tab } };
    case "saveStarted":
      return { ...state, constants: undefined, saving: true, error: "" };
    case "saveFailed":
      return { ...state, saving: false, error: action.error };
    case "saved":
      return { ...state, saving: false, nodeSteps: action.nodeSteps ?? state.nodeSteps };
  }
}

/** The window and tab the extra actions go to. */
export const recorderTarget = (state: Pick<RecorderPanelState, "target">, pages: PageStates) => ({
  window: state.target?.window ?? pages.currentWindow,
  tab: state.target?.tab ?? pages.currentTab,
});

const SPINNERS: Record<string, string> = {
  loading: "Loading Pages and Components...",
  inline_loading: "Loading Pages and Components...",
  running_test: "Executing test...",
};

/** The spinner line of the recorder's mode, if it has one. */
export function recorderSpinner(mode: string | undefined, mobile: boolean): string | undefined {
  if (mode === "opening_browser") return mobile ? "Opening App..." : "Opening browser...";
  return mode ? SPINNERS[mode] : undefined;
}

/**
 * Whether the save first offers the recorded literals as constants: not on the first recording,
 * nor for a node (its steps become function parameters); otherwise when there are literals or
 * no environment yet.
 */
export const asksForConstants = (o: {
  firstRecording: boolean;
  type: string;
  urls: number;
  others: number;
  hasEnvironment: boolean;
}): boolean => !o.firstRecording && o.type !== "nodes" && (o.urls + o.others > 0 || !o.hasEnvironment);

/** The references of elements recorded now (not yet on their pages): only these can be renamed. */
export function newElementRefs(result: RecordedResult | undefined, pageDir: string): Set<string> {
  return new Set([
    ...(result?.pages ?? []).flatMap((p) =>
      p.elements.filter((e) => e.unsaved).map((e) => elementReference(p, e.name, pageDir)),
    ),
    ...(result?.unMappedElements ?? []).map((e) => unnamedReference(e.name)),
  ]);
}

export const unsavedElementCount = (result: RecordedResult | undefined): number =>
  (result?.pages ?? []).reduce((n, p) => n + p.elements.filter((e) => e.unsaved).length, 0);

/** The review's save button. */
export function reviewSaveLabel(saving: boolean, result: RecordedResult | undefined): string {
  if (saving) return "Saving...";
  return unsavedElementCount(result) > 0 || (result?.unMappedElements.length ?? 0) > 0
    ? "Save Pages and Steps"
    : "Save Steps";
}
