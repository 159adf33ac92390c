// The shared state of the AI import of APIs: it outlives the dialog, so an import goes on while
// the dialog is closed and shows its progress when it opens again.
import { type ReactNode, useCallback, useContext, useMemo, useRef, useState } from "react";
import { type ImportEntry, type ImportStatus, importApis, interruptionEntry } from "../core/ai/apiImport";
import { DocPage, docsUrlOf } from "../core/web/serviceConfig";
import { type ApiImportContextValue, ApiImportContext, FileTreeVersionContext } from "../workspace/contexts";
import { appStores } from "../workspace/services";
import { apiCollectionWriter, apiFromImport } from "./apiCollection";
import { aiClient } from "./services";

export default function ApiImportProvider({ children }: { children: ReactNode }) {
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [history, setHistory] = useState<Record<string, ImportEntry>>({});
  const [generationStatus, setGenerationStatus] = useState<ImportStatus>("null");
  const [isModalOpen, setIsModalOpen] = useState(false);
  const [FailedAPIs, setFailedAPIs] = useState<string[]>([]);
  // Each import has its own stop flag, so a stopped one never writes into the next.
  const run = useRef<{ stopped: boolean } | undefined>(undefined);

  const startImport = useCallback<ApiImportContextValue["startImport"]>(
    async ({ projectPath, projectId, input, onClearInput, onFinished }) => {
      const me = { stopped: false };
      run.current = me;
      setHistory({});
      setGenerationStatus("processing");
      const { pfs } = await appStores();
      await importApis(
        { projectPath, projectId, input },
        {
          setEntry: (key, entry) => !me.stopped && setHistory((h) => ({ ...h, [key]: entry })),
          setStatus: (s) => !me.stopped && setGenerationStatus(s),
          setFailedApis: (names) => !me.stopped && setFailedAPIs(names),
          clearInput: () => onClearInput?.(),
          stopped: () => me.stopped,
          finished: () => {
            setFileTreeVersion((v) => v + 1);
            onFinished?.();
          },
        },
        {
          ask: (path, chunks) => aiClient.aiSocketAsk(path, chunks),
          apiFromImport,
          writeApiCollection: apiCollectionWriter(pfs),
          uuid: () => crypto.randomUUID(),
          now: () => Date.now(),
          apiDocsLink: docsUrlOf(DocPage.API_CREATE),
        },
      );
      if (run.current === me) run.current = undefined;
    },
    [setFileTreeVersion],
  );

  const stopImport = useCallback(() => {
    if (!run.current) return;
    run.current.stopped = true;
    run.current = undefined;
    setGenerationStatus("userinteruption");
    setHistory((h) => ({ ...h, [`user-interruption-${Date.now()}`]: interruptionEntry() }));
  }, []);

  const value = useMemo<ApiImportContextValue>(
    () => ({
      history,
      setHistory,
      generationStatus,
      setGenerationStatus,
      isModalOpen,
      setIsModalOpen,
      FailedAPIs,
      setFailedAPIs,
      startImport,
      stopImport,
    }),
    [history, generationStatus, isModalOpen, FailedAPIs, startImport, stopImport],
  );
  return <ApiImportContext.Provider value={value}>{children}</ApiImportContext.Provider>;
}
