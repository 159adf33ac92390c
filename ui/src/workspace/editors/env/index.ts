// The shared constants widgets other editors use (import them from lazily loaded editor code only).
export { ConstantsTable, type ConstantsTableProps } from "./ConstantsTable";
export { ConstantGroupsEditor } from "./ConstantGroupsEditor";
export { EnvironmentTagPicker, useEnvironmentFile, useEnvironmentNames } from "./environments";
export { useProjectConstants } from "../useProjectConstants";
