// Function-reuse suggestions of the vector index: checks, and the step operations that replace a
// run of steps by one call of an existing page function.
import type { PageFunction } from "../page";
import { renumber } from "../stepList";
import type { Step } from "../steps";
import { TestCaseSyntax, serializeSteps } from "../testCase";
import { isRecord } from "../guards";

export interface SuggestionArgument {
  name: string;
  value?: unknown;
}

export interface FunctionSuggestion {
  function_name: string;
  matching_indices: number[];
  extracted_arguments?: SuggestionArgument[] | Record<string, unknown>;
  similarity_score?: number;
  steps?: string;
  /** Position in the list as read: tells apart two suggestions of one function. */
  key: string;
  /** Why the suggestion cannot be applied; it is shown and never applied. */
  notApplicable?: string;
}

export const BAD_INDICES = "Its step positions do not fit this test.";
export const valueNotWritable = (name: string) =>
  `The value of "${name}" holds "${TestCaseSyntax.text.end}" or a line break, which a step cannot hold.`;

/** The arguments as a list; an object gives one per member, in member order. */
export function argumentList(args: FunctionSuggestion["extracted_arguments"]): SuggestionArgument[] {
  if (Array.isArray(args)) return args.filter(isRecord).map((a) => ({ name: String(a.name ?? ""), value: a.value }));
  if (isRecord(args)) return Object.entries(args).map(([name, value]) => ({ name, value }));
  return [];
}

const valueText = (v: unknown): string =>
  v === undefined || v === null ? "" : typeof v === "string" ? v : JSON.stringify(v);

/** Why a suggestion cannot replace steps of a test of `stepCount` steps; undefined when it can. */
export function suggestionProblem(s: Omit<FunctionSuggestion, "key">, stepCount: number): string | undefined {
  const idx = s.matching_indices;
  if (!Array.isArray(idx) || idx.length === 0) return BAD_INDICES;
  if (!idx.every((i) => Number.isInteger(i) && i >= 0 && i < stepCount)) return BAD_INDICES;
  // The text format has no escaping: such a value would end its part early or split the step.
  for (const a of argumentList(s.extracted_arguments)) {
    const v = valueText(a.value);
    if (v.includes(TestCaseSyntax.text.end) || /[\r\n]/.test(v) || /[\r\n]/.test(a.name))
      return valueNotWritable(a.name);
  }
  return undefined;
}

