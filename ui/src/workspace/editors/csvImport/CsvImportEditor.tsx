// Importing test cases from a CSV file, with a column mapping that can be kept in a
// CSV-import configuration file (which opens in this editor too).
import { Modal } from "@fluentui/react";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import { useRef, useState } from "react";
import {
  type CsvImportConfig,
  type CsvImportResult,
  MAPPING_FIELDS,
  type MappingField,
  SAMPLE_CSV,
  defaultCsvImportConfig,
  failedRowsText,
  readCsvImportConfig,
  writeCsvImportConfig,
} from "../../../core/csvImport";
import { mappingTooltip, separatorText } from "../../../core/csvImportForm";
import { relativePath } from "../../../core/fileSystem";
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
import { useNotify } from "../../contexts";
import { FilePickerDialog, ResourceFilePicker } from "../data/pickers";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { useCsvImportForm } from "./useCsvImportForm";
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
  editing = false,
  onModalDismiss,
}: {
  config: CsvImportConfig;
  onConfigChange: (change: Partial<CsvImportConfig>) => void;
  editing?: boolean;
  onModalDismiss?: () => void;
}) {
  const palette = useTheme();
  const form = useCsvImportForm(config, onConfigChange, editing, onModalDismiss);
  const { state, dispatch, header, testFolder } = form;
  const loaded = state.csv !== undefined;
  return (
    <div className="csv-import" data-testid="csv-import" style={{ color: palette.neutralPrimary }}>
      <div className="csv-line">
        <ResourceFilePicker file={state.csvPath} importMode onFileChange={form.chooseFile} />
        <DownloadSample />
      </div>
      {state.loadError && <MessageBar type="error">{state.loadError}</MessageBar>}
      {state.csv && (
        <Text variant="small" codeVariant={CodeColor.grey}>
          {`${state.csv.rows.length} data row${state.csv.rows.length === 1 ? "" : "s"} loaded`}
        </Text>
      )}
      <Checkbox label="Use first row as header" checked={header} onChange={form.setHeader} />
      <div className="csv-line">
        <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
          Column separator:
        </Text>
        <div style={{ width: 60 }}>
          <TextInput value={separatorText(state.separator)} onChange={form.setSeparator} />
        </div>
        <Button
          variant={ButtonVariant.action}
          text="Reset mapping"
          disabled={!state.csvPath}
          onClick={() => void form.load(state.csvPath, header, state.separator)}
        />
      </div>
      {!header && <Text variant="mediumSemiBold">Column Numbers</Text>}
      <MappingFields config={config} addRemaining={state.addRemaining} onConfigChange={onConfigChange} />
      {!header && (
        <Checkbox
          label="Add remaining columns to test actions"
          checked={state.addRemaining}
          onChange={(on) => dispatch({ type: "addRemaining", on })}
        />
      )}
      {!editing && (
        <div className="csv-line">
          <div style={{ opacity: loaded ? 1 : 0.5 }}>
            <Checkbox
              label="Save CSV config"
              checked={state.saveConfig}
              disabled={!loaded}
              onChange={(on) => dispatch({ type: "saveConfig", on })}
            />
          </div>
          {state.saveConfig && (
            <div style={{ width: 260 }}>
              <TextInput
                value={state.configName}
                placeHolder="Enter file name"
                error={state.nameError}
                onChange={form.setConfigName}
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
          onClick={() => dispatch({ type: "pickFolder", open: true })}
        />
        {state.folder && (
          <>
            <Text variant="medium" data-testid="csv-folder">
              {relativePath(state.folder, testFolder) ?? "test"}
            </Text>
            <Button
              variant={ButtonVariant.action}
              text="Remove file"
              onClick={() => dispatch({ type: "removeFolder" })}
            />
          </>
        )}
      </div>
      <div className="csv-line">
        <Button text="Create Test Cases" disabled={!loaded || state.importing} onClick={() => void form.runImport()} />
        {state.importing && <Spinner label="Creating test cases..." />}
      </div>
      {state.errors.length > 0 && (
        <div data-testid="csv-import-errors">
          <MessageBar type="error">{state.errors.join(" | ")}</MessageBar>
        </div>
      )}
      {state.pickFolder && (
        <FilePickerDialog
          label="Choose folder to save tests"
          fileTypes={[FileType.DIR]}
          baseDirectory="test"
          onDismiss={() => dispatch({ type: "pickFolder", open: false })}
          onFileSelected={({ path }) => dispatch({ type: "folderPicked", path, testFolder })}
        />
      )}
      {state.result && (
        <CsvImportResults
          result={state.result}
          folder={state.folder ? (relativePath(state.folder, form.projectPath) ?? state.folder) : "test"}
          onClose={form.closeResults}
        />
      )}
    </div>
  );
}

function DownloadSample() {
  const commands = useCommands();
  const notify = useNotify();
  return (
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
  );
}

/** The mapping fields: each with its label, its tips, and its column by header name or by number. */
function MappingFields({
  config,
  addRemaining,
  onConfigChange,
}: {
  config: CsvImportConfig;
  addRemaining: boolean;
  onConfigChange: (change: Partial<CsvImportConfig>) => void;
}) {
  const header = config.isFirstRowHeader;
  return (
    <div className="csv-mapping" data-testid="csv-mapping">
      {MAPPING_FIELDS.map((f) => {
        const tip = mappingTooltip(f, { header, addRemaining, action: config.action });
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
