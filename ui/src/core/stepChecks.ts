// Checks and transforms of steps used by the step list: code parsing, error marking,
// numbering, template changes, code-step parts, reference renames and variable scopes.
import { parse as parseJs } from "acorn";
import { ReturnDataType, type Step, type StepPart, StepPartType, cloneStep } from "./steps";

export interface CodeError {
  line: number;
  column: number;
  message: string;
}

// Acorn appends " (line:column)" to its messages; the caller shows its own position.
const stripPosition = (message: string) => message.replace(/\s*\(\d+:\d+\)$/, "");

/**
 * At most one error. Project code is only parsed, never run: first as a module, then as the
 * body of an async function (script goal with top-level `await` and `return`). The second stage
 * parses the text itself, so a block cannot close a wrapper and open another.
 */
export function checkJavaScript(text: string): CodeError[] {
  const known = CHECKED.get(text);
  if (known) return known.map((e) => ({ ...e }));
  const errors = parseErrors(text);
  // Bounded: the blocks of the open tests, not every text ever typed.
  if (CHECKED.size >= CHECKED_LIMIT) CHECKED.clear();
  CHECKED.set(text, errors);
  return errors.map((e) => ({ ...e }));
}

// A test opened again, or a block edited back, is not parsed again.
const CHECKED = new Map<string, CodeError[]>();
const CHECKED_LIMIT = 5000;

function parseErrors(text: string): CodeError[] {
  let line = 0;
  let column = 0;
  try {
    // Errors carry their position without `locations`, which would track one on every node.
    parseJs(text, { ecmaVersion: "latest", sourceType: "module" });
    return [];
  } catch (e) {
    const loc = (e as { loc?: { line: number; column: number } }).loc;
    if (!loc) return [];
    line = loc.line - 1;
    column = loc.column;
  }
  try {
    parseJs(text, {
      ecmaVersion: "latest",
      sourceType: "script",
      allowReturnOutsideFunction: true,
      allowAwaitOutsideFunction: true,
    });
    return [];
  } catch (e) {
    return [{ line, column, message: stripPosition(e instanceof Error ? e.message : String(e)) }];
  }
}

/** The code of the step's blocks, one line break before each part so line numbers keep parts apart. */
export function codeBlocksText(step: Step | undefined): string {
  if (!step || !step.parts || step.parts.length === 0) return "";
  let text = "";
  for (const part of step.parts) text += "\n" + (part.type === StepPartType.code_block ? (part.content ?? "") : "");
  return text;
}

export function validateCodeBlocks(step: Step | undefined, callback: (errors: CodeError[]) => void): void {
  const text = codeBlocksText(step);
  callback(text.trim() === "" ? [] : checkJavaScript(text));
}

const isEmpty = (p: StepPart) => p.content === undefined || p.content === null || p.content === "";
const lacksValue = (p: StepPart) => !p.optional && isEmpty(p);

/** The call rule: a reference to a function, API or query must carry its filled call. */
function callHasError(part: StepPart): boolean {
  const nested = part.customFunction;
  if (!nested || part.error) return true;
  if (!nested.parts || nested.parts.length === 0) return true;
  return nested.parts.slice(1).some(lacksValue);
}

function partHasError(part: StepPart, insideCode: boolean): boolean {
  switch (part.type) {
    case StepPartType.code_block:
      return false;
    case StepPartType.error:
      return true;
    case StepPartType.comment:
      return !!part.error;
    case StepPartType.custom_function: {
      if (!insideCode) return isEmpty(part) || !!part.error;
      const nested = part.customFunction;
      if (!nested || !nested.parts || nested.parts.length === 0) return true;
      return nested.parts.slice(1).some((p) => partHasError(p, false));
    }
    case StepPartType.db_query_function:
    case StepPartType.api:
      return callHasError(part);
    case StepPartType.element:
      if (part.customFunction) return callHasError(part);
      return isEmpty(part) || !!part.error;
    default:
      return lacksValue(part) || !!part.error;
  }
}

