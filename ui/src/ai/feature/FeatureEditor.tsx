// The editor of a feature file: a header with its figures, the conversation with the AI service,
// and the chat input that saves the feature and starts a generation.
import { useContext } from "react";
import { type FeatureFigures, attachmentCounts } from "../../core/ai/generation";
import { featureChips, previewHeading, testTypeOfPath, unsavedPreviewTests } from "../../core/feature/editorState";
import type { FeatureRecord } from "../../core/feature/featureFile";
import type { FeatureHistoryEntry } from "../../core/feature/history";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { lastComponent } from "../../core/fileSystem";
import { formatDurationShort } from "../../core/runner/panel";
import { Icon, Link, MessageBar, Spinner, Text, Tooltip, useTheme } from "../../kit";
import { FileOpenContext, useUser, webClient } from "../../workspace";
import { useAiTestGeneration } from "../generation/context";
import { AiChatInput } from "./AiChatInput";
import { Conversation } from "./Conversation";
import { DetailsDialog } from "./DetailsDialog";
import { AiFeedbackDialog, QuestionsDialog, YouSavedDialog } from "./dialogs";
import { FigureRing } from "./FigureRing";
import { GeneratedTestsPreview } from "./GeneratedTestsPreview";
import { useFeatureEditor } from "./useFeatureEditor";

const TEST_FILE_TYPES = { api: FileType.API_TEST_CASE, mobile: FileType.MOBILE_TEST_CASE, web: FileType.WEB_TEST_CASE };

function sendFeedback(
  f: FeatureRecord,
  generated: number,
  entry: FeatureHistoryEntry,
  like: boolean,
  message: string,
): void {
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
            totalTestCases: generated,
          },
          created_from: "TESTCASECREATION",
        },
      },
    })
    .catch((e: unknown) => console.warn("Feedback was not sent", e));
}

export default function FeatureEditor({ file }: { file: FileEntry }) {
  const m = useFeatureEditor(file);
  const gen = useAiTestGeneration();
  const user = useUser();
  const { onFileOpen } = useContext(FileOpenContext);
  const { state, dispatch, pfs, editor } = m;

  if (!m.shown || !pfs || (editor.content === undefined && editor.status === "loading"))
    return (
      <div style={{ padding: 24 }}>
        <Spinner label="Loading..." />
      </div>
    );
  if (!m.feature || !m.figures)
    return (
      <div style={{ padding: 8 }}>
        <MessageBar type="error" noBg>
          {editor.error}
        </MessageBar>
      </div>
    );
  const f = m.feature;
  const fig = m.figures;
  const openTest = (path: string) =>
    onFileOpen({ name: lastComponent(path), path, type: TEST_FILE_TYPES[testTypeOfPath(path)] });
  const openQuestions = () => dispatch({ type: "questions", questions: [...f.questions] });
  const viewSaved = () => dispatch({ type: "preview", preview: m.savedPreview() });

  return (
    <div
      data-testid="feature-editor"
      // How many of its tests the search found; absent while it runs.
      data-tests={state.found ? state.found.files.length : undefined}
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0, gap: 8 }}
    >
      {(state.found?.hidden ?? 0) > 0 && !state.warningDismissed && (
        <MessageBar type="warning" onDismiss={() => dispatch({ type: "dismissWarning" })}>
          Some of the test types are disabled. Enable them to see all test files.
        </MessageBar>
      )}
      <FeatureHeader
        feature={f}
        title={f.summary || lastComponent(file.path).replace(/\.feature\.vqmx$/, "")}
        figures={fig}
        onOpen={() => dispatch({ type: "details", open: true })}
        onViewTests={viewSaved}
        onViewGaps={openQuestions}
      />
      {fig.generated > 0 && (
        <Text variant="small" codeVariant="codeGrey" style={{ paddingLeft: 4 }}>
          {`${fig.generated} tests generated in ${formatDurationShort(fig.durationMs)}`}
        </Text>
      )}
      <Conversation
        featurePath={file.path}
        feature={f}
        history={state.history.entries}
        aiQuestions={state.history.aiQuestions}
        userName={user ? String(user.name ?? user.email ?? "") || undefined : undefined}
        savedCounts={state.savedByRequest}
        cachedCounts={m.cachedCounts}
        automated={m.automated}
        onOpenTest={openTest}
        onDeleteTest={(i, k) => void m.changeTest(i, k, false)}
        onRestoreTest={(i, k) => void m.changeTest(i, k, true)}
        onOpenQuestions={(qs) => dispatch({ type: "questions", questions: qs })}
        onFeedback={(entry, like) => dispatch({ type: "feedback", feedback: { entry, like } })}
        onPreview={(entry, unsaved) => {
          const heading = previewHeading(unsaved, entry.timestamp);
          const id = String(entry.data.requestId ?? "");
          const preview = unsaved
            ? { heading, tests: unsavedPreviewTests(state.cached?.[id] ?? []) }
            : { heading, ...m.savedPreview() };
          dispatch({ type: "preview", preview });
        }}
      />
      {gen.isGenerating && <BusyLine here={m.generatingHere} />}
      {/* Room on the right for the assistant's floating button. */}
      <div style={{ padding: "0 64px 12px 4px" }}>
        <AiChatInput
          featurePath={file.path}
          featureAttachments={f.attachments}
          attachments={state.attachments}
          onAttachments={(attachments) => dispatch({ type: "attachments", attachments })}
          scope={m.scope}
          scopeChanged={m.scopeChanged}
          onScope={(lines) => dispatch({ type: "scope", lines })}
          onResetScope={() => dispatch({ type: "scope", lines: undefined })}
          pendingAnswers={state.pendingAnswers}
          onClearAnswers={() => dispatch({ type: "clearAnswers" })}
          onAnswerGaps={openQuestions}
          text={state.text}
          onText={(text) => dispatch({ type: "text", text })}
          onSend={() => void m.send()}
          onStop={gen.stop}
          busy={gen.isGenerating || state.sending}
          generatingHere={m.generatingHere}
          stopReady={gen.isStopReady}
        />
      </div>
      {state.questionsFor && (
        <QuestionsDialog
          questions={state.questionsFor}
          answers={[...f.answers, ...state.pendingAnswers]}
          onAdd={(rows) => dispatch({ type: "answers", rows, saved: f.answers })}
          onDismiss={() => dispatch({ type: "questions", questions: undefined })}
        />
      )}
      {state.detailsOpen && (
        <DetailsDialog
          pfs={pfs}
          file={file}
          feature={f}
          figures={fig}
          onViewTests={viewSaved}
          onSaved={editor.reload}
          writeFeature={m.write}
          onRequest={m.detailsSaved}
          onDismiss={() => dispatch({ type: "details", open: false })}
        />
      )}
      {state.preview && (
        <GeneratedTestsPreview
          tests={state.preview.tests}
          heading={state.preview.heading}
          generating={m.generatingHere}
          featureFile={file}
          onDismiss={() => dispatch({ type: "preview", preview: undefined })}
        />
      )}
      {state.feedback && (
        <AiFeedbackDialog
          like={state.feedback.like}
          onSend={(message) =>
            state.feedback && sendFeedback(f, fig.generated, state.feedback.entry, state.feedback.like, message)
          }
          onDismiss={() => dispatch({ type: "feedback", feedback: undefined })}
        />
      )}
      {state.saved && <YouSavedDialog {...state.saved} onDismiss={() => dispatch({ type: "closeSaved" })} />}
    </div>
  );
}

