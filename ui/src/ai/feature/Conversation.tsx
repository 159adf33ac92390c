// The feature's conversation with the AI service, one history entry per row (virtualised: a
// feature may hold hundreds of entries and thousands of tests).
import { useVirtualizer } from "@tanstack/react-virtual";
import { type ReactNode, memo, useEffect, useMemo, useRef } from "react";
import { type RecordedTest, conversationItems, featureBaseName, isOpenQuestion } from "../../core/ai/generation";
import type { FeatureAnswer, FeatureAttachment, FeatureRecord } from "../../core/feature/featureFile";
import { FeatureHistoryAction as A, type AiQuestion, type FeatureHistoryEntry } from "../../core/feature/history";
import { formatDurationShort } from "../../core/runner/panel";
import { Button, ButtonVariant, Icon, Link, Text, Tooltip, useTheme } from "../../kit";
import { AttachmentTile } from "../attachments";

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export interface ConversationProps {
  featurePath: string;
  feature: FeatureRecord;
  history: readonly FeatureHistoryEntry[];
  aiQuestions: readonly AiQuestion[];
  userName: string | undefined;
  /** Saved and cached test counts by request id and the automated types, for older entries' notes. */
  savedCounts: Readonly<Record<string, number>>;
  cachedCounts: Readonly<Record<string, number>>;
  automated: readonly string[];
  onOpenTest: (path: string) => void;
  onDeleteTest: (entryIndex: number, position: number) => void;
  onRestoreTest: (entryIndex: number, position: number) => void;
  onOpenQuestions: (questions: string[]) => void;
  onFeedback: (entry: FeatureHistoryEntry, like: boolean) => void;
  onPreview: (entry: FeatureHistoryEntry, unsaved: boolean) => void;
}

/** What the rows use of the conversation's props. */
type RowContext = Omit<ConversationProps, "history">;

function Bubble({ mine, children, testId }: { mine?: boolean; children: ReactNode; testId: string }) {
  const palette = useTheme();
  return (
    <div style={{ display: "flex", justifyContent: mine ? "flex-end" : "flex-start", padding: "6px 0" }}>
      <div
        data-testid={testId}
        style={{
          maxWidth: mine ? "70%" : "88%",
          background: mine ? palette.inputBg : palette.aiChatBg,
          border: `1px solid ${palette.lineGrey}`,
          borderRadius: mine ? "12px 12px 2px 12px" : "12px 12px 12px 2px",
          padding: "10px 14px",
          display: "flex",
          flexDirection: "column",
          gap: 6,
          minWidth: 0,
        }}
      >
        {children}
      </div>
    </div>
  );
}

function Avatar({ name }: { name: string | undefined }) {
  const palette = useTheme();
  return (
    <div
      title={name ?? "offline"}
      style={{
        width: 26,
        height: 26,
        borderRadius: 13,
        background: name ? palette.themePrimary : palette.lineGrey,
        color: "white",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        fontSize: name ? 12 : 8,
        fontWeight: 700,
        flexShrink: 0,
      }}
    >
      {name ? name.trim().charAt(0).toUpperCase() : "offline"}
    </div>
  );
}

function RequestEntry({ entry, p }: { entry: FeatureHistoryEntry; p: RowContext }) {
  const items = (Array.isArray(entry.data.attachments) ? entry.data.attachments : []).filter(
    isRecord,
  ) as FeatureAttachment[];
  const attached = items.filter((a) => ["text", "file", "link"].includes(a.type) && !a.remove);
  const removed = items.filter((a) => a.remove);
  const scope = items.find((a) => a.type === "scope")?.payload as { added?: string[]; removed?: string[] } | undefined;
  const answers = (items.find((a) => a.type === "answers")?.payload?.answers ?? []) as FeatureAnswer[];
  const message = items.find((a) => a.type === "message")?.payload?.message;
  return (
    <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, alignItems: "flex-end" }}>
      <Bubble mine testId="entry-request">
        {attached.length > 0 && (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
            {attached.map((a, i) => (
              <AttachmentTile key={i} attachment={a} featurePath={p.featurePath} readOnly />
            ))}
          </div>
        )}
        {removed.length > 0 && (
          <div>
            <Text variant="small" codeVariant="codeGrey" block>
              Removed attachments:
            </Text>
            {removed.map((a, i) => (
              <Text key={i} variant="small" block style={{ textDecoration: "line-through" }}>
                {String(a.link ?? a.payload?.content ?? a.type)}
              </Text>
            ))}
          </div>
        )}
        {scope && ((scope.added?.length ?? 0) > 0 || (scope.removed?.length ?? 0) > 0) && (
          <div>
            <Text variant="smallSemiBold" block>
              Scope updated
            </Text>
            {(scope.added ?? []).map((l, i) => (
              <Text key={`a${i}`} variant="small" block>{`+ ${l}`}</Text>
            ))}
            {(scope.removed ?? []).map((l, i) => (
              <Text key={`r${i}`} variant="small" block style={{ textDecoration: "line-through" }}>{`- ${l}`}</Text>
            ))}
          </div>
        )}
        {answers.length > 0 && (
          <div>
            <Text variant="smallSemiBold" block>
              Gaps addressed
            </Text>
            {answers.map((a, i) => (
              <div key={i}>
                <Text variant="small" block codeVariant="codeGrey">
                  {a.question}
                </Text>
                <Text variant="small" block>
                  {a.ignore ? "Ignored" : a.answer}
                </Text>
              </div>
            ))}
          </div>
        )}
        <Text>{entry.data.updateOnly ? "Update Feature. (Do not create new tests!)" : String(message ?? "")}</Text>
      </Bubble>
      <Avatar name={p.userName} />
    </div>
  );
}

