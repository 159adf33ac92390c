// Saving a reviewed recording: the pages first, one after another, then the steps appended to
// the source test. A failed page write stops before the test is touched. The outside (usage
// events, the user preference, the AI suggestion) comes in through `SaveEnv`.
import {
  type Constant,
  DEFAULT_ENVIRONMENT,
  GLOBAL_DATA,
  ValueType,
  defaultEnvironmentOf,
  readEnvironmentFile,
  saveConstants,
} from "../../core/constants";
import { joinPath } from "../../core/fileSystem";
import type { FileEntry } from "../../core/fileTypes";
import { type PageFiles, ProjectStepLookup, readPageFile, saveAutohealImages, savePage } from "../../core/page";
import { ProjectLayout, projectPreferencePathIfExists } from "../../core/project";
import { FileWriteError, type ProjectFs, fileWriteErrorMessage } from "../../core/projectFs";
import { type NamedConstant, applyNamedConstants } from "../../core/recording/constants";
import { elementReference } from "../../core/recording/elements";
import type { RandomSource, RecordedEvent, RecordedResult } from "../../core/recording/model";
import { keepReferencedElements, pickRecordedElement, writeRecordedPages } from "../../core/recording/saving";
import { type Result, fail, ok } from "../../core/result";
import { readTestCaseFile, saveTestCase } from "../../core/testCase";

export const UNSAVED_ELEMENTS_LEFT = "Save the unsaved elements to proceed!!";
export const INCOMPLETE_ELEMENT = "Something went wrong! Please reopen recorder and try again.";
/** More recorded steps than this and the AI offers to reuse functions in the test. */
export const REUSE_SUGGESTION_AFTER = 3;

const writeMessage = (path: string) => fileWriteErrorMessage(FileWriteError.UNKNOWN, path).message;

export interface NamedConstants {
  urls: NamedConstant[];
  constants: NamedConstant[];
  /** The constants file's name below `global-data/constants`, without its extension. */
  constantFile: string;
}

export interface SaveInput {
  type: "steps" | "element" | "nodes";
  result: RecordedResult;
  deletedStepIndexes: readonly number[];
  actions: readonly RecordedEvent[];
  test?: FileEntry;
  page?: FileEntry;
  /** The element a "Pick and Update element" re-picks. */
  updateElement?: string;
  named?: NamedConstants;
}

export interface SaveEnv {
  pfs: ProjectFs;
  projectDir: string;
  projectId: string;
  random: RandomSource;
  trackEvent: (name: string) => void;
  /** Called once the save has started, so the first-recording hint is not shown again. */
  clearFirstRecording: () => void;
  suggestFunctionReuse: (args: { filePath: string }) => void;
}

export interface SaveOutcome {
  steps: number;
  /** The page reference of a picked element. */
  element?: string;
}

/** The steps that go into the test: numbered steps and comments not deleted. */
export function stepsToSave(result: RecordedResult, deletedStepIndexes: readonly number[]) {
  const deleted = new Set(deletedStepIndexes);
  return result.steps.filter((s, i) => !deleted.has(i) && (s.index !== undefined || s.key === "comment"));
}

async function saveElement(env: SaveEnv, input: SaveInput): Promise<Result<SaveOutcome>> {
  const page = input.page;
  const last = [...input.actions].reverse().find((a) => a.action === "click" && a.target);
  if (!page || !last) return fail(INCOMPLETE_ELEMENT);
  const files: PageFiles = { pfs: env.pfs, projectDir: env.projectDir };
  const picked = await pickRecordedElement(
    files,
    { filePath: page.path, fileName: page.name },
    last,
    env.random,
    input.updateElement || undefined,
  );
  if (!picked.success) return picked;
  const { unsaved: _unsaved, ...element } = picked.data;
  if (!element.name || !element.locatorType || !element.locator) return fail(INCOMPLETE_ELEMENT);
  const read = await readPageFile(files, page);
  if (!read.success) return fail(writeMessage(page.path));
  const current = read.data;
  if (input.updateElement) {
    const at = current.elements.findIndex((e) => e.name === input.updateElement);
    if (at < 0) return fail(INCOMPLETE_ELEMENT);
    const { locatorType, locator, elementType, backupLocators } = element;
    current.elements[at] = { ...current.elements[at], locatorType, locator, elementType, backupLocators };
  } else current.elements.push(element);
  const written = await savePage(files, current, page);
  if (!written.success) return fail(writeMessage(page.path));
  const pageDir = joinPath(env.projectDir, "page");
  const ref = elementReference(
    { fileName: page.name, filePath: page.path, metaData: {}, elements: [] },
    element.name,
    pageDir,
  );
  return ok({ steps: 0, element: ref });
}