/** The title, the attachment chips and the two rings; a press opens the details. */
function FeatureHeader({
  feature,
  title,
  figures,
  onOpen,
  onViewTests,
  onViewGaps,
}: {
  feature: FeatureRecord;
  title: string;
  figures: FeatureFigures;
  onOpen: () => void;
  onViewTests: () => void;
  onViewGaps: () => void;
}) {
  const palette = useTheme();
  const chips = featureChips(attachmentCounts(feature.attachments), feature.scope.length);
  const testsTip =
    `${figures.generated} tests are generated in ${formatDurationShort(figures.durationMs)}` +
    (figures.estimated !== undefined ? `\nGenerate ${figures.estimated} tests to get maximum feature coverage` : "");
  return (
    <div
      data-testid="feature-header"
      role="button"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={(e) => e.key === "Enter" && onOpen()}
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
              value={figures.generated}
              total={Number(figures.estimated) || 0}
              color={palette.themePrimary}
              testId="ring-tests"
            />
          </Tooltip>
          <Link onClick={onViewTests}>View Tests</Link>
        </div>
        <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2 }}>
          <Tooltip content={`${figures.addressed} out of ${figures.gaps} gaps addressed`}>
            <FigureRing
              label="Gaps"
              value={figures.gaps}
              total={figures.gaps}
              filled={figures.addressed}
              color={palette.codeOrange}
              testId="ring-gaps"
            />
          </Tooltip>
          <Link onClick={onViewGaps}>View Gaps</Link>
        </div>
      </div>
    </div>
  );
}

/** A generation under way: here, or of another feature (a link to it). */
function BusyLine({ here }: { here: boolean }) {
  const gen = useAiTestGeneration();
  const { onFileOpen } = useContext(FileOpenContext);
  const busy = gen.busyFeature;
  return (
    <div data-testid="busy-line" style={{ display: "flex", alignItems: "center", gap: 8, padding: "0 4px" }}>
      <Spinner />
      {here ? (
        <Text codeVariant="codeGrey">Generating tests</Text>
      ) : (
        <Text codeVariant="codeGrey">
          {"AI agent is generating tests for "}
          <Link
            onClick={() =>
              busy && onFileOpen({ name: lastComponent(busy.path), path: busy.path, type: FileType.FEATURE })
            }
          >
            {busy?.name ?? ""}
          </Link>
        </Text>
      )}
    </div>
  );
}
