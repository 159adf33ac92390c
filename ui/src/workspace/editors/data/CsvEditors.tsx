// CSV data: a store over a CSV file in `resources` with its column mapping, the CSV binding of
// a test (a saved store or one of its own) and the editor of saved stores.
import { useEffect, useState } from "react";
import { joinPath } from "../../../core/fileSystem";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import {
  ColumnType,
  type CsvConfig,
  CsvMappingKind,
  type CsvStore,
  DataLimit,
  csvHeaderFields,
  mappingOfHeader,
  pathOfDisplayName,
  readCsvConfig,
  readCsvStore,
  writeCsvStore,
} from "../../../core/testData";
import {
  Button,
  ButtonVariant,
  Checkbox,
  ChoiceGroup,
  CollapsibleSection,
  InlineConfirm,
  MessageBar,
  Text,
  TextInput,
  ValueTypePicker,
  useTheme,
  useChangeEffect,
  useLeaveCommit,
} from "../../../kit";
import { useProject, useProjectFs } from "../../contexts";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { LimitsAndFilters } from "./SavedDataEditors";
import { RESOURCES_FOLDER, ResourceFilePicker, SavedConfigPicker } from "./pickers";

async function loadMapping(pfs: ProjectFs, projectPath: string, store: CsvStore) {
  const text = await pfs.readText(joinPath(projectPath, RESOURCES_FOLDER, store.file));
  if (!text.success) return { success: false as const, error: text.error };
  return {
    success: true as const,
    data: mappingOfHeader(csvHeaderFields(text.data, store.separator || ","), store.firstRowAsHeader === true),
  };
}

export function CsvStoreEditor({
  store: raw,
  onChange,
  readOnly,
  excludedList,
  onExcludeListUpdated,
  mappingFile,
}: {
  store: unknown;
  onChange: (store: CsvStore) => void;
  readOnly?: boolean;
  excludedList?: string[];
  onExcludeListUpdated?: (list: string[]) => void;
  mappingFile?: string;
}) {
  const pfs = useProjectFs();
  const project = useProject();
  const palette = useTheme();
  const store = readCsvStore(raw);
  const separator = store.separator || ",";
  const [sep, setSep] = useState(separator);
  const [error, setError] = useState("");
  useChangeEffect(() => setSep(separator), [separator]);
  const save = (next: CsvStore) => onChange(writeCsvStore(next));

  const reload = async (next: CsvStore) => {
    if (!pfs || !next.file) return save(next);
    const m = await loadMapping(pfs, project.path, next);
    if (!m.success) {
      setError(`The CSV file could not be read: ${m.error}`);
      return save(next);
    }
    setError("");
    save({ ...next, columnMapping: m.data });
  };

  const mapping = store.columnMapping;
  const setColumn = (index: number, patch: { mappingName?: string; type?: string }) =>
    mapping &&
    save({
      ...store,
      columnMapping: {
        ...mapping,
        columns: (mapping.columns ?? []).map((c, i) => (i === index ? { ...c, ...patch } : c)),
      },
    });

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }} data-testid="csv-store-editor">
      <ResourceFilePicker
        file={store.file || undefined}
        readOnly={readOnly}
        onFileChange={(file) =>
          file
            ? void reload({ ...store, file, separator: "," })
            : save({ ...store, file: "", columnMapping: undefined })
        }
      />
      {error && (
        <MessageBar type="error" noBg>
          {error}
        </MessageBar>
      )}
      {store.file && (
        <>
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Text variant="smallSemiBold">Column separator:</Text>
            <TextInput
              width={60}
              value={sep}
              readOnly={readOnly}
              onChange={setSep}
              onBlur={(typed) => typed !== separator && save({ ...store, separator: typed })}
              commitOnEnter
            />
          </div>
          <Checkbox
            label="Use first row as header"
            checked={store.firstRowAsHeader === true}
            disabled={readOnly}
            codeFont={false}
            onChange={(on) =>
              on ? void reload({ ...store, firstRowAsHeader: true }) : save({ ...store, firstRowAsHeader: false })
            }
          />
          <div style={{ borderTop: `1px solid ${palette.lineGrey}`, paddingTop: 8 }}>
            <CsvMappingView
              mapping={mapping}
              readOnly={readOnly}
              mappingFile={mappingFile}
              excludedList={excludedList}
              onExcludeListUpdated={onExcludeListUpdated}
              onReload={() => void reload(store)}
              onColumnChange={setColumn}
            />
          </div>
        </>
      )}
    </div>
  );
}

