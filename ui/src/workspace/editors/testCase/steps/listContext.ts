// The state a step list shares with its rows: the row in edit, the suggestions read once and
// the variables in scope (computed once per change of the list).
import { createContext, useContext } from "react";
import type { Variable } from "../../../../core/stepChecks";
import { type PageData, emptyPageData } from "../../../../core/stepEntry";

export interface StepListShared {
  editedRowIndex: number;
  setEditedRowIndex: (row: number) => void;
  pageData: PageData;
  /** The variables a row sees; stable, so a change of the list does not render every row. */
  variablesOf: (row: number) => Variable[];
  testType: string;
  readOnlyMode: boolean;
  /** Element names of the page being edited, when given. */
  elements?: string[];
  currentPage?: string;
  testFile?: string;
  fnName?: string;
  /** Code blocks show a preview until used (a long list mounts rows while it scrolls). */
  previewCode?: boolean;
}

export const StepListSharedContext = createContext<StepListShared>({
  editedRowIndex: -1,
  setEditedRowIndex: () => undefined,
  pageData: emptyPageData(),
  variablesOf: () => [],
  testType: "web",
  readOnlyMode: false,
});

export const useStepListShared = () => useContext(StepListSharedContext);
