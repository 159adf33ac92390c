// The dialogs the details dialog opens over itself, one at a time.
import { withoutAnswered } from "../../core/ai/generation";
import type { FeatureAttachment } from "../../core/feature/featureFile";
import { ConfirmDialog } from "../../kit";
import { slots } from "../../workspace";
import { JiraTicketViewer, RequirementTextDialog } from "../attachments";
import { MessagePromptDialog, QuestionsDialog, ScopeDialog, TargetDialog } from "./dialogs";
import type { useDetailsDraft } from "./useDetailsDraft";

export function DetailsSubDialogs({
  details,
  onRequest,
  onDismiss,
}: {
  details: ReturnType<typeof useDetailsDraft>;
  onRequest: (items: FeatureAttachment[], message: string, updateOnly: boolean) => Promise<void>;
  onDismiss: () => void;
}) {
  const { draft, setDraft, sub, setSub, openQs, recompute, saveTarget } = details;
  const jira = sub?.kind === "jira" ? draft.attachments[sub.index] : undefined;
  const textAt = sub?.kind === "text" ? draft.attachments[sub.index] : undefined;
  return (
    <>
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
    </>
  );
}
