// The feature's conversation with the AI service, one history entry per row (virtualised: a
// feature may hold hundreds of entries and thousands of tests).
import { type ReactNode, memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { type ConversationRow, conversationRows, estimatedRowHeight } from "../../core/ai/conversationRows";
import { type RecordedTest, featureBaseName, isOpenQuestion } from "../../core/ai/generation";
import type { FeatureAnswer, FeatureAttachment, FeatureRecord } from "../../core/feature/featureFile";
import { FeatureHistoryAction as A, type AiQuestion, type FeatureHistoryEntry } from "../../core/feature/history";
import { formatDurationShort } from "../../core/runner/panel";
import { getIcon, mergeStyleSets } from "@fluentui/react";
import { Button, ButtonVariant, Icon, type KitPalette, Link, Text, Tooltip, useTheme } from "../../kit";
import { useVirtualRows } from "../../kit/VirtualRows";
import { AttachmentTile } from "../attachments";
import { isRecord } from "../../core/guards";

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

// The answer rows are drawn from plain elements with classes made once per palette: a feature
// can show thousands of tests, and each row coming into view must cost little to draw.
const answerClassCache = new WeakMap<KitPalette, ReturnType<typeof answerClassesOf>>();
const answerClassesOf = (palette: KitPalette) =>
  mergeStyleSets({
    part: {
      width: "88%",
      boxSizing: "border-box",
      padding: "6px 14px 0",
      borderLeft: `1px solid ${palette.lineGrey}`,
      borderRight: `1px solid ${palette.lineGrey}`,
      background: palette.aiChatBg,
      minWidth: 0,
    },
    head: { borderTop: `1px solid ${palette.lineGrey}`, borderRadius: "12px 12px 0 0", paddingTop: 10 },
    foot: {
      borderBottom: `1px solid ${palette.lineGrey}`,
      borderRadius: "0 0 12px 2px",
      paddingBottom: 10,
      display: "flex",
      flexDirection: "column",
      gap: 6,
    },
    headOuter: { paddingTop: 6 },
    footOuter: { paddingBottom: 6 },
    test: { padding: "6px 0", borderTop: `1px solid ${palette.lineGrey}` },
    deleted: { opacity: 0.55 },
    line: { display: "flex", alignItems: "center", gap: 6 },
    title: { flex: 1, minWidth: 0 },
    label: { fontSize: 14, fontWeight: 600, whiteSpace: "pre-wrap" },
    struck: { textDecoration: "line-through" },
    link: { color: palette.themePrimary, textDecoration: "none", cursor: "pointer" },
    failed: { fontSize: 12, whiteSpace: "pre-wrap", color: palette.codeRed },
    priority: { fontSize: 12, fontWeight: 600, whiteSpace: "pre-wrap", color: palette.codeOrange },
    summary: { fontSize: 12, display: "block" },
    tags: { display: "flex", gap: 4, flexWrap: "wrap", margin: "2px 0" },
    tag: { fontSize: 11, padding: "0 6px", borderRadius: 8, background: palette.inputBg },
    step: { fontSize: 12, display: "block", color: palette.codeGrey },
    button: {
      border: "none",
      background: "transparent",
      color: palette.iconGrey,
      cursor: "pointer",
      padding: 4,
      borderRadius: 4,
      display: "inline-flex",
      selectors: { ":hover": { background: palette.secondaryHover, color: palette.iconActive } },
    },
    glyph: { display: "inline-flex", lineHeight: 0, fontSize: 14, width: 14, height: 14 },
  });
function answerClasses(palette: KitPalette) {
  let c = answerClassCache.get(palette);
  if (!c) answerClassCache.set(palette, (c = answerClassesOf(palette)));
  return c;
}

/** A plain button with a kit icon. */
function IconAction({ icon, label, onClick }: { icon: string; label: string; onClick: () => void }) {
  const c = answerClasses(useTheme());
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick} className={c.button}>
      <span className={c.glyph}>{getIcon(icon)?.code}</span>
    </button>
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
  const c = answerClasses(useTheme());
  const deleted = t.archived === true;
  const title = `${t.index + 1}. ${t.test.label}`;
  return (
    <div data-testid="generated-test" className={deleted ? `${c.test} ${c.deleted}` : c.test}>
      <div className={c.line}>
        <div className={c.title}>
          {deleted || t.failed ? (
            <span className={deleted ? `${c.label} ${c.struck}` : c.label}>{title}</span>
          ) : (
            <a
              role="link"
              tabIndex={0}
              className={c.link}
              onClick={onOpen}
              onKeyDown={(e) => e.key === "Enter" && onOpen()}
            >
              {title}
            </a>
          )}
          {t.failed && <span className={c.failed}>{"  (not written)"}</span>}
        </div>
        {t.test.priority !== undefined && t.test.priority !== null && t.test.priority !== "" && (
          <span className={c.priority}>{`P${String(t.test.priority)}`}</span>
        )}
        {!t.failed && (
          <IconAction
            icon={deleted ? "action-reset" : "action-delete"}
            label={deleted ? "restore test case" : "delete test case"}
            onClick={deleted ? onRestore : onDelete}
          />
        )}
      </div>
      {t.test.summary && <span className={c.summary}>{t.test.summary}</span>}
      {(t.test.tags ?? []).length > 0 && (
        <div className={c.tags}>
          {(t.test.tags ?? []).map((tag) => (
            <span key={tag} className={c.tag}>
              {tag}
            </span>
          ))}
        </div>
      )}
      {(t.test.detailedSteps ?? []).map((s, i) => (
        <span key={i} className={c.step}>
          {`${s.action}${s.expectedResult ? ` -> ${s.expectedResult}` : ""}`}
        </span>
      ))}
    </div>
  );
}