function Questions({ questions, p }: { questions: string[]; p: RowContext }) {
  const palette = useTheme();
  if (questions.length === 0) return null;
  const open = questions.filter((q) => isOpenQuestion(q, p.feature));
  return (
    <div data-testid="entry-questions" style={{ borderTop: `1px solid ${palette.lineGrey}`, paddingTop: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Text variant="smallSemiBold">There are some gaps / unknowns in the feature</Text>
        {open.length > 0 && (
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "action-chat", size: 14 }}
            ariaLabel="Answer the open questions"
            tooltip="Answer the open questions"
            onClick={() => p.onOpenQuestions(open)}
          />
        )}
      </div>
      {questions.map((q, i) => {
        const isOpen = open.includes(q);
        return (
          <div key={i} style={{ padding: "2px 0" }}>
            {isOpen ? (
              <Link onClick={() => p.onOpenQuestions(open)}>{`${i + 1}. ${q}`}</Link>
            ) : (
              <Text variant="small" style={{ textDecoration: "line-through" }} codeVariant="codeGrey">
                {`${i + 1}. ${q}`}
              </Text>
            )}
          </div>
        );
      })}
    </div>
  );
}

function TestRow({
  t,
  onOpen,
  onDelete,
  onRestore,
}: {
  t: RecordedTest;
  onOpen: () => void;
  onDelete: () => void;
  onRestore: () => void;
}) {
  const palette = useTheme();
  const deleted = t.archived === true;
  const title = `${t.index + 1}. ${t.test.label}`;
  return (
    <div
      data-testid="generated-test"
      style={{ padding: "6px 0", borderTop: `1px solid ${palette.lineGrey}`, opacity: deleted ? 0.55 : 1 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          {deleted || t.failed ? (
            <Text variant="mediumSemiBold" style={{ textDecoration: deleted ? "line-through" : undefined }}>
              {title}
            </Text>
          ) : (
            <Link onClick={onOpen}>{title}</Link>
          )}
          {t.failed && (
            <Text variant="small" codeVariant="codeRed">
              {"  (not written)"}
            </Text>
          )}
        </div>
        {t.test.priority !== undefined && t.test.priority !== null && t.test.priority !== "" && (
          <Text variant="smallSemiBold" codeVariant="codeOrange">{`P${String(t.test.priority)}`}</Text>
        )}
        {!t.failed && (
          // A plain button: a feature can show thousands of these.
          <button
            type="button"
            aria-label={deleted ? "restore test case" : "delete test case"}
            title={deleted ? "restore test case" : "delete test case"}
            onClick={deleted ? onRestore : onDelete}
            style={{
              border: "none",
              background: "transparent",
              color: palette.iconGrey,
              cursor: "pointer",
              padding: 4,
              borderRadius: 4,
              display: "inline-flex",
            }}
          >
            <Icon name={deleted ? "action-reset" : "action-delete"} size={14} color="iconGrey" />
          </button>
        )}
      </div>
      {t.test.summary && (
        <Text variant="small" block>
          {t.test.summary}
        </Text>
      )}
      {(t.test.tags ?? []).length > 0 && (
        <div style={{ display: "flex", gap: 4, flexWrap: "wrap", margin: "2px 0" }}>
          {(t.test.tags ?? []).map((tag) => (
            <span key={tag} style={{ fontSize: 11, padding: "0 6px", borderRadius: 8, background: palette.inputBg }}>
              {tag}
            </span>
          ))}
        </div>
      )}
      {(t.test.detailedSteps ?? []).map((s, i) => (
        <Text key={i} variant="small" block codeVariant="codeGrey">
          {`${s.action}${s.expectedResult ? ` -> ${s.expectedResult}` : ""}`}
        </Text>
      ))}
    </div>
  );
}

function ResponseEntry({ entry, index, p }: { entry: FeatureHistoryEntry; index: number; p: RowContext }) {
  const response = isRecord(entry.data.aiResponse) ? entry.data.aiResponse : {};
  const tests = (Array.isArray(response.testCases) ? response.testCases : []).filter(
    (t): t is RecordedTest => isRecord(t) && isRecord(t.test),
  );
  const questions = (Array.isArray(response.questions) ? response.questions : []).filter(
    (q): q is string => typeof q === "string",
  );
  return (
    <Bubble testId="entry-response">
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Icon name="object-sparkles" size={16} color="themePrimary" />
        <Text variant="mediumSemiBold">{`Here are some test cases for ${featureBaseName(p.featurePath)}`}</Text>
        <Text variant="small" codeVariant="codeGrey">{`(${tests.length} tests in ${formatDurationShort(
          Number(response.duration) || 0,
        )})`}</Text>
      </div>
      {tests.map((t, k) => (
        <TestRow
          key={k}
          t={t}
          onOpen={() => p.onOpenTest(t.filePath)}
          onDelete={() => p.onDeleteTest(index, k)}
          onRestore={() => p.onRestoreTest(index, k)}
        />
      ))}
      <Questions questions={questions} p={p} />
      <div style={{ display: "flex", gap: 2 }}>
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "action-like", size: 14 }}
          ariaLabel="Like"
          tooltip="Like"
          onClick={() => p.onFeedback(entry, true)}
        />
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "action-dislike", size: 14 }}
          ariaLabel="Dislike"
          tooltip="Dislike"
          onClick={() => p.onFeedback(entry, false)}
        />
      </div>
    </Bubble>
  );
}

