// What a recording session holds: the recorder's events, the window and tab state, the pages
// and elements met on the way and the steps they become.
import { CommonStepTemplates, MobileStepTemplates, WebStepTemplates } from "../catalogue";
import type { BackupLocator, PageElement, PageMetaData } from "../page";
import { type Step, type StepTemplate, cloneStep } from "../steps";

/** One "[[QZP Event]]" object; events added by the interface carry a ready `step` instead. */
export interface RecordedEvent {
  action: string;
  target?: string;
  locatorType?: string;
  backupLocators?: BackupLocator[];
  name?: string;
  elementType?: string;
  inputType?: string;
  value?: string;
  innerText?: string;
  key?: string;
  keyCode?: string;
  shiftKey?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  inputData?: string;
  inputActionType?: string;
  page?: string;
  windowId?: number;
  tabId?: number;
  frameName?: string;
  time?: number;
  payload?: Record<string, unknown> | string;
  screenshot?: string;
  attrs?: unknown;
  fieldValues?: string[];
  pageTitle?: string;
  message?: string;
  params?: Record<string, string>;
  /** A drag's drop, attached by normalisation. */
  followingEvent?: RecordedEvent;
  /** A ready catalogue step (added by the interface). */
  step?: Step;
  /** A frame switch added before an event: where it happened. */
  frame?: { windowId: number; tabId: number; frameName: string };
  /** Random values drawn once, so every pass over the list gives the same names. */
  drawn?: Record<string, string | number>;
}

export interface PageStates {
  currentWindow: number;
  currentTab: number;
  currentFrame: string | undefined;
  allWindows: { id: number; tabs: { id: number }[] }[];
}

export interface RecorderState {
  actions: RecordedEvent[];
  pageStates: PageStates;
}

export const emptyRecorderState = (): RecorderState => ({
  actions: [],
  pageStates: { currentWindow: 1, currentTab: 1, currentFrame: undefined, allWindows: [] },
});

export const UnnamedPage = "__unnamed__";
export const unnamedReference = (name: string) => `${UnnamedPage} > ${name}`;

export interface RecordedElement extends PageElement {
  unsaved?: boolean;
}

/** A page of the project (read once per session) or one the recording creates. */
export interface RecordedPage {
  fileName: string;
  filePath: string;
  metaData: PageMetaData;
  elements: RecordedElement[];
  unsaved?: boolean;
}

export interface RecordedResult {
  steps: Step[];
  pages: RecordedPage[];
  unMappedElements: RecordedElement[];
}

export interface ElementRename {
  currentValue: string;
  newValue: string;
}

/** Where random numbers and ids come from (tests pass a fixed one). */
export interface RandomSource {
  /** A whole number from `min` to `max`, both included. */
  int(min: number, max: number): number;
  /** `length` letters and digits. */
  id(length: number): string;
}

/** Draws each value once per event and key; later passes get the same value back. */
export function drawnBy(e: RecordedEvent, random: RandomSource): RandomSource {
  const drawn = (e.drawn ??= {});
  return {
    int: (min, max) => (drawn[`int${min}-${max}`] ??= random.int(min, max)) as number,
    id: (length) => (drawn[`id${length}`] ??= random.id(length)) as string,
  };
}

const ID_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
export const mathRandom: RandomSource = {
  int: (min, max) => min + Math.floor(Math.random() * (max - min + 1)),
  id: (length) => Array.from({ length }, () => ID_CHARS[Math.floor(Math.random() * ID_CHARS.length)]).join(""),
};

const TEMPLATES = new Map<string, StepTemplate>();
for (const t of [...CommonStepTemplates, ...WebStepTemplates, ...MobileStepTemplates])
  if (!TEMPLATES.has(t.key)) TEMPLATES.set(t.key, t);

export const templateOf = (key: string): StepTemplate | undefined => TEMPLATES.get(key);

/** A fresh step of a catalogue template with parts filled by their index. */
export function stepOf(key: string, fill: Record<number, string> = {}): Step | undefined {
  const t = TEMPLATES.get(key);
  if (!t) return undefined;
  const step = cloneStep(t) as Step;
  for (const [at, value] of Object.entries(fill)) {
    const part = step.parts[Number(at)];
    if (part) part.content = value;
  }
  return step;
}

export const commentStep = (text: string): Step => ({
  key: "comment",
  name: "comment",
  parts: [{ type: "comment", content: text }],
});
