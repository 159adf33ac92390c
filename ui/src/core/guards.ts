// Small readers for loosely typed values (parsed JSON, bridge replies, caught errors).

export const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** The value when it is an object, else an empty one. */
export const asRecord = (v: unknown): Record<string, unknown> => (isRecord(v) ? v : {});

export const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((e) => typeof e === "string");

/** The strings of a list; anything else reads as none. */
export const asStrings = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((s): s is string => typeof s === "string") : [];

/** A string, or "" for anything else. */
export const asString = (v: unknown): string => (typeof v === "string" ? v : "");

/** A string or a number as text, or "" for anything else. */
export const asScalarText = (v: unknown): string =>
  typeof v === "string" ? v : typeof v === "number" ? String(v) : "";

/** Any value as text; undefined and null read as "". */
export const asText = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/** The message of a caught error; anything else as text. */
export const errorMessage = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The message of a caught error or a thrown string; anything else reads as "". */
export const errorMessageOrEmpty = (e: unknown): string =>
  e instanceof Error ? e.message : typeof e === "string" ? e : "";