/** The suggestions of a result's `data` (JSON text or a list), each checked against the test. */
export function readSuggestions(data: unknown, stepCount: number): FunctionSuggestion[] {
  let list: unknown = data;
  if (typeof data === "string") {
    try {
      list = JSON.parse(data);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(list)) return [];
  return list.filter(isRecord).map((raw, i) => {
    const s = {
      ...raw,
      function_name: String(raw.function_name ?? ""),
      matching_indices: Array.isArray(raw.matching_indices) ? (raw.matching_indices as number[]) : [],
      key: String(i),
    } as FunctionSuggestion;
    const problem = s.function_name.trim() === "" ? "It names no function." : suggestionProblem(s, stepCount);
    return problem ? { ...s, notApplicable: problem } : s;
  });
}

export const rangeOf = (s: Pick<FunctionSuggestion, "matching_indices">): [number, number] => [
  Math.min(...s.matching_indices),
  Math.max(...s.matching_indices),
];

/** "<first+1> -> <last+1>", or the single index alone. */
export function rangeText(s: FunctionSuggestion): string {
  const [lo, hi] = rangeOf(s);
  return lo === hi ? String(lo + 1) : `${lo + 1} -> ${hi + 1}`;
}

/** Whether any step is covered by two suggestions' runs. */
export function suggestionsOverlap(suggestions: readonly FunctionSuggestion[]): boolean {
  const seen = new Set<number>();
  for (const s of suggestions) {
    if (s.matching_indices.length === 0) continue;
    const [lo, hi] = rangeOf(s);
    for (let i = lo; i <= hi; i++) {
      if (seen.has(i)) return true;
      seen.add(i);
    }
  }
  return false;
}

/** The call step that stands for the function with these arguments. */
export function functionCallStep(s: FunctionSuggestion): Step {
  const name = s.function_name;
  return {
    key: name,
    name,
    type: "customFunction",
    parts: [
      { type: "custom_function", content: name },
      ...argumentList(s.extracted_arguments).map((a) => ({
        type: "text",
        content: valueText(a.value),
        placeholder: a.name,
        showLabel: true,
      })),
    ],
  };
}

/** The steps with the suggestion's run (smallest to largest index) replaced by one call, renumbered. */
export function applySuggestion(s: FunctionSuggestion, steps: readonly Step[]): Step[] {
  const [lo, hi] = rangeOf(s);
  return renumber([...steps.slice(0, lo), functionCallStep(s), ...steps.slice(hi + 1)]);
}

/** The others' indices after `applied` replaced its run by one step. */
export function shiftSuggestions(
  applied: FunctionSuggestion,
  suggestions: readonly FunctionSuggestion[],
  appliedNames: ReadonlySet<string>,
): FunctionSuggestion[] {
  const [lo, hi] = rangeOf(applied);
  const by = hi - lo;
  return suggestions.map((s) =>
    s.key === applied.key || appliedNames.has(s.key)
      ? s
      : { ...s, matching_indices: s.matching_indices.map((i) => (i > hi ? i - by : i)) },
  );
}

/**
 * Those not applied whose run touches no step an applied one replaced. Judged on the indices as
 * read (`usedIndices` too), so a shifted run never looks like it touches a replaced one.
 */
export function remainingSuggestions(
  suggestions: readonly FunctionSuggestion[],
  usedIndices: ReadonlySet<number>,
  appliedNames: ReadonlySet<string>,
): FunctionSuggestion[] {
  return suggestions.filter((s) => {
    if (appliedNames.has(s.key) || s.matching_indices.length === 0) return false;
    const [lo, hi] = rangeOf(s);
    for (let i = lo; i <= hi; i++) if (usedIndices.has(i)) return false;
    return true;
  });
}

export const usedIndicesOf = (s: FunctionSuggestion): number[] => {
  const [lo, hi] = rangeOf(s);
  return Array.from({ length: hi - lo + 1 }, (_, i) => lo + i);
};

/** The working state of the suggestions dialog. */
export interface ReuseState {
  /** As read, for the touch check. */
  original: FunctionSuggestion[];
  /** The same suggestions with indices in the working steps. */
  current: FunctionSuggestion[];
  steps: Step[];
  applied: Set<string>;
  used: Set<number>;
}

export const initialReuseState = (suggestions: FunctionSuggestion[], steps: Step[]): ReuseState => ({
  original: suggestions,
  current: suggestions,
  steps,
  applied: new Set(),
  used: new Set(),
});

/** The suggestions still on offer, with their working indices. */
export function offered(state: ReuseState): FunctionSuggestion[] {
  const keys = new Set(remainingSuggestions(state.original, state.used, state.applied).map((s) => s.key));
  return state.current.filter((s) => keys.has(s.key));
}

export function applyOne(state: ReuseState, key: string): ReuseState {
  const s = state.current.find((x) => x.key === key);
  const orig = state.original.find((x) => x.key === key);
  if (!s || !orig || s.notApplicable || state.applied.has(key)) return state;
  const applied = new Set(state.applied).add(key);
  const used = new Set(state.used);
  for (const i of usedIndicesOf(orig)) used.add(i);
  return {
    ...state,
    steps: applySuggestion(s, state.steps),
    current: shiftSuggestions(s, state.current, applied),
    applied,
    used,
  };
}

/** Every applicable remaining suggestion, first run first; nothing when they overlap. */
export function applyAll(state: ReuseState): ReuseState {
  const left = offered(state).filter((s) => !s.notApplicable);
  if (left.length === 0 || suggestionsOverlap(left)) return state;
  const order = [...left].sort((a, b) => rangeOf(a)[0] - rangeOf(b)[0]);
  // The runs do not overlap: one pass over the steps, later runs shifted by the earlier ones.
  const out: Step[] = [];
  let at = 0;
  for (const s of order) {
    const [lo, hi] = rangeOf(s);
    for (; at < lo; at++) out.push(state.steps[at]);
    out.push(functionCallStep(s));
    at = hi + 1;
  }
  for (; at < state.steps.length; at++) out.push(state.steps[at]);
  let next = state;
  for (const s of order) next = { ...applyOne({ ...next, steps: [] }, s.key) };
  return { ...next, steps: renumber(out) };
}

// ---------------------------------------------------------------- staleness

const trimmedLines = (text: string): string[] =>
  text
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "");

/** A page function's steps as the suggestion holds them: step lines, each trimmed. */
export const functionStepLines = (fn: PageFunction): string[] =>
  serializeSteps(fn.steps)
    .flatMap((l) => l.split("\n"))
    .map((l) => l.trim())
    .filter((l) => l !== "");

/** "<page> > <function>": the page's display path (undefined for a bare name) and the function. */
export function splitFunctionName(name: string): { page?: string; fn: string } {
  const at = name.lastIndexOf(">");
  if (at < 0) return { fn: name.trim() };
  const page = name
    .slice(0, at)
    .split(">")
    .map((p) => p.trim())
    .join(" > ");
  return { page: page || undefined, fn: name.slice(at + 1).trim() };
}

/** A web page of the project with its display path ("Auth > Login"). */
export interface PageFunctions {
  display: string;
  functions: readonly PageFunction[];
}

/**
 * Stale when the test changed since the analysis, or when a suggested function is gone or has
 * other steps. A name with a page is looked up in that page only.
 */
export function suggestionsStale(
  savedCopy: string,
  currentTest: string,
  suggestions: readonly Pick<FunctionSuggestion, "function_name" | "steps">[],
  pages: readonly PageFunctions[],
): boolean {
  if (savedCopy !== currentTest) return true;
  return suggestions.some((s) => {
    const { page, fn } = splitFunctionName(s.function_name);
    const candidates = pages.filter((p) => page === undefined || p.display === page);
    const want = trimmedLines(s.steps ?? "");
    const match = (f: PageFunction) => {
      const have = functionStepLines(f);
      return have.length === want.length && have.every((l, i) => l === want[i]);
    };
    return !candidates.some((p) => p.functions.some((f) => f.name === fn && match(f)));
  });
}
