// The feature editor's file (through the editing contract), what it reads beside it (history,
// cached and found tests) and the operations of its screen: send, details request, test changes.
import { useCallback, useContext, useEffect, useMemo, useReducer, useRef, useState } from "react";
import {
  type RecordedTest,
  cachedTestsFolder,
  featureFigures,
  featureRelativeName,
  findFeatureTests,
  groupCachedTests,
  isProjectTestPath,
  readCachedTestFiles,
  recordedTestsOf,
  reRunPriorityOf,
  testsOfRequest,
  withTestChange,
} from "../../core/ai/generation";
import { AiSocketPath } from "../../core/ai/socket";
import {
  type FeatureEditorState,
  type FoundTests,
  detailsRequest,
  featureEditorReducer,
  firstShown,
  initialFeatureEditorState,
  olderRequestIds,
  pickedFiles,
  planSend,
  scopeChanged,
  shownScope,
} from "../../core/feature/editorState";
import {
  type FeatureAttachment,
  type FeatureRecord,
  copyAttachments,
  readFeatureFile,
  writeFeatureFile,
} from "../../core/feature/featureFile";
import { FeatureHistoryAction } from "../../core/feature/history";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { lastComponent } from "../../core/fileSystem";
import { FILE_NOT_PRESENT, type ProjectFs } from "../../core/projectFs";
import {
  FileOpenContext,
  FileTreeVersionContext,
  ProjectContext,
  useFeatureHistory,
  useNotify,
  useProjectFs,
} from "../../workspace";
import { useFileEditor } from "../../workspace";
import { useAiTestGeneration } from "../generation/context";
import { type PreviewTest, readPreviewTests } from "./GeneratedTestsPreview";

export type Preview = { tests: PreviewTest[] | Promise<PreviewTest[]>; heading?: string };
export type FeatureEditorView = FeatureEditorState<Preview>;

async function readFeature(pfs: ProjectFs, file: FileEntry) {
  const read = await readFeatureFile(pfs, file.path);
  if (!read.success)
    return {
      success: false as const,
      error: read.error === FILE_NOT_PRESENT ? "This file is no longer present!" : read.error,
    };
  return { success: true as const, data: { ...read.data, testType: read.data.testType || "web" } };
}
const writeFeature = (pfs: ProjectFs, file: FileEntry, record: FeatureRecord) =>
  writeFeatureFile(pfs, record, file.path);

