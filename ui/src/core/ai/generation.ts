// Test generation from a feature: where generated tests are written, how each answer of the
// service becomes test files, a RESPONSE entry and a feature update, and the figures, questions,
// request items and CSV the feature screens show.
import { SEP, joinPath, lastComponent, parentDir, pathTrail, relativePath } from "../fileSystem";
import { AutomationTypeTable, FileType, extensionOf } from "../fileTypes";
import { sanitizeFileName } from "../names";
import type { FeatureAnswer, FeatureAttachment, FeatureRecord } from "../feature/featureFile";
import { AiInputSource } from "../feature/featureFile";
import { FeatureHistoryAction, type FeatureHistoryEntry } from "../feature/history";
import type { GeneratedTestCase, GenerationResult } from "./testGeneration";
import { testDisplayName } from "../suites";
import { type TestsCsvRow, testsCsvText } from "../testsCsv";
import { IO_LIMIT, type ProjectFs } from "../projectFs";
import { type TestCase, readTestMetaData, serializeTestCase } from "../testCase";
import { isRecord } from "../guards";

export interface TestDescription extends GeneratedTestCase {
  aiRequestId?: string;
}

/** One test of a RESPONSE entry: where it was written, or that it was not. */
export interface RecordedTest {
  test: TestDescription;
  index: number;
  filePath: string;
  /** The write failed; `filePath` is the path it would have had. */
  failed?: boolean;
  /** Deleted by the user from the conversation. */
  archived?: boolean;
}

const FEATURE_EXT = ".feature.vqmx";
const hasValue = (v: unknown) => v !== undefined && v !== null && v !== "" && !(typeof v === "number" && v === 0);

export const testFolderOf = (projectPath: string) => joinPath(projectPath, "test");
export const featureFolderOf = (projectPath: string) => joinPath(projectPath, "feature");

/** "auth > login" for `<project>/feature/auth/login.feature.vqmx`. */
export function featureRelativeName(featurePath: string, projectPath: string): string {
  const rel = relativePath(featurePath, featureFolderOf(projectPath)) ?? lastComponent(featurePath);
  const named = rel.endsWith(FEATURE_EXT) ? rel.slice(0, -FEATURE_EXT.length) : rel;
  return pathTrail(named);
}

/** The feature file's name without its extension. */
export const featureBaseName = (featurePath: string) => {
  const base = lastComponent(featurePath);
  return base.endsWith(FEATURE_EXT) ? base.slice(0, -FEATURE_EXT.length) : base;
};

export function testFileTypeOf(type: unknown): FileType {
  if (type === "api") return FileType.API_TEST_CASE;
  if (type === "mobile") return FileType.MOBILE_TEST_CASE;
  return FileType.WEB_TEST_CASE;
}

const plainSegment = (s: string) => s !== "" && s !== "." && s !== ".." && !s.includes("\\") && !s.includes("\u0000");

/** The feature's own folder of tests; undefined when its name does not make plain folder names. */
export function featureTestFolder(projectPath: string, featureName: string): string | undefined {
  const parts = featureName.split(" > ");
  if (!parts.every(plainSegment) || parts.some((p) => p.includes(SEP))) return undefined;
  return joinPath(testFolderOf(projectPath), ...parts);
}

/** Where a description is written: the label made a file name, in the feature's test folder. */
export function testFilePathOf(
  projectPath: string,
  featureName: string,
  test: Pick<TestDescription, "label" | "type">,
): string | undefined {
  const folder = featureTestFolder(projectPath, featureName);
  if (!folder) return undefined;
  return joinPath(folder, sanitizeFileName(test.label ?? "") + extensionOf(testFileTypeOf(test.type)));
}

/** A recorded path that delete and restore may touch: a test file below the project's test folder. */
export function isProjectTestPath(projectPath: string, path: unknown): path is string {
  if (typeof path !== "string" || path === "") return false;
  const rel = relativePath(path, testFolderOf(projectPath));
  if (rel === null || rel === "") return false;
  const parts = rel.split(SEP);
  if (!parts.every(plainSegment)) return false;
  return /\.(web|api|mobile)\.tc\.vqmx$/.test(path);
}

