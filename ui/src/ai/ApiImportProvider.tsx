// The shared state of the AI import of APIs: it outlives the dialog, so an import goes on while
// the dialog is closed and shows its progress when it opens again.
import { type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { EntryBatcher, type ImportEntry, type ImportStatus, importApis, interruptionEntry } from "../core/ai/apiImport";
import { DocPage, docsUrlOf } from "../core/web/serviceConfig";
import { type ApiImportContextValue, ApiImportContext, FileTreeVersionContext, appStores } from "../workspace";
import { type ApiCollection, apiFromImport, writeApiCollection } from "../core/apiCollection";
import { aiClient } from "./services";

// Entries reach the screen at most this often; each shown change draws the dialog and the explorer.
const ENTRY_INTERVAL_MS = 100;

export default function ApiImportProvider({ children }: { children: ReactNode }) {
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [history, setHistory] = useState<Record<string, ImportEntry>>({});
  const [generationStatus, setGenerationStatus] = useState<ImportStatus>("null");
  const [isModalOpen, setIsModalOpen] = useState(false);
  const [FailedAPIs, setFailedAPIs] = useState<string[]>([]);
  // Each import has its own stop flag, so a stopped one never writes into the next.
  const run = useRef<{ stopped: boolean } | undefined>(undefined);
  const batcher = useMemo(
    () =>
      new EntryBatcher(
        // A key already listed keeps its place; new keys follow in the order they came.
        (entries) => setHistory((h) => ({ ...h, ...entries })),
        ENTRY_INTERVAL_MS,
        {
          now: () => Date.now(),
          setTimer: (run, ms) => setTimeout(run, ms),
          clearTimer: (t) => clearTimeout(t as number),
        },
      ),
    [],
  );
  useEffect(() => () => void batcher.take(), [batcher]);

  const startImport = useCallback<ApiImportContextValue["startImport"]>(
    async ({ projectPath, projectId, input, onClearInput, onFinished }) => {
      const me = { stopped: false };
      run.current = me;
      batcher.take();
      setHistory({});
      setGenerationStatus("processing");
      const { pfs } = await appStores();
      await importApis(
        { projectPath, projectId, input },
        {
          setEntry: (key, entry) => !me.stopped && batcher.add(key, entry),
          setStatus: (s) => {
            if (me.stopped) return;
            // The status and the entries that led to it show together.
            batcher.flush();
            setGenerationStatus(s);
          },
          setFailedApis: (names) => !me.stopped && setFailedAPIs(names),
          clearInput: () => onClearInput?.(),
          stopped: () => me.stopped,
          finished: () => {
            batcher.flush();
            setFileTreeVersion((v) => v + 1);
            onFinished?.();
          },
        },
        {
          ask: (path, chunks) => aiClient.aiSocketAsk(path, chunks),
          apiFromImport,
          writeApiCollection: async (record, file, makeUnique) => {
            const written = await writeApiCollection(pfs, record as ApiCollection, file, makeUnique);
            return { success: written.success, path: written.path };
          },
          uuid: () => crypto.randomUUID(),
          now: () => Date.now(),
          apiDocsLink: docsUrlOf(DocPage.API_CREATE),
        },
      );
      if (run.current === me) run.current = undefined;
    },
    [setFileTreeVersion, batcher],
  );

  const stopImport = useCallback(() => {
    if (!run.current) return;
    run.current.stopped = true;
    run.current = undefined;
    setGenerationStatus("userinteruption");
    const waiting = batcher.take();
    // The step in flight will not finish: its spinner stops with the import.
    setHistory((h) => {
      const next: Record<string, ImportEntry> = {};
      for (const [k, e] of Object.entries({ ...h, ...waiting }))
        next[k] = e.status === "processing" ? { ...e, status: "error" } : e;
      return { ...next, [`user-interruption-${Date.now()}`]: interruptionEntry() };
    });
  }, [batcher]);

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
