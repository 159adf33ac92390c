// The generation history beside each feature file ("<name>.history.json"): the conversation with
// the AI service, one entry per request, answer and message. Every change of one file is one
// read-modify-write step, and a file that exists but does not parse is never overwritten.
import { joinPath, lastComponent, parentDir } from "../fileSystem";
import type { ProjectFs } from "../projectFs";
import { type Result, fail, ok } from "../result";
import { isRecord } from "../guards";

export const FeatureHistoryAction = {
  DUPLICATED_FEATURE: "DUPLICATED_FEATURE",
  GENERATE_TEST_CASE: "GENERATE_TEST_CASE",
  AI_GENERATED_TEST_CASE: "AI_GENERATED_TEST_CASE",
  ADD_ANSWERS: "ADD_ANSWERS",
  PROVIDED_RESPONSES: "PROVIDED_RESPONSES",
  CLEAR_ADD_RESPONSE: "CLEAR_ADD_RESPONSE",
  GENERATION_ERROR: "GENERATION_ERROR",
  GENERATION_MESSAGE: "GENERATION_MESSAGE",
  SAVED_TEST_CASES: "SAVED_TEST_CASES",
  DELETE_QUESTIONS: "DELETE_QUESTIONS",
  GROUPED: "GROUPED",
  REQUEST: "REQUEST",
  RESPONSE: "RESPONSE",
} as const;
export type FeatureHistoryAction = (typeof FeatureHistoryAction)[keyof typeof FeatureHistoryAction];

export const GenerationStatus = { SUCCESS: "success", GENERATING: "generating", ERROR: "error" } as const;
export type GenerationStatus = (typeof GenerationStatus)[keyof typeof GenerationStatus];

export interface FeatureHistoryEntry {
  timestamp: string;
  action: FeatureHistoryAction | string;
  user: unknown;
  data: Record<string, unknown>;
}
export interface FeatureHistoryFile {
  history: FeatureHistoryEntry[];
  [member: string]: unknown;
}
export interface AiQuestion {
  id: string;
  question: string;
}
export interface FeatureHistoryRead {
  /** The file's object; an empty list when it exists but is not a history. */
  data: FeatureHistoryFile | [];
  aiQuestions: AiQuestion[];
}

export interface FeatureHistoryOps {
  setFeatureHistory(
    featurePath: string,
    action: FeatureHistoryAction,
    data: Record<string, unknown>,
  ): Promise<Result<null>>;
  getFeatureHistory(featurePath: string): Promise<FeatureHistoryRead>;
  updateHistoryEvent(featurePath: string, index: number, entry: FeatureHistoryEntry): Promise<boolean>;
  updateQuestions(featurePath: string, entryIndex: number, questionIndex: number, question: unknown): Promise<boolean>;
  updatedSavedTests(featurePath: string, filesByRequestId: Record<string, unknown[]>): Promise<boolean>;
  renameFeatureHistory(newFeaturePath: string, oldName: string, newName: string): Promise<boolean>;
  deleteFeatureHistory(featurePath: string): Promise<boolean>;
}

const FEATURE_EXT = ".feature.vqmx";
const HISTORY_EXT = ".history.json";

/** "<dir>/login.feature.vqmx" → "<dir>/login.history.json". */
export function historyPathOf(featurePath: string): string {
  if (featurePath.endsWith(FEATURE_EXT)) return featurePath.slice(0, -FEATURE_EXT.length) + HISTORY_EXT;
  const at = featurePath.indexOf(FEATURE_EXT);
  return at < 0
    ? featurePath + HISTORY_EXT
    : featurePath.slice(0, at) + HISTORY_EXT + featurePath.slice(at + FEATURE_EXT.length);
}

/** The feature's old path after a rename: the new file name with the new name put back to the old one. */
export function oldFeaturePathOf(newFeaturePath: string, oldName: string, newName: string): string {
  const base = lastComponent(newFeaturePath);
  let oldBase: string;
  if (newName !== "" && base.startsWith(newName)) oldBase = oldName + base.slice(newName.length);
  else {
    const at = newName === "" ? -1 : base.indexOf(newName);
    oldBase = at < 0 ? base : base.slice(0, at) + oldName + base.slice(at + newName.length);
  }
  return joinPath(parentDir(newFeaturePath), oldBase);
}

const isHistory = (v: unknown): v is FeatureHistoryFile => isRecord(v) && Array.isArray(v.history);

/** Parses a history text; a text that is not a history is an error, never a fresh start. */
export function parseHistory(text: string | undefined): Result<FeatureHistoryFile> {
  if (text === undefined) return ok({ history: [] });
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return fail(`The history file does not parse: ${e instanceof Error ? e.message : String(e)}`);
  }
  return isHistory(value) ? ok(value) : fail("The history file has no history list");
}

