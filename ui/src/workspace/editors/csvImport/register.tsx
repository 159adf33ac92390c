// The CSV import: the editor of saved mappings and the explorer's import dialog, loaded on first use.
import { Suspense, lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { Spinner } from "../../../kit";
import { lazyEditor, registerEditor } from "../../editorRegistry";
import { fillSlots } from "../../slots";

const CsvImportScreen = lazy(() => import("./CsvImportEditor").then((m) => ({ default: m.CsvImportScreen })));

registerEditor(
  FileType.CSV_IMPORT_CONFIG,
  lazyEditor(() => import("./CsvImportEditor")),
);
fillSlots({
  CsvImportScreen: ({ onClose }) => (
    <Suspense fallback={<Spinner label="Loading..." />}>
      <CsvImportScreen onModalDismiss={onClose} />
    </Suspense>
  ),
});