/** Whether the next generation asks the service to re-run its estimate by priority. */
export function reRunPriorityOf(
  before: Pick<FeatureRecord, "answers" | "questions" | "maxTestCases" | "priorityBreakdown">,
  request: { attachmentsAdded: number; requestItems: number; answersPending: boolean },
): boolean {
  const hadAny =
    before.answers.length > 0 ||
    before.questions.length > 0 ||
    hasValue(before.maxTestCases) ||
    (isRecord(before.priorityBreakdown) && Object.keys(before.priorityBreakdown).length > 0);
  return hadAny && (request.attachmentsAdded > 0 || request.requestItems > 1 || request.answersPending);
}

// ---- figures ----------------------------------------------------------------------------

export interface FeatureFigures {
  generated: number;
  durationMs: number;
  estimated?: number | string;
  gaps: number;
  addressed: number;
}

const testCasesOf = (entry: FeatureHistoryEntry | undefined): unknown[] => {
  const response = isRecord(entry?.data) ? entry.data.aiResponse : undefined;
  return isRecord(response) && Array.isArray(response.testCases) ? response.testCases : [];
};

export function featureFigures(
  history: readonly FeatureHistoryEntry[],
  feature: Pick<FeatureRecord, "questions" | "answers" | "maxTestCases">,
): FeatureFigures {
  let generated = 0;
  let durationMs = 0;
  for (const entry of history) {
    const tests = testCasesOf(entry);
    if (tests.length === 0) continue;
    generated += tests.length;
    const d = Number((entry.data.aiResponse as Record<string, unknown>).duration);
    if (Number.isFinite(d)) durationMs += d;
  }
  return {
    generated,
    durationMs,
    estimated: hasValue(feature.maxTestCases) ? feature.maxTestCases : undefined,
    gaps: feature.questions.length + feature.answers.length,
    addressed: feature.answers.length,
  };
}

/** The "You saved" minutes of a finished generation. */
export const minutesSaved = (questions: number, tests: number, durationMs: number) =>
  Math.round(questions * 4 + tests * 7 - durationMs / 60_000);

// ---- questions --------------------------------------------------------------------------

const norm = (s: unknown) => (typeof s === "string" ? s.trim().toLowerCase() : "");

export interface QuestionRow {
  question: string;
  answer: string;
  ignore: boolean;
}

/** The questions dialog's rows: each question with its existing answer, then the other answers. */
export function questionRows(questions: readonly string[], answers: readonly FeatureAnswer[]): QuestionRow[] {
  const rows: QuestionRow[] = questions.map((question) => {
    const found = answers.find((a) => norm(a.question) === norm(question));
    return { question, answer: found?.answer ?? "", ignore: found?.ignore === true };
  });
  const asked = new Set(questions.map(norm));
  for (const a of answers)
    if (!asked.has(norm(a.question)))
      rows.push({ question: a.question, answer: a.answer ?? "", ignore: a.ignore === true });
  return rows;
}

/** What "Add" returns: the rows answered or ignored. */
export const answeredRows = (rows: readonly QuestionRow[]): FeatureAnswer[] =>
  rows
    .filter((r) => r.ignore || r.answer.trim() !== "")
    .map((r) =>
      r.ignore ? { question: r.question, answer: r.answer, ignore: true } : { question: r.question, answer: r.answer },
    );

/** Questions without those the answers answer (trimmed text). */
export const withoutAnswered = (questions: readonly string[], answers: readonly FeatureAnswer[]) => {
  const answered = new Set(answers.map((a) => (a.question ?? "").trim()));
  return questions.filter((q) => !answered.has(q.trim()));
};

/** A question of an answer is open while the feature still asks it or it has no answer. */
export function isOpenQuestion(question: string, feature: Pick<FeatureRecord, "questions" | "answers">): boolean {
  if (feature.questions.some((q) => norm(q) === norm(question))) return true;
  return !feature.answers.some((a) => norm(a.question) === norm(question));
}

// ---- scope ------------------------------------------------------------------------------

export const SCOPE_SUGGESTIONS = [
  "Web app only",
  "Mobile app only",
  "Cover only Admin test cases",
  "Include boundary cases and negative scenarios",
  "System test cases only",
] as const;

export function scopeSuggestions(lines: readonly string[]): string[] {
  if (lines.length > 2) return [];
  const present = new Set(lines.map(norm));
  return SCOPE_SUGGESTIONS.filter((s) => !present.has(norm(s)));
}

export function scopeChange(
  before: readonly string[],
  after: readonly string[],
): { added: string[]; removed: string[] } {
  const a = new Set(before);
  const b = new Set(after);
  return { added: [...b].filter((l) => !a.has(l)), removed: [...a].filter((l) => !b.has(l)) };
}

