// A test's (or an override's, or a data set's) data binding: the kind, then that kind's editor
// over the test's own data file or over the inline configuration.
import { type ReactNode, useState } from "react";
import { FileWriteError } from "../../../core/projectFs";
import { DataSourceType, newDataConfig, testDataFileOf } from "../../../core/testData";
import { Dropdown, InlineConfirm, MessageBar, Text } from "../../../kit";
import { useFileError, useProject, useProjectFs } from "../../contexts";
import { analytics } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { CsvConfigEditor } from "./CsvEditors";
import { AdvancedDataConfigEditor, JsonDataEditor, SavedDataConfigEditor } from "./SavedDataEditors";
import { TestDataTableEditor } from "./TestDataTableEditor";
import { type DataConfigHandle, useDataFile, useInlineConfig } from "./dataConfig";

const KIND_LABELS: Record<string, string> = {
  NONE: "None",
  TABLE: "Table",
  CSV: "CSV",
  DATABASE_QUERY: "Database Query",
  JSON: "JSON",
  ADVANCED: "Advanced (environment overrides)",
  GROUP: "Group",
};

/** The kinds offered: agent projects have fewer; advanced and group only when asked. */
export function offeredKinds(agentMode: boolean, include: { advanced?: boolean; group?: boolean } = {}): string[] {
  const T = DataSourceType;
  if (agentMode) return [T.NONE, T.TABLE, T.JSON, T.CSV, T.ADVANCED];
  return [
    T.NONE,
    T.TABLE,
    T.CSV,
    T.DB_QUERY,
    T.JSON,
    ...(include.advanced ? [T.ADVANCED] : []),
    ...(include.group ? [T.GROUP] : []),
  ];
}

export interface TestDataSectionProps {
  testFile?: string;
  dataConfig?: unknown;
  dataType: string;
  label?: string;
  onUpdateDataType: (type: string) => void;
  onDataUpdate?: (config: unknown) => void;
  includeComplexData?: { advanced?: boolean; group?: boolean };
  /** Shown below the kind's editor: the test-case editor's visual comparison images for web tests. */
  visualComparison?: ReactNode;
  /** The host changes the kind itself (the test's metadata first, then its data file). */
  applyDataType?: (type: string) => void;
}

export function TestDataSection(props: TestDataSectionProps) {
  const { testFile, dataType, label, onUpdateDataType, includeComplexData, visualComparison } = props;
  const project = useProject();
  const pfs = useProjectFs();
  const { setFileError } = useFileError();
  const agentMode = project.mode === "agent";
  const [pending, setPending] = useState<string | undefined>(undefined);
  const kinds = offeredKinds(agentMode, includeComplexData);
  const current = dataType || DataSourceType.NONE;

  const apply = async (type: string) => {
    if (props.applyDataType) return props.applyDataType(type);
    if (testFile && pfs) {
      // The test's own data file follows the kind: a fresh one for the new kind, none for NONE.
      const path = testDataFileOf(testFile, label);
      if (type === DataSourceType.NONE) {
        if (!(await pfs.deletePath({ path })).success)
          return setFileError({ errorCode: FileWriteError.UNKNOWN, filePath: path });
      } else {
        const w = await pfs.writeJsonFile(newDataConfig(type), path, true);
        if (!w.success) return setFileError({ errorCode: w.errorCode, filePath: path });
      }
    }
    onUpdateDataType(type);
  };

  const choose = (type: string) => {
    if (type === current) return;
    if (current === DataSourceType.NONE) return void apply(type);
    analytics.trackEvent("test_data_selected", { dataType: type });
    setPending(type);
  };

  return (
    <div data-testid="test-data-section" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10, position: "relative" }}>
        <Text variant="smallSemiBold">Select Datatype (optional)</Text>
        <Dropdown
          width={240}
          current={current}
          optionValues={kinds.map((k) => ({ key: k, text: KIND_LABELS[k] ?? k }))}
          onOptionChange={choose}
        />
        {pending && (
          <InlineConfirm
            message="The test data / configuration added will be lost!!"
            actionLabel="Continue"
            onConfirm={() => {
              const t = pending;
              setPending(undefined);
              void apply(t);
            }}
            onDismiss={() => setPending(undefined)}
          />
        )}
      </div>
      {current !== DataSourceType.NONE &&
        (testFile ? (
          <FileBoundEditor {...props} testFile={testFile} type={current} agentMode={agentMode} />
        ) : (
          <InlineEditor {...props} type={current} agentMode={agentMode} />
        ))}
      {visualComparison}
    </div>
  );
}

function FileBoundEditor({
  testFile,
  label,
  type,
  agentMode,
}: TestDataSectionProps & { testFile: string; type: string; agentMode: boolean }) {
  const handle = useDataFile(testFile, label);
  return <KindEditor handle={handle} type={type} agentMode={agentMode} />;
}

function InlineEditor({
  dataConfig,
  onDataUpdate,
  type,
  agentMode,
}: TestDataSectionProps & { type: string; agentMode: boolean }) {
  const handle = useInlineConfig(dataConfig, onDataUpdate);
  return <KindEditor handle={handle} type={type} agentMode={agentMode} />;
}

function KindEditor({ handle, type, agentMode }: { handle: DataConfigHandle; type: string; agentMode: boolean }) {
  if (handle.status === "loading") return <Text variant="small">Loading...</Text>;
  if (handle.status === "error")
    return <EditorReadError error={handle.error ?? ""} onReload={handle.reload} path={handle.path} />;
  const { config, change } = handle;
  switch (type) {
    case DataSourceType.TABLE:
      return <TestDataTableEditor tableContent={config} onDataUpdate={change} />;
    case DataSourceType.CSV:
      return <CsvConfigEditor dataConfig={config} onChange={change} agentMode={agentMode} />;
    case DataSourceType.JSON:
      return <JsonDataEditor dataConfig={config} onChange={change} />;
    case DataSourceType.ADVANCED:
      return <AdvancedDataConfigEditor dataConfig={config} onChange={change} />;
    case DataSourceType.GROUP:
    case DataSourceType.DB_QUERY:
      return <SavedDataConfigEditor testDataType={type} dataConfig={config} onChange={change} />;
    default:
      return (
        <MessageBar type="warning" noBg>
          {`Data of kind ${type} is not supported here.`}
        </MessageBar>
      );
  }
}
