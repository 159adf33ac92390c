export * from "./components";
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
export { CodeEditor, type CodeEditorProps } from "./CodeEditor";
export { setKitUsageSink, trackKitEvent } from "./usage";
export { registerFileIcons } from "./fileIcons";
