// Importing test cases from a CSV file, with a column mapping that can be kept in a
// CSV-import configuration file (which opens in this editor too).
import { Modal } from "@fluentui/react";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import { useContext, useRef, useState } from "react";
import {
  type CsvImportConfig,
  type CsvImportResult,
  type LoadedCsv,
  MAPPING_FIELDS,
  type MappingField,
  SAMPLE_CSV,
  csvConfigNameError,
  csvConfigPath,
  defaultCsvImportConfig,
  emptyMapping,
  failedRowsText,
  headerMapping,
  importCsvTestCases,
  isCsvSeparator,
  loadCsv,
  numberMapping,
  readCsvImportConfig,
  writeCsvImportConfig,
} from "../../../core/csvImport";
import { joinPath, relativePath } from "../../../core/fileSystem";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import {
  Button,
  ButtonVariant,
  Checkbox,
  CodeColor,
  FontType,
  InfoTooltip,
  MessageBar,
  Spinner,
  Text,
  TextInput,
  useCommands,
  useTheme,
} from "../../../kit";
import { writeText } from "../../../platform/clipboard";
import { FileTreeVersionContext, useNotify, useProject, useProjectFs } from "../../contexts";
import { FilePickerDialog, ResourceFilePicker } from "../data/pickers";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import "./csvImport.css";

const LABELS: Record<MappingField, string> = {
  testFile: "Test File:",
  testType: "Test Type:",
  summary: "Summary:",
  priority: "Priority:",
  tags: "Tags:",
  action: "Action:",
};
const HEADER_PLACEHOLDERS: Record<MappingField, string> = {
  testFile: "Enter test case file name mapping",
  testType: "Enter test case type mapping",
  summary: "Enter test case summary mapping",
  priority: "Enter test case priority mapping",
  tags: "Enter tags if any",
  action: "Enter test case actions mapping",
};
const EXPECTED_RESULT_TIP =
  "Expected result will be part of action column, content followed by -> will be expected result.";

/** The editor of a configuration file. */
export default function CsvImportEditor({ file }: { file: FileEntry }) {
  const notify = useNotify();
  const notifyRef = useRef(notify);
  notifyRef.current = notify;
  const editor = useFileEditor<CsvImportConfig>({
    file,
    read: (p, f) => readCsvImportConfig(p, f.path),
    write: async (p, f, config) => {
      const r = await writeCsvImportConfig(p, config, f.path);
      if (!r.success) notifyRef.current({ type: "error", title: "Failed to save CSV config" });
      return r;
    },
  });
  if (editor.status === "error")
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  if (!editor.content) return <Spinner label="Loading..." />;
  return (
    <CsvImportForm
      config={editor.content}
      onConfigChange={(change) => void editor.change((c) => ({ ...c, ...change }))}
      editing
    />
  );
}

/** The import dialog of the explorer: the same form without a file. */
export function CsvImportScreen({ onModalDismiss }: { onModalDismiss?: () => void }) {
  const [config, setConfig] = useState<CsvImportConfig>(defaultCsvImportConfig());
  return (
    <CsvImportForm
      config={config}
      onConfigChange={(change) => setConfig((c) => ({ ...c, ...change }))}
      onModalDismiss={onModalDismiss}
    />
  );
}

