// How each file kind is compared in the diff and conflict views: its reader, its writer, and the
// member paths compared as one leaf (a whole step, element or parameter list) or line by line.
import { FileType } from "./fileTypes";
import type { MergeRules } from "./gitMerge";
import { type Page, pageTestTypeOf, parsePage, serializePage } from "./page";
import type { Step } from "./steps";
import { type StepLookup, type TestCase, parseTestCase, serializeTestCase } from "./testCase";

export type MergeView = "testCase" | "page" | "constants" | "feature" | "functions" | "hooks" | "apis";

export interface MergeReadContext {
  /** The file being compared (the real path, without a status letter). */
  path: string;
  type: FileType;
  lookup?: StepLookup;
}

export interface MergeKind {
  view: MergeView;
  rules: MergeRules;
  /** The record of one side; throws when the side cannot be read. */
  read(text: string, ctx: MergeReadContext): Promise<unknown>;
  /** The resolved record in the kind's text format. */
  write(value: unknown, ctx: MergeReadContext): string;
}

// Fields the step list keeps for its own view; never in a file, so never a difference.
const VIEW_STATE = ["index", "dirtyFieldIndex", "markAsDeleted", "extractedFnCall", "breakpoint"] as const;

export function withoutViewState(steps: readonly Step[]): Step[] {
  return steps.map((s) => {
    const copy: Record<string, unknown> = { ...s };
    for (const k of VIEW_STATE) delete copy[k];
    return copy as unknown as Step;
  });
}

const TEST_CASE: MergeKind = {
  view: "testCase",
  rules: { leafRules: [/^steps\.\d+$/, /^metaData.tags$/, /^detailedSteps\.\d+$/] },
  async read(text, ctx) {
    const testType = ctx.type === FileType.MOBILE_TEST_CASE ? "mobile" : "web";
    const tc = await parseTestCase(text, { testType, lookup: ctx.lookup, filePath: ctx.path });
    return { ...tc, steps: withoutViewState(tc.steps) };
  },
  write: (value) => serializeTestCase(value as TestCase),
};

const PAGE: MergeKind = {
  view: "page",
  rules: { leafRules: [/^functions\.\d+\.steps\.\d+$/, /^elements\.\d+$/, /^functions\.\d+\.params$/] },
  async read(text, ctx) {
    const page = await parsePage(text, { testType: pageTestTypeOf(ctx.type), filePath: ctx.path, lookup: ctx.lookup });
    return { ...page, functions: page.functions.map((f) => ({ ...f, steps: withoutViewState(f.steps) })) };
  },
  write: (value, ctx) => serializePage(value as Page, pageTestTypeOf(ctx.type)),
};

const CONSTANTS: MergeKind = {
  view: "constants",
  rules: { leafRules: [/^\d+\.constants\.\d+$/, /^\d+\.environments$/] },
  async read(text) {
    if (text.trim() === "") return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) throw new Error("constants are a list");
    return value;
  },
  write: (value) => JSON.stringify(value ?? [], null, 4),
};

const KINDS = new Map<FileType, MergeKind>([
  [FileType.TEST_CASE, TEST_CASE],
  [FileType.WEB_TEST_CASE, TEST_CASE],
  [FileType.MOBILE_TEST_CASE, TEST_CASE],
  [FileType.API_TEST_CASE, TEST_CASE],
  [FileType.PAGE, PAGE],
  [FileType.COMPONENT, PAGE],
  [FileType.MOBILE_PAGE, PAGE],
  [FileType.MOBILE_COMPONENT, PAGE],
  [FileType.CONSTANTS, CONSTANTS],
]);

/** The structural kind of a file type; other kinds are compared as text. */
export const mergeKindOf = (type: FileType): MergeKind | undefined => KINDS.get(type);
