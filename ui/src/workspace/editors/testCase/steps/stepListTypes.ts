// What the step list editor is given.
import type { CSSProperties } from "react";
import type { AutomationType } from "../../../../core/fileTypes";
import type { Variable } from "../../../../core/stepChecks";
import type { Step } from "../../../../core/steps";
import type { CandidateFunction } from "./stepRowTypes";

export interface StepListEditorProps {
  steps: Step[];
  testType?: AutomationType | string;
  fileKey?: string;
  onSave?: (steps: Step[]) => void;
  showEmptyRow?: boolean;
  styles?: { root?: CSSProperties };
  localVars?: Variable[];
  elements?: string[];
  currentPage?: string;
  showFooterAlways?: boolean;
  readOnlyMode?: boolean;
  recorderEnabled?: boolean;
  /** True while a recording runs: the error bar stays hidden. */
  isRecording?: boolean;
  testFile?: string;
  reduceToFunctions?: boolean;
  paginate?: boolean;
  mobileAppData?: unknown;
  headerExpanded?: boolean;
  fnName?: string;
  functionCandidates?: Record<number, CandidateFunction>;
  replaceFunctionsWithLines?: (row: number) => void;
  replaceLinesWithFunctions?: (row: number) => void;
  replacableConstants?: { oldValue: string; newValue: string }[];
  replaceConstantValues?: (row: number) => void;
}
