// The kind editors over saved files and JSON rows, and the limit of rows a run takes.
import { useEffect, useState } from "react";
import { FileType } from "../../../core/fileTypes";
import {
  DataLimit,
  DataSourceType,
  type FilterRecord,
  type TestDataOverrideRecord,
  type TestDataSet,
  type TypedName,
  columnsOfConfig,
  commonColumns,
  filterOf,
  limitOf,
  readSavedConfig,
} from "../../../core/testData";
import { CodeEditor, Dropdown, MessageBar, TagInput, Text, TextInput, useTheme, useChangeEffect } from "../../../kit";
import { useDataFileReader } from "./dataConfig";
import { SavedConfigPicker } from "./pickers";

const LIMIT_LABELS: Record<DataLimit, string> = {
  ALL: "All",
  ANY: "Any",
  FIRST: "First",
  LAST: "Last",
  ROW_NUMBERS: "Row numbers",
};

export function LimitsAndFilters({ filter, onChange }: { filter: unknown; onChange: (f: FilterRecord) => void }) {
  const current = filterOf(filter).limitFilter;
  const [count, setCount] = useState(String(current.count ?? 1));
  useChangeEffect(() => setCount(String(current.count ?? 1)), [current.count]);
  const counted = current.limitType === "ANY" || current.limitType === "FIRST" || current.limitType === "LAST";
  const commitCount = () => {
    const n = Number.parseInt(count, 10);
    if (!Number.isFinite(n) || n < 1) return setCount(String(current.count ?? 1));
    if (n !== current.count) onChange({ limitFilter: { ...current, count: n } });
  };
  return (
    <div style={{ marginTop: 16 }} data-testid="limits-and-filters">
      <Text variant="smallSemiBold" block style={{ marginBottom: 6 }}>
        Limits and Filters:
      </Text>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <Text variant="small">Use</Text>
        <Dropdown
          width={150}
          current={current.limitType}
          optionValues={(Object.keys(LIMIT_LABELS) as DataLimit[]).map((k) => ({ key: k, text: LIMIT_LABELS[k] }))}
          onOptionChange={(k) => k !== current.limitType && onChange({ limitFilter: limitOf(k as DataLimit) })}
        />
        {counted && <TextInput width={70} value={count} onChange={setCount} onBlur={commitCount} commitOnEnter />}
        {current.limitType === "ROW_NUMBERS" ? (
          <div style={{ flex: 1, minWidth: 260 }}>
            <TagInput
              tags={(current.rows ?? []).map((r) => ({ key: String(r), name: String(r) }))}
              placeholder="Input row numbers to be used. (Press Space/Enter to add row)"
              onTagsUpdated={(tags) => {
                const rows = tags.map((t) => Number.parseInt(t.name, 10)).filter((n) => Number.isInteger(n) && n > 0);
                onChange({ limitFilter: { ...current, rows: [...new Set(rows)] } });
              }}
            />
          </div>
        ) : (
          <Text variant="small">rows</Text>
        )}
      </div>
    </div>
  );
}

function ColumnList({ columns, highlight }: { columns: readonly TypedName[]; highlight?: readonly TypedName[] }) {
  const palette = useTheme();
  if (columns.length === 0)
    return (
      <Text variant="small" style={{ color: palette.neutralTertiary }}>
        No columns!
      </Text>
    );
  return (
    <span style={{ display: "inline-flex", gap: 6, flexWrap: "wrap" }}>
      {columns.map((c) => {
        const common = highlight?.some((h) => h.name === c.name && h.type === c.type);
        return (
          <span
            key={`${c.name}:${c.type}`}
            data-testid="data-column"
            style={{
              fontFamily: "monospace",
              fontSize: 12,
              padding: "1px 6px",
              borderRadius: 4,
              background: common ? palette.themeLighter : palette.neutralLighter,
              color: common ? palette.themePrimary : palette.neutralPrimary,
            }}
          >
            {c.name}
          </span>
        );
      })}
    </span>
  );
}

/** The columns common to overrides and each override's own, common ones highlighted. */
export function OverrideColumns({
  overrides,
  noneText,
}: {
  overrides: readonly TestDataOverrideRecord[];
  noneText: string;
}) {
  const reader = useDataFileReader();
  const [lists, setLists] = useState<TypedName[][] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void Promise.all(overrides.map((o) => columnsOfConfig(o.type, o.dataConfig, reader))).then(
      (l) => live && setLists(l),
    );
    return () => {
      live = false;
    };
  }, [overrides, reader]);
  if (!lists) return null;
  const common = commonColumns(lists);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6, margin: "8px 0" }} data-testid="override-columns">
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <Text variant="smallSemiBold">Columns available:</Text>
        <ColumnList columns={common} />
      </div>
      {overrides.map((o, i) => (
        <div key={i} style={{ display: "flex", gap: 8, alignItems: "center" }}>
          <Text variant="small">{`${o.environments.join(", ")} : `}</Text>
          <ColumnList columns={lists[i] ?? []} highlight={common} />
        </div>
      ))}
      {common.length === 0 ? (
        <MessageBar type="warning" noBg>
          {noneText}
        </MessageBar>
      ) : (
        <MessageBar type="info" noBg>
          Only columns with same name and type across all data sources will be available for usage.
        </MessageBar>
      )}
    </div>
  );
}

