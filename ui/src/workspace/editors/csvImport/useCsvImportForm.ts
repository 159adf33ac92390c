// The CSV import form's operations: load the chosen file, switch the header row, import, and
// keep the mapping as a config file when asked.
import { useContext, useReducer } from "react";
import {
  type CsvImportConfig,
  csvConfigNameError,
  csvConfigPath,
  emptyMapping,
  headerMapping,
  importCsvTestCases,
  isCsvSeparator,
  loadCsv,
  numberMapping,
  writeCsvImportConfig,
} from "../../../core/csvImport";
import { csvImportFormReducer, initialCsvImportForm, keepsConfig, separatorOfText } from "../../../core/csvImportForm";
import { joinPath } from "../../../core/fileSystem";
import { FileTreeVersionContext, useNotify, useProject, useProjectFs } from "../../contexts";

export function useCsvImportForm(
  config: CsvImportConfig,
  onConfigChange: (change: Partial<CsvImportConfig>) => void,
  editing: boolean,
  onModalDismiss?: () => void,
) {
  const pfs = useProjectFs();
  const project = useProject();
  const notify = useNotify();
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [state, dispatch] = useReducer(csvImportFormReducer, config.csvSeparator, initialCsvImportForm);
  const testFolder = joinPath(project.path, "test");
  const header = config.isFirstRowHeader;

  const load = async (path: string | undefined, firstRowHeader: boolean, sep = config.csvSeparator) => {
    dispatch({ type: "loadStarted" });
    if (!pfs || !path) return;
    const r = await pfs.readText(path);
    if (!r.success) return dispatch({ type: "loadFailed", error: r.error });
    const loaded = loadCsv(r.data, sep, firstRowHeader);
    dispatch({ type: "loaded", csv: loaded });
    if (firstRowHeader) onConfigChange({ isFirstRowHeader: true, ...headerMapping(loaded.headers) });
  };

  const chooseFile = (path: string | undefined) => {
    dispatch({ type: "fileChosen", path });
    void load(path, header);
  };

  const setHeader = (on: boolean) => {
    if (!on) {
      onConfigChange({ isFirstRowHeader: false, ...numberMapping() });
      if (state.csvPath) void load(state.csvPath, false);
      return;
    }
    if (!state.csvPath) onConfigChange({ isFirstRowHeader: true, ...emptyMapping() });
    else void load(state.csvPath, true);
  };

  const setSeparator = (text: string) => {
    const next = separatorOfText(text);
    if (!isCsvSeparator(next)) return;
    dispatch({ type: "separator", separator: next });
    onConfigChange({ csvSeparator: next });
  };

  const setConfigName = (name: string) => {
    dispatch({ type: "configName", name });
    if (pfs) void csvConfigNameError(pfs, project.path, name).then((error) => dispatch({ type: "nameChecked", error }));
  };

  const runImport = async () => {
    if (!pfs || !state.csv) return;
    dispatch({ type: "importStarted" });
    const r = await importCsvTestCases(pfs, {
      config,
      csv: state.csv,
      addRemainingActions: state.addRemaining,
      projectPath: project.path,
      folder: state.folder,
    });
    dispatch({ type: "importFinished", errors: r.errorMessages });
    if (r.errorMessages.length > 0) return;
    if (keepsConfig(state, editing)) {
      const saved = await writeCsvImportConfig(pfs, config, csvConfigPath(project.path, state.configName));
      if (!saved.success) notify({ type: "error", title: "Failed to save CSV config" });
    }
    dispatch({ type: "imported", result: r });
  };

  const closeResults = () => {
    dispatch({ type: "resultsClosed" });
    setFileTreeVersion((v) => v + 1);
    onModalDismiss?.();
  };

  return {
    state,
    dispatch,
    header,
    testFolder,
    projectPath: project.path,
    load,
    chooseFile,
    setHeader,
    setSeparator,
    setConfigName,
    runImport,
    closeResults,
  };
}