// ---- request items ----------------------------------------------------------------------

/** The scope and message items of a send from the chat input. */
export function sendItems(
  beforeScope: readonly string[],
  scope: readonly string[],
  message: string,
): FeatureAttachment[] {
  const items: FeatureAttachment[] = [];
  const change = scopeChange(beforeScope, scope);
  if (change.added.length > 0 || change.removed.length > 0) items.push({ type: "scope", payload: change });
  items.push({ type: "message", payload: { message: message.trim() === "" ? "Generate tests" : message } });
  return items;
}

/** The history items of a save in the details dialog. */
export function detailsHistoryItems(before: FeatureRecord, after: FeatureRecord): FeatureAttachment[] {
  const items: FeatureAttachment[] = [];
  const change = scopeChange(before.scope, after.scope);
  if (change.added.length > 0 || change.removed.length > 0) items.push({ type: "scope", payload: change });
  const answeredBefore = new Set(before.answers.map((a) => norm(a.question)));
  const fresh = after.answers.filter((a) => !answeredBefore.has(norm(a.question)));
  if (fresh.length > 0) items.push({ type: "answers", payload: { answers: fresh } });
  for (const a of after.attachments) if (a.update || a.remove) items.push({ ...a });
  return items;
}

// ---- the result handler -----------------------------------------------------------------

export interface GenerationRunEnv {
  appendHistory(action: FeatureHistoryAction, data: Record<string, unknown>): Promise<unknown>;
  /** Writes the descriptions one after another; one outcome per description, in order. */
  writeTests(tests: { test: TestDescription; filePath: string | undefined; index: number }[]): Promise<RecordedTest[]>;
  /** Re-reads the feature file, applies the change and writes it; false when that failed. */
  updateFeature(change: (feature: FeatureRecord) => FeatureRecord): Promise<boolean>;
  addGenerated(tests: TestDescription[]): void;
  onFinish?(figures?: { generatedTestCasesCount: number; questionsCount: number; totalDuration: number }): void;
  now(): number;
}

export interface GenerationRunArgs {
  generationId: string;
  requestId: string;
  projectPath: string;
  featureName: string;
  startIndex: number;
  startedAt: number;
  reRunPriority: boolean;
}

const firstText = (e: unknown): string => (Array.isArray(e) ? String(e[0] ?? "") : String(e ?? ""));

/** Handles a generation's results strictly in arrival order. */
export class GenerationRun {
  private tail: Promise<void> = Promise.resolve();
  private nextIndex: number;
  private clock: number;
  private tests = 0;
  private questions = 0;
  private duration = 0;

  constructor(
    private readonly args: GenerationRunArgs,
    private readonly env: GenerationRunEnv,
  ) {
    this.nextIndex = args.startIndex;
    this.clock = args.startedAt;
  }

  /** Queues a result; the promise settles once it (and all before it) were handled. */
  handle(result: GenerationResult): Promise<void> {
    // Elapsed times are taken on arrival, not when the answer's turn comes.
    const at = this.env.now();
    const next = this.tail.then(() => this.handleOne(result, at));
    this.tail = next.catch(() => undefined);
    return next;
  }

  /** Settles once every queued result was handled. */
  idle(): Promise<void> {
    return this.tail;
  }

