// The test's details: summary, priority, feature, import source, external id and tags. Each
// change hands the whole metadata to `onSaveMetaData`.
import { type ReactNode, useId, useState } from "react";
import { TestPriority } from "../../../core/fileTypes";
import { keptLine } from "../../../core/formatLimits";
import type { TestCaseMetaData } from "../../../core/testCase";
import { featureLeaf, priorityLabel, priorityOfLabel, testCaseIdUrl, ticketHref } from "../../../core/testCaseEditor";
import {
  Button,
  ButtonVariant,
  CollapsibleSection,
  Dropdown,
  Link,
  SuggestionList,
  TagInput,
  Text,
  TextInput,
  useTheme,
  useChangeEffect,
} from "../../../kit";
import { openUrl } from "../../../platform/opener";

export interface TestDetailsSectionProps {
  metaData: TestCaseMetaData;
  onSaveMetaData: (metaData: TestCaseMetaData) => void;
  onExpandCollapse?: (expanded: boolean) => void;
  /** Display names of the project's features. */
  features?: string[];
  /** The project's test-management settings (`enabled`, `qzp_config_url`). */
  testCaseManagement?: { enabled?: unknown; qzp_config_url?: string };
  openLink?: (url: string) => void;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <div style={{ paddingTop: 5, whiteSpace: "nowrap" }}>
        <Text variant="medium" codeVariant="codeGrey">
          {label}
        </Text>
      </div>
      <div style={{ minWidth: 0 }}>{children}</div>
    </>
  );
}

/** A text input that hands its text over on Enter and when it loses focus. */
function CommitInput({
  value,
  placeholder,
  onCommit,
  autoFocus,
  testId,
}: {
  value: string;
  placeholder: string;
  onCommit: (text: string) => void;
  autoFocus?: boolean;
  testId: string;
}) {
  const [text, setText] = useState(value);
  useChangeEffect(() => setText(value), [value]);
  // A metadata line is read back trimmed and to its end.
  const commit = (typed: string) => {
    const kept = keptLine(typed);
    setText(kept);
    onCommit(kept);
  };
  return (
    <div data-testid={testId}>
      <TextInput
        value={text}
        placeHolder={placeholder}
        autoFocus={autoFocus}
        onChange={setText}
        onBlur={commit}
        commitOnEnter
      />
    </div>
  );
}

export function FeaturePicker({
  feature,
  features,
  onPick,
}: {
  feature?: string;
  features: string[];
  onPick: (name: string) => void;
}) {
  const id = useId().replace(/:/g, "_");
  const [open, setOpen] = useState(false);
  const [text, setText] = useState(featureLeaf(feature));
  useChangeEffect(() => setText(featureLeaf(feature)), [feature]);
  return (
    <div data-testid="feature-picker" onFocus={() => setOpen(true)}>
      <TextInput
        id={id}
        value={text}
        placeHolder="Choose a feature"
        onChange={setText}
        onBlur={() => {
          setOpen(false);
          setText(featureLeaf(feature));
        }}
      />
      {open && (
        <SuggestionList
          inputId={id}
          type="value"
          suggestions={features.map((f) => ({ name: f }))}
          search={text === featureLeaf(feature) ? "" : text}
          onSuggestionClick={(s) => {
            setOpen(false);
            setText(featureLeaf(s.name));
            onPick(s.name);
          }}
          onDismiss={() => setOpen(false)}
        />
      )}
    </div>
  );
}