/** Sets `error` on the step; code steps are checked with their blocks joined by line breaks. */
export function markStepErrors(step: Step): Step {
  if (!step.parts || step.parts.length === 0) return step;
  step.error = false;
  const isCode = step.key === "code";
  if (isCode) {
    const code = step.parts
      .filter((p) => p.type === StepPartType.code_block)
      .map((p) => p.content ?? "")
      .join("\n");
    if (checkJavaScript(code).length > 0) {
      step.error = true;
      return step;
    }
  }
  step.error = step.parts.some((p) => partHasError(p, isCode));
  return step;
}

/** Numbers from 1 in order; comments get no number. */
export function numberSteps<T extends Step>(steps: T[]): T[] {
  let n = 1;
  for (const s of steps) {
    if (s.key === "comment") delete s.index;
    else s.index = n++;
  }
  return steps;
}

export function setDirtyFieldIndex(step: Step): Step {
  step.dirtyFieldIndex = (step.parts ?? []).findIndex(isEmpty);
  return step;
}

export function removeErrorParts(step: Step): Step {
  step.parts = (step.parts ?? []).filter((p) => p.type !== StepPartType.error);
  return step;
}

/** Keeps the values of the leading parts that match when another template is picked for a row. */
export function carryOverParts<T extends Step>(next: T, old: Step): T {
  if (!next.parts?.length || !old.parts?.length || next.key === old.key) return next;
  for (let i = 0; i < next.parts.length && i < old.parts.length; i++) {
    const np = next.parts[i];
    const op = old.parts[i];
    if (np.type !== op.type) break;
    if (np.type === StepPartType.action || np.type === StepPartType.custom_function) {
      if (np.content !== op.content) break;
      continue;
    }
    if (!isEmpty(np)) break;
    np.content = op.content;
    // A parametrised element keeps its parameters, else it would be written without them.
    if (np.type === StepPartType.element && op.customFunction) np.customFunction = cloneStep(op.customFunction);
  }
  return next;
}

export function mergeCodeBlocks(step: Step): Step {
  if (step.key !== "code" || !step.parts) return step;
  const out: StepPart[] = [];
  for (const part of step.parts) {
    const last = out[out.length - 1];
    if (part.type === StepPartType.code_block && last?.type === StepPartType.code_block) {
      out[out.length - 1] = { ...last, content: (last.content ?? "") + "\n" + (part.content ?? "") };
    } else out.push(part);
  }
  step.parts = out;
  return step;
}

function cleanCodeLines(lines: readonly string[]): string {
  const out = lines.map((l) => (l.trim() === "" ? "" : l));
  while (out.length > 0 && out[0] === "") out.shift();
  while (out.length > 0 && out[out.length - 1] === "") out.pop();
  return out.join("\n");
}

export const emptyNestedCall = (): Step => ({ key: "new", name: "new", parts: [] });

/** Parts of a code step from its text: each line starting with "::" becomes an empty call. */
export function codeTextToParts(text: string): StepPart[] {
  const parts: StepPart[] = [];
  let gathered: string[] = [];
  for (const line of text.split("\n")) {
    if (line.trim().startsWith("::")) {
      parts.push({ type: StepPartType.code_block, content: cleanCodeLines(gathered) });
      parts.push({ type: StepPartType.custom_function, customFunction: emptyNestedCall() });
      gathered = [];
    } else gathered.push(line);
  }
  const rest = cleanCodeLines(gathered);
  if (rest !== "") parts.push({ type: StepPartType.code_block, content: rest });
  return parts;
}

function replaceFirst(text: string, oldText: string, newText: string): string {
  const at = text.indexOf(oldText);
  return at < 0 ? text : text.slice(0, at) + newText + text.slice(at + oldText.length);
}

function scanParts(parts: StepPart[], oldText: string, newText: string, exact: boolean, anyType: boolean): number {
  let changed = 0;
  for (const part of parts) {
    if (!anyType && part.type !== StepPartType.element && part.type !== StepPartType.custom_function) continue;
    const content = part.content;
    if (typeof content !== "string") continue;
    if (exact ? content === oldText : content.includes(oldText)) {
      part.content = exact ? newText : replaceFirst(content, oldText, newText);
      changed++;
    }
  }
  return changed;
}

