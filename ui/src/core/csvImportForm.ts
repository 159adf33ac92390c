// The CSV import form's own state beside its configuration (the chosen file and what it loaded,
// the folder, the config to keep, the import under way and its result) as a reducer.
import { type CsvImportResult, type LoadedCsv, type MappingField, isCsvSeparator } from "./csvImport";
import { relativePath } from "./fileSystem";

export interface CsvImportFormState {
  csvPath?: string;
  csv?: LoadedCsv;
  loadError: string;
  /** The separator as typed (the config's at first). */
  separator: string;
  addRemaining: boolean;
  saveConfig: boolean;
  configName: string;
  nameError?: string;
  /** The test folder the tests go to; absent is the project's test folder. */
  folder?: string;
  pickFolder: boolean;
  errors: string[];
  importing: boolean;
  result?: CsvImportResult;
}

export const initialCsvImportForm = (separator: string): CsvImportFormState => ({
  loadError: "",
  separator,
  addRemaining: false,
  saveConfig: false,
  configName: "",
  pickFolder: false,
  errors: [],
  importing: false,
});

export type CsvImportFormAction =
  | { type: "fileChosen"; path: string | undefined }
  | { type: "loadStarted" }
  | { type: "loadFailed"; error: string }
  | { type: "loaded"; csv: LoadedCsv }
  | { type: "separator"; separator: string }
  | { type: "addRemaining"; on: boolean }
  | { type: "saveConfig"; on: boolean }
  | { type: "configName"; name: string }
  | { type: "nameChecked"; error: string | undefined }
  | { type: "pickFolder"; open: boolean }
  /** A folder chosen in the picker; only the test folder or one inside it is taken. */
  | { type: "folderPicked"; path: string; testFolder: string }
  | { type: "removeFolder" }
  | { type: "importStarted" }
  /** The import ran; its errors, when it refused the file. */
  | { type: "importFinished"; errors: string[] }
  | { type: "imported"; result: CsvImportResult }
  | { type: "resultsClosed" };

export function csvImportFormReducer(state: CsvImportFormState, action: CsvImportFormAction): CsvImportFormState {
  switch (action.type) {
    case "fileChosen":
      return { ...state, csvPath: action.path, csv: undefined };
    case "loadStarted":
      return { ...state, errors: [] };
    case "loadFailed":
      return { ...state, loadError: `The CSV file could not be read: ${action.error}`, csv: undefined };
    case "loaded":
      return { ...state, loadError: "", csv: action.csv };
    case "separator":
      return isCsvSeparator(action.separator) ? { ...state, separator: action.separator } : state;
    case "addRemaining":
      return { ...state, addRemaining: action.on };
    case "saveConfig":
      return { ...state, saveConfig: action.on };
    case "configName":
      return { ...state, configName: action.name };
    case "nameChecked":
      return { ...state, nameError: action.error };
    case "pickFolder":
      return { ...state, pickFolder: action.open };
    case "folderPicked": {
      const inside = action.path === action.testFolder || relativePath(action.path, action.testFolder) !== null;
      return { ...state, pickFolder: false, folder: inside ? action.path : state.folder };
    }
    case "removeFolder":
      return { ...state, folder: undefined };
    case "importStarted":
      return { ...state, importing: true, errors: [] };
    case "importFinished":
      return { ...state, importing: false, errors: action.errors };
    case "imported":
      return { ...state, importing: false, csv: undefined, csvPath: undefined, result: action.result };
    case "resultsClosed":
      return { ...state, result: undefined, folder: undefined };
  }
}

/** The separator field's text: a tab shows as `\t`. */
export const separatorText = (separator: string) => (separator === "\t" ? "\\t" : separator);
/** The separator the field's text names. */
export const separatorOfText = (text: string) => (text === "\\t" ? "\t" : text);

/** After a successful import the mapping is kept under the typed name, when asked and the name is good. */
export const keepsConfig = (state: CsvImportFormState, editing: boolean): boolean =>
  !editing && state.saveConfig && state.configName !== "" && state.nameError === undefined;

const EXPECTED_RESULT_TIP =
  "Expected result will be part of action column, content followed by -> will be expected result.";

/** The tooltip lines of a mapping field. */
export function mappingTooltip(
  field: MappingField,
  o: { header: boolean; addRemaining: boolean; action: string },
): string[] | undefined {
  if (field === "priority") return ["Priority should be from P0 to P4 or from number 0 to 4"];
  if (field === "tags") return ["Tags should be space-separated"];
  if (field !== "action") return undefined;
  if (o.header)
    return [`All columns with name ${o.action || "action"} will be added to test actions`, EXPECTED_RESULT_TIP];
  if (o.addRemaining)
    return [`All columns following column ${o.action} will be added to test actions`, EXPECTED_RESULT_TIP];
  return [EXPECTED_RESULT_TIP];
}
