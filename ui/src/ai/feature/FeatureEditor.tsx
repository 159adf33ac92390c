// The editor of a feature file: a header with its figures, the conversation with the AI service,
// and the chat input that saves the feature and starts a generation.
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import {
  type RecordedTest,
  type TestDescription,
  attachmentCounts,
  cachedTestsFolder,
  featureFigures,
  featureRelativeName,
  findFeatureTests,
  groupCachedTests,
  isProjectTestPath,
  readCachedTestFiles,
  reRunPriorityOf,
  recordedTestsOf,
  sendItems,
  testsOfRequest,
  withTestChange,
  withoutAnswered,
} from "../../core/ai/generation";
import { AiSocketPath } from "../../core/ai/socket";
import {
  type FeatureAnswer,
  type FeatureAttachment,
  type FeatureRecord,
  copyAttachments,
  readFeatureFile,
  writeFeatureFile,
} from "../../core/feature/featureFile";
import { FeatureHistoryAction, type AiQuestion, type FeatureHistoryEntry } from "../../core/feature/history";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { lastComponent } from "../../core/fileSystem";
import { FILE_NOT_PRESENT } from "../../core/projectFs";
import { formatDurationShort } from "../../core/runner/panel";
import { Icon, Link, MessageBar, Spinner, Text, Tooltip, useTheme } from "../../kit";
import {
  FileErrorContext,
  FileOpenContext,
  FileTreeVersionContext,
  ProjectContext,
  useFeatureHistory,
  useNotify,
  useProjectFs,
  useUser,
  webClient,
} from "../../workspace";
import { useAiTestGeneration } from "../generation/context";
import { AiChatInput } from "./AiChatInput";
import { Conversation } from "./Conversation";
import { DetailsDialog } from "./DetailsDialog";
import { AiFeedbackDialog, QuestionsDialog, YouSavedDialog } from "./dialogs";
import { GeneratedTestsPreview, type PreviewTest, readPreviewTests } from "./GeneratedTestsPreview";
import { FigureRing } from "./FigureRing";

type Loaded =
  | { state: "loading" }
  | { state: "error"; error: string }
  | {
      state: "ready";
      feature: FeatureRecord;
      cached: Record<string, TestDescription[]>;
    };

type FoundTests = { files: string[]; hidden: number };

type Preview = { tests: PreviewTest[] | Promise<PreviewTest[]>; heading?: string };

const testTypeOf = (path: string) =>
  path.endsWith(".api.tc.vqmx") ? "api" : path.endsWith(".mobile.tc.vqmx") ? "mobile" : "web";

