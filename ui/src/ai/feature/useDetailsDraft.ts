// The details dialog's draft and its actions: the target saved at once, the rest on Save.
import { useContext, useState } from "react";
import { detailsHistoryItems, isOpenQuestion } from "../../core/ai/generation";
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
import { openPath } from "../../platform/opener";
import { ProjectContext } from "../../workspace";
import { aiClient } from "../services";
import { assembleForRequest } from "../featureContent";

export type DetailsSub =
  | { kind: "scope" }
  | { kind: "questions" }
  | { kind: "target" }
  | { kind: "text"; index: number }
  | { kind: "jira"; index: number }
  | { kind: "image"; image: string }
  | { kind: "remove"; index: number }
  | { kind: "message"; items: FeatureAttachment[] }
  | undefined;

export function useDetailsDraft({
  pfs,
  file,
  feature,
  onSaved,
  writeFeature,
  onDismiss,
}: {
  pfs: ProjectFs;
  file: FileEntry;
  feature: FeatureRecord;
  onSaved: (f: FeatureRecord) => void;
  writeFeature: (f: FeatureRecord) => Promise<boolean>;
  onDismiss: () => void;
}) {
  const project = useContext(ProjectContext);
  const [draft, setDraft] = useState<FeatureRecord>(() => ({
    ...feature,
    attachments: feature.attachments.map((a) => ({ ...a })),
  }));
  const [sub, setSub] = useState<DetailsSub>(undefined);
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

  return { draft, setDraft, sub, setSub, openQs, hasTarget, saveTarget, recompute, openAttachment, save };
}
