// Operations of the step list on its own copy of the steps. Each returns a new list (rows not
// touched keep their objects, so unchanged rows need not render again).
import { markStepErrors, mergeCodeBlocks } from "./stepChecks";
import { type Step, StepPartType, cloneStep } from "./steps";

/** The one clipboard entry of the workspace, as far as step lists read it. */
export interface Clipboard {
  type: string;
  data?: unknown;
  metadata?: { testType?: string };
}

export const emptyClipboard = (): { type: "undefined" } => ({ type: "undefined" });

export const newStep = (): Step => ({ key: "new", name: "new", parts: [], dirtyFieldIndex: 1 });
export const newComment = (): Step => ({ key: "comment", name: "comment", parts: [], dirtyFieldIndex: 1 });
export const newCodeStep = (): Step => ({
  key: "code",
  name: "code",
  type: "code",
  parts: [{ type: StepPartType.code_block, content: "" }],
});

/** Deep equality of plain step records (view state included). */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a as object).filter((k) => (a as Record<string, unknown>)[k] !== undefined);
  const kb = Object.keys(b as object).filter((k) => (b as Record<string, unknown>)[k] !== undefined);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => deepEqual((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** Renumbers, copying only the steps whose number changes. */
export function renumber(steps: readonly Step[]): Step[] {
  const out = [...steps];
  let n = 1;
  for (let i = 0; i < out.length; i++) {
    const s = out[i];
    const want = s.key === "comment" ? undefined : n++;
    if (s.index !== want) {
      const copy = { ...s };
      if (want === undefined) delete copy.index;
      else copy.index = want;
      out[i] = copy;
    }
  }
  return out;
}

/**
 * Clears the element error the user just fixed: in a code step the first element part of a
 * call whose reference checks out, elsewhere the first element part with content.
 */
export async function clearFixedElementError(
  step: Step,
  isValid: (reference: string) => Promise<boolean>,
): Promise<Step> {
  const copy = cloneStep(step);
  if (copy.key === "code") {
    for (const part of copy.parts) {
      const el = part.customFunction?.parts.find((p) => p.type === StepPartType.element);
      if (el && (await isValid(el.content ?? ""))) {
        delete el.error;
        break;
      }
    }
  } else {
    const el = copy.parts.find((p) => p.type === StepPartType.element && !!p.content);
    if (el) delete el.error;
  }
  return copy;
}

/** Marks and replaces the step; the same list comes back when nothing changed. */
export function commitStep(steps: readonly Step[], row: number, step: Step): Step[] | null {
  const marked = markStepErrors(step);
  // The error flag follows from the parts, so it takes no part in the comparison.
  if (deepEqual({ ...marked, error: undefined }, { ...steps[row], error: undefined })) return null;
  const out = [...steps];
  out[row] = marked;
  return out;
}

const isClosingReturn = (steps: readonly Step[], i: number) => i === steps.length - 1 && !!steps[i]?.returnStep;

/** Swaps with the neighbour; never past the ends, nor past a function's closing return step. */
export function moveStep(steps: readonly Step[], row: number, direction: -1 | 1): Step[] | null {
  const to = row + direction;
  if (row < 0 || row >= steps.length || to < 0 || to >= steps.length) return null;
  if (isClosingReturn(steps, row) || isClosingReturn(steps, to)) return null;
  const out = [...steps];
  [out[row], out[to]] = [out[to], out[row]];
  return renumber(out);
}

export function deleteSteps(steps: readonly Step[], rows: ReadonlySet<number>): Step[] {
  return renumber(steps.filter((_, i) => !rows.has(i)));
}

/** Enables or disables the chosen steps; code steps and comments have no such state. */
export function setStepsDisabled(steps: readonly Step[], rows: ReadonlySet<number>, disabled: boolean): Step[] {
  return steps.map((s, i) => {
    if (!rows.has(i) || s.key === "code" || s.key === "comment" || !!s.disabled === disabled) return s;
    const copy: Step = { ...s, disabled };
    if (!disabled) delete copy.disabled;
    return copy;
  });
}

export function insertSteps(steps: readonly Step[], at: number, inserted: readonly Step[]): Step[] {
  const out = [...steps];
  out.splice(Math.max(0, Math.min(at, out.length)), 0, ...inserted);
  return renumber(out);
}

/** Where the footer adds: at the end, or just before a closing return step. */
export function footerInsertIndex(steps: readonly Step[]): number {
  return steps.length > 0 && steps[steps.length - 1].returnStep ? steps.length - 1 : steps.length;
}

export function clipboardSteps(clipboard: Clipboard | undefined, testType: string): Step[] | undefined {
  if (!clipboard || clipboard.type !== "steps" || clipboard.metadata?.testType !== testType) return undefined;
  const data = clipboard.data;
  return Array.isArray(data) && data.length > 0 ? (data as Step[]) : undefined;
}

/** Copies of the clipboard's steps at the position, or null when the clipboard holds none (it is then reset). */
export function pasteSteps(
  steps: readonly Step[],
  at: number,
  clipboard: Clipboard | undefined,
  testType: string,
): Step[] | null {
  const copied = clipboardSteps(clipboard, testType);
  if (!copied) return null;
  return insertSteps(
    steps,
    at,
    copied.map((s) => {
      const copy = cloneStep(s);
      delete copy.breakpoint;
      return copy;
    }),
  );
}

export function copyToClipboard(
  steps: readonly Step[],
  rows: Iterable<number>,
  testType: string,
): { type: "steps"; data: Step[]; metadata: { testType: string } } {
  const data = [...rows].sort((a, b) => a - b).map((i) => cloneStep(steps[i]));
  return { type: "steps", data, metadata: { testType } };
}

export function toggleBreakpoint(steps: readonly Step[], row: number): Step[] {
  const out = [...steps];
  const copy: Step = { ...out[row], breakpoint: !out[row].breakpoint };
  if (!copy.breakpoint) delete copy.breakpoint;
  out[row] = copy;
  return out;
}

/** Removes a call from a code step and joins the code around it. */
export function removeCodeStepPart(step: Step, partIndex: number): Step {
  const copy = cloneStep(step);
  copy.parts.splice(partIndex, 1);
  if (copy.parts.length === 0) copy.parts.push({ type: StepPartType.code_block, content: "" });
  return mergeCodeBlocks(copy);
}

export function errorLines(steps: readonly Step[]): number[] {
  const out: number[] = [];
  for (const s of steps) if (s.error && s.index !== undefined) out.push(s.index);
  return out;
}

export function errorBarText(lines: readonly number[]): string {
  return "Error in line" + (lines.length > 1 ? "s" : "") + ": " + lines.join(", ");
}
