// Whether a file's text is what its kind expects before an editor takes it: a file left with a
// merge's conflict markers, or JSON of another shape, would read as something else and the first
// write would replace it.
import { FileType } from "./fileTypes";

export const CONFLICT_MARKERS_ERROR = "The file holds git conflict markers. Resolve the conflict, then reload it.";

const OURS = /^<{7}(?: |$)/;
const SEPARATOR = /^={7}$/;
const THEIRS = /^>{7}(?: |$)/;

/** A "<<<<<<<" line, then a "=======" line, then a ">>>>>>>" line. */
export function hasConflictMarkers(text: string): boolean {
  // Cheap first: most files hold none of the three.
  if (!text.includes("<<<<<<<") || !text.includes(">>>>>>>")) return false;
  let step = 0;
  for (const raw of text.split("\n")) {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (step === 0 && OURS.test(line)) step = 1;
    else if (step === 1 && SEPARATOR.test(line)) step = 2;
    else if (step === 2 && THEIRS.test(line)) return true;
  }
  return false;
}

export type JsonShape = "list" | "object";

/** The top-level JSON of the kinds whose readers would take another shape without a word. */
const JSON_SHAPES: Partial<Record<FileType, JsonShape>> = {
  [FileType.TEST_DATA]: "list",
  [FileType.TEST_DATA_GROUP]: "list",
  [FileType.TEST_SUITE]: "object",
  [FileType.CSV_DATA]: "object",
};

export const jsonShapeOf = (type: FileType): JsonShape | undefined => JSON_SHAPES[type];

/** Why a parsed value is not of the shape, or undefined when it is. */
export function jsonShapeProblem(value: unknown, shape: JsonShape): string | undefined {
  const isList = Array.isArray(value);
  const isObject = typeof value === "object" && value !== null && !isList;
  if (shape === "list") return isList ? undefined : "The file does not hold a JSON list.";
  return isObject ? undefined : "The file does not hold a JSON object.";
}

/** Why a file's text cannot be taken by the editor of its kind, or undefined when it can. */
export function textShapeProblem(text: string): string | undefined {
  return hasConflictMarkers(text) ? CONFLICT_MARKERS_ERROR : undefined;
}