function TestCaseIdField({
  id,
  urlTemplate,
  onSave,
  openLink,
}: {
  id: string;
  urlTemplate?: string;
  onSave: (id: string) => void;
  openLink: (url: string) => void;
}) {
  const [editing, setEditing] = useState(id === "");
  const [hover, setHover] = useState(false);
  if (editing || id === "")
    return (
      <CommitInput
        testId="test-case-id-input"
        value={id}
        placeholder="Enter Test Case ID"
        autoFocus={editing && id !== ""}
        onCommit={(text) => {
          const next = text.trim();
          onSave(next);
          if (next !== "") setEditing(false);
        }}
      />
    );
  const url = testCaseIdUrl(urlTemplate, id);
  return (
    <div
      data-testid="test-case-id"
      style={{ display: "flex", alignItems: "center", gap: 6, minHeight: 28 }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      {url ? <Link onClick={() => openLink(url)}>{id}</Link> : <Text variant="medium">{id}</Text>}
      <span style={{ visibility: hover ? "visible" : "hidden" }}>
        <Button
          variant={ButtonVariant.icon2}
          ariaLabel="Edit Test Case ID"
          tooltip="Edit"
          iconProps={{ name: "action-edit" }}
          onClick={() => setEditing(true)}
        />
      </span>
    </div>
  );
}

export function TestDetailsSection({
  metaData,
  onSaveMetaData,
  onExpandCollapse,
  features = [],
  testCaseManagement = {},
  openLink = (url) => void openUrl(url).catch((e) => console.error("Could not open the link", e)),
}: TestDetailsSectionProps) {
  const palette = useTheme();
  const save = (patch: Partial<TestCaseMetaData>) => onSaveMetaData({ ...metaData, ...patch });
  const href = ticketHref(metaData.ticketUrl);
  const tags = (metaData.tags ?? []).map((t) => ({ key: t, name: t }));
  return (
    <div data-testid="test-details" style={{ background: palette.explorerBg, borderRadius: 6, padding: "4px 12px" }}>
      <CollapsibleSection title="Test Details" onExpandCollapse={onExpandCollapse}>
        <div
          style={{
            display: "grid",
            gridTemplateColumns: "max-content minmax(0, 1fr)",
            columnGap: 12,
            rowGap: 8,
            padding: "6px 0 10px 18px",
            maxWidth: 900,
          }}
        >
          <Field label="Summary:">
            <CommitInput
              testId="summary-input"
              value={metaData.summary ?? ""}
              placeholder="Enter summary"
              onCommit={(summary) => summary !== (metaData.summary ?? "") && save({ summary })}
            />
          </Field>
          <Field label="Priority:">
            <div data-testid="priority-picker" style={{ maxWidth: 220 }}>
              <Dropdown
                current={priorityLabel(metaData.priority)}
                options={[...TestPriority]}
                placeholder="Choose a Priority"
                onOptionChange={(label) => save({ priority: priorityOfLabel(label) })}
              />
            </div>
          </Field>
          <Field label="Feature:">
            <div style={{ maxWidth: 360 }}>
              <FeaturePicker feature={metaData.feature} features={features} onPick={(feature) => save({ feature })} />
            </div>
          </Field>
          {metaData.ticketUrl && (
            <Field label="Imported from:">
              <div data-testid="imported-from" style={{ paddingTop: 5 }}>
                {href ? (
                  <Link onClick={() => openLink(href)}>{(metaData.importSource ?? "").toUpperCase() || href}</Link>
                ) : (
                  <Text variant="medium">{(metaData.importSource ?? "").toUpperCase()}</Text>
                )}
              </div>
            </Field>
          )}
          {testCaseManagement.enabled === true && (
            <Field label="Test Case ID:">
              <TestCaseIdField
                id={metaData.testCaseId ?? ""}
                urlTemplate={testCaseManagement.qzp_config_url}
                onSave={(testCaseId) => testCaseId !== (metaData.testCaseId ?? "") && save({ testCaseId })}
                openLink={openLink}
              />
            </Field>
          )}
          <Field label="Tags:">
            <div data-testid="tags-input">
              <TagInput tags={tags} onTagsUpdated={(next) => save({ tags: next.map((t) => t.name) })} />
            </div>
          </Field>
        </div>
      </CollapsibleSection>
    </div>
  );
}
