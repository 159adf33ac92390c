// Shared test-data files (overrides per environment) and test-data groups (labelled data sets).
import { useState } from "react";
import type { FileEntry } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import {
  DataSourceType,
  type TestDataOverrideRecord,
  type TestDataSet,
  checkDataLabel,
  defaultOverride,
  newDataConfig,
  newDataSet,
  newOverride,
  nextDataLabel,
  readDataSets,
  readOverrides,
} from "../../../core/testData";
import { Button, ButtonVariant, InfoTooltip, InlineConfirm, Text, TextInput, useTheme } from "../../../kit";
import { EditorReadError } from "../EditorReadError";
import { EnvironmentTagPicker } from "../env/environments";
import { DEFAULT_GROUP_INFO } from "../env/ConstantGroupsEditor";
import { useFileEditor } from "../useFileEditor";
import { OverrideColumns } from "./SavedDataEditors";
import { TestDataSection } from "./TestDataSection";

const readList =
  <T,>(parse: (v: unknown) => T[]) =>
  async (pfs: ProjectFs, f: FileEntry) => {
    const r = await pfs.readKindJson<unknown>(f.path, f.type, true);
    return r.success ? { success: true as const, data: parse(r.data) } : r;
  };
const writeList = (pfs: ProjectFs, f: FileEntry, content: unknown) => pfs.writeJsonFile(content, f.path, true);

/** The configuration a kind starts with inside an override or data set. */
const freshConfig = (type: string) => (type === DataSourceType.NONE ? {} : newDataConfig(type));

function Block({ children }: { children: React.ReactNode }) {
  const palette = useTheme();
  return (
    <div style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 8, padding: 12, background: palette.mainBg }}>
      {children}
    </div>
  );
}

function DeleteWithConfirm({
  label,
  message,
  onDelete,
  confirm = true,
}: {
  label: string;
  message: string;
  onDelete: () => void;
  confirm?: boolean;
}) {
  const [asking, setAsking] = useState(false);
  return (
    <div style={{ position: "relative" }}>
      <Button
        variant={ButtonVariant.icon}
        iconProps={{ name: "action-delete", size: 14 }}
        tooltip={label}
        ariaLabel={label}
        onClick={() => (confirm ? setAsking(true) : onDelete())}
      />
      {asking && (
        <InlineConfirm
          message={message}
          actionLabel="Delete"
          rightAlign
          onConfirm={() => {
            setAsking(false);
            onDelete();
          }}
          onDismiss={() => setAsking(false)}
        />
      )}
    </div>
  );
}

export function TestDataOverride({
  entry,
  usedElsewhere,
  onChange,
  onDelete,
}: {
  entry: TestDataOverrideRecord;
  usedElsewhere: string[];
  onChange: (entry: TestDataOverrideRecord) => void;
  onDelete: () => void;
}) {
  return (
    <Block>
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10, minHeight: 32 }}>
        {entry.isDefault ? (
          <>
            <Text variant="mediumSemiBold">default</Text>
            <InfoTooltip messages={[DEFAULT_GROUP_INFO]} />
          </>
        ) : (
          <>
            <Text variant="smallSemiBold" style={{ whiteSpace: "nowrap" }}>
              Override test data for:
            </Text>
            <div style={{ flex: 1, maxWidth: 520 }}>
              <EnvironmentTagPicker
                selected={entry.environments}
                usedElsewhere={usedElsewhere}
                placeholder="Input text to search for an environment"
                onChange={(environments) => onChange({ ...entry, environments })}
              />
            </div>
            <DeleteWithConfirm
              label="Delete data config"
              message="This override config will be removed!!"
              onDelete={onDelete}
            />
          </>
        )}
      </div>
      <TestDataSection
        dataType={entry.type}
        dataConfig={entry.dataConfig}
        includeComplexData={{}}
        onUpdateDataType={(type) => onChange({ ...entry, type, dataConfig: freshConfig(type) })}
        onDataUpdate={(dataConfig) => onChange({ ...entry, dataConfig })}
      />
    </Block>
  );
}

