// The feature's details: summary, figures, target, scope, gaps and attachments, saved as one
// change that is recorded in the history and may start a generation.
import { useState } from "react";
import { type FeatureFigures, detailsHistoryItems, isOpenQuestion, withoutAnswered } from "../../core/ai/generation";
import { requestSpecGeneration } from "../../core/ai/testGeneration";
import { AiSocketPath } from "../../core/ai/socket";
import {
  AiInputSource,
  type FeatureAttachment,
  type FeatureRecord,
  isPictureAttachment,
  parseFeature,
  serializeFeature,
  storedAttachmentPath,
} from "../../core/feature/featureFile";
import type { FileEntry } from "../../core/fileTypes";
import type { ProjectFs } from "../../core/projectFs";
import { track } from "../../core/pendingEdits";
import { formatDurationShort } from "../../core/runner/panel";
import {
  Button,
  ButtonVariant,
  ConfirmDialog,
  DescriptionEditor,
  Icon,
  Link,
  Text,
  Tooltip,
  useTheme,
} from "../../kit";
import { openPath } from "../../platform/opener";
import { ProjectContext, slots } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { useContext } from "react";
import { JiraTicketViewer, RequirementTextDialog } from "../attachments";
import { aiClient } from "../services";
import { assembleForRequest } from "../featureContent";
import { FigureRing } from "./FigureRing";
import { MessagePromptDialog, QuestionsDialog, ScopeDialog, TargetDialog } from "./dialogs";

const ESTIMATE_TIP =
  "The AI agent estimates the total number of tests using industry-average benchmarks for features of this size and scope.";

/** Plain text of requirement HTML, for the table only (nothing is rendered as HTML). */
const plain = (html: unknown) =>
  typeof html !== "string"
    ? ""
    : typeof DOMParser === "undefined"
      ? html
      : (new DOMParser().parseFromString(html, "text/html").body.textContent ?? "");

export function attachmentName(a: FeatureAttachment): string {
  if (a.integrationType === AiInputSource.JIRA) return String(a.payload?.ticketId ?? a.payload?.key ?? a.link ?? "");
  if (a.integrationType === AiInputSource.FIGMA) {
    const fileKey = String(a.payload?.fileKey ?? a.link ?? "");
    const node = a.payload?.imageId ?? a.payload?.nodeId;
    return `${fileKey} / ${node ? String(node) : "Untitled"}`;
  }
  if (a.type === "text") {
    const t = plain(a.payload?.content).trim();
    return t === "" ? "Feature Requirements" : t;
  }
  return String(a.link ?? "");
}

const iconOf = (a: FeatureAttachment) =>
  a.integrationType === AiInputSource.JIRA
    ? "brand-jira"
    : a.integrationType === AiInputSource.FIGMA
      ? "brand-figma"
      : a.type === "text"
        ? "action-add-file"
        : isPictureAttachment(a)
          ? "action-image"
          : "object-attachment";

type Sub =
  | { kind: "scope" }
  | { kind: "questions" }
  | { kind: "target" }
  | { kind: "text"; index: number }
  | { kind: "jira"; index: number }
  | { kind: "image"; image: string }
  | { kind: "remove"; index: number }
  | { kind: "message"; items: FeatureAttachment[] }
  | undefined;

