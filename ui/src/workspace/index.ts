// The workspace's face: all that the feature folders (runs, ai, git, devices, onboarding) may use
// of it. The rest of workspace/ is its own; the lint keeps the features to this file.
export * from "./contexts";
export * from "./slots";
export * from "./editorRegistry";
export * from "./services";
export * from "./editors/useFileEditor";
export * from "./reports/debugLogService";
export { fillStepSlots, stepSlots, type StepSlots } from "./editors/testCase/steps/stepSlots";
export { type RecorderStore, recorderStore } from "./recorderStore";
export { aiClient } from "./aiClient";
export * from "./recording";
export { useRecordingEnv } from "./useRecordingEnv";

// Screens and hooks the workspace lends to the features.
export { StepListEditor, type StepListEditorProps } from "./editors/testCase/steps/StepListEditor";
export { DetailedStepsEditor } from "./editors/testCase/DetailedStepsEditor";
export { EnvironmentUrlPicker } from "./editors/testCase/EnvironmentUrlPicker";
export { EnvironmentDialog } from "./editors/env/EnvironmentsEditor";
export { useProjectConstants } from "./editors/useProjectConstants";
export { FileSelectDialog } from "./explorer/FileSelectDialog";

// Heavy screens, fetched on first use.
export const loadExtractFunctionDialog = () => import("./editors/extractFunction/ExtractFunctionDialog");
export const loadFunctionPanel = () => import("./editors/functions/FunctionPanel");