async function autohealOn(pfs: ProjectFs, projectDir: string): Promise<boolean> {
  const path = await projectPreferencePathIfExists(pfs, "web-app", projectDir).catch(() => undefined);
  if (!path) return false;
  const read = await pfs.readJsonFile<{ autoheal?: unknown }>(path, undefined, true);
  return read.success && read.data?.autoheal === true;
}

/**
 * The whole save in its order: usage event, unmapped check, the first-recording flag, the
 * element pick (type "element") or the pages then the test, and the reuse suggestion.
 */
export async function saveRecording(env: SaveEnv, input: SaveInput): Promise<Result<SaveOutcome>> {
  env.trackEvent("save_pages_and_steps_clicked");
  const pageDir = joinPath(env.projectDir, "page");
  const kept = keepReferencedElements(input.result, input.deletedStepIndexes, pageDir);
  if (input.type !== "element" && kept.unMappedElements.length > 0) return fail(UNSAVED_ELEMENTS_LEFT);
  env.clearFirstRecording();
  if (input.type === "element") return saveElement(env, input);

  const files: PageFiles = { pfs: env.pfs, projectDir: env.projectDir };
  const failed = await writeRecordedPages(files, kept.pages);
  if (failed.length > 0) return fail(writeMessage(failed.join(", ")));
  if (input.type !== "steps" || !input.test) return ok({ steps: 0 });

  const test = input.test;
  const read = await readTestCaseFile(env.pfs, test, { lookup: new ProjectStepLookup(env.pfs.fs, env.projectDir) });
  if (!read.success) return fail(`Unable to read ${test.path}`);
  let steps = stepsToSave(input.result, input.deletedStepIndexes);
  if (input.named)
    steps = applyNamedConstants(steps, input.named.urls, input.named.constants, input.named.constantFile);
  const tc = read.data;
  tc.steps = [...tc.steps, ...steps];
  const written = await saveTestCase(env.pfs, tc, test, false, false);
  if (!written.success) return fail(writeMessage(test.path));
  const autoheal = await autohealOn(env.pfs, env.projectDir);
  await saveAutohealImages(files, kept.pages, env.pfs.env.appDataDir, env.projectId, test.name, autoheal).catch(
    () => undefined,
  );
  const count = steps.filter((s) => s.key !== "comment").length;
  if (count > REUSE_SUGGESTION_AFTER) env.suggestFunctionReuse({ filePath: test.path });
  return ok({ steps: count });
}

/**
 * Stores the values the user named: URLs in the URL constants for "default", the rest in the
 * chosen constants file for the environments file's default environment.
 */
export async function saveNamedConstants(
  pfs: ProjectFs,
  projectDir: string,
  named: NamedConstants,
): Promise<Result<void>> {
  const asConstants = (list: NamedConstant[], type: string): Constant[] =>
    list.filter((c) => c.name).map((c) => ({ name: c.name, type, value: c.value }));
  const urls = asConstants(named.urls, ValueType.url);
  if (urls.length > 0) {
    const w = await saveConstants(pfs, ProjectLayout.urlConstantsFile, [projectDir], DEFAULT_ENVIRONMENT, urls);
    if (!w.success) return fail(writeMessage(w.path));
  }
  const others = asConstants(named.constants, ValueType.text);
  if (others.length > 0 && named.constantFile) {
    const envFile = await readEnvironmentFile(pfs, projectDir);
    const environment = (envFile.success && defaultEnvironmentOf(envFile.data)) || DEFAULT_ENVIRONMENT;
    const file = joinPath(GLOBAL_DATA, "constants", `${named.constantFile}.const.vqmx`);
    const w = await saveConstants(pfs, file, [projectDir], environment, others);
    if (!w.success) return fail(writeMessage(w.path));
  }
  return ok(undefined);
}
