// The shared generation state: one generation at a time in the whole interface, its answers
// turned into test files, history entries and feature updates one after another.
import { type ReactNode, useCallback, useContext, useMemo, useRef, useState } from "react";
import type { TestDescription } from "../../core/ai/generation";
import { type FeatureRecord, parseFeature, serializeFeature } from "../../core/feature/featureFile";
import type { ProjectFs } from "../../core/projectFs";
import { FeatureHistoryAction } from "../../core/feature/history";
import { FeatureHistoryContext, appStores } from "../../workspace";
import { type AiTestGenerationValue, AiTestGenerationContext, type GetTestCasesArgs } from "./context";
import { useGenerationBusy } from "./useGenerationBusy";

// The generation's logic loads on first use: starting the app needs none of it.
const generationLogic = () => Promise.all([import("../../core/ai/generation"), import("./featureGeneration")]);

/** Applies `change` to the feature file as it is now, so edits made meanwhile (the details dialog) survive. */
async function updateFeatureFile(pfs: ProjectFs, path: string, change: (feature: FeatureRecord) => FeatureRecord) {
  let ok = false;
  const r = await pfs.updateText(path, (old) => {
    if (old === undefined) return undefined;
    const parsed = parseFeature(old);
    if (!parsed.success) return undefined;
    ok = true;
    return serializeFeature(change(parsed.data));
  });
  return r.success && ok;
}

export default function AiTestGenerationProvider({ children }: { children: ReactNode }) {
  const history = useContext(FeatureHistoryContext);
  const historyRef = useRef(history);
  historyRef.current = history;
  const busy = useGenerationBusy();
  const { isGenerating, isStopReady, busyFeature, generatingRequestId, webSocket } = busy;
  const { current, socketRef, signalEndOfCall, begin, opened, stopReady } = busy;
  const [generatedTestCases, setGeneratedTestCases] = useState<Record<string, TestDescription[]>>({});

  const writeTests = useCallback<AiTestGenerationValue["writeTests"]>(async (projectPath, featurePath, planned) => {
    const [{ pfs }, [{ writePlannedTests, featureRelativeName }]] = await Promise.all([appStores(), generationLogic()]);
    return writePlannedTests(pfs, featureRelativeName(featurePath, projectPath), planned);
  }, []);

  const saveMultipleTestCases = useCallback<AiTestGenerationValue["saveMultipleTestCases"]>(
    async (projectPath, featurePath, tests) => {
      const [{ featureRelativeName, testFilePathOf }] = await generationLogic();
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
      const [{ pfs, appDataDir }, [{ GenerationRun, featureRelativeName }, { generateTestCasesFromSpec }]] =
        await Promise.all([appStores(), generationLogic()]);
      const generationId = a.generationId ?? crypto.randomUUID();
      const requestId = crypto.randomUUID();
      const name = featureRelativeName(a.featurePath, a.projectPath);
      const startedAt = Date.now();
      begin(requestId, { name, path: a.featurePath, type: "FEATURE" });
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
          updateFeature: (change) => updateFeatureFile(pfs, a.featurePath, change),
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
        onOpen: (socket) => opened(requestId, socket),
        onStopReady: () => stopReady(requestId),
      });
    },
    [signalEndOfCall, writeTests, current, begin, opened, stopReady],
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
  }, [signalEndOfCall, socketRef]);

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