/** The column mapping of a store: none yet, saved or default, or its columns to name and type. */
function CsvMappingView({
  mapping,
  readOnly,
  mappingFile,
  excludedList,
  onExcludeListUpdated,
  onReload,
  onColumnChange,
}: {
  mapping: CsvStore["columnMapping"];
  readOnly?: boolean;
  mappingFile?: string;
  excludedList?: string[];
  onExcludeListUpdated?: (list: string[]) => void;
  onReload: () => void;
  onColumnChange: (index: number, patch: { mappingName?: string; type?: string }) => void;
}) {
  const columns = mapping?.columns ?? [];
  const exclusions = excludedList !== undefined && onExcludeListUpdated !== undefined;
  if (!mapping)
    return readOnly ? (
      <Text variant="small">No default mapping defined.</Text>
    ) : (
      <Button
        variant={ButtonVariant.action}
        text="Add field name for the columns (optional)"
        onClick={() => onReload()}
      />
    );
  if (mapping.mappingType === CsvMappingKind.SAVED)
    return <Text variant="small">{`Using saved mapping ${mapping.mappingFile ?? mappingFile ?? ""}`}</Text>;
  if (mapping.mappingType === CsvMappingKind.DEFAULT) return <Text variant="small">Using default mapping</Text>;
  if (columns.length === 0)
    return (
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <Text variant="small">No columns found in file.</Text>
        {!readOnly && <Button variant={ButtonVariant.action} text="Refresh" onClick={() => onReload()} />}
      </div>
    );
  return (
    <CollapsibleSection title={readOnly ? "Columns" : "Field name - column mapping"}>
      {!readOnly && (
        <MessageBar type="info" noBg>
          If you have edited the data after loading, click reset mapping to update the columns.
        </MessageBar>
      )}
      <div style={{ display: "flex", flexDirection: "column", gap: 4, marginTop: 6 }} data-testid="csv-mapping">
        {columns.map((c, i) => {
          const name = c.mappingName || `Column${c.index + 1}`;
          return (
            <div key={i} style={{ display: "flex", alignItems: "center", gap: 10 }} data-testid="csv-mapping-row">
              {exclusions && (
                <Checkbox
                  checked={!excludedList.includes(name)}
                  onChange={(on) =>
                    onExcludeListUpdated(on ? excludedList.filter((e) => e !== name) : [...excludedList, name])
                  }
                />
              )}
              <Text variant="small" style={{ width: 80 }}>{`Column ${c.index + 1}`}</Text>
              <div style={{ width: 220 }}>
                <MappingNameInput
                  value={c.mappingName}
                  readOnly={readOnly}
                  label={`Mapping name ${c.index + 1}`}
                  onCommit={(mappingName) => onColumnChange(i, { mappingName })}
                />
              </div>
              <ValueTypePicker
                current={c.type || ColumnType.text}
                readOnly={readOnly}
                onDataTypeChange={(type) => onColumnChange(i, { type })}
              />
            </div>
          );
        })}
      </div>
      {!readOnly && (
        <div style={{ marginTop: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Reset mapping" onClick={() => onReload()} />
        </div>
      )}
    </CollapsibleSection>
  );
}

function MappingNameInput({
  value,
  onCommit,
  readOnly,
  label,
}: {
  value: string;
  onCommit: (v: string) => void;
  readOnly?: boolean;
  label: string;
}) {
  const [text, setText] = useState(value);
  useChangeEffect(() => setText(value), [value]);
  const commit = (typed: string) => typed !== value && onCommit(typed.replace(/[^A-Za-z0-9_]/g, ""));
  const leave = useLeaveCommit(commit);
  return (
    <input
      aria-label={label}
      value={text}
      readOnly={readOnly}
      onChange={(e) => {
        leave.changed(e.target.value, e.target);
        setText(e.target.value);
      }}
      onFocus={(e) => leave.focused(e.currentTarget)}
      onBlur={(e) => leave.left(e.currentTarget.value)}
      onKeyDown={(e) => e.key === "Enter" && leave.entered(e.currentTarget.value)}
      style={{ width: "100%", height: 26, fontFamily: "monospace", fontSize: 13, padding: "0 6px" }}
    />
  );
}

/** A saved store shown read-only inside a test's binding, by its display name below `data-store`. */
function SavedCsvStoreView({
  displayName,
  excludedList,
  onExcludeListUpdated,
}: {
  displayName: string;
  excludedList: string[];
  onExcludeListUpdated: (list: string[]) => void;
}) {
  const pfs = useProjectFs();
  const project = useProject();
  const [store, setStore] = useState<CsvStore | undefined | null>(undefined);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void pfs
      .readJsonFile(pathOfDisplayName(project.path, "data-store", displayName, FileType.CSV_DATA))
      .then((r) => live && setStore(r.success ? readCsvStore(r.data) : null));
    return () => {
      live = false;
    };
  }, [pfs, project.path, displayName]);
  if (store === undefined) return null;
  if (store === null)
    return (
      <MessageBar type="warning" noBg>
        The saved CSV data config could not be read.
      </MessageBar>
    );
  return (
    <CsvStoreEditor
      store={store}
      readOnly
      onChange={() => undefined}
      excludedList={excludedList}
      onExcludeListUpdated={onExcludeListUpdated}
    />
  );
}

