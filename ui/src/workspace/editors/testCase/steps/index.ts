export { StepListEditor, StepListFooter, VIRTUAL_LIST_THRESHOLD, type StepListEditorProps } from "./StepListEditor";
export { StepRow, type StepRowProps, type CandidateFunction } from "./StepRow";
export { StepPartEditor, ArrayPartEditor, type StepPartEditorProps } from "./StepPartEditor";
export { CodeStep, CodeBlock, CODE_UPDATE_DELAY_MS } from "./CodeStep";
export { UsagesTree, DeleteWithUsagesDialog } from "./UsagesTree";
export {
  StepListServicesContext,
  defaultStepListServices,
  projectStepListServices,
  type StepListServices,
} from "./services";
export { fillStepSlots, stepSlots, type StepSlots } from "./stepSlots";
