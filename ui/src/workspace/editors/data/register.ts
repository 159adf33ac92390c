// The test-data and CSV-store editors, each loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

const testData = () => import("./TestDataEditors");
registerEditor(
  FileType.TEST_DATA,
  lazy(() => testData().then((m) => ({ default: m.TestDataEditor }))),
);
registerEditor(
  FileType.TEST_DATA_GROUP,
  lazy(() => testData().then((m) => ({ default: m.TestDataGroupEditor }))),
);
registerEditor(
  FileType.CSV_DATA,
  lazy(() => import("./CsvEditors").then((m) => ({ default: m.CsvDataEditor }))),
);