export function useFeatureEditor(file: FileEntry) {
  const project = useContext(ProjectContext);
  const pfs = useProjectFs();
  const historyOps = useFeatureHistory();
  const gen = useAiTestGeneration();
  const notify = useNotify();
  const { onFileClose } = useContext(FileOpenContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const automated = project.automationTypes as readonly string[];
  const editor = useFileEditor<FeatureRecord>({ file, read: readFeature, write: writeFeature });
  const [state, dispatch] = useReducer(featureEditorReducer<Preview>, undefined, initialFeatureEditorState<Preview>);
  const featureName = featureRelativeName(file.path, project.path);

  // The first read's unsaved attachments go into the chat input.
  const feature = editor.content;
  const settled = editor.status !== "loading";
  useEffect(() => {
    if (settled) dispatch({ type: "featureRead", unsavedAttachments: feature?.unsavedAttachments });
  }, [settled, feature]);

  // The generated tests kept for the feature are read with each read of the file; a later read
  // wins over an earlier one still under way.
  const cacheReads = useRef(0);
  const readCached = useCallback(async () => {
    if (!pfs) return;
    const seq = ++cacheReads.current;
    const files = await readCachedTestFiles(
      pfs,
      cachedTestsFolder(pfs.env.appDataDir, project.id, project.path, file.path),
    );
    if (seq === cacheReads.current) dispatch({ type: "cachedRead", cached: groupCachedTests(files, automated) });
  }, [pfs, file.path, project.path, project.id, automated]);
  useEffect(() => {
    void readCached();
  }, [readCached]);
  const { reload } = editor;
  const loadFeature = useCallback(() => {
    reload();
    void readCached();
  }, [reload, readCached]);

  // The latest search, which a generation started before it settles waits for (also before the
  // first one has started).
  const [firstSearch] = useState(() => {
    let start: (search: Promise<FoundTests>) => void = () => undefined;
    const started = new Promise<FoundTests>((resolve) => (start = resolve));
    return { started, start };
  });
  const finding = useRef<Promise<FoundTests>>(firstSearch.started);
  const findTests = useCallback(() => {
    if (!pfs) return;
    const search = findFeatureTests(pfs, project.path, featureName, automated);
    firstSearch.start(search);
    finding.current = search;
    void search.then((found) => {
      if (finding.current === search) dispatch({ type: "testsFound", found });
    });
  }, [pfs, project.path, featureName, automated, firstSearch]);

  const load = useCallback(() => {
    findTests();
    loadFeature();
  }, [findTests, loadFeature]);

  const { historyEvent, getFeatureHistory } = historyOps;
  useEffect(() => {
    let live = true;
    void getFeatureHistory(file.path).then((r) => {
      if (!live) return;
      dispatch({
        type: "historyRead",
        entries: Array.isArray(r.data) ? [] : r.data.history,
        aiQuestions: r.aiQuestions,
      });
    });
    return () => {
      live = false;
    };
  }, [getFeatureHistory, file.path, historyEvent]);

  // The search of its tests walks the whole test folder: it starts once the editor has what it
  // shows first, so the reads of the feature and its history are not queued behind it.
  const shown = firstShown(state);
  useEffect(() => {
    if (shown) findTests();
  }, [shown, findTests]);

  // A generation of this feature rewrites the file and adds tests: read the file again as it goes.
  // Its tests are searched for again once each answer is written (onFinish), not on every entry.
  const generatingHere = gen.isGenerating && gen.busyFeature?.path === file.path;
  const generatingRef = useRef(generatingHere);
  generatingRef.current = generatingHere;
  const seenEvent = useRef(historyEvent);
  useEffect(() => {
    // The first read is the mount's own.
    if (historyEvent === seenEvent.current) return;
    seenEvent.current = historyEvent;
    loadFeature();
    if (!generatingRef.current) findTests();
    // Only history changes trigger this reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [historyEvent]);

  // Older generations note tests that were moved away: count what each request still has.
  const olderIds = olderRequestIds(state.history.entries);
  const testList = state.found?.files;
  useEffect(() => {
    if (!pfs || !testList || olderIds === "") return;
    let live = true;
    void (async () => {
      const out: Record<string, number> = {};
      for (const id of olderIds.split("\n")) out[id] = await testsOfRequest(pfs, project.path, id, testList);
      if (live) dispatch({ type: "savedCounted", counts: out });
    })();
    return () => {
      live = false;
    };
  }, [pfs, testList, olderIds, project.path]);

  const cachedCounts = useMemo(
    () => Object.fromEntries(Object.entries(state.cached ?? {}).map(([id, tests]) => [id, tests.length])),
    [state.cached],
  );
  const figures = useMemo(
    () => (feature ? featureFigures(state.history.entries, feature) : undefined),
    [state.history.entries, feature],
  );

  // The file is read again on every history change (a generation of any feature): a write asked
  // for during such a read waits for it rather than being refused.
  const { change, status } = editor;
  const changeRef = useRef(change);
  changeRef.current = change;
  const readWaiters = useRef<(() => void)[]>([]);
  useEffect(() => {
    if (status === "loading") return;
    const woken = readWaiters.current;
    readWaiters.current = [];
    for (const wake of woken) wake();
  }, [status]);
  const statusRef = useRef(status);
  statusRef.current = status;
  /** Writes the whole record; a failure is reported by the editing contract and answers false. */
  const write = useCallback(async (next: FeatureRecord) => {
    let outcome = await changeRef.current(next);
    if (outcome === "refused" && statusRef.current === "loading") {
      await new Promise<void>((resolve) => readWaiters.current.push(resolve));
      outcome = await changeRef.current(next);
    }
    return outcome === "written" || outcome === "unchanged";
  }, []);

  // The existing tests go with the request, so a search still under way is waited for.
  const featureTests = async () => (await finding.current).files;

  const startGeneration = (
    next: FeatureRecord,
    testFiles: string[],
    requestData: Record<string, unknown>,
    message: string,
    reRunPriority: boolean,
    questionsBefore: string[],
  ) =>
    gen.getTestCases({
      path: AiSocketPath.TEST_GENERATION_FROM_SPEC,
      featurePath: file.path,
      feature: next,
      testFiles,
      projectId: project.id,
      projectPath: project.path,
      automationTypes: automated,
      questionsSoFar: questionsBefore,
      requestData,
      message,
      startIndex: figures?.generated ?? 0,
      reRunPriority,
      onFinish: (done) => {
        setFileTreeVersion((v) => v + 1);
        load();
        dispatch({
          type: "generated",
          summary: done && {
            tests: done.generatedTestCasesCount,
            questions: done.questionsCount,
            durationMs: done.totalDuration,
          },
        });
      },
    });

  const send = async () => {
    if (!pfs || !feature || gen.isGenerating || state.sending) return;
    dispatch({ type: "sending", on: true });
    try {
      const picked = pickedFiles(state.attachments);
      let stored: string[] = [];
      if (picked.length > 0) {
        const copied = await copyAttachments(pfs, file.path, picked);
        if (!copied.success) {
          notify({ type: "error", title: copied.error });
          return;
        }
        stored = copied.data;
      }
      const testFiles = await featureTests();
      const plan = planSend(feature, {
        attachments: state.attachments,
        stored,
        scope: shownScope(state.pendingScope, feature),
        text: state.text,
        pendingAnswers: state.pendingAnswers,
      });
      if (!(await write(plan.next))) return;
      await historyOps.setFeatureHistory(file.path, FeatureHistoryAction.REQUEST, plan.requestData);
      void startGeneration(plan.next, testFiles, plan.requestData, plan.message, plan.reRun, feature.questions);
      dispatch({ type: "sent" });
    } finally {
      dispatch({ type: "sending", on: false });
    }
  };

  /** A details save: its changes go into the history, and unless only updated a generation starts. */
  const detailsSaved = async (items: FeatureAttachment[], message: string, updateOnly: boolean) => {
    if (!pfs || !feature) return;
    const request = detailsRequest(items, message, updateOnly);
    await historyOps.setFeatureHistory(file.path, FeatureHistoryAction.REQUEST, request.requestData);
    if (updateOnly || gen.isGenerating) return;
    const testFiles = await featureTests();
    const current = await readFeatureFile(pfs, file.path);
    const next = current.success ? current.data : feature;
    // A details save re-runs by priority whenever the feature had gaps or targets before.
    const reRun = reRunPriorityOf(feature, { attachmentsAdded: 1, requestItems: 0, answersPending: false });
    void startGeneration(next, testFiles, request.requestData, request.message, reRun, feature.questions);
  };

  const changeTest = async (entryIndex: number, position: number, restore: boolean) => {
    if (!pfs) return;
    const entry = state.history.entries[entryIndex];
    const t: RecordedTest | undefined = entry ? recordedTestsOf(entry)[position] : undefined;
    if (!entry || !t || !isProjectTestPath(project.path, t.filePath)) {
      notify({ type: "error", title: "This test is not in the project's test folder." });
      return;
    }
    if (!restore) {
      const removed = await pfs.deletePath({ path: t.filePath });
      if (!removed.success) {
        notify({ type: "error", title: `Could not delete ${lastComponent(t.filePath)}` });
        return;
      }
      onFileClose({ name: lastComponent(t.filePath), path: t.filePath, type: FileType.WEB_TEST_CASE });
      await historyOps.updateHistoryEvent(file.path, entryIndex, withTestChange(entry, position, { archived: true }));
    } else {
      const [written] = await gen.writeTests(project.path, file.path, [
        { test: t.test, filePath: t.filePath, index: t.index },
      ]);
      if (!written || written.failed) {
        notify({ type: "error", title: `Could not restore ${t.test.label}` });
        return;
      }
      await historyOps.updateHistoryEvent(
        file.path,
        entryIndex,
        withTestChange(entry, position, { archived: false, filePath: written.filePath }),
      );
    }
    setFileTreeVersion((v) => v + 1);
    load();
  };

  // Found again on opening, so tests written or restored a moment ago are listed.
  const savedPreview = (): Preview => ({
    tests: pfs
      ? findFeatureTests(pfs, project.path, featureName, automated).then((found) => readPreviewTests(pfs, found.files))
      : [],
  });

  return {
    pfs,
    editor,
    state,
    dispatch,
    feature,
    figures,
    cachedCounts,
    scope: shownScope(state.pendingScope, feature),
    scopeChanged: scopeChanged(state.pendingScope, feature),
    /** The conversation waits for its history, so an empty one does not flash first. */
    shown,
    generatingHere,
    automated,
    write,
    send,
    detailsSaved,
    changeTest,
    savedPreview,
  };
}
