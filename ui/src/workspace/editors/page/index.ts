export { ElementTable, type ElementTableProps } from "./ElementTable";
export { ElementFieldsForm } from "../../../kit/ElementFieldsForm";
export { RenameElementDialog } from "./RenameElementDialog";
export { MoveElementPanel } from "./MoveElementPanel";
export { PageEditorContext, pageEditorServices, type PageEditorServices } from "./pageServices";