function CsvImportForm({
  config,
  onConfigChange,
  editing,
  onModalDismiss,
}: {
  config: CsvImportConfig;
  onConfigChange: (change: Partial<CsvImportConfig>) => void;
  editing?: boolean;
  onModalDismiss?: () => void;
}) {
  const palette = useTheme();
  const pfs = useProjectFs();
  const project = useProject();
  const commands = useCommands();
  const notify = useNotify();
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [csvPath, setCsvPath] = useState<string | undefined>(undefined);
  const [csv, setCsv] = useState<LoadedCsv | undefined>(undefined);
  const [loadError, setLoadError] = useState("");
  const [separator, setSeparator] = useState(config.csvSeparator);
  const [addRemaining, setAddRemaining] = useState(false);
  const [saveConfig, setSaveConfig] = useState(false);
  const [configName, setConfigName] = useState("");
  const [nameError, setNameError] = useState<string | undefined>(undefined);
  const [folder, setFolder] = useState<string | undefined>(undefined);
  const [pickFolder, setPickFolder] = useState(false);
  const [errors, setErrors] = useState<string[]>([]);
  const [importing, setImporting] = useState(false);
  const [result, setResult] = useState<CsvImportResult | undefined>(undefined);
  const testFolder = joinPath(project.path, "test");
  const header = config.isFirstRowHeader;

  const load = async (path: string | undefined, firstRowHeader: boolean, sep = config.csvSeparator) => {
    setErrors([]);
    if (!pfs || !path) return;
    const r = await pfs.readText(path);
    if (!r.success) {
      setLoadError(`The CSV file could not be read: ${r.error}`);
      setCsv(undefined);
      return;
    }
    setLoadError("");
    const loaded = loadCsv(r.data, sep, firstRowHeader);
    setCsv(loaded);
    if (firstRowHeader) onConfigChange({ isFirstRowHeader: true, ...headerMapping(loaded.headers) });
  };

  const chooseFile = (path: string | undefined) => {
    setCsvPath(path);
    setCsv(undefined);
    void load(path, header);
  };

  const setHeader = (on: boolean) => {
    if (!on) {
      onConfigChange({ isFirstRowHeader: false, ...numberMapping() });
      if (csvPath) void load(csvPath, false);
      return;
    }
    if (!csvPath) onConfigChange({ isFirstRowHeader: true, ...emptyMapping() });
    else void load(csvPath, true);
  };

  const runImport = async () => {
    if (!pfs || !csv) return;
    setImporting(true);
    setErrors([]);
    const r = await importCsvTestCases(pfs, {
      config,
      csv,
      addRemainingActions: addRemaining,
      projectPath: project.path,
      folder,
    });
    setImporting(false);
    if (r.errorMessages.length > 0) return setErrors(r.errorMessages);
    if (!editing && saveConfig && configName !== "" && nameError === undefined) {
      const saved = await writeCsvImportConfig(pfs, config, csvConfigPath(project.path, configName));
      if (!saved.success) notify({ type: "error", title: "Failed to save CSV config" });
    }
    setCsv(undefined);
    setCsvPath(undefined);
    setResult(r);
  };

  const tooltip = (f: MappingField): string[] | undefined => {
    if (f === "priority") return ["Priority should be from P0 to P4 or from number 0 to 4"];
    if (f === "tags") return ["Tags should be space-separated"];
    if (f !== "action") return undefined;
    if (header)
      return [`All columns with name ${config.action || "action"} will be added to test actions`, EXPECTED_RESULT_TIP];
    if (addRemaining)
      return [`All columns following column ${config.action} will be added to test actions`, EXPECTED_RESULT_TIP];
    return [EXPECTED_RESULT_TIP];
  };

  const loaded = csv !== undefined;
  return (
    <div className="csv-import" data-testid="csv-import" style={{ color: palette.neutralPrimary }}>
      <div className="csv-line">
        <ResourceFilePicker file={csvPath} importMode onFileChange={chooseFile} />
        <Button
          variant={ButtonVariant.action}
          text="Download Sample"
          onClick={async () => {
            const r = await commands.call("save_csv_file", { content: SAMPLE_CSV, isSample: true });
            notify(
              r.success
                ? { type: "success", title: "Saved to Downloads folder" }
                : { type: "error", title: "Failed to download CSV" },
            );
          }}
        />
      </div>
      {loadError && <MessageBar type="error">{loadError}</MessageBar>}
      {loaded && (
        <Text variant="small" codeVariant={CodeColor.grey}>
          {`${csv.rows.length} data row${csv.rows.length === 1 ? "" : "s"} loaded`}
        </Text>
      )}
      <Checkbox label="Use first row as header" checked={header} onChange={setHeader} />
      <div className="csv-line">
        <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
          Column separator:
        </Text>
        <div style={{ width: 60 }}>
          <TextInput
            value={separator === "\t" ? "\\t" : separator}
            onChange={(v) => {
              const next = v === "\\t" ? "\t" : v;
              if (!isCsvSeparator(next)) return;
              setSeparator(next);
              onConfigChange({ csvSeparator: next });
            }}
          />
        </div>
        <Button
          variant={ButtonVariant.action}
          text="Reset mapping"
          disabled={!csvPath}
          onClick={() => void load(csvPath, header, separator)}
        />
      </div>
      {!header && <Text variant="mediumSemiBold">Column Numbers</Text>}
      <div className="csv-mapping" data-testid="csv-mapping">
        {MAPPING_FIELDS.map((f) => {
          const tip = tooltip(f);
          return (
            <div className="csv-mapping-row" key={f}>
              <div className="csv-mapping-label">
                <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
                  {LABELS[f]}
                </Text>
                {tip && <InfoTooltip messages={tip} />}
              </div>
              <div style={{ width: 360 }}>
                <TextInput
                  id={`csv-map-${f}`}
                  value={config[f]}
                  placeHolder={
                    header
                      ? HEADER_PLACEHOLDERS[f]
                      : f === "action"
                        ? "Enter comma-separated column numbers (1-indexed)"
                        : "Enter column number (1-indexed)"
                  }
                  onChange={(v) => onConfigChange({ [f]: v })}
                />
              </div>
            </div>
          );
        })}
      </div>
      {!header && (
        <Checkbox label="Add remaining columns to test actions" checked={addRemaining} onChange={setAddRemaining} />
      )}
      {!editing && (
        <div className="csv-line">
          <div style={{ opacity: loaded ? 1 : 0.5 }}>
            <Checkbox label="Save CSV config" checked={saveConfig} disabled={!loaded} onChange={setSaveConfig} />
          </div>
          {saveConfig && (
            <div style={{ width: 260 }}>
              <TextInput
                value={configName}
                placeHolder="Enter file name"
                error={nameError}
                onChange={(v) => {
                  setConfigName(v);
                  if (pfs) void csvConfigNameError(pfs, project.path, v).then(setNameError);
                }}
              />
            </div>
          )}
        </div>
      )}
      <div className="csv-line">
        <Button
          variant={ButtonVariant.secondary}
          text="Choose Test Folder"
          disabled={!loaded}
          onClick={() => setPickFolder(true)}
        />
        {folder && (
          <>
            <Text variant="medium" data-testid="csv-folder">
              {relativePath(folder, testFolder) ?? "test"}
            </Text>
            <Button variant={ButtonVariant.action} text="Remove file" onClick={() => setFolder(undefined)} />
          </>
        )}
      </div>
      <div className="csv-line">
        <Button text="Create Test Cases" disabled={!loaded || importing} onClick={() => void runImport()} />
        {importing && <Spinner label="Creating test cases..." />}
      </div>
      {errors.length > 0 && (
        <div data-testid="csv-import-errors">
          <MessageBar type="error">{errors.join(" | ")}</MessageBar>
        </div>
      )}
      {pickFolder && (
        <FilePickerDialog
          label="Choose folder to save tests"
          fileTypes={[FileType.DIR]}
          baseDirectory="test"
          onDismiss={() => setPickFolder(false)}
          onFileSelected={({ path }) => {
            setPickFolder(false);
            if (path === testFolder || relativePath(path, testFolder) !== null) setFolder(path);
          }}
        />
      )}
      {result && (
        <CsvImportResults
          result={result}
          folder={folder ? (relativePath(folder, project.path) ?? folder) : "test"}
          onClose={() => {
            setResult(undefined);
            setFolder(undefined);
            setFileTreeVersion((v) => v + 1);
            onModalDismiss?.();
          }}
        />
      )}
    </div>
  );
}

