// What the panels of a function list share: the edit flags, the dry-run slot and the error checks.
import { type ReactNode, createContext } from "react";
import type { ApiFunction } from "../../../core/apiCollection";
import type { ListFunction } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import type { Step } from "../../../core/steps";
import type { FunctionSource } from "../../../core/functionList";
import type { DisableFeatures } from "./FunctionHeaderEditor";

/** Edit flags per function index, offered by each editor of a function list. */
export const FunctionEditModeContext = createContext<{
  editMode: Record<number, boolean>;
  setEditMode: (index: number, on: boolean) => void;
}>({ editMode: {}, setEditMode: () => undefined });

/** Places the dry-run screens fill beside API functions. */
export interface FunctionSlots {
  FunctionRunButton: (props: { filePath: string; fn: ApiFunction; type: "api" }) => ReactNode;
}
export const functionSlots: FunctionSlots = { FunctionRunButton: () => null };
export function fillFunctionSlots(partial: Partial<FunctionSlots>): void {
  Object.assign(functionSlots, partial);
}

export const stepsHaveError = (steps: readonly Step[] | undefined) =>
  (steps ?? []).some((s) => s.error || s.parts?.some((p) => p.type === "error"));
export const functionHasError = (fn: ListFunction) => {
  const page = fn as PageFunction;
  return stepsHaveError(page.steps) || stepsHaveError(page.secondary?.steps);
};

export interface FunctionPanelProps {
  pageFunction: ListFunction;
  functionKey: string;
  /** Stores the function; false when the list refused it. */
  commitFunction: (fn: ListFunction) => Promise<boolean> | boolean;
  onFunctionDeleted?: () => void;
  onCopy?: () => void;
  elements?: string[];
  currentPagePath: string;
  source: FunctionSource;
  functionIndex: number;
  alwaysExpand?: boolean;
  expanded?: boolean;
  onExpandChange?: (on: boolean) => void;
  disableFeatures?: DisableFeatures & { availableOs?: string[] };
  sourceType?: "custom" | "page" | "hook";
  testType: string;
  error?: string;
  /** The API editor of an expanded API function. */
  renderApiBody?: (fn: ApiFunction, onChange: (fn: ApiFunction) => void) => ReactNode;
  /** The usage check before a named function is removed. */
  renderDelete?: (name: string, onDone: (deleted: boolean) => void) => ReactNode;
  localVars?: { name: string; type: string }[];
}
