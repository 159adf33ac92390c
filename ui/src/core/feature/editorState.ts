// The feature editor's own state (what it has read beside the file, the chat input's pending
// items, its dialogs) as a reducer, and the pure parts of a send.
import { type TestDescription, reRunPriorityOf, sendItems, withoutAnswered } from "../ai/generation";
import type { FeatureAnswer, FeatureAttachment, FeatureRecord } from "./featureFile";
import { type AiQuestion, type FeatureHistoryEntry, FeatureHistoryAction } from "./history";

export interface FoundTests {
  files: string[];
  hidden: number;
}

export interface GenerationSummary {
  tests: number;
  questions: number;
  durationMs: number;
}

/** `P` is the preview dialog's payload (the view's own type). */
export interface FeatureEditorState<P = unknown> {
  history: { entries: FeatureHistoryEntry[]; aiQuestions: AiQuestion[]; read: boolean };
  /** The file's first read has settled (read or failed). */
  featureSettled: boolean;
  /** The tests generated and not saved, by request; absent until first read. */
  cached?: Record<string, TestDescription[]>;
  /** The feature's tests in the project; absent while the first search runs. */
  found?: FoundTests;
  /** How many tests each older request still has in the project. */
  savedByRequest: Record<string, number>;
  warningDismissed: boolean;
  // The chat input's pending items.
  attachments: FeatureAttachment[];
  /** The file's unsaved attachments were taken into the input (once, on the first read). */
  attachmentsTaken: boolean;
  pendingScope?: string[];
  pendingAnswers: FeatureAnswer[];
  text: string;
  sending: boolean;
  // Dialogs.
  questionsFor?: string[];
  detailsOpen: boolean;
  preview?: P;
  feedback?: { entry: FeatureHistoryEntry; like: boolean };
  saved?: GenerationSummary;
}

export const initialFeatureEditorState = <P>(): FeatureEditorState<P> => ({
  history: { entries: [], aiQuestions: [], read: false },
  featureSettled: false,
  savedByRequest: {},
  warningDismissed: false,
  attachments: [],
  attachmentsTaken: false,
  pendingAnswers: [],
  text: "",
  sending: false,
  detailsOpen: false,
});

export type FeatureEditorAction<P = unknown> =
  | { type: "historyRead"; entries: FeatureHistoryEntry[]; aiQuestions: AiQuestion[] }
  | { type: "cachedRead"; cached: Record<string, TestDescription[]> }
  /** A read of the file settled; without attachments when it failed. */
  | { type: "featureRead"; unsavedAttachments: FeatureAttachment[] | undefined }
  | { type: "testsFound"; found: FoundTests }
  | { type: "savedCounted"; counts: Record<string, number> }
  | { type: "dismissWarning" }
  | { type: "attachments"; attachments: FeatureAttachment[] }
  | { type: "scope"; lines: string[] | undefined }
  | { type: "answers"; rows: FeatureAnswer[]; saved: readonly FeatureAnswer[] }
  | { type: "clearAnswers" }
  | { type: "text"; text: string }
  | { type: "sending"; on: boolean }
  | { type: "sent" }
  | { type: "questions"; questions: string[] | undefined }
  | { type: "details"; open: boolean }
  | { type: "preview"; preview: P | undefined }
  | { type: "feedback"; feedback: { entry: FeatureHistoryEntry; like: boolean } | undefined }
  /** A generation finished, with its figures when it wrote tests. */
  | { type: "generated"; summary: GenerationSummary | undefined }
  | { type: "closeSaved" };

const sameAnswer = (a: FeatureAnswer, b: FeatureAnswer) =>
  a.question.trim() === b.question.trim() && a.answer === b.answer && !!a.ignore === !!b.ignore;

/** The answers of the questions dialog not already saved in the feature. */
export const answersToAdd = (rows: readonly FeatureAnswer[], saved: readonly FeatureAnswer[]): FeatureAnswer[] =>
  rows.filter((r) => !saved.some((a) => sameAnswer(a, r)));

export function featureEditorReducer<P>(
  state: FeatureEditorState<P>,
  action: FeatureEditorAction<P>,
): FeatureEditorState<P> {
  switch (action.type) {
    case "historyRead":
      return { ...state, history: { entries: action.entries, aiQuestions: action.aiQuestions, read: true } };
    case "cachedRead":
      return { ...state, cached: action.cached };
    case "featureRead": {
      const settled = state.featureSettled ? state : { ...state, featureSettled: true };
      // Later reads (a generation rewriting the file) leave what the user has in the input.
      if (state.attachmentsTaken || action.unsavedAttachments === undefined) return settled;
      return { ...settled, attachments: action.unsavedAttachments, attachmentsTaken: true };
    }
    case "testsFound":
      return { ...state, found: action.found };
    case "savedCounted":
      return { ...state, savedByRequest: action.counts };
    case "dismissWarning":
      return { ...state, warningDismissed: true };
    case "attachments":
      return { ...state, attachments: action.attachments };
    case "scope":
      return { ...state, pendingScope: action.lines };
    case "answers":
      return { ...state, pendingAnswers: answersToAdd(action.rows, action.saved) };
    case "clearAnswers":
      return { ...state, pendingAnswers: [] };
    case "text":
      return { ...state, text: action.text };
    case "sending":
      return { ...state, sending: action.on };
    case "sent":
      return { ...state, text: "", attachments: [], pendingScope: undefined, pendingAnswers: [] };
    case "questions":
      return { ...state, questionsFor: action.questions };
    case "details":
      return { ...state, detailsOpen: action.open };
    case "preview":
      return { ...state, preview: action.preview };
    case "feedback":
      return { ...state, feedback: action.feedback };
    case "generated":
      return action.summary ? { ...state, saved: action.summary } : state;
    case "closeSaved":
      return { ...state, saved: undefined };
  }
}

