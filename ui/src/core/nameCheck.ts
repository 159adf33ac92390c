// The one rule for user-given names, apart from the step checks: screens that only name things
// do not load the code parser with them.

export interface Validation {
  error: boolean;
  reason?: string;
}

const RESERVED_WORDS = new Set(
  (
    "abstract arguments await boolean break byte case catch char class const continue debugger default delete do " +
    "double else enum eval export extends false final finally float for function goto if implements import in " +
    "instanceof int interface let long native new null package private protected public return short static super " +
    "switch synchronized this throw throws transient true try typeof var void volatile while with yield"
  ).split(" "),
);
export const RESERVED_WORD_COUNT = RESERVED_WORDS.size;

/** The one rule for user-given names (elements, functions, arguments, variables...). */
export function validateName(name: unknown, label?: string): Validation {
  const labelText = label ? `${label} name` : "Name";
  if (typeof name !== "string" || name === "") return { error: true, reason: `${labelText} should not be empty` };
  if (name.startsWith("__")) return { error: true, reason: `__ denotes system generated name. Assign a ${labelText}` };
  if (RESERVED_WORDS.has(name)) return { error: true, reason: `${name} is a reserved keyword` };
  if (!/^[A-Za-z_$]/.test(name)) return { error: true, reason: `${labelText} should start with alphabets OR _` };
  if (!/^.[A-Za-z0-9_$]*$/su.test(name))
    return { error: true, reason: `${labelText} should not contain special characters / spaces` };
  return { error: false };
}
