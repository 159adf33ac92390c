// The feature screens' request to the AI service (test generation and the estimate of the test
// count): the feature's content in a first chunk, its pictures in chunks of five, and every answer
// turned into a generation result.
import type { FeatureRecord } from "../feature/featureFile";
import { type AiAnswer, AiClient, type AiSocket, AiSocketPath } from "./socket";
import { isRecord, asText as text } from "../guards";

/** The feature's content as the AI service receives it. */
export interface FeatureContent {
  scope: string;
  maxTestCases?: number | string;
  answers: string[];
  textContent: string;
  /** Base64 texts without a data-address prefix. */
  images: string[];
  messages: string[];
  errors: string[];
}

export interface DetailedStep {
  action: string;
  expectedResult?: string;
}
export interface GeneratedTestCase {
  summary: string;
  label: string;
  detailedSteps: DetailedStep[];
  tags: string[];
  priority: unknown;
  type: unknown;
}

export interface GenerationResult {
  success: boolean;
  error?: string;
  data?: GeneratedTestCase[];
  questions?: unknown[];
  last_chunk?: boolean;
  max_test_cases?: unknown;
  priority_breakdown?: unknown;
}

/** `action` and `verify` items paired in order; a `verify` after a complete pair starts one with no action. */
export function pairSteps(steps: unknown): DetailedStep[] {
  const out: DetailedStep[] = [];
  if (!Array.isArray(steps)) return out;
  for (const item of steps) {
    if (!isRecord(item)) continue;
    if ("action" in item) out.push({ action: text(item.action) });
    else if ("verify" in item) {
      const last = out[out.length - 1];
      if (last && last.expectedResult === undefined) last.expectedResult = text(item.verify);
      else out.push({ action: "", expectedResult: text(item.verify) });
    }
  }
  return out;
}

/** The test descriptions of `testcases` (an object or a list). */
export function readGeneratedTestCases(testcases: unknown): GeneratedTestCase[] {
  const values = Array.isArray(testcases) ? testcases : isRecord(testcases) ? Object.values(testcases) : [];
  return values.filter(isRecord).map((t) => ({
    summary: text(t.summary),
    label: text(t.label),
    detailedSteps: pairSteps(t.steps),
    tags: (Array.isArray(t.tags) ? t.tags : []).map((tag) => text(tag).trim().split(" ").join("_")),
    priority: t.priority,
    type: t.type,
  }));
}

/** One existing test of the feature as the `history` member carries it. */
export function testHistoryText(test: { summary: string; priority: unknown; steps: DetailedStep[] }): string {
  const steps = test.steps
    .map((s, i) => {
      const expected = s.expectedResult?.trim();
      return `${i + 1}. ${s.action.trim()}${expected ? "\n" + expected : ""}`;
    })
    .join(" ");
  return `[[SUMMARY]]${test.summary}[[SUMMARY]] [[PRIORITY]]${text(test.priority)}[[PRIORITY]] [[STEPS]]${steps}[[STEPS]]`;
}

/** The image chunks: runs of five, or one chunk with all (possibly none). */
export function imageChunks(images: readonly string[]): { img_data: string[] }[] {
  if (images.length <= 5) return [{ img_data: [...images] }];
  const out: { img_data: string[] }[] = [];
  for (let i = 0; i < images.length; i += 5) out.push({ img_data: images.slice(i, i + 5) });
  return out;
}

const hasValue = (v: unknown) => v !== undefined && v !== null && v !== "";