/** Replaces references in a step (and the nested calls of a code step); returns the count replaced. */
export function StepReferenceScan(
  step: Step,
  oldText: string,
  newText: string,
  exact: boolean,
  anyType = false,
): number {
  if (!step.parts) return 0;
  if (step.key !== "code") return scanParts(step.parts, oldText, newText, exact, anyType);
  let changed = 0;
  for (const part of step.parts) {
    const nested = part.customFunction;
    if (part.type === StepPartType.custom_function && nested?.parts)
      changed += scanParts(nested.parts, oldText, newText, exact, anyType);
  }
  return changed;
}

export interface LabelRun {
  text: string;
  param: boolean;
}

/** Runs of a label: "(...)" pieces are parameters; an unclosed "(" ends the label as plain text. */
export function splitLabelParams(label: string): LabelRun[] {
  const out: LabelRun[] = [];
  const plain = (text: string) => {
    if (text === "") return;
    const last = out[out.length - 1];
    if (last && !last.param) last.text += text;
    else out.push({ text, param: false });
  };
  let i = 0;
  while (i < label.length) {
    const open = label.indexOf("(", i);
    if (open < 0) {
      plain(label.slice(i));
      break;
    }
    plain(label.slice(i, open));
    const close = label.indexOf(")", open);
    if (close < 0) {
      plain(label.slice(open));
      break;
    }
    out.push({ text: label.slice(open, close + 1), param: true });
    i = close + 1;
  }
  return out;
}

// ---------------------------------------------------------------- variables

// A variable holds what a step returns, so it has the same types.
export const VariableType = ReturnDataType;
export type VariableType = (typeof VariableType)[keyof typeof VariableType];

export interface Variable {
  name: string;
  type: VariableType | string;
}

/** The default name of a returned value: the template's placeholder (or "var"), "_" and the index. */
export function defaultReturnName(step: { returnData?: { placeHolder?: string } }, index: number | undefined): string {
  return `${step.returnData?.placeHolder || "var"}_${index ?? ""}`;
}

export interface VariableScope {
  /** Step variables in line order. */
  readonly variables: readonly Variable[];
  readonly localVars: readonly Variable[];
  /** How many of `variables` the step at this position sees. */
  countFor(rowIndex: number): number;
  /** The variables visible to the step at this position, newest binding of a name last. */
  visibleTo(rowIndex: number): Variable[];
}

/**
 * Computed once per change of the list: each step adds its return variable at its line, the
 * calls inside a code step at the line before it. A row sees lines before its own (a code step
 * also its own line); a row without an index sees all.
 */
export function variableScope(steps: readonly Step[], localVars: readonly Variable[] = []): VariableScope {
  const entries: { line: number; variable: Variable }[] = [];
  for (const s of steps) {
    if (s.disabled || s.index === undefined) continue;
    if (s.returnData?.varName)
      entries.push({ line: s.index, variable: { name: s.returnData.varName, type: s.returnData.type || "text" } });
    if (s.key === "code") {
      for (const p of s.parts ?? []) {
        const rd = p.type === StepPartType.custom_function ? p.customFunction?.returnData : undefined;
        if (rd?.varName) entries.push({ line: s.index - 1, variable: { name: rd.varName, type: rd.type || "text" } });
      }
    }
  }
  let sorted = true;
  for (let i = 1; i < entries.length && sorted; i++) if (entries[i].line < entries[i - 1].line) sorted = false;
  if (!sorted) entries.sort((a, b) => a.line - b.line);
  const lines = entries.map((e) => e.line);
  const variables = entries.map((e) => e.variable);
  // Number of entries whose line is below `limit` (binary search over the sorted lines).
  const below = (limit: number) => {
    let lo = 0;
    let hi = lines.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (lines[mid] < limit) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const countFor = (rowIndex: number) => {
    const s = steps[rowIndex];
    if (!s || s.index === undefined) return variables.length;
    return below(s.key === "code" ? s.index + 1 : s.index);
  };
  return {
    variables,
    localVars,
    countFor,
    visibleTo(rowIndex) {
      const seen = new Map<string, Variable>();
      for (const v of localVars) seen.set(v.name, v);
      const n = countFor(rowIndex);
      for (let i = 0; i < n; i++) {
        seen.delete(variables[i].name);
        seen.set(variables[i].name, variables[i]);
      }
      return [...seen.values()];
    },
  };
}