export function CsvConfigEditor({
  dataConfig,
  onChange,
  agentMode,
}: {
  dataConfig: unknown;
  onChange: (next: CsvConfig) => void;
  agentMode?: boolean;
}) {
  const config = readCsvConfig(dataConfig);
  const local = agentMode || config.isLocalStore;
  const [pendingMode, setPendingMode] = useState<boolean | undefined>(undefined);
  const fresh = (isLocalStore: boolean): CsvConfig => ({
    isLocalStore,
    excludedColumns: [],
    filter: { limitFilter: { limitType: DataLimit.ALL } },
  });
  const hasStore = local ? Boolean(config.localStore?.file) : Boolean(config.savedConfigFile);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }} data-testid="csv-config-editor">
      {!agentMode && (
        <div style={{ position: "relative" }}>
          <ChoiceGroup
            label="Mode:"
            selectedItem={local ? "local" : "saved"}
            items={[
              { key: "saved", label: "Use a saved CSV data config" },
              { key: "local", label: "Upload CSV for this test" },
            ]}
            onselectionchange={(k) => (k === "local") !== local && setPendingMode(k === "local")}
          />
          {pendingMode !== undefined && (
            <InlineConfirm
              message="Changes will be lost!!"
              actionLabel="Continue"
              onConfirm={() => {
                const mode = pendingMode;
                setPendingMode(undefined);
                onChange(fresh(mode));
              }}
              onDismiss={() => setPendingMode(undefined)}
            />
          )}
        </div>
      )}
      {local ? (
        <CsvStoreEditor
          store={config.localStore ?? {}}
          onChange={(localStore) => onChange({ ...config, isLocalStore: true, localStore })}
        />
      ) : (
        <>
          <SavedConfigPicker
            currentFile={config.savedConfigFile}
            fileType={FileType.CSV_DATA}
            baseDirectory="data-store"
            onFileChange={(savedConfigFile) => onChange({ ...config, savedConfigFile, excludedColumns: [] })}
          />
          {config.savedConfigFile && (
            <SavedCsvStoreView
              displayName={config.savedConfigFile}
              excludedList={config.excludedColumns}
              onExcludeListUpdated={(excludedColumns) => onChange({ ...config, excludedColumns })}
            />
          )}
        </>
      )}
      {hasStore && <LimitsAndFilters filter={config.filter} onChange={(filter) => onChange({ ...config, filter })} />}
    </div>
  );
}

/** The editor of a saved CSV store file (`CSV_DATA`). */
export function CsvDataEditor({ file }: { file: FileEntry }) {
  const editor = useFileEditor<CsvStore>({
    file,
    read: async (pfs, f) => {
      const r = await pfs.readKindJson(f.path, f.type, true);
      return r.success ? { success: true, data: readCsvStore(r.data) } : r;
    },
    write: (pfs, f, content) => pfs.writeJsonFile(writeCsvStore(content), f.path, true),
  });
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  return (
    <div style={{ padding: "12px 4px", maxWidth: 900 }} data-testid="csv-data-editor">
      <CsvStoreEditor store={editor.content} onChange={(s) => void editor.change(s)} />
    </div>
  );
}