  private async handleOne(result: GenerationResult, at: number): Promise<void> {
    const { generationId, requestId } = this.args;
    if (!result.success) {
      await this.env.appendHistory(FeatureHistoryAction.GENERATION_ERROR, {
        generationId,
        message: firstText(result.error),
        requestId,
      });
      return;
    }
    if (result.error) {
      await this.env.appendHistory(FeatureHistoryAction.GENERATION_MESSAGE, {
        generationId,
        message: firstText(result.error),
        requestId,
      });
      return;
    }
    const elapsed = Math.max(0, at - this.clock);
    this.clock = at;
    const questions = (result.questions ?? []).filter((q): q is string => typeof q === "string");
    const data: TestDescription[] = (result.data ?? []).map((t) => ({ ...t, aiRequestId: requestId }));
    this.questions += questions.length;
    this.tests += data.length;
    this.duration += elapsed;
    this.env.addGenerated(data);
    const planned = data.map((test, i) => ({
      test,
      index: this.nextIndex + i,
      filePath: testFilePathOf(this.args.projectPath, this.args.featureName, test),
    }));
    this.nextIndex += data.length;
    // The files first, so the entry names the paths really written.
    const written = planned.length > 0 ? await this.env.writeTests(planned) : [];
    await this.env.appendHistory(FeatureHistoryAction.RESPONSE, {
      generationId,
      requestId,
      numTestCases: data.length,
      aiResponse: { duration: elapsed, questions, testCases: written },
      ...(result.last_chunk ? { status: "success" } : {}),
    });
    const { reRunPriority } = this.args;
    await this.env.updateFeature((feature) => {
      const next = { ...feature, questions: [...new Set([...feature.questions, ...questions])] };
      if ((reRunPriority || !hasValue(feature.maxTestCases)) && hasValue(result.max_test_cases))
        next.maxTestCases = result.max_test_cases as number | string;
      const emptyBreakdown =
        !isRecord(feature.priorityBreakdown) || Object.keys(feature.priorityBreakdown).length === 0;
      if ((reRunPriority || emptyBreakdown) && isRecord(result.priority_breakdown))
        next.priorityBreakdown = result.priority_breakdown;
      return next;
    });
    if (result.last_chunk)
      this.env.onFinish?.({
        generatedTestCasesCount: this.tests,
        questionsCount: this.questions,
        totalDuration: this.duration,
      });
    else this.env.onFinish?.();
  }
}

// ---- conversation -----------------------------------------------------------------------

/** The recorded tests of a RESPONSE entry. */
export function recordedTestsOf(entry: FeatureHistoryEntry): RecordedTest[] {
  return testCasesOf(entry).filter(
    (t): t is RecordedTest => isRecord(t) && isRecord(t.test) && typeof t.filePath === "string",
  );
}

/** The entry with one test's `archived` mark (and path, after a restore) changed. */
export function withTestChange(
  entry: FeatureHistoryEntry,
  position: number,
  change: { archived: boolean; filePath?: string },
): FeatureHistoryEntry {
  const response = isRecord(entry.data.aiResponse) ? entry.data.aiResponse : {};
  const list = Array.isArray(response.testCases) ? [...response.testCases] : [];
  const old = list[position];
  if (!isRecord(old)) return entry;
  const next: Record<string, unknown> = { ...old, filePath: change.filePath ?? old.filePath };
  if (change.archived) next.archived = true;
  else delete next.archived;
  if (change.filePath !== undefined) delete next.failed;
  list[position] = next;
  return { ...entry, data: { ...entry.data, aiResponse: { ...response, testCases: list } } };
}

export const SHOWN_ACTIONS: readonly string[] = [
  FeatureHistoryAction.REQUEST,
  FeatureHistoryAction.RESPONSE,
  FeatureHistoryAction.AI_GENERATED_TEST_CASE,
  FeatureHistoryAction.PROVIDED_RESPONSES,
  FeatureHistoryAction.GENERATION_ERROR,
  FeatureHistoryAction.GENERATION_MESSAGE,
];

/** The conversation: the shown entries with their positions in the history. */
export function conversationItems(
  history: readonly FeatureHistoryEntry[],
): { entry: FeatureHistoryEntry; index: number }[] {
  const out: { entry: FeatureHistoryEntry; index: number }[] = [];
  history.forEach((entry, index) => {
    if (!entry || !SHOWN_ACTIONS.includes(entry.action)) return;
    if (entry.action === FeatureHistoryAction.REQUEST) {
      const items = isRecord(entry.data) && Array.isArray(entry.data.attachments) ? entry.data.attachments : [];
      if (items.length === 0 && !entry.data.updateOnly) return;
      // The generation's own copy of the request (with its status) is not shown twice.
      if (entry.data.status === "generating" && entry.data.requestId !== undefined) return;
    }
    if (
      entry.action === FeatureHistoryAction.AI_GENERATED_TEST_CASE &&
      entry.data.status === "generating" &&
      Number(entry.data.numTestCases ?? 0) === 0
    )
      return;
    out.push({ entry, index });
  });
  return out;
}

// ---- feedback ---------------------------------------------------------------------------

export function attachmentCounts(attachments: readonly FeatureAttachment[]) {
  let figmaCount = 0;
  let jiraCount = 0;
  let otherAttachmentsCount = 0;
  let specCount = 0;
  for (const a of attachments) {
    if (a.integrationType === AiInputSource.JIRA) jiraCount++;
    else if (a.integrationType === AiInputSource.FIGMA) figmaCount++;
    else if (a.type === "text") specCount++;
    else if (a.type === "file" || a.type === "link") otherAttachmentsCount++;
  }
  return { figmaCount, jiraCount, otherAttachmentsCount, specCount };
}