/** The questions of the AI_GENERATED_TEST_CASE entries, one per id, a later text replacing an earlier one. */
export function aiQuestionsOf(file: FeatureHistoryFile): AiQuestion[] {
  const byId = new Map<string, AiQuestion>();
  for (const entry of file.history) {
    if (entry?.action !== FeatureHistoryAction.AI_GENERATED_TEST_CASE) continue;
    const questions = isRecord(entry.data) && Array.isArray(entry.data.questions) ? entry.data.questions : [];
    for (const q of questions) {
      if (!isRecord(q) || q.id === undefined) continue;
      const id = String(q.id);
      const question = typeof q.question === "string" ? q.question : "";
      byId.set(id, { id, question });
    }
  }
  return [...byId.values()];
}

export interface FeatureHistoryEnv {
  pfs: ProjectFs;
  /** `id`, `email` and `name` of the signed-in user, or the user value as it is when signed out. */
  user: () => unknown;
  now: () => Date;
  /** Called after every change, so views reload. */
  changed: () => void;
  /** Told of every change that could not be written, so the user learns of it. */
  failed?: (featurePath: string, error: string) => void;
}

export function featureHistory(env: FeatureHistoryEnv): FeatureHistoryOps {
  const { pfs } = env;
  /** One read-modify-write of the history; `edit` answers false to leave the file as it is. */
  const modify = async (featurePath: string, edit: (file: FeatureHistoryFile) => boolean): Promise<Result<null>> => {
    let problem: string | undefined;
    const result = await pfs.updateText(historyPathOf(featurePath), (old) => {
      const parsed = parseHistory(old);
      if (!parsed.success) {
        problem = parsed.error;
        return undefined;
      }
      return edit(parsed.data) ? JSON.stringify(parsed.data, null, 4) : undefined;
    });
    const error = result.success ? problem : result.error;
    if (error !== undefined) {
      env.failed?.(featurePath, error);
      return fail(error);
    }
    if (result.success && result.changed) env.changed();
    return ok(null);
  };
  const userRecord = () => {
    const u = env.user();
    return isRecord(u) ? { id: u.id, email: u.email, name: u.name } : u;
  };
  return {
    setFeatureHistory: (featurePath, action, data) =>
      modify(featurePath, (file) => {
        file.history.push({ timestamp: env.now().toISOString(), action, user: userRecord(), data });
        return true;
      }),
    async getFeatureHistory(featurePath) {
      const path = historyPathOf(featurePath);
      if (!(await pfs.exists(path))) return { data: { history: [] }, aiQuestions: [] };
      const read = await pfs.readText(path);
      const parsed = read.success ? parseHistory(read.data) : undefined;
      if (!parsed?.success) return { data: [], aiQuestions: [] };
      return { data: parsed.data, aiQuestions: aiQuestionsOf(parsed.data) };
    },
    async updateHistoryEvent(featurePath, index, entry) {
      let done = false;
      const r = await modify(featurePath, (file) => {
        if (index < 0 || index >= file.history.length) return false;
        file.history[index] = entry;
        return (done = true);
      });
      return r.success && done;
    },
    async updateQuestions(featurePath, entryIndex, questionIndex, question) {
      let done = false;
      const r = await pfs.updateText(historyPathOf(featurePath), (old) => {
        const parsed = parseHistory(old);
        if (!parsed.success || old === undefined) return undefined;
        const questions = parsed.data.history[entryIndex]?.data?.questions;
        if (!Array.isArray(questions) || questionIndex < 0 || questionIndex >= questions.length) return undefined;
        questions[questionIndex] = question;
        done = true;
        return JSON.stringify(parsed.data, null, 4);
      });
      // Editing a question's text does not count as a change of the history.
      return r.success && done;
    },
    async updatedSavedTests(featurePath, filesByRequestId) {
      const r = await modify(featurePath, (file) => {
        let any = false;
        for (const entry of file.history) {
          if (entry?.action !== FeatureHistoryAction.AI_GENERATED_TEST_CASE || !isRecord(entry.data)) continue;
          const files = filesByRequestId[String(entry.data.requestId)];
          if (!files) continue;
          entry.data.files = [...(Array.isArray(entry.data.files) ? entry.data.files : []), ...files];
          any = true;
        }
        return any;
      });
      return r.success;
    },
    async renameFeatureHistory(newFeaturePath, oldName, newName) {
      const from = historyPathOf(oldFeaturePathOf(newFeaturePath, oldName, newName));
      const to = historyPathOf(newFeaturePath);
      if (from === to || !(await pfs.exists(from))) return false;
      const moved = await pfs.renamePath([from], [to]);
      if (moved.success) env.changed();
      return moved.success;
    },
    async deleteFeatureHistory(featurePath) {
      const path = historyPathOf(featurePath);
      if (!(await pfs.exists(path))) return false;
      const r = await pfs.deletePath({ path });
      if (r.success) env.changed();
      return r.success;
    },
  };
}

/** What the history answers outside its provider: nothing is read or written. */
export function unavailableFeatureHistory(): FeatureHistoryOps {
  return {
    setFeatureHistory: async () => fail("The feature history is not available"),
    getFeatureHistory: async () => ({ data: { history: [] }, aiQuestions: [] }),
    updateHistoryEvent: async () => false,
    updateQuestions: async () => false,
    updatedSavedTests: async () => false,
    renameFeatureHistory: async () => false,
    deleteFeatureHistory: async () => false,
  };
}
