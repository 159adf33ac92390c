// The request of a generation: the feature's existing tests as digests, the related tests found
// by the vector index, and the new tests added to the index as they arrive.
import {
  type FeatureContent,
  type GenerationResult,
  type SpecGenerationArgs,
  requestSpecGeneration,
  testHistoryText,
} from "../../core/ai/testGeneration";
import { vectorDbFolder } from "../../core/ai/vectorIndex";
import type { AiSocket, AiSocketPath } from "../../core/ai/socket";
import type { FeatureAttachment, FeatureRecord } from "../../core/feature/featureFile";
import { joinPath } from "../../core/fileSystem";
import { IO_LIMIT, type ProjectFs, eachLimited } from "../../core/projectFs";
import { type TestSummary, readTestSummary } from "../../core/testCase";
import { serviceConfig } from "../../core/web/serviceConfig";
import { assembleForRequest } from "../featureContent";
import { aiClient } from "../services";
import { vectorIndex } from "../vectorIndexService";

const DEFAULT_SEARCH_SECONDS = 120;

/** The vector search's time limit from the settings. */
export function vectorSearchTimeoutMs(): number {
  const n = Number(serviceConfig().vectorSearchTimeoutSeconds);
  return (Number.isFinite(n) && n > 0 ? n : DEFAULT_SEARCH_SECONDS) * 1000;
}

const requirementTexts = (attachments: readonly FeatureAttachment[]) =>
  attachments
    .filter((a) => a.type === "text")
    .map((a) => (typeof a.payload?.content === "string" ? a.payload.content : ""))
    .filter((t) => t.trim() !== "");

export interface SpecRequest {
  pfs: ProjectFs;
  appDataDir: string;
  path: AiSocketPath;
  automationTypes: readonly string[];
  featurePath: string;
  feature: FeatureRecord;
  testFiles: readonly string[];
  projectId: string;
  projectPath: string;
  requestId: string;
  questionsSoFar: readonly string[];
  message: string;
  reRunPriority: boolean;
  onResult: (result: GenerationResult) => void;
  onDone: () => void;
  onOpen: (socket: AiSocket) => void;
  onStopReady: () => void;
  assemble?: (feature: FeatureRecord, featurePath: string) => Promise<FeatureContent>;
}

/** The existing tests as the request's history, sorted by label. */
export async function historyDigests(pfs: ProjectFs, files: readonly string[]): Promise<string[]> {
  // Read side by side: a feature may have a thousand tests, and the request waits for them all.
  const summaries = new Array<TestSummary | undefined>(files.length);
  await eachLimited(files.length, IO_LIMIT, async (i) => {
    const r = await readTestSummary(pfs, files[i]);
    if (r.success) summaries[i] = r.data;
  });
  const read = summaries.filter((t): t is TestSummary => t !== undefined);
  read.sort((a, b) => (a.label ?? "").localeCompare(b.label ?? ""));
  return read
    .map((t) => testHistoryText({ summary: t.summary ?? "", priority: t.priority, steps: t.detailedSteps }))
    .filter((d) => d.trim() !== "");
}

export async function generateTestCasesFromSpec(r: SpecRequest): Promise<void> {
  const history = await historyDigests(r.pfs, r.testFiles);
  const folder = vectorDbFolder(r.appDataDir, r.projectId);
  let search: Promise<unknown> = Promise.resolve(null);
  if (folder) {
    const queryPath = joinPath(folder, "query.txt");
    try {
      await r.pfs.ensureDir(folder);
      await r.pfs.ensureDir(joinPath(r.appDataDir, ".target", "cache"));
      const written = await r.pfs.writeText(queryPath, requirementTexts(r.feature.attachments).join("  "));
      if (written.success)
        search = vectorIndex(
          {
            requestId: r.requestId,
            action: "search",
            index: "test",
            reset: false,
            projectPath: r.projectPath,
            queryPath,
          },
          vectorSearchTimeoutMs(),
        ).catch(() => null);
    } catch {
      // Without its query file the search counts as finished with no result.
    }
  }
  const syncResults = async (result: GenerationResult) => {
    const data = result.success ? (result.data ?? []) : [];
    if (!folder || data.length === 0) return;
    const digests = data.map((t) =>
      testHistoryText({ summary: t.summary.trim(), priority: "", steps: t.detailedSteps }).replace(
        /\[\[PRIORITY\]\][^]*?\[\[PRIORITY\]\] /,
        "",
      ),
    );
    const dataPath = joinPath(folder, "data.json");
    const written = await r.pfs.writeText(dataPath, JSON.stringify(digests));
    if (written.success)
      await vectorIndex({
        requestId: r.requestId,
        action: "sync",
        index: "test",
        reset: false,
        projectPath: r.projectPath,
        newDataPath: dataPath,
      }).catch(() => undefined);
  };
  // Each sync reads the data file written for it.
  let syncs: Promise<void> = Promise.resolve();
  const args: SpecGenerationArgs = {
    path: r.path as SpecGenerationArgs["path"],
    automationTypes: r.automationTypes,
    requestId: r.requestId,
    feature: r.feature,
    featurePath: r.featurePath,
    history,
    projectId: r.projectId,
    fetchRelevantCases: () => search,
    onResult: (result) => {
      syncs = syncs.then(() => syncResults(result)).catch(() => undefined);
      r.onResult(result);
    },
    onDone: r.onDone,
    questionsSoFar: r.questionsSoFar,
    message: r.message,
    onOpen: r.onOpen,
    onStopReady: r.onStopReady,
    reRunPriority: r.reRunPriority ? true : undefined,
  };
  await requestSpecGeneration(aiClient, r.assemble ?? assembleForRequest, args);
}
