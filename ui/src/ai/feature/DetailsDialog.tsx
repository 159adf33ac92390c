// The feature's details: summary, figures, target, scope, gaps and attachments, saved as one
// change that is recorded in the history and may start a generation.
import type { FeatureFigures } from "../../core/ai/generation";
import type { FeatureAttachment, FeatureRecord } from "../../core/feature/featureFile";
import type { FileEntry } from "../../core/fileTypes";
import type { ProjectFs } from "../../core/projectFs";
import { formatDurationShort } from "../../core/runner/panel";
import { Button, ButtonVariant, DescriptionEditor, Link, Text, Tooltip, useTheme } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";
import { DetailsAttachments } from "./DetailsAttachments";
import { DetailsSubDialogs } from "./DetailsSubDialogs";
import { FigureRing } from "./FigureRing";
import { useDetailsDraft } from "./useDetailsDraft";

export { attachmentName } from "./DetailsAttachments";

const ESTIMATE_TIP =
  "The AI agent estimates the total number of tests using industry-average benchmarks for features of this size and scope.";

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
  const details = useDetailsDraft({ pfs, file, feature, onSaved, writeFeature, onDismiss });
  const { draft, setDraft, setSub, openQs, hasTarget, openAttachment, save } = details;
  const title = file.name.replace(/\.feature\.vqmx$/, "");

  const section = (label: string) => (
    <Text variant="mediumSemiBold" block style={{ marginTop: 6 }}>
      {label}
    </Text>
  );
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
        <DetailsAttachments
          attachments={draft.attachments}
          onOpen={(a, i) => void openAttachment(a, i)}
          onRemove={(index) => setSub({ kind: "remove", index })}
        />
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "10px 18px 16px" }}>
        <Button variant={ButtonVariant.secondary} text="Dismiss" onClick={onDismiss} />
        <Button text="Save" onClick={() => void save()} />
      </div>
      <DetailsSubDialogs details={details} onRequest={onRequest} onDismiss={onDismiss} />
    </DialogFrame>
  );
}