/** The editor has what it shows first: the file read (or failed), its history and its kept tests. */
export const firstShown = (s: FeatureEditorState<unknown>): boolean =>
  s.featureSettled && s.history.read && s.cached !== undefined;

/** The scope the input shows: the pending one, else the feature's. */
export const shownScope = (pending: readonly string[] | undefined, feature: FeatureRecord | undefined): string[] => [
  ...(pending ?? feature?.scope ?? []),
];

/** Whether the pending scope holds other lines than the feature's (order and repeats aside). */
export function scopeChanged(pending: readonly string[] | undefined, feature: FeatureRecord | undefined): boolean {
  if (pending === undefined || feature === undefined) return false;
  const all = new Set([...pending, ...feature.scope]).size;
  return pending.length !== all || feature.scope.length !== all;
}

/** The ids of older generations, one a line (a stable key for the effect that counts their tests). */
export const olderRequestIds = (entries: readonly FeatureHistoryEntry[]): string =>
  entries
    .filter((e) => e?.action === FeatureHistoryAction.AI_GENERATED_TEST_CASE && e.data?.requestId !== undefined)
    .map((e) => String(e.data.requestId))
    .join("\n");

const isPickedFile = (a: FeatureAttachment) => a.type === "file" && !!a.tempFile;

/** The picked files of the input, to be copied beside the feature before a send. */
export const pickedFiles = (attachments: readonly FeatureAttachment[]): string[] =>
  attachments.filter(isPickedFile).map((a) => String(a.link));

export interface SendPlan {
  /** The input's attachments as stored: picked files by their copied names. */
  added: FeatureAttachment[];
  next: FeatureRecord;
  requestData: { attachments: unknown[] };
  reRun: boolean;
  message: string;
}

/** What a send writes and asks for, given the stored names of the picked files (in their order). */
export function planSend(
  feature: FeatureRecord,
  input: {
    attachments: readonly FeatureAttachment[];
    stored: readonly string[];
    scope: readonly string[];
    text: string;
    pendingAnswers: readonly FeatureAnswer[];
  },
): SendPlan {
  let k = 0;
  const added: FeatureAttachment[] = input.attachments.map((a) => {
    if (!isPickedFile(a)) return a;
    const { tempFile: _t, payload: _p, ...rest } = a;
    return { ...rest, link: input.stored[k++] };
  });
  const items = sendItems(feature.scope, [...input.scope], input.text);
  const answers = [...input.pendingAnswers];
  const next: FeatureRecord = {
    ...feature,
    answers: [...feature.answers, ...answers],
    questions: withoutAnswered(feature.questions, answers),
    scope: [...input.scope],
    attachments: [...feature.attachments, ...added],
    unsavedAttachments: [],
  };
  const requestData = {
    attachments: [...items, ...added, ...(answers.length > 0 ? [{ type: "answers", payload: { answers } }] : [])],
  };
  const reRun = reRunPriorityOf(feature, {
    attachmentsAdded: added.length,
    requestItems: items.length,
    answersPending: answers.length > 0,
  });
  const message = String((items[items.length - 1].payload as { message: string }).message);
  return { added, next, requestData, reRun, message };
}

/** The request of a details save: only the changes, or the changes and a message that starts a generation. */
export function detailsRequest(items: readonly FeatureAttachment[], message: string, updateOnly: boolean) {
  const text = message.trim() === "" ? "Generate tests" : message;
  const requestData = updateOnly
    ? { attachments: [...items], updateOnly: true }
    : { attachments: [...items, { type: "message", payload: { message: text } }] };
  return { requestData, message: text };
}

/** The kind of test a generated test's path names. */
export const testTypeOfPath = (path: string): "api" | "mobile" | "web" =>
  path.endsWith(".api.tc.vqmx") ? "api" : path.endsWith(".mobile.tc.vqmx") ? "mobile" : "web";

/** The header's chips: label, icon, count. */
export function featureChips(
  counts: { specCount: number; otherAttachmentsCount: number; figmaCount: number; jiraCount: number },
  scopeLines: number,
): [string, string, number][] {
  return [
    ["Requirements", "action-add-file", counts.specCount],
    ["Files", "object-attachment", counts.otherAttachmentsCount],
    ["Figma", "brand-figma", counts.figmaCount],
    ["JIRA", "brand-jira", counts.jiraCount],
    ["Scope", "object-scope", scopeLines],
  ];
}

/** The unsaved tests of a request as the preview lists them. */
export const unsavedPreviewTests = (tests: readonly TestDescription[]) =>
  tests.map((t, i) => ({
    path: `${t.label || `test_${i}`}.${String(t.type ?? "web")}.tc.vqmx`,
    label: t.label,
    type: String(t.type ?? "web"),
    summary: t.summary,
    priority: t.priority,
    tags: t.tags,
    detailedSteps: t.detailedSteps ?? [],
    exists: false,
  }));

export const previewHeading = (unsaved: boolean, timestamp: string) =>
  `${unsaved ? "Unsaved" : "Saved"} Test Cases Generated on ${new Date(timestamp).toLocaleString("en-US", { month: "long", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" })}`;
