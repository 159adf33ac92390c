// The props of a step part's editor, apart so its views and its input's hook share them.
import type { CodeColor } from "../../../../kit";
import type { Variable } from "../../../../core/stepChecks";
import type { StepPart, StepTemplate } from "../../../../core/steps";

export interface StepPartEditorProps {
  stepPart: StepPart;
  testType?: string;
  editMode: boolean;
  rowIndex: number;
  isErrorRow?: boolean;
  autoFocus?: boolean;
  onActionChange?: (template: StepTemplate) => void;
  onStepContentChange: (part: StepPart) => void;
  /** The variables this row sees; asked only when suggestions are shown. */
  localVars?: () => Variable[];
  elements?: string[];
  currentPage?: string;
  readOnlyMode?: boolean;
  colorVariant?: CodeColor;
  scale?: number;
  noKeywords?: boolean;
  onEditModeChange?: (edit: boolean) => void;
  disabled?: boolean;
  strikethroughStep?: boolean;
  elementNameEditable?: boolean;
  /** Reference swaps offered by "Use Existing Element" (recorder screens). */
  existingElements?: string[];
  canRenameElement?: (reference: string) => boolean;
  multiLine?: boolean;
  optional?: boolean;
  hideInlineAdd?: boolean;
  paramNested?: boolean;
  /** Parts inside an array leave edit mode 150 ms after their commit, so a click on add or remove lands first. */
  inArray?: boolean;
  /** The part belongs to a function-call step. */
  inCall?: boolean;
}

export interface AddingState {
  adding: boolean;
  setAdding: (adding: boolean) => void;
}
