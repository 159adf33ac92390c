// The shared data widgets other editors use (import them from lazily loaded editor code only).
export { CellEditor, SECRET_MASK, type CellEditorProps } from "../../../kit/CellEditor";
export { FilePickerDialog, ResourceFilePicker, SavedConfigPicker, RESOURCES_FOLDER } from "./pickers";
export { ImagePreview, imageSourceOf } from "./ImagePreview";
export { TestDataSection, offeredKinds, type TestDataSectionProps } from "./TestDataSection";
export { CsvStoreEditor } from "./CsvEditors";
export { useDataFileReader } from "./dataConfig";
