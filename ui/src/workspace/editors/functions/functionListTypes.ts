// The props of a function list, apart so its hook and its view need not import each other.
import type { ReactNode } from "react";
import type { FunctionSource, ListFunction } from "../../../core/functionList";
import type { FunctionPanelProps } from "./functionPanelShared";

export interface FunctionListEditorProps {
  functions: ListFunction[];
  filePath: string;
  /** Writes the list; resolves false when the write failed. */
  onSave: (functions: ListFunction[]) => Promise<boolean> | boolean | void;
  elements?: string[];
  source: FunctionSource;
  availableOs?: string[];
  /** Custom-functions files: the type label in rows, callers under the type prefix. */
  sourceType?: "custom" | "page";
  testTypeOf?: (fn: ListFunction) => string;
  renderApiBody?: FunctionPanelProps["renderApiBody"];
  /** Replaces the add action ("+ Add Function"). */
  newFunction?: () => ListFunction;
  footerExtra?: ReactNode;
  localVars?: { name: string; type: string }[];
}
