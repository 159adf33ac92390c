// The checks a table cell runs on a committed text, and how variable references are stored.
import { validateName } from "./nameCheck";
import { validateUrl } from "./stepEntry";

export type CellType = "header" | "key" | "value" | "type" | "db_type";

/** A stored reference to a variable: "::" + name + "::". */
export const isVariableReference = (value: string): boolean => /^::[^:]+::$/.test(value);
export const referenceOf = (name: string): string => `::${name}::`;
/** References are shown without their delimiters. */
export const shownValueOf = (value: string): string => (isVariableReference(value) ? value.slice(2, -2) : value);

export interface CellCheckInput {
  cellType: CellType;
  value: string;
  valueType?: string;
  disableVarNameCheck?: boolean;
  isDuplicate?: (value: string) => boolean;
}

/** Why a committed value is refused, or undefined when it may be saved. */
export function checkCell({ cellType, value, valueType = "text", disableVarNameCheck, isDuplicate }: CellCheckInput) {
  if (isVariableReference(value)) return undefined;
  if (cellType === "key") {
    if (!disableVarNameCheck) {
      const v = validateName(value, "Variable");
      if (v.error) return v.reason;
    }
    return isDuplicate?.(value) ? "Duplicate name" : undefined;
  }
  if (valueType === "boolean")
    return /^(true|false)$/i.test(value) ? undefined : "Boolean value should be true or false!";
  if (valueType === "number")
    return value.trim() !== "" && Number.isFinite(Number(value)) ? undefined : "Not a valid number!";
  if (valueType === "url") return validateUrl(value) || undefined;
  return value.trim() === "" ? "Value is empty!" : undefined;
}