// ---- CSV --------------------------------------------------------------------------------

export type CsvTest = Omit<TestsCsvRow, "file"> & { path: string };

/** The CSV of tests grouped by type (table order), each group in the given order. */
export function testsCsv(
  byType: Readonly<Record<string, readonly CsvTest[]>>,
  automated: readonly string[],
  testFolder: string,
): string {
  const rows = AutomationTypeTable.filter((t) => automated.includes(t.key)).flatMap((t) =>
    (byType[t.key] ?? []).map((test) => ({ ...test, file: testDisplayName(test.path, testFolder), type: t.label })),
  );
  return testsCsvText(rows, { oneLineCells: true, endWithNewline: true });
}

// ---- names and folders --------------------------------------------------------------------

/** "MyFeature", then "MyFeature_1", ... until `taken` says no. */
export async function freeFeatureName(typed: string, taken: (name: string) => Promise<boolean>): Promise<string> {
  const stem = typed.trim() === "" ? "MyFeature" : typed.trim();
  if (!(await taken(stem))) return stem;
  for (let n = 1; ; n++) if (!(await taken(`${stem}_${n}`))) return `${stem}_${n}`;
}

const oneSegment = (id: string) =>
  id !== "" && id !== "." && id !== ".." && !id.includes("/") && !id.includes("\\") && !id.includes("\u0000");

/** The folder of a feature's cached unsaved tests; undefined for an id that is not one segment. */
export function cachedTestsFolder(
  appDataDir: string,
  projectId: string,
  projectPath: string,
  featurePath: string,
): string | undefined {
  if (!oneSegment(projectId)) return undefined;
  const rel = relativePath(featurePath, projectPath);
  if (rel === null) return undefined;
  let parts = rel.split(SEP);
  if (parts[0] === "feature") parts = parts.slice(1);
  if (parts.length === 0) return undefined;
  const last = parts[parts.length - 1];
  parts[parts.length - 1] = last.endsWith(FEATURE_EXT) ? last.slice(0, -FEATURE_EXT.length) : last;
  return joinPath(appDataDir, ".cache_data", projectId, "test_cases", ...parts);
}

/** The cached descriptions of the project's types (a missing type counts as web), by request id. */
export function groupCachedTests(
  files: readonly unknown[],
  automated: readonly string[],
): Record<string, TestDescription[]> {
  const out: Record<string, TestDescription[]> = {};
  for (const file of files) {
    const list = isRecord(file) && Array.isArray(file.data) ? file.data : [];
    for (const t of list) {
      if (!isRecord(t)) continue;
      const type = typeof t.type === "string" && t.type !== "" ? t.type : "web";
      if (!automated.includes(type)) continue;
      const key = String(t.aiRequestId ?? "");
      (out[key] ??= []).push(t as unknown as TestDescription);
    }
  }
  return out;
}

/** Labels in the preview's order: locale order of the trimmed label. */
export const byLabel = <T extends { label?: string }>(tests: readonly T[]): T[] =>
  [...tests].sort((a, b) => (a.label ?? "").trim().localeCompare((b.label ?? "").trim()));

// ---- reading a feature's tests ------------------------------------------------------------

const TEST_EXTENSIONS = [".web.tc.vqmx", ".api.tc.vqmx", ".mobile.tc.vqmx"];
const typeOfTestPath = (path: string) =>
  path.endsWith(".api.tc.vqmx") ? "api" : path.endsWith(".mobile.tc.vqmx") ? "mobile" : "web";

/** The feature's test files (its name in their `feature` line) of the automated types, and how many others. */
export async function findFeatureTests(
  pfs: ProjectFs,
  projectPath: string,
  featureName: string,
  automated: readonly string[],
): Promise<{ files: string[]; hidden: number }> {
  const folder = testFolderOf(projectPath);
  const line = `>>feature: ${featureName}`;
  // The exact line needs no read; only the other files holding the text (a longer feature name,
  // trailing blanks, CR line ends) are read to decide.
  const [exact, loose] = await Promise.all([
    pfs.searchTextInFiles(line + "\n", folder, TEST_EXTENSIONS, true),
    pfs.searchTextInFiles(line, folder, TEST_EXTENSIONS, true),
  ]);
  const sure = new Set(exact);
  const doubtful = loose.filter((p) => !sure.has(p));
  const confirmed = await mapLimited(doubtful, 16, async (path) => {
    const read = await pfs.readText(path);
    return read.success && String(readTestMetaData(read.data).feature ?? "").trim() === featureName;
  });
  const all = [...sure, ...doubtful.filter((_, i) => confirmed[i])];
  const files = all.filter((p) => automated.includes(typeOfTestPath(p))).sort();
  return { files, hidden: all.length - files.length };
}