// An answer is drawn as stacked parts of one bubble (head, a part per test, foot), each its own
// virtual row, so a long answer coming into view costs only the parts that are shown.
function AnswerPart({
  part,
  children,
  testId,
}: {
  part: "head" | "test" | "foot";
  children: ReactNode;
  testId?: string;
}) {
  const c = answerClasses(useTheme());
  return (
    <div className={part === "head" ? c.headOuter : part === "foot" ? c.footOuter : undefined}>
      <div data-testid={testId} className={`${c.part} ${part === "head" ? c.head : part === "foot" ? c.foot : ""}`}>
        {children}
      </div>
    </div>
  );
}

function AnswerHead({ count, duration, p }: { count: number; duration: number; p: RowContext }) {
  return (
    <AnswerPart part="head" testId="entry-response">
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Icon name="object-sparkles" size={16} color="themePrimary" />
        <Text variant="mediumSemiBold">{`Here are some test cases for ${featureBaseName(p.featurePath)}`}</Text>
        <Text variant="small" codeVariant="codeGrey">{`(${count} tests in ${formatDurationShort(duration)})`}</Text>
      </div>
    </AnswerPart>
  );
}

function AnswerFoot({ entry, questions, p }: { entry: FeatureHistoryEntry; questions: string[]; p: RowContext }) {
  return (
    <AnswerPart part="foot">
      <Questions questions={questions} p={p} />
      <div style={{ display: "flex", gap: 2 }}>
        <IconAction icon="action-like" label="Like" onClick={() => p.onFeedback(entry, true)} />
        <IconAction icon="action-dislike" label="Dislike" onClick={() => p.onFeedback(entry, false)} />
      </div>
    </AnswerPart>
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

function WholeEntry({ entry, p }: { entry: FeatureHistoryEntry; p: RowContext }) {
  const message = typeof entry.data.message === "string" && entry.data.message ? entry.data.message : undefined;
  switch (entry.action) {
    case A.REQUEST:
      return <RequestEntry entry={entry} p={p} />;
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
}

// Rows re-render only when their entry or what they show of the feature changes, not on scrolling.
const Row = memo(function Row({ row, p }: { row: ConversationRow; p: RowContext }) {
  switch (row.kind) {
    case "entry":
      return <WholeEntry entry={row.entry} p={p} />;
    case "head":
      return <AnswerHead count={row.count} duration={row.duration} p={p} />;
    case "foot":
      return <AnswerFoot entry={row.entry} questions={row.questions} p={p} />;
    case "test":
      return (
        <AnswerPart part="test">
          <TestRow
            t={row.test}
            onOpen={() => p.onOpenTest(row.test.filePath)}
            onDelete={() => p.onDeleteTest(row.index, row.position)}
            onRestore={() => p.onRestoreTest(row.index, row.position)}
          />
        </AnswerPart>
      );
  }
});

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
  // Rows of unchanged entries are kept from one history to the next.
  const [cache] = useState(() => new WeakMap<FeatureHistoryEntry, ConversationRow[]>());
  const rows = useMemo(() => conversationRows(history, cache), [history, cache]);
  const scroller = useRef<HTMLDivElement>(null);
  // Stable while the rows are: a new key function makes the list measure every row again.
  const estimateSize = useCallback((i: number) => estimatedRowHeight(rows[i]), [rows]);
  const getItemKey = useCallback((i: number) => rows[i].key, [rows]);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: estimateSize,
    getItemKey,
    overscan: 2,
    // Scrolling moves the rows without rendering them again.
    directDomUpdates: true,
  });
  const count = rows.length;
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
        {virtual.getVirtualItems().map((v) => (
          <div
            key={v.key}
            data-index={v.index}
            ref={virtual.measureElement}
            style={{ position: "absolute", top: 0, left: 0, right: 0 }}
          >
            <Row row={rows[v.index]} p={p} />
          </div>
        ))}
      </div>
    </div>
  );
}