export function AdvancedDataConfigEditor({
  dataConfig,
  onChange,
}: {
  dataConfig: unknown;
  onChange: (next: unknown) => void;
}) {
  const config = readSavedConfig(dataConfig);
  const reader = useDataFileReader();
  const [overrides, setOverrides] = useState<TestDataOverrideRecord[] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    if (!config.savedConfigFile) setOverrides(undefined);
    else void reader.overrides(config.savedConfigFile).then((o) => live && setOverrides(o));
    return () => {
      live = false;
    };
  }, [config.savedConfigFile, reader]);
  return (
    <div data-testid="advanced-data-config">
      <SavedConfigPicker
        currentFile={config.savedConfigFile}
        fileType={FileType.TEST_DATA}
        baseDirectory="test-data"
        onFileChange={(f) => onChange({ ...config, savedConfigFile: f })}
      />
      {overrides && (
        <OverrideColumns
          overrides={overrides}
          noneText="There are no columns with same name among the data sources!! Try adding custom column names to have common names in all data sources."
        />
      )}
      {config.savedConfigFile && (
        <LimitsAndFilters filter={config.filter} onChange={(filter) => onChange({ ...config, filter })} />
      )}
    </div>
  );
}

export function SavedDataConfigEditor({
  testDataType,
  dataConfig,
  onChange,
}: {
  testDataType: string;
  dataConfig: unknown;
  onChange: (next: unknown) => void;
}) {
  const config = readSavedConfig(dataConfig);
  const isGroup = testDataType === DataSourceType.GROUP;
  const reader = useDataFileReader();
  const [sets, setSets] = useState<{ set: TestDataSet; columns: TypedName[] }[] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    setSets(undefined);
    if (isGroup && config.savedConfigFile)
      void reader.dataSets(config.savedConfigFile).then(async (list) => {
        const out = await Promise.all(
          (list ?? []).map(async (set) => ({ set, columns: await columnsOfConfig(set.type, set.dataConfig, reader) })),
        );
        if (live) setSets(out);
      });
    return () => {
      live = false;
    };
  }, [isGroup, config.savedConfigFile, reader]);
  return (
    <div data-testid="saved-data-config">
      <SavedConfigPicker
        currentFile={config.savedConfigFile}
        fileType={isGroup ? FileType.TEST_DATA_GROUP : FileType.DATABASE_QUERY}
        baseDirectory={isGroup ? "test-data" : "data-store"}
        onFileChange={(f) => onChange({ ...config, savedConfigFile: f })}
      />
      {isGroup && sets && (
        <div style={{ display: "flex", flexDirection: "column", gap: 6, margin: "8px 0" }}>
          <Text variant="smallSemiBold">Columns:</Text>
          {sets.map(({ set, columns }, i) => (
            <div key={i} style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <Text variant="small">{`${set.label} : `}</Text>
              <ColumnList columns={columns} />
            </div>
          ))}
        </div>
      )}
      {isGroup && config.savedConfigFile && (
        <LimitsAndFilters filter={config.filter} onChange={(filter) => onChange({ ...config, filter })} />
      )}
    </div>
  );
}

/** JSON rows: written on leaving the editor when the text parses to an array. */
export function JsonDataEditor({ dataConfig, onChange }: { dataConfig: unknown; onChange: (next: unknown) => void }) {
  const palette = useTheme();
  const [error, setError] = useState("");
  const empty =
    dataConfig === undefined ||
    (Array.isArray(dataConfig) && dataConfig.length === 0) ||
    (typeof dataConfig === "object" && dataConfig !== null && Object.keys(dataConfig).length === 0);
  const shown = empty ? "" : JSON.stringify(dataConfig, null, 4);
  return (
    <div data-testid="json-data-editor">
      <CodeEditor
        content={shown}
        language="json"
        placeHolder="Paste or type Array of JSON"
        styles={{
          border: `1px solid ${error ? palette.errorRed : palette.lineGrey}`,
          maxHeight: "60vh",
          overflow: "auto",
        }}
        onUpdateContent={(text) => {
          if (text.trim() === "") return setError("");
          let value: unknown;
          try {
            value = JSON.parse(text);
          } catch (e) {
            return setError(e instanceof Error && e.message ? e.message : "Invalid JSON");
          }
          if (!Array.isArray(value)) return setError("Root JSON must be an array");
          setError("");
          onChange(value);
        }}
      />
      {error && (
        <MessageBar type="error" noBg>
          {error}
        </MessageBar>
      )}
    </div>
  );
}