export function DetailsDialog({
  pfs,
  file,
  feature,
  figures,
  onViewTests,
  onSaved,
  writeFeature,
  onRequest,
  onDismiss,
}: {
  pfs: ProjectFs;
  file: FileEntry;
  feature: FeatureRecord;
  figures: FeatureFigures;
  onViewTests: () => void;
  onSaved: (f: FeatureRecord) => void;
  writeFeature: (f: FeatureRecord) => Promise<boolean>;
  onRequest: (items: FeatureAttachment[], message: string, updateOnly: boolean) => Promise<void>;
  onDismiss: () => void;
}) {
  const palette = useTheme();
  const project = useContext(ProjectContext);
  const [draft, setDraft] = useState<FeatureRecord>(() => ({
    ...feature,
    attachments: feature.attachments.map((a) => ({ ...a })),
  }));
  const [sub, setSub] = useState<Sub>(undefined);
  const title = file.name.replace(/\.feature\.vqmx$/, "");
  const openQs = draft.questions.filter((q) => isOpenQuestion(q, draft));
  const hasTarget = draft.maxTestCases !== undefined && draft.maxTestCases !== "" && Number(draft.maxTestCases) !== 0;

  // The target is saved at once, changing only that member of the file as it is now.
  const saveTarget = async (n: number | string | undefined, breakdown?: Record<string, unknown>) => {
    let next: FeatureRecord | undefined;
    // Tracked like the editor's own writes: closing the window waits for it.
    await track(
      pfs.updateText(file.path, (old) => {
        const parsed = parseFeature(old ?? "");
        if (!parsed.success || old === undefined) return undefined;
        next = { ...parsed.data, maxTestCases: n, ...(breakdown ? { priorityBreakdown: breakdown } : {}) };
        return serializeFeature(next);
      }),
    );
    setDraft((d) => ({ ...d, maxTestCases: n, ...(breakdown ? { priorityBreakdown: breakdown } : {}) }));
    if (next) onSaved(next);
  };

  const recompute = () =>
    requestSpecGeneration(aiClient, assembleForRequest, {
      path: AiSocketPath.ESTIMATE_MAX_TEST_CASES_FROM_SPEC,
      automationTypes: project.automationTypes,
      requestId: crypto.randomUUID(),
      feature: draft,
      featurePath: file.path,
      history: [],
      projectId: project.id,
      fetchRelevantCases: async () => undefined,
      onResult: (r) => {
        if (r.success && r.max_test_cases !== undefined && r.max_test_cases !== null)
          void saveTarget(r.max_test_cases as number, r.priority_breakdown as Record<string, unknown> | undefined);
      },
      onDone: () => undefined,
    });

  const openAttachment = async (a: FeatureAttachment, index: number) => {
    if (a.integrationType === AiInputSource.JIRA) return setSub({ kind: "jira", index });
    if (a.type === "text") return setSub({ kind: "text", index });
    const stored = await storedAttachmentPath(pfs, file.path, a.link, isPictureAttachment(a));
    if (!stored.success) return;
    if (isPictureAttachment(a)) return setSub({ kind: "image", image: stored.data });
    await openPath(stored.data).catch(() => undefined);
  };

  const save = async () => {
    const items = detailsHistoryItems(feature, draft);
    const removed = draft.attachments.filter((a) => a.remove);
    const next: FeatureRecord = { ...draft, attachments: draft.attachments.filter((a) => !a.remove) };
    if (!(await writeFeature(next))) return;
    for (const a of removed) {
      if (a.type !== "file" && !isPictureAttachment(a)) continue;
      // Only bare names inside the feature's folders are ever deleted.
      const stored = await storedAttachmentPath(pfs, file.path, a.link, isPictureAttachment(a));
      if (stored.success) await pfs.deletePath({ path: stored.data });
    }
    onSaved(next);
    if (items.length > 0) setSub({ kind: "message", items });
    else onDismiss();
  };

  const section = (label: string) => (
    <Text variant="mediumSemiBold" block style={{ marginTop: 6 }}>
      {label}
    </Text>
  );
  const jira = sub?.kind === "jira" ? draft.attachments[sub.index] : undefined;
  const textAt = sub?.kind === "text" ? draft.attachments[sub.index] : undefined;
  return (
    <DialogFrame title={title} onDismiss={onDismiss} width={760} testId="details-dialog">
      <div
        style={{
          padding: "0 18px 8px",
          overflowY: "auto",
          maxHeight: "70vh",
          display: "flex",
          flexDirection: "column",
          gap: 8,
        }}
      >
        <DescriptionEditor
          description={draft.summary}
          onSaveDescription={(summary) => setDraft((d) => ({ ...d, summary }))}
          optional
        />
        <div style={{ display: "flex", alignItems: "center", gap: 20, padding: "6px 0" }}>
          <FigureRing
            label="Tests"
            value={figures.generated}
            total={Number(draft.maxTestCases) || 0}
            color={palette.themePrimary}
            onClick={onViewTests}
          />
          <FigureRing
            label="Gaps"
            value={figures.gaps}
            total={figures.gaps}
            filled={figures.addressed}
            color={palette.codeOrange}
          />
          <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
            <Text>{`${figures.generated} tests are generated in ${formatDurationShort(figures.durationMs)}`}</Text>
            {hasTarget ? (
              <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
                <Tooltip content={ESTIMATE_TIP}>
                  <Text codeVariant="codeGrey">{`Generate ${draft.maxTestCases} tests to get maximum feature coverage`}</Text>
                </Tooltip>
                <Button
                  variant={ButtonVariant.icon2}
                  iconProps={{ name: "action-refresh", size: 14 }}
                  ariaLabel="Change the test case target"
                  tooltip="Change the test case target"
                  onClick={() => setSub({ kind: "target" })}
                />
              </div>
            ) : (
              <Link onClick={() => setSub({ kind: "target" })}>Set Test Case Target</Link>
            )}
          </div>
        </div>
        {section("Test Scope")}
        <div role="button" tabIndex={0} style={{ cursor: "pointer" }} onClick={() => setSub({ kind: "scope" })}>
          {draft.scope.length === 0 ? (
            <Text codeVariant="codeGrey">Define the scope of testing.</Text>
          ) : (
            draft.scope.map((l, i) => <Text key={i} block>{`• ${l}`}</Text>)
          )}
        </div>
        {section("Gaps in feature")}
        {openQs.length === 0 ? (
          <Text codeVariant="codeGrey">No open gaps in the feature!</Text>
        ) : (
          openQs.map((q, i) => (
            <div key={i}>
              <Link onClick={() => setSub({ kind: "questions" })}>{`${i + 1}. ${q}`}</Link>
            </div>
          ))
        )}
        {section("Gaps addressed")}
        {draft.answers.length === 0 ? (
          <Text codeVariant="codeGrey">No gaps addressed yet.</Text>
        ) : (
          draft.answers.map((a, i) => (
            <div key={i}>
              <Text block variant="small" codeVariant="codeGrey">
                {a.question}
              </Text>
              <Text block>{a.ignore ? "Ignored" : a.answer}</Text>
            </div>
          ))
        )}
        {section("Attachments")}
        {draft.attachments.length === 0 ? (
          <Text codeVariant="codeGrey">No attachments added</Text>
        ) : (
          <div
            role="table"
            data-testid="attachments-table"
            style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 8 }}
          >
            {draft.attachments.map((a, i) => (
              <div
                role="row"
                key={i}
                style={{
                  display: "flex",
                  alignItems: "center",
                  gap: 8,
                  padding: "4px 10px",
                  borderTop: i > 0 ? `1px solid ${palette.lineGrey}` : undefined,
                  background: a.update ? palette.messageBarBlue : undefined,
                }}
              >
                <Icon name={iconOf(a)} size={14} color="iconGrey" />
                <div
                  role="cell"
                  style={{
                    flex: 1,
                    minWidth: 0,
                    cursor: "pointer",
                    overflow: "hidden",
                    textOverflow: "ellipsis",
                    whiteSpace: "nowrap",
                  }}
                  onClick={() => void openAttachment(a, i)}
                >
                  <Text nowrap style={{ textDecoration: a.remove ? "line-through" : undefined }}>
                    {attachmentName(a)}
                  </Text>
                </div>
                {!a.remove && (
                  <Button
                    variant={ButtonVariant.icon2}
                    iconProps={{ name: "action-delete", size: 14 }}
                    ariaLabel={`Remove ${attachmentName(a)}`}
                    onClick={() => setSub({ kind: "remove", index: i })}
                  />
                )}
              </div>
            ))}
          </div>
        )}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "10px 18px 16px" }}>
        <Button variant={ButtonVariant.secondary} text="Dismiss" onClick={onDismiss} />
        <Button text="Save" onClick={() => void save()} />
      </div>
      {sub?.kind === "scope" && (
        <ScopeDialog
          scope={draft.scope}
          onDone={(scope) => setDraft((d) => ({ ...d, scope }))}
          onDismiss={() => setSub(undefined)}
        />
      )}
      {sub?.kind === "questions" && (
        <QuestionsDialog
          questions={openQs}
          answers={draft.answers}
          onAdd={(rows) => setDraft((d) => ({ ...d, answers: rows, questions: withoutAnswered(d.questions, rows) }))}
          onDismiss={() => setSub(undefined)}
        />
      )}
      {sub?.kind === "target" && (
        <TargetDialog
          target={draft.maxTestCases}
          onRecompute={recompute}
          onSave={(n) => void saveTarget(n)}
          onDismiss={() => setSub(undefined)}
        />
      )}
      {textAt && (
        <RequirementTextDialog
          text={String(textAt.payload?.content ?? "")}
          onSave={(html) => {
            const index = (sub as { index: number }).index;
            setDraft((d) => ({
              ...d,
              attachments: d.attachments.map((a, k) =>
                k === index && html !== a.payload?.content
                  ? { ...a, payload: { ...a.payload, content: html }, update: true }
                  : a,
              ),
            }));
          }}
          onDismiss={() => setSub(undefined)}
        />
      )}
      {jira && <JiraTicketViewer attachment={jira} onDismiss={() => setSub(undefined)} />}
      {sub?.kind === "image" && <slots.ImageViewerDialog image={sub.image} onDismiss={() => setSub(undefined)} />}
      {sub?.kind === "remove" && (
        <ConfirmDialog
          message="Are you sure you want to remove the attachment?"
          action="Remove"
          isActionRed
          onConfirm={() => {
            const index = sub.index;
            setDraft((d) => ({
              ...d,
              attachments: d.attachments.map((a, k) => (k === index ? { ...a, remove: true } : a)),
            }));
            setSub(undefined);
          }}
          onCancel={() => setSub(undefined)}
        />
      )}
      {sub?.kind === "message" && (
        <MessagePromptDialog
          onSend={(message) => {
            void onRequest(sub.items, message, false);
            onDismiss();
          }}
          onSkip={() => {
            void onRequest(sub.items, "", true);
            onDismiss();
          }}
          onDismiss={onDismiss}
        />
      )}
    </DialogFrame>
  );
}