/** The feature's test files written for one request. */
export async function testsOfRequest(pfs: ProjectFs, projectPath: string, requestId: string, files: readonly string[]) {
  const found = await pfs.searchTextInFiles(
    `>>aiRequestId: ${requestId}\n`,
    testFolderOf(projectPath),
    TEST_EXTENSIONS,
    true,
  );
  const mine = new Set(files);
  return found.filter((f) => mine.has(f)).length;
}

async function mapLimited<T, R>(items: readonly T[], limit: number, f: (t: T, i: number) => Promise<R>): Promise<R[]> {
  const out = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      out[i] = await f(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return out;
}

/** The JSON files of a feature's cached unsaved tests. */
export async function readCachedTestFiles(pfs: ProjectFs, folder: string | undefined): Promise<unknown[]> {
  if (!folder || !(await pfs.exists(folder))) return [];
  const out: unknown[] = [];
  try {
    for (const entry of await pfs.fs.readDir(folder, false)) {
      if (entry.isDir || !entry.name.endsWith(".json")) continue;
      const read = await pfs.readText(entry.path);
      if (!read.success) continue;
      try {
        out.push(JSON.parse(read.data));
      } catch {
        // A cache file that does not parse holds nothing to show.
      }
    }
  } catch {
    return out;
  }
  return out;
}

// ---- writing tests ----------------------------------------------------------------------

const TYPES = ["web", "api", "mobile"];

function testCaseOf(test: TestDescription, featureName: string): TestCase {
  const type = TYPES.includes(String(test.type)) ? String(test.type) : "web";
  return {
    type,
    metaData: {
      summary: test.summary,
      feature: featureName,
      tags: test.tags,
      priority: test.priority as string | number | undefined,
      aiRequestId: test.aiRequestId,
    },
    detailedSteps: test.detailedSteps,
    steps: [],
  };
}

const TC_EXT = /\.(web|api|mobile)\.tc\.vqmx$/;

/**
 * Writes planned tests, each under a free name ("_1", "_2", ... before the extension); failures
 * are marked, not dropped. Names are taken in order from one listing of each folder, so the
 * writes themselves can overlap without two taking the same name.
 */
export async function writePlannedTests(
  pfs: ProjectFs,
  featureName: string,
  planned: readonly { test: TestDescription; filePath: string | undefined; index: number }[],
): Promise<RecordedTest[]> {
  const taken = new Map<string, Set<string> | undefined>();
  const folderNames = async (folder: string) => {
    if (!taken.has(folder)) {
      try {
        await pfs.ensureDir(folder);
        taken.set(folder, new Set((await pfs.fs.readDir(folder, false)).map((e) => e.name)));
      } catch {
        taken.set(folder, undefined);
      }
    }
    return taken.get(folder);
  };
  const targets: (string | undefined)[] = [];
  for (const p of planned) {
    if (!p.filePath) {
      targets.push(undefined);
      continue;
    }
    const folder = parentDir(p.filePath);
    const names = await folderNames(folder);
    if (!names) {
      targets.push(undefined);
      continue;
    }
    const base = lastComponent(p.filePath);
    const ext = TC_EXT.exec(base)?.[0] ?? "";
    const stem = base.slice(0, base.length - ext.length);
    let name = base;
    for (let n = 1; names.has(name); n++) name = `${stem}_${n}${ext}`;
    names.add(name);
    targets.push(joinPath(folder, name));
  }
  const results = await mapLimited(planned, IO_LIMIT, async (p, i) => {
    const target = targets[i];
    if (!target) return false;
    const written = await pfs.writeText(target, serializeTestCase(testCaseOf(p.test, featureName)));
    return written.success;
  });
  return planned.map((p, i) =>
    results[i]
      ? { test: p.test, index: p.index, filePath: targets[i] as string }
      : { test: p.test, index: p.index, filePath: targets[i] ?? p.filePath ?? "", failed: true },
  );
}
