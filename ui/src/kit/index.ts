export * from "./components";
export { Checkbox, ChoiceGroup, Dropdown, SearchBox, TextInput, type TextInputProps, Toggle } from "./inputs";
export * from "./icons";
export * from "./LoadingScreen";
export * from "./SuggestionList";
export * from "./suggestions";
export * from "./theme";
export * from "./tokens";
export * from "./validators";
export * from "./keys";
export * from "./formatted";
export {
  BrowserSelect,
  DescriptionEditor,
  FormattedTextInput,
  KeyCombinationInput,
  PagePicker,
  type PageSource,
  PlatformBadge,
  ResolutionEditor,
  SuggestionInput,
  ValueTypePicker,
  restoreWindowGeometry,
  saveWindowGeometry,
  type WindowGeometry,
} from "./widgets";
export * from "./commands";
export * from "./logo";
export * from "./AppPage";
export { CodeEditor, type CodeEditorProps } from "./CodeEditor";
export { setKitUsageSink, trackKitEvent } from "./usage";
export { registerFileIcons } from "./fileIcons";
export {
  AT_LEAST_ONE_OS,
  FieldValueInput,
  type ElementFieldName,
  NOT_A_VALID_LOCATOR,
  OsIcon,
  OsMultiSelect,
  OsTabs,
  elementNameError,
  locatorIsValid,
  offeredLocatorTypes,
} from "./elementInputs";
export { useChangeEffect } from "./useChangeEffect";
export { sharedStyles } from "./sharedStyles";
export { commitPendingFields, hasPendingFields, useLeaveCommit, type LeaveCommit } from "./leaveCommit";