export function TestDataEditor({ file }: { file: FileEntry }) {
  const editor = useFileEditor<TestDataOverrideRecord[]>({ file, read: readList(readOverrides), write: writeList });
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const entries = editor.content;
  const set = (next: TestDataOverrideRecord[]) => void editor.change(next.length > 0 ? next : [defaultOverride()]);
  return (
    <div
      style={{ padding: "12px 4px", maxWidth: 1100, display: "flex", flexDirection: "column", gap: 16 }}
      data-testid="test-data-editor"
    >
      <OverrideColumns
        overrides={entries}
        noneText="There are no columns with same name among the data sources below!! Try adding custom column names to have common names in all data sources."
      />
      {entries.map((entry, i) => (
        <TestDataOverride
          key={i}
          entry={entry}
          usedElsewhere={entries.filter((_, j) => j !== i).flatMap((e) => e.environments)}
          onChange={(next) => set(entries.map((e, j) => (j === i ? next : e)))}
          onDelete={() => set(entries.filter((_, j) => j !== i))}
        />
      ))}
      <div>
        <Button
          variant={ButtonVariant.secondary}
          text="Overide defaults"
          onClick={() => set([...entries, newOverride()])}
        />
      </div>
    </div>
  );
}

function LabelInput({ label, others, onCommit }: { label: string; others: string[]; onCommit: (l: string) => void }) {
  const [text, setText] = useState(label);
  const [error, setError] = useState("");
  const commit = () => {
    if (text === label) return setError("");
    const reason = checkDataLabel(text, others);
    if (reason) return setError(reason);
    setError("");
    onCommit(text);
  };
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <Text variant="smallSemiBold">Data Label:</Text>
      <TextInput width={220} value={text} error={error} onChange={setText} onBlur={commit} commitOnEnter />
    </div>
  );
}

export function TestDataGroupEditor({ file }: { file: FileEntry }) {
  const editor = useFileEditor<TestDataSet[]>({ file, read: readList(readDataSets), write: writeList });
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const sets = editor.content;
  const set = (next: TestDataSet[]) => void editor.change(next.length > 0 ? next : [newDataSet()]);
  const remove = (i: number) => set(sets.length > 1 ? sets.filter((_, j) => j !== i) : [newDataSet()]);
  return (
    <div
      style={{ padding: "12px 4px", maxWidth: 1100, display: "flex", flexDirection: "column", gap: 16 }}
      data-testid="test-data-group-editor"
    >
      {sets.map((s, i) => {
        const others = sets.filter((_, j) => j !== i).map((o) => o.label);
        return (
          <Block key={`${i}:${s.label}`}>
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10 }}>
              {(sets.length > 1 || s.label !== "") && (
                <LabelInput
                  label={s.label || "testData"}
                  others={others}
                  onCommit={(label) => set(sets.map((o, j) => (j === i ? { ...o, label } : o)))}
                />
              )}
              <div style={{ flex: 1 }} />
              <DeleteWithConfirm
                label="Delete test data"
                message="Test Data will be removed!!"
                confirm={s.type !== DataSourceType.NONE}
                onDelete={() => remove(i)}
              />
            </div>
            <TestDataSection
              dataType={s.type}
              label={s.label}
              dataConfig={s.dataConfig}
              includeComplexData={{ advanced: true }}
              onUpdateDataType={(type) =>
                type === DataSourceType.NONE
                  ? remove(i)
                  : set(sets.map((o, j) => (j === i ? { ...o, type, dataConfig: freshConfig(type) } : o)))
              }
              onDataUpdate={(dataConfig) => set(sets.map((o, j) => (j === i ? { ...o, dataConfig } : o)))}
            />
          </Block>
        );
      })}
      <div>
        <Button
          variant={ButtonVariant.secondary}
          text="Add Test Data"
          onClick={() => set([...sets, newDataSet(nextDataLabel(sets.map((s) => s.label)))])}
        />
      </div>
    </div>
  );
}
