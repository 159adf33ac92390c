// How a part reads when not edited: its text, colour and input width.
import type { EditorPreferences } from "../core/preferences";
import { type StepPart, StepPartType } from "../core/steps";
import { CodeColor } from "./tokens";

const REFERENCE_TYPES = new Set<string>([
  StepPartType.element,
  StepPartType.api,
  StepPartType.custom_function,
  StepPartType.db_query_function,
]);
export const isReferencePart = (part: StepPart) => REFERENCE_TYPES.has(part.type);
export const isCallPart = (part: StepPart) => !!part.isCustomFunction;

export function partColour(part: StepPart, opts: { disabled?: boolean; isErrorRow?: boolean } = {}): CodeColor {
  if (opts.disabled) return CodeColor.disabled;
  if (part.error || part.type === StepPartType.error) return CodeColor.red;
  const content = part.content ?? "";
  if (content.startsWith("::")) return CodeColor.lightBlue;
  switch (part.type) {
    case StepPartType.action:
      return CodeColor.yellow;
    case StepPartType.api:
    case StepPartType.db_query_function:
      return CodeColor.blue;
    case StepPartType.custom_function:
      return CodeColor.purple;
    case StepPartType.element:
      return content.startsWith("__unnamed__") ? CodeColor.red : CodeColor.blue;
    case StepPartType.comment:
      return CodeColor.green;
    case StepPartType.keyboard_keys:
      return CodeColor.pink;
    case StepPartType.variable:
      return CodeColor.lightBlue;
    default:
      return CodeColor.orange;
  }
}

/** The shown text: a variable without "::", references cut to their last component unless breadcrumbs are on. */
export function partText(part: StepPart, prefs: EditorPreferences, scale = 1, elementNameOnly = false): string {
  const content = part.content ?? "";
  if (content.startsWith("::")) return content.slice(2);
  if (elementNameOnly && part.type === StepPartType.element) {
    const pieces = content.split(" > ");
    return pieces[2] ?? pieces[pieces.length - 1];
  }
  if (isReferencePart(part) && !(prefs.showBreadCrumbs && scale === 1)) {
    const at = content.lastIndexOf(" > ");
    return at < 0 ? content : content.slice(at + 3);
  }
  return content;
}

export function inputWidth(part: StepPart, isErrorRow: boolean): number {
  if (part.type === StepPartType.comment) return Math.min(600, Math.max(400, (part.content ?? "").length * 8));
  if (isErrorRow) return 600;
  if (part.type === StepPartType.text || part.type === StepPartType.number) return 200;
  if (part.type === StepPartType.url) return 400;
  return 300;
}

/** Whether a part opens in edit mode. */
export function startsInEditMode(part: StepPart, stepKey: string): boolean {
  if (part.readonly) return false;
  const call = isCallPart(part);
  const empty = part.content === undefined ? !call : part.content === "";
  return empty || !!part.error || stepKey === "invalid_step" || (call && !part.customFunction);
}
