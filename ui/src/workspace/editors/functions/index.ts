// The function editor shared with pages (import from lazily loaded editor code only).
export { FunctionListEditor, errorFunctionsText, type FunctionListEditorProps } from "./FunctionListEditor";
export {
  FunctionPanel,
  FunctionEditModeContext,
  fillFunctionSlots,
  functionSlots,
  type FunctionPanelProps,
  type FunctionSlots,
} from "./FunctionPanel";
export {
  FunctionHeaderEditor,
  NameInput,
  headerHasError,
  paramErrors,
  type FunctionHeaderEditorProps,
  type FunctionParam,
} from "./FunctionHeaderEditor";
export { AdvancedFunctionDataEditor } from "./AdvancedFunctionDataEditor";
export { listOptionalHooks } from "../../../core/customFunctions";
