// The shared generation state: one generation at a time in the whole interface, its answers
// turned into test files, history entries and feature updates one after another.
import { type ReactNode, useCallback, useContext, useMemo, useRef, useState } from "react";
import {
  GenerationRun,
  type RecordedTest,
  type TestDescription,
  featureRelativeName,
  testFilePathOf,
} from "../../core/ai/generation";
import type { AiSocket } from "../../core/ai/socket";
import { parseFeature, serializeFeature } from "../../core/feature/featureFile";
import { FeatureHistoryAction } from "../../core/feature/history";
import { lastComponent, parentDir } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import type { ProjectFs } from "../../core/projectFs";
import { type TestCase, saveTestCase } from "../../core/testCase";
import { FeatureHistoryContext } from "../../workspace/contexts";
import { appStores } from "../../workspace/services";
import { type AiTestGenerationValue, AiTestGenerationContext, type BusyFeature, type GetTestCasesArgs } from "./context";
import { generateTestCasesFromSpec } from "./specGeneration";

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

/** Writes planned tests in order, each under a free name; failures are marked, not dropped. */
export async function writePlannedTests(
  pfs: ProjectFs,
  featureName: string,
  planned: readonly { test: TestDescription; filePath: string | undefined; index: number }[],
): Promise<RecordedTest[]> {
  const out: RecordedTest[] = [];
  for (const p of planned) {
    if (!p.filePath) {
      out.push({ test: p.test, index: p.index, filePath: "", failed: true });
      continue;
    }
    const tc = testCaseOf(p.test, featureName);
    try {
      await pfs.ensureDir(parentDir(p.filePath));
      const written = await saveTestCase(
        pfs,
        tc,
        { name: lastComponent(p.filePath), path: p.filePath, type: FileType.WEB_TEST_CASE },
        true,
        false,
      );
      out.push(
        written.success
          ? { test: p.test, index: p.index, filePath: written.path }
          : { test: p.test, index: p.index, filePath: p.filePath, failed: true },
      );
    } catch {
      out.push({ test: p.test, index: p.index, filePath: p.filePath, failed: true });
    }
  }
  return out;
}