export default function FeatureEditor({ file }: { file: FileEntry }) {
  const palette = useTheme();
  const project = useContext(ProjectContext);
  const pfs = useProjectFs();
  const historyOps = useFeatureHistory();
  const gen = useAiTestGeneration();
  const user = useUser();
  const notify = useNotify();
  const { setFileError } = useContext(FileErrorContext);
  const { onFileOpen, onFileClose } = useContext(FileOpenContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const automated = project.automationTypes as readonly string[];

  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [history, setHistory] = useState<{ entries: FeatureHistoryEntry[]; aiQuestions: AiQuestion[]; read: boolean }>({
    entries: [],
    aiQuestions: [],
    read: false,
  });
  const [warningDismissed, setWarningDismissed] = useState(false);
  // The chat input's pending items.
  const [attachments, setAttachments] = useState<FeatureAttachment[]>([]);
  const [pendingScope, setPendingScope] = useState<string[] | undefined>(undefined);
  const [pendingAnswers, setPendingAnswers] = useState<FeatureAnswer[]>([]);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  // Dialogs.
  const [questionsFor, setQuestionsFor] = useState<string[] | undefined>(undefined);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [preview, setPreview] = useState<Preview | undefined>(undefined);
  const [feedback, setFeedback] = useState<{ entry: FeatureHistoryEntry; like: boolean } | undefined>(undefined);
  const [saved, setSaved] = useState<{ tests: number; questions: number; durationMs: number } | undefined>(undefined);
  const initialised = useRef(false);

  const featureName = featureRelativeName(file.path, project.path);

  // The feature and its cached tests show at once; the search of its tests through the project
  // runs beside them. A later read wins over an earlier one still under way.
  const featureReads = useRef(0);
  const loadFeature = useCallback(async () => {
    if (!pfs) return;
    const seq = ++featureReads.current;
    const [read, cacheFiles] = await Promise.all([
      readFeatureFile(pfs, file.path),
      readCachedTestFiles(pfs, cachedTestsFolder(pfs.env.appDataDir, project.id, project.path, file.path)),
    ]);
    if (seq !== featureReads.current) return;
    if (!read.success) {
      setLoaded({
        state: "error",
        error: read.error === FILE_NOT_PRESENT ? "This file is no longer present!" : read.error,
      });
      return;
    }
    const feature = { ...read.data, testType: read.data.testType || "web" };
    setLoaded({ state: "ready", feature, cached: groupCachedTests(cacheFiles, automated) });
    if (!initialised.current) {
      initialised.current = true;
      setAttachments(feature.unsavedAttachments);
    }
  }, [pfs, file.path, project.path, project.id, automated]);

  const [found, setFound] = useState<FoundTests | undefined>(undefined);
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
    void search.then((f) => {
      if (finding.current === search) setFound(f);
    });
  }, [pfs, project.path, featureName, automated, firstSearch]);

  const load = useCallback(() => {
    findTests();
    void loadFeature();
  }, [findTests, loadFeature]);

  useEffect(() => {
    void loadFeature();
  }, [loadFeature]);

  const { historyEvent, getFeatureHistory } = historyOps;
  useEffect(() => {
    let live = true;
    void getFeatureHistory(file.path).then((r) => {
      if (!live) return;
      setHistory({ entries: Array.isArray(r.data) ? [] : r.data.history, aiQuestions: r.aiQuestions, read: true });
    });
    return () => {
      live = false;
    };
  }, [getFeatureHistory, file.path, historyEvent]);

  // The search of its tests walks the whole test folder: it starts once the editor has what it
  // shows first, so the reads of the feature and its history are not queued behind it.
  const shown = loaded.state !== "loading" && history.read;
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
    void loadFeature();
    if (!generatingRef.current) findTests();
    // Only history changes trigger this reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [historyEvent]);

  // Older generations note tests that were moved away: count what each request still has.
  const [savedByRequest, setSavedByRequest] = useState<Record<string, number>>({});
  const olderIds = history.entries
    .filter((e) => e?.action === FeatureHistoryAction.AI_GENERATED_TEST_CASE && e.data?.requestId !== undefined)
    .map((e) => String(e.data.requestId))
    .join("\n");
  const testList = found?.files;
  useEffect(() => {
    if (!pfs || !testList || olderIds === "") return;
    let live = true;
    void (async () => {
      const out: Record<string, number> = {};
      for (const id of olderIds.split("\n")) out[id] = await testsOfRequest(pfs, project.path, id, testList);
      if (live) setSavedByRequest(out);
    })();
    return () => {
      live = false;
    };
  }, [pfs, testList, olderIds, project.path]);

  const feature = loaded.state === "ready" ? loaded.feature : undefined;
  const cached = loaded.state === "ready" ? loaded.cached : undefined;
  const cachedCounts = useMemo(
    () => Object.fromEntries(Object.entries(cached ?? {}).map(([id, tests]) => [id, tests.length])),
    [cached],
  );
  const figures = useMemo(
    () => (feature ? featureFigures(history.entries, feature) : undefined),
    [history.entries, feature],
  );
  const scope = pendingScope ?? feature?.scope ?? [];
  const scopeChanged =
    pendingScope !== undefined &&
    feature !== undefined &&
    (pendingScope.length !== new Set([...pendingScope, ...feature.scope]).size ||
      feature.scope.length !== new Set([...pendingScope, ...feature.scope]).size);

  // The conversation waits for its history, so an empty one does not flash first.
  if (loaded.state === "loading" || !history.read || !pfs)
    return (
      <div style={{ padding: 24 }}>
        <Spinner label="Loading..." />
      </div>
    );
  if (loaded.state === "error")
    return (
      <div style={{ padding: 8 }}>
        <MessageBar type="error" noBg>
          {loaded.error}
        </MessageBar>
      </div>
    );
  const f = loaded.feature;
  const fig = figures!;

  const openTest = (path: string) =>
    onFileOpen({
      name: lastComponent(path),
      path,
      type:
        testTypeOf(path) === "api"
          ? FileType.API_TEST_CASE
          : testTypeOf(path) === "mobile"
            ? FileType.MOBILE_TEST_CASE
            : FileType.WEB_TEST_CASE,
    });

  const writeFeature = async (next: FeatureRecord): Promise<boolean> => {
    const written = await writeFeatureFile(pfs, next, file.path);
    if (!written.success) {
      setFileError({ errorCode: written.errorCode, filePath: file.path });
      return false;
    }
    setLoaded((l) => (l.state === "ready" ? { ...l, feature: next } : l));
    return true;
  };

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
      startIndex: fig.generated,
      reRunPriority,
      onFinish: (done) => {
        setFileTreeVersion((v) => v + 1);
        load();
        if (done)
          setSaved({
            tests: done.generatedTestCasesCount,
            questions: done.questionsCount,
            durationMs: done.totalDuration,
          });
      },
    });

  const send = async () => {
    if (gen.isGenerating || sending) return;
    setSending(true);
    try {
      const picked = attachments.filter((a) => a.type === "file" && a.tempFile);
      let stored: string[] = [];
      if (picked.length > 0) {
        const copied = await copyAttachments(
          pfs,
          file.path,
          picked.map((a) => String(a.link)),
        );
        if (!copied.success) {
          notify({ type: "error", title: copied.error });
          return;
        }
        stored = copied.data;
      }
      let k = 0;
      const added: FeatureAttachment[] = attachments.map((a) => {
        if (!(a.type === "file" && a.tempFile)) return a;
        const { tempFile: _t, payload: _p, ...rest } = a;
        return { ...rest, link: stored[k++] };
      });
      const testFiles = await featureTests();
      const items = sendItems(f.scope, scope, text);
      const next: FeatureRecord = {
        ...f,
        answers: [...f.answers, ...pendingAnswers],
        questions: withoutAnswered(f.questions, pendingAnswers),
        scope: [...scope],
        attachments: [...f.attachments, ...added],
        unsavedAttachments: [],
      };
      if (!(await writeFeature(next))) return;
      const requestData = {
        attachments: [
          ...items,
          ...added,
          ...(pendingAnswers.length > 0 ? [{ type: "answers", payload: { answers: pendingAnswers } }] : []),
        ],
      };
      await historyOps.setFeatureHistory(file.path, FeatureHistoryAction.REQUEST, requestData);
      const reRun = reRunPriorityOf(f, {
        attachmentsAdded: added.length,
        requestItems: items.length,
        answersPending: pendingAnswers.length > 0,
      });
      const message = String((items[items.length - 1].payload as { message: string }).message);
      void startGeneration(next, testFiles, requestData, message, reRun, f.questions);
      setText("");
      setAttachments([]);
      setPendingScope(undefined);
      setPendingAnswers([]);
    } finally {
      setSending(false);
    }
  };

  const changeTest = async (entryIndex: number, position: number, restore: boolean) => {
    const entry = history.entries[entryIndex];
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

  const sendFeedback = (entry: FeatureHistoryEntry, like: boolean, message: string) => {
    const response = (entry.data.aiResponse ?? {}) as { questions?: unknown[] };
    void webClient
      .webRequest("post", "/feedback", {
        body: {
          feedback: {
            message,
            reaction: like,
            payload: {
              currentQuestionsCount: (response.questions ?? []).length,
              currentTestCasesGenerated: Number(entry.data.numTestCases ?? 0),
              ...attachmentCounts(f.attachments),
              totalQuestions: f.questions.length + f.answers.length,
              totalTestCases: fig.generated,
            },
            created_from: "TESTCASECREATION",
          },
        },
      })
      .catch((e: unknown) => console.warn("Feedback was not sent", e));
  };

  // Found again on opening, so tests written or restored a moment ago are listed.
  const savedPreview = (): Preview => ({
    tests: findFeatureTests(pfs, project.path, featureName, automated).then((found) =>
      readPreviewTests(pfs, found.files),
    ),
  });

  const counts = attachmentCounts(f.attachments);
  const chips: [string, string, number][] = [
    ["Requirements", "action-add-file", counts.specCount],
    ["Files", "object-attachment", counts.otherAttachmentsCount],
    ["Figma", "brand-figma", counts.figmaCount],
    ["JIRA", "brand-jira", counts.jiraCount],
    ["Scope", "object-scope", f.scope.length],
  ];
  const title = f.summary || lastComponent(file.path).replace(/\.feature\.vqmx$/, "");
  const testsTip =
    `${fig.generated} tests are generated in ${formatDurationShort(fig.durationMs)}` +
    (fig.estimated !== undefined ? `\nGenerate ${fig.estimated} tests to get maximum feature coverage` : "");
  const openQuestions = () => setQuestionsFor([...f.questions]);

  return (
    <div
      data-testid="feature-editor"
      // How many of its tests the search found; absent while it runs.
      data-tests={found ? found.files.length : undefined}
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0, gap: 8 }}
    >
      {(found?.hidden ?? 0) > 0 && !warningDismissed && (
        <MessageBar type="warning" onDismiss={() => setWarningDismissed(true)}>
          Some of the test types are disabled. Enable them to see all test files.
        </MessageBar>
      )}
      <div
        data-testid="feature-header"
        role="button"
        tabIndex={0}
        onClick={() => setDetailsOpen(true)}
        onKeyDown={(e) => e.key === "Enter" && setDetailsOpen(true)}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 16,
          padding: "12px 16px",
          borderRadius: 10,
          border: `1px solid ${palette.lineGrey}`,
          background: palette.explorerBg,
          cursor: "pointer",
        }}
      >
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 8 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Icon name="file-feature" color="iconFeatureFile" size={18} />
            <Text variant="h3" nowrap style={{ overflow: "hidden", textOverflow: "ellipsis" }}>
              {title}
            </Text>
          </div>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {chips.map(([label, icon, n]) => (
              <span
                key={label}
                data-testid={`chip-${label}`}
                style={{
                  display: "inline-flex",
                  alignItems: "center",
                  gap: 4,
                  padding: "2px 10px",
                  borderRadius: 12,
                  background: palette.inputBg,
                  fontSize: 12,
                  opacity: n > 0 ? 1 : 0.6,
                }}
              >
                <Icon name={icon} size={12} color="iconGrey" />
                {`${label} ${n}`}
              </span>
            ))}
          </div>
        </div>
        <div style={{ display: "flex", gap: 18 }} onClick={(e) => e.stopPropagation()}>
          <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2 }}>
            <Tooltip content={testsTip}>
              <FigureRing
                label="Tests"
                value={fig.generated}
                total={Number(fig.estimated) || 0}
                color={palette.themePrimary}
                testId="ring-tests"
              />
            </Tooltip>
            <Link onClick={() => setPreview(savedPreview())}>View Tests</Link>
          </div>
          <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2 }}>
            <Tooltip content={`${fig.addressed} out of ${fig.gaps} gaps addressed`}>
              <FigureRing
                label="Gaps"
                value={fig.gaps}
                total={fig.gaps}
                filled={fig.addressed}
                color={palette.codeOrange}
                testId="ring-gaps"
              />
            </Tooltip>
            <Link onClick={openQuestions}>View Gaps</Link>
          </div>
        </div>
      </div>
      {fig.generated > 0 && (
        <Text variant="small" codeVariant="codeGrey" style={{ paddingLeft: 4 }}>
          {`${fig.generated} tests generated in ${formatDurationShort(fig.durationMs)}`}
        </Text>
      )}
      <Conversation
        featurePath={file.path}
        feature={f}
        history={history.entries}
        aiQuestions={history.aiQuestions}
        userName={user ? String(user.name ?? user.email ?? "") || undefined : undefined}
        savedCounts={savedByRequest}
        cachedCounts={cachedCounts}
        automated={automated}
        onOpenTest={openTest}
        onDeleteTest={(i, k) => void changeTest(i, k, false)}
        onRestoreTest={(i, k) => void changeTest(i, k, true)}
        onOpenQuestions={(qs) => setQuestionsFor(qs)}
        onFeedback={(entry, like) => setFeedback({ entry, like })}
        onPreview={(entry, unsaved) => {
          const id = String(entry.data.requestId ?? "");
          const heading = `${unsaved ? "Unsaved" : "Saved"} Test Cases Generated on ${new Date(entry.timestamp).toLocaleString("en-US", { month: "long", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" })}`;
          setPreview(
            unsaved
              ? {
                  heading,
                  tests: (loaded.cached[id] ?? []).map((t, i) => ({
                    path: `${t.label || `test_${i}`}.${String(t.type ?? "web")}.tc.vqmx`,
                    label: t.label,
                    type: String(t.type ?? "web"),
                    summary: t.summary,
                    priority: t.priority,
                    tags: t.tags,
                    detailedSteps: t.detailedSteps ?? [],
                    exists: false,
                  })),
                }
              : { heading, ...savedPreview() },
          );
        }}
      />
      {gen.isGenerating && (
        <div data-testid="busy-line" style={{ display: "flex", alignItems: "center", gap: 8, padding: "0 4px" }}>
          <Spinner />
          {generatingHere ? (
            <Text codeVariant="codeGrey">Generating tests</Text>
          ) : (
            <Text codeVariant="codeGrey">
              {"AI agent is generating tests for "}
              <Link
                onClick={() =>
                  gen.busyFeature &&
                  onFileOpen({
                    name: lastComponent(gen.busyFeature.path),
                    path: gen.busyFeature.path,
                    type: FileType.FEATURE,
                  })
                }
              >
                {gen.busyFeature?.name ?? ""}
              </Link>
            </Text>
          )}
        </div>
      )}
      {/* Room on the right for the assistant's floating button. */}
      <div style={{ padding: "0 64px 12px 4px" }}>
        <AiChatInput
          featurePath={file.path}
          featureAttachments={f.attachments}
          attachments={attachments}
          onAttachments={setAttachments}
          scope={scope}
          scopeChanged={scopeChanged}
          onScope={(lines) => setPendingScope(lines)}
          onResetScope={() => setPendingScope(undefined)}
          pendingAnswers={pendingAnswers}
          onClearAnswers={() => setPendingAnswers([])}
          onAnswerGaps={openQuestions}
          text={text}
          onText={setText}
          onSend={() => void send()}
          onStop={gen.stop}
          busy={gen.isGenerating || sending}
          generatingHere={generatingHere}
          stopReady={gen.isStopReady}
        />
      </div>
      {questionsFor && (
        <QuestionsDialog
          questions={questionsFor}
          answers={[...f.answers, ...pendingAnswers]}
          onAdd={(rows) =>
            setPendingAnswers(
              rows.filter(
                (r) =>
                  !f.answers.some(
                    (a) =>
                      a.question.trim() === r.question.trim() && a.answer === r.answer && !!a.ignore === !!r.ignore,
                  ),
              ),
            )
          }
          onDismiss={() => setQuestionsFor(undefined)}
        />
      )}
      {detailsOpen && (
        <DetailsDialog
          pfs={pfs}
          file={file}
          feature={f}
          figures={fig}
          onViewTests={() => setPreview(savedPreview())}
          onSaved={(next) => setLoaded((l) => (l.state === "ready" ? { ...l, feature: next } : l))}
          writeFeature={writeFeature}
          onRequest={async (items, message, updateOnly) => {
            const requestData = updateOnly
              ? { attachments: items, updateOnly: true }
              : {
                  attachments: [
                    ...items,
                    { type: "message", payload: { message: message.trim() === "" ? "Generate tests" : message } },
                  ],
                };
            await historyOps.setFeatureHistory(file.path, FeatureHistoryAction.REQUEST, requestData);
            if (updateOnly || gen.isGenerating) return;
            const testFiles = await featureTests();
            const current = await readFeatureFile(pfs, file.path);
            const next = current.success ? current.data : f;
            // A details save re-runs by priority whenever the feature had gaps or targets before.
            const reRun = reRunPriorityOf(f, { attachmentsAdded: 1, requestItems: 0, answersPending: false });
            void startGeneration(
              next,
              testFiles,
              requestData,
              message.trim() === "" ? "Generate tests" : message,
              reRun,
              f.questions,
            );
          }}
          onDismiss={() => setDetailsOpen(false)}
        />
      )}
      {preview && (
        <GeneratedTestsPreview
          tests={preview.tests}
          heading={preview.heading}
          generating={generatingHere}
          featureFile={file}
          onDismiss={() => setPreview(undefined)}
        />
      )}
      {feedback && (
        <AiFeedbackDialog
          like={feedback.like}
          onSend={(message) => sendFeedback(feedback.entry, feedback.like, message)}
          onDismiss={() => setFeedback(undefined)}
        />
      )}
      {saved && <YouSavedDialog {...saved} onDismiss={() => setSaved(undefined)} />}
    </div>
  );
}
