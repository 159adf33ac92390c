// The shared generation state: one generation at a time in the whole interface, its answers
// turned into test files, history entries and feature updates one after another.
import { type ReactNode, useCallback, useContext, useMemo, useRef, useState } from "react";
import type { TestDescription } from "../../core/ai/generation";
import type { AiSocket } from "../../core/ai/socket";
import { parseFeature, serializeFeature } from "../../core/feature/featureFile";
import { FeatureHistoryAction } from "../../core/feature/history";
import { FeatureHistoryContext, appStores } from "../../workspace";
import {
  type AiTestGenerationValue,
  AiTestGenerationContext,
  type BusyFeature,
  type GetTestCasesArgs,
} from "./context";

// The generation's logic loads on first use: starting the app needs none of it.
const generationLogic = () => Promise.all([import("../../core/ai/generation"), import("./featureGeneration")]);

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