function dateOf(timestamp: string) {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return timestamp;
  return d.toLocaleString("en-US", {
    month: "long",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

function OlderGeneration({ entry, p }: { entry: FeatureHistoryEntry; p: RowContext }) {
  const n = Number(entry.data.numTestCases ?? (Array.isArray(entry.data.testCases) ? entry.data.testCases.length : 0));
  const requestId = String(entry.data.requestId ?? "");
  const saved = p.savedCounts[requestId] ?? 0;
  const cached = p.cachedCounts[requestId] ?? 0;
  const type = typeof entry.data.type === "string" ? entry.data.type : undefined;
  const note =
    type && !p.automated.includes(type)
      ? `Test Type ${type} has been removed from the project`
      : saved + cached < n
        ? "Some test cases are updated or moved."
        : undefined;
  const questions = (Array.isArray(entry.data.questions) ? entry.data.questions : [])
    .map((q) => (isRecord(q) ? String(q.question ?? "") : typeof q === "string" ? q : ""))
    .filter((q) => q !== "");
  return (
    <Bubble testId="entry-older">
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Text variant="mediumSemiBold">{n > 0 ? `Created ${n} test Cases` : "No tests generated"}</Text>
        {note && (
          <Tooltip content={note}>
            <Icon name="Info" size={14} color="codeOrange" />
          </Tooltip>
        )}
        {n > 0 && <Link onClick={() => p.onPreview(entry, cached > 0)}>{cached > 0 ? "Save" : "View"}</Link>}
      </div>
      <Text variant="small" codeVariant="codeGrey">
        {dateOf(entry.timestamp)}
      </Text>
      <Questions questions={questions} p={p} />
    </Bubble>
  );
}

function ProvidedResponses({ entry, p }: { entry: FeatureHistoryEntry; p: RowContext }) {
  const raw = entry.data.responses ?? entry.data.answers;
  const pairs: [string, string][] = isRecord(raw)
    ? Object.entries(raw).map(([id, answer]) => [id, String(answer ?? "")])
    : Array.isArray(raw)
      ? raw.filter(isRecord).map((r) => [String(r.id ?? r.question ?? ""), String(r.answer ?? "")])
      : [];
  return (
    <Bubble mine testId="entry-provided">
      <Text variant="mediumSemiBold">Responded for the below Queries</Text>
      {pairs.map(([id, answer], k) => (
        <div key={id + k}>
          <Text variant="small" block codeVariant="codeGrey">{`${k + 1}. ${
            p.aiQuestions.find((q) => q.id === id)?.question ?? id
          }`}</Text>
          <Text variant="small" block>
            {answer}
          </Text>
        </div>
      ))}
    </Bubble>
  );
}

// Rows re-render only when their entry or what they show of the feature changes, not on scrolling.
const Entry = memo(function Entry({ entry, index, p }: { entry: FeatureHistoryEntry; index: number; p: RowContext }) {
  const message = typeof entry.data.message === "string" && entry.data.message ? entry.data.message : undefined;
  switch (entry.action) {
    case A.REQUEST:
      return <RequestEntry entry={entry} p={p} />;
    case A.RESPONSE:
      return <ResponseEntry entry={entry} index={index} p={p} />;
    case A.AI_GENERATED_TEST_CASE:
      return <OlderGeneration entry={entry} p={p} />;
    case A.PROVIDED_RESPONSES:
      return <ProvidedResponses entry={entry} p={p} />;
    case A.GENERATION_ERROR:
      return (
        <Bubble testId="entry-error">
          <Text codeVariant="codeRed">{message ?? "Something went wrong while generating tests."}</Text>
        </Bubble>
      );
    case A.GENERATION_MESSAGE:
      return (
        <Bubble testId="entry-message">
          <Text>{message ?? "Something went wrong while generating tests."}</Text>
        </Bubble>
      );
    default:
      return null;
  }
});

/** A first guess of an entry's height, so the jump to the end and the scroll bar are close before rows are measured. */
function estimatedHeight(entry: FeatureHistoryEntry): number {
  if (entry.action !== A.RESPONSE) return entry.action === A.REQUEST ? 70 : 90;
  const response = isRecord(entry.data.aiResponse) ? entry.data.aiResponse : {};
  const tests = Array.isArray(response.testCases) ? response.testCases : [];
  const questions = Array.isArray(response.questions) ? response.questions.length : 0;
  let h = 90 + (questions > 0 ? 30 + questions * 20 : 0);
  for (const t of tests) {
    const d = isRecord(t) && isRecord(t.test) ? t.test : {};
    const steps = Array.isArray(d.detailedSteps) ? d.detailedSteps.length : 0;
    h += 38 + (d.summary ? 17 : 0) + (Array.isArray(d.tags) && d.tags.length > 0 ? 20 : 0) + steps * 17;
  }
  return h;
}

export function Conversation(props: ConversationProps) {
  // The handlers are read at call time, so the rows keep one props object while only they change.
  const latest = useRef(props);
  latest.current = props;
  const { featurePath, feature, history, aiQuestions, userName, savedCounts, cachedCounts, automated } = props;
  const p = useMemo<RowContext>(
    () => ({
      featurePath,
      feature,
      aiQuestions,
      userName,
      savedCounts,
      cachedCounts,
      automated,
      onOpenTest: (path) => latest.current.onOpenTest(path),
      onDeleteTest: (i, k) => latest.current.onDeleteTest(i, k),
      onRestoreTest: (i, k) => latest.current.onRestoreTest(i, k),
      onOpenQuestions: (qs) => latest.current.onOpenQuestions(qs),
      onFeedback: (entry, like) => latest.current.onFeedback(entry, like),
      onPreview: (entry, unsaved) => latest.current.onPreview(entry, unsaved),
    }),
    [featurePath, feature, aiQuestions, userName, savedCounts, cachedCounts, automated],
  );
  const items = useMemo(() => conversationItems(history), [history]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => estimatedHeight(items[i].entry),
    overscan: 2,
    // Scrolling moves the rows without rendering them again.
    directDomUpdates: true,
  });
  const count = items.length;
  const shown = useRef(0);
  useEffect(() => {
    // The first showing jumps to the end; entries added later scroll smoothly.
    if (count > 0) virtual.scrollToIndex(count - 1, { align: "end", behavior: shown.current > 0 ? "smooth" : "auto" });
    shown.current = count;
    // Only an added entry scrolls, not every re-render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [count]);
  if (count === 0)
    return (
      <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", padding: 24 }}>
        <Text codeVariant="codeGrey">Generate use cases from the Figma, JIRA and requirements.</Text>
      </div>
    );
  return (
    <div
      ref={scroller}
      data-testid="conversation"
      style={{ flex: 1, overflowY: "auto", padding: "0 16px", minHeight: 0 }}
    >
      <div ref={virtual.containerRef} style={{ position: "relative" }}>
        {virtual.getVirtualItems().map((row) => {
          const item = items[row.index];
          return (
            <div
              key={row.key}
              data-index={row.index}
              ref={virtual.measureElement}
              style={{ position: "absolute", top: 0, left: 0, right: 0 }}
            >
              <Entry entry={item.entry} index={item.index} p={p} />
            </div>
          );
        })}
      </div>
    </div>
  );
}