export default function AiTestGenerationProvider({ children }: { children: ReactNode }) {
  const history = useContext(FeatureHistoryContext);
  const historyRef = useRef(history);
  historyRef.current = history;
  const [isGenerating, setIsGenerating] = useState(false);
  const [isStopReady, setIsStopReady] = useState(false);
  const [busyFeature, setBusyFeature] = useState<BusyFeature | undefined>(undefined);
  const [generatingRequestId, setGeneratingRequestId] = useState("");
  const [webSocket, setWebSocket] = useState<AiSocket | undefined>(undefined);
  const [generatedTestCases, setGeneratedTestCases] = useState<Record<string, TestDescription[]>>({});
  // The running generation's request id; answers of a stopped one are still written, but it no
  // longer owns the busy state.
  const current = useRef<string>("");
  const socketRef = useRef<AiSocket | undefined>(undefined);

  const signalEndOfCall = useCallback(() => {
    current.current = "";
    socketRef.current = undefined;
    setIsGenerating(false);
    setIsStopReady(false);
    setGeneratingRequestId("");
    setBusyFeature(undefined);
    setWebSocket(undefined);
  }, []);

  const writeTests = useCallback<AiTestGenerationValue["writeTests"]>(async (projectPath, featurePath, planned) => {
    const { pfs } = await appStores();
    return writePlannedTests(pfs, featureRelativeName(featurePath, projectPath), planned);
  }, []);

  const saveMultipleTestCases = useCallback<AiTestGenerationValue["saveMultipleTestCases"]>(
    async (projectPath, featurePath, tests) => {
      const name = featureRelativeName(featurePath, projectPath);
      const planned = tests.map((test, index) => ({ test, index, filePath: testFilePathOf(projectPath, name, test) }));
      const written = (await writeTests(projectPath, featurePath, planned)).filter((t) => !t.failed);
      return written.map((t, index) => ({ test: t.test, index, filePath: t.filePath }));
    },
    [writeTests],
  );

  const getTestCases = useCallback(
    async (a: GetTestCasesArgs) => {
      if (current.current !== "") return;
      const { pfs, appDataDir } = await appStores();
      const generationId = a.generationId ?? crypto.randomUUID();
      const requestId = crypto.randomUUID();
      const name = featureRelativeName(a.featurePath, a.projectPath);
      const startedAt = Date.now();
      current.current = requestId;
      setIsGenerating(true);
      setIsStopReady(false);
      setBusyFeature({ name, path: a.featurePath, type: "FEATURE" });
      setGeneratingRequestId(requestId);
      const ops = () => historyRef.current;
      await ops().setFeatureHistory(a.featurePath, FeatureHistoryAction.REQUEST, {
        ...a.requestData,
        generationId,
        status: "generating",
        requestId,
      });
      const run = new GenerationRun(
        {
          generationId,
          requestId,
          projectPath: a.projectPath,
          featureName: name,
          startIndex: a.startIndex,
          startedAt,
          reRunPriority: a.reRunPriority,
        },
        {
          appendHistory: (action, data) => ops().setFeatureHistory(a.featurePath, action, data),
          writeTests: (planned) => writeTests(a.projectPath, a.featurePath, planned),
          updateFeature: async (change) => {
            // Re-read, so edits made meanwhile (the details dialog) survive.
            let ok = false;
            const r = await pfs.updateText(a.featurePath, (old) => {
              if (old === undefined) return undefined;
              const parsed = parseFeature(old);
              if (!parsed.success) return undefined;
              ok = true;
              return serializeFeature(change(parsed.data));
            });
            return r.success && ok;
          },
          addGenerated: (tests) =>
            setGeneratedTestCases((g) => ({ ...g, [a.featurePath]: [...(g[a.featurePath] ?? []), ...tests] })),
          onFinish: a.onFinish,
          now: () => Date.now(),
        },
      );
      await generateTestCasesFromSpec({
        pfs,
        appDataDir,
        path: a.path,
        automationTypes: a.automationTypes,
        featurePath: a.featurePath,
        feature: a.feature,
        testFiles: a.testFiles,
        projectId: a.projectId,
        projectPath: a.projectPath,
        requestId,
        questionsSoFar: a.questionsSoFar,
        message: a.message,
        reRunPriority: a.reRunPriority,
        onResult: (result) => void run.handle(result),
        onDone: () => {
          void run.idle().then(() => {
            if (current.current === requestId) signalEndOfCall();
          });
        },
        onOpen: (socket) => {
          if (current.current !== requestId) return;
          socketRef.current = socket;
          setWebSocket(socket);
        },
        onStopReady: () => {
          if (current.current === requestId) setIsStopReady(true);
        },
      });
    },
    [signalEndOfCall, writeTests],
  );

  const stop = useCallback(() => {
    const socket = socketRef.current;
    try {
      socket?.send(JSON.stringify({ action: "stop" }));
      socket?.close();
    } catch {
      // A connection that already failed has nothing to stop.
    }
    signalEndOfCall();
  }, [signalEndOfCall]);

  const value = useMemo<AiTestGenerationValue>(
    () => ({
      isGenerating,
      isStopReady,
      busyFeature,
      generatingRequestId,
      webSocket,
      generatedTestCases,
      getTestCases,
      saveMultipleTestCases,
      writeTests,
      stop,
      signalEndOfCall,
    }),
    [
      isGenerating,
      isStopReady,
      busyFeature,
      generatingRequestId,
      webSocket,
      generatedTestCases,
      getTestCases,
      saveMultipleTestCases,
      writeTests,
      stop,
      signalEndOfCall,
    ],
  );
  return <AiTestGenerationContext.Provider value={value}>{children}</AiTestGenerationContext.Provider>;
}