/** An answer of the service as a generation result; undefined for the stop signal. */
export function generationResultOf(
  answer: AiAnswer,
  feature: Pick<FeatureRecord, "maxTestCases" | "priorityBreakdown">,
  reRunPriority: unknown,
): GenerationResult | "stop_ready" {
  const data = isRecord(answer.data) ? answer.data : undefined;
  if (data?.signal === "stop_ready") return "stop_ready";
  if (answer.success !== true)
    return {
      success: false,
      error: typeof answer.message === "string" && answer.message ? answer.message : "Something went wrong",
    };
  if (hasValue(answer.errorMessage)) return { success: true, error: text(answer.errorMessage) };
  if (data && "maxTestCases" in data && !("testcases" in data))
    return {
      success: true,
      max_test_cases: data.maxTestCases,
      priority_breakdown: isRecord(data.priorityBreakdown) ? data.priorityBreakdown : {},
    };
  if (!data || !("testcases" in data) || (!isRecord(data.testcases) && !Array.isArray(data.testcases)))
    return { success: false, error: "Something went wrong! Please try again." };
  const tests = readGeneratedTestCases(data.testcases);
  if (tests.length === 0) return { success: true, data: [], questions: [], error: "", last_chunk: true };
  const fromAnswer = hasValue(reRunPriority) || !hasValue(feature.maxTestCases) || Number(feature.maxTestCases) === 0;
  return {
    success: true,
    data: tests,
    error: "",
    last_chunk: answer.last_chunk === true,
    questions: Array.isArray(data.questions) ? data.questions : [],
    max_test_cases: fromAnswer ? answer.max_test_cases : feature.maxTestCases,
    priority_breakdown: fromAnswer ? answer.priority_breakdown : feature.priorityBreakdown,
  };
}

export interface SpecGenerationArgs {
  path: typeof AiSocketPath.TEST_GENERATION_FROM_SPEC | typeof AiSocketPath.ESTIMATE_MAX_TEST_CASES_FROM_SPEC;
  automationTypes: readonly string[];
  requestId: string;
  feature: FeatureRecord;
  featurePath: string;
  history: readonly string[];
  projectId: string;
  fetchRelevantCases: () => Promise<unknown>;
  onResult: (result: GenerationResult) => void;
  onDone: () => void;
  questionsSoFar?: readonly unknown[];
  message?: string;
  onOpen?: (socket: AiSocket) => void;
  onStopReady?: (ready: boolean) => void;
  reRunPriority?: unknown;
}

/** The first chunk of a request, from the assembled content. */
export function firstChunk(
  args: SpecGenerationArgs,
  content: FeatureContent,
  relevant: unknown,
): Record<string, unknown> {
  const chunk: Record<string, unknown> = {
    request_id: args.requestId,
    project_id: args.projectId,
    spec_doc: `[[SCOPE]]${content.scope}[[SCOPE]]\n${content.textContent}`,
    answers: content.answers,
    questions_so_far: [...(args.questionsSoFar ?? [])],
    type: [...args.automationTypes],
  };
  if (hasValue(args.message)) chunk.message = args.message;
  if (hasValue(args.feature.maxTestCases)) chunk.max_test_cases = args.feature.maxTestCases;
  if (args.feature.priorityBreakdown !== undefined) chunk.priority_breakdown = args.feature.priorityBreakdown;
  if (hasValue(args.reRunPriority)) chunk.re_run_priority = args.reRunPriority;
  if (args.history.length > 0) chunk.history = [...args.history];
  if (relevant !== undefined && relevant !== null) chunk.relavant_cases = relevant;
  return chunk;
}

export async function requestSpecGeneration(
  client: AiClient,
  assemble: (feature: FeatureRecord, featurePath: string) => Promise<FeatureContent>,
  args: SpecGenerationArgs,
): Promise<void> {
  const content = await assemble(args.feature, args.featurePath);
  if (content.errors.length > 0) {
    args.onResult({ success: false, error: content.errors.join(", ") });
    args.onDone();
    return;
  }
  // The vector search is awaited last, just before sending.
  let relevant: unknown;
  try {
    relevant = await args.fetchRelevantCases();
  } catch {
    relevant = undefined;
  }
  const chunks = [firstChunk(args, content, relevant), ...imageChunks(content.images)];
  await client.aiSocketRequest(
    args.path,
    chunks,
    (answer) => {
      const result = generationResultOf(answer as AiAnswer, args.feature, args.reRunPriority);
      if (result === "stop_ready") args.onStopReady?.(true);
      else args.onResult(result);
    },
    args.onOpen,
  );
  args.onDone();
}
