// The test-data and CSV-store editors, each loaded on first use.
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

const testData = () => import("./TestDataEditors");
registerEditor(
  FileType.TEST_DATA,
  lazyEditor(() => testData().then((m) => ({ default: m.TestDataEditor }))),
);
registerEditor(
  FileType.TEST_DATA_GROUP,
  lazyEditor(() => testData().then((m) => ({ default: m.TestDataGroupEditor }))),
);
registerEditor(
  FileType.CSV_DATA,
  lazyEditor(() => import("./CsvEditors").then((m) => ({ default: m.CsvDataEditor }))),
);
