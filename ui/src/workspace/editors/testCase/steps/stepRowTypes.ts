// What a step row is given.
import type { Variable } from "../../../../core/stepChecks";
import type { Step } from "../../../../core/steps";
import type { HideOptions } from "./StepOptions";

export interface CandidateFunction {
  funcName: string;
  startIdx: number;
  endIdx: number;
  params?: { name: string; type: string }[];
  steps?: Step[];
}

export interface StepRowProps {
  step: Step;
  testType?: string;
  rowIndex: number;
  commitStep: (row: number, step: Step) => void;
  onStepDeleted?: (row: number) => void;
  onStepAdded?: (row: number) => void;
  onCodeBlockAdded?: (row: number) => void;
  onCommentAdded?: (row: number) => void;
  onPasteStep?: (row: number) => void;
  onCopyStep?: (row: number) => void;
  onEnableStep?: (row: number, enabled: boolean) => void;
  canPaste?: boolean;
  localVars?: Variable[];
  elements?: string[];
  currentPage?: string;
  readOnlyMode?: boolean;
  hideOptions?: HideOptions;
  scale?: number;
  reorderProps?: { first: boolean; last: boolean; moveUp: (row: number) => void; moveDown: (row: number) => void };
  selectionProps?: { selected: boolean; onSelection: (row: number, selected: boolean) => void };
  onStepRecovered?: (row: number) => void;
  showStepOptions?: boolean;
  elementNameEditable?: boolean;
  onElementNameEdited?: (row: number, oldName: string, newName: string) => void;
  existingElements?: string[];
  canRenameElement?: (reference: string) => boolean;
  candidate?: CandidateFunction;
  onExpandFunction?: (row: number) => void;
  onReduceFunction?: (row: number) => void;
  isRecorder?: boolean;
  insideCodeBlock?: boolean;
  onBreakpointToggle?: (row: number) => void;
  waitingOnBreakPoint?: boolean;
  replacableConstants?: { oldValue: string; newValue: string }[];
  replaceConstantValues?: (row: number) => void;
}