/** The failed rows, virtualised (a large import can fail thousands): one line each, the whole reason in its tooltip. */
const ROW_HEIGHT = 26;
export function FailedRowsTable({ rows, reasons }: { rows: number[]; reasons: Record<number, string[]> }) {
  const palette = useTheme();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: ROW_HEIGHT,
    overscan: 12,
    initialRect: { width: 800, height: 600 },
  });
  return (
    <div className="csv-results-table" role="table" aria-label="Failed rows">
      <div className="csv-results-row" role="row" style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
        <div role="columnheader">Row Number</div>
        <div role="columnheader">Reason</div>
      </div>
      <div ref={scroller} className="csv-results-scroll">
        <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
          {virtual.getVirtualItems().map((item) => {
            const row = rows[item.index];
            return (
              <div
                key={row}
                data-index={item.index}
                data-testid="csv-failed-row"
                className="csv-results-row"
                role="row"
                style={{
                  ...virtualRowStyle(item.start),
                  height: ROW_HEIGHT,
                }}
              >
                <div role="cell">{row}</div>
                <div role="cell" title={reasons[row].join(", ")}>
                  {reasons[row].join(", ")}
                </div>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

export function CsvImportResults({
  result,
  folder,
  onClose,
}: {
  result: CsvImportResult;
  folder: string;
  onClose: () => void;
}) {
  const palette = useTheme();
  const failed = Object.keys(result.detailedError)
    .map(Number)
    .sort((a, b) => a - b);
  const hasFailures = failed.length > 0;
  return (
    <Modal
      isOpen
      isBlocking
      onDismiss={onClose}
      styles={{
        main: {
          width: hasFailures ? "80vw" : "40vw",
          height: hasFailures ? "90vh" : "20vh",
          minHeight: 160,
          minWidth: 380,
          borderRadius: 10,
          background: palette.calloutBg,
          display: "flex",
        },
        scrollableContent: { display: "flex", flexDirection: "column", flex: 1, minHeight: 0 },
      }}
    >
      <div className="csv-results" data-testid="csv-import-results">
        <div className="csv-results-title">
          <Text variant="h3">CSV Import Results</Text>
          <Button
            variant={ButtonVariant.icon}
            ariaLabel="Close"
            iconProps={{ name: "action-close" }}
            onClick={onClose}
          />
        </div>
        {result.successCount > 0 && (
          <MessageBar type="success">
            {`${result.successCount} ${result.successCount > 1 ? "testcases" : "testcase"} imported successfully! to ${folder}`}
          </MessageBar>
        )}
        {hasFailures && (
          <>
            <div className="csv-line">
              <Text variant="mediumSemiBold" codeVariant={CodeColor.red}>
                Following Test cases failed!
              </Text>
              <Button
                variant={ButtonVariant.secondary}
                text="Copy Errors"
                onClick={() => void writeText(failedRowsText(result.detailedError))}
              />
            </div>
            <FailedRowsTable rows={failed} reasons={result.detailedError} />
          </>
        )}
      </div>
    </Modal>
  );
}
