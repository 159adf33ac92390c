// The one test generation of the whole interface, as every feature screen sees it.
import { createContext, useContext } from "react";
import type { AiSocket, AiSocketPath } from "../../core/ai/socket";
import type { RecordedTest, TestDescription } from "../../core/ai/generation";
import type { FeatureRecord } from "../../core/feature/featureFile";

export interface BusyFeature {
  name: string;
  path: string;
  type: "FEATURE";
}

export interface FinishFigures {
  generatedTestCasesCount: number;
  questionsCount: number;
  totalDuration: number;
}

export interface GetTestCasesArgs {
  path: AiSocketPath;
  featurePath: string;
  feature: FeatureRecord;
  testFiles: readonly string[];
  projectId: string;
  projectPath: string;
  automationTypes: readonly string[];
  generationId?: string;
  questionsSoFar: readonly string[];
  requestData: Record<string, unknown>;
  message: string;
  startIndex: number;
  onFinish?: (figures?: FinishFigures) => void;
  reRunPriority: boolean;
}

export interface AiTestGenerationValue {
  isGenerating: boolean;
  isStopReady: boolean;
  busyFeature: BusyFeature | undefined;
  generatingRequestId: string;
  webSocket: AiSocket | undefined;
  /** Per feature path, the descriptions received since the interface started. */
  generatedTestCases: Record<string, TestDescription[]>;
  getTestCases: (args: GetTestCasesArgs) => Promise<void>;
  /** Writes descriptions as new test files (unique names); the written ones in order. */
  saveMultipleTestCases: (
    projectPath: string,
    featurePath: string,
    tests: readonly TestDescription[],
  ) => Promise<{ test: TestDescription; index: number; filePath: string }[]>;
  /** Writes planned tests one after another; one outcome each, failures marked. */
  writeTests: (
    projectPath: string,
    featurePath: string,
    planned: readonly { test: TestDescription; filePath: string | undefined; index: number }[],
  ) => Promise<RecordedTest[]>;
  stop: () => void;
  signalEndOfCall: () => void;
}

const noop = () => undefined;
export const AiTestGenerationContext = createContext<AiTestGenerationValue>({
  isGenerating: false,
  isStopReady: false,
  busyFeature: undefined,
  generatingRequestId: "",
  webSocket: undefined,
  generatedTestCases: {},
  getTestCases: async () => undefined,
  saveMultipleTestCases: async () => [],
  writeTests: async () => [],
  stop: noop,
  signalEndOfCall: noop,
});
export const useAiTestGeneration = () => useContext(AiTestGenerationContext);
