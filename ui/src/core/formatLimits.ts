// What the text formats of tests, pages and functions cannot hold. The formats have no escaping
// (beyond "\;" in element fields), so a value that holds a marker of its own line would be read
// back as something else: such a value is refused where it is typed, with the reason, and a
// value the reader trims is shown trimmed once committed.
import type { Step } from "./steps";
import { TestCaseSyntax } from "./testCase";

const S = TestCaseSyntax;
const LINE_BREAK = /[\r\n]/;

export const LINE_BREAK_ERROR = "Value cannot contain a line break";

/** Where a step stands: the body of a page, custom or hook function is read line by line, trimmed. */
export interface StepPlace {
  /** The step is in a function body. */
  inFunction?: boolean;
}

// A function body holding a line with "<<os:" and one with "<<>>" is read as OS blocks.
const OS_MARKERS = ["<<os:", "<<>>"];

function osMarker(text: string, place: StepPlace): string | undefined {
  if (!place.inFunction) return undefined;
  const found = OS_MARKERS.find((m) => text.includes(m));
  return found && `Value in a function cannot contain "${found}"`;
}

// The reader takes a line with "=", blanks and "--" (or "__") as a disabled step with a return
// variable, ahead of a comment or a disabled call.
const DISABLED_WITH_RETURN = /=\s*(--|__)/;

/** The reason a comment step cannot be stored, or undefined. */
export function commentLimit(text: string, place: StepPlace = {}): string | undefined {
  if (LINE_BREAK.test(text)) return "Comment cannot contain a line break";
  if (text.startsWith(S.action.start) || text.startsWith(S.custom_function.start))
    return `Comment cannot start with "${text.slice(0, 2)}"`;
  const m = DISABLED_WITH_RETURN.exec(text);
  if (m) return `Comment cannot contain "=" followed by "${m[1]}"`;
  return osMarker(text, place);
}

/** A comment as it reads back: the blank the writer puts after every part ends it. */
export const keptComment = (text: string): string => text.trimEnd();

/**
 * The reason a value of a step part cannot be stored, or undefined. `end` is the part's end key;
 * `inArray` for an item of a list value; `inCall` for a value of a function-call step (a
 * disabled call is read as a disabled action when a value holds "=" and "--").
 */
export function stepValueLimit(
  text: string,
  end: string | null | undefined,
  opts: StepPlace & { inArray?: boolean; inCall?: boolean } = {},
): string | undefined {
  if (LINE_BREAK.test(text)) return LINE_BREAK_ERROR;
  if (text.startsWith(S.variable.start)) return variableLimit(text.slice(S.variable.start.length));
  if (end) {
    if (text.includes(end)) return `Value cannot contain "${end}"`;
    // "a]" + "]]" holds "]]" one character early.
    for (let n = end.length - 1; n > 0; n--)
      if (text.endsWith(end.slice(0, n))) return `Value cannot end with "${end.slice(0, n)}"`;
  }
  if (opts.inArray && text.includes(S.array.end)) return `Value cannot contain "${S.array.end}"`;
  if (opts.inCall && /=\s*--/.test(text)) return 'Value of a function call cannot contain "=" followed by "--"';
  return osMarker(text, opts);
}

/** A variable reference "::name": the name ends at the next "::". */
export function variableLimit(name: string): string | undefined {
  if (name.includes(S.variable.end)) return `Variable name cannot contain "${S.variable.end}"`;
  if (name.endsWith(":")) return 'Variable name cannot end with ":"';
  return undefined;
}

/** A value as the reader gives it back: tokens are trimmed, and so is a variable's name. */
export function keptValue(text: string): string {
  const t = text.trim();
  return t.startsWith(S.variable.start) ? S.variable.start + t.slice(S.variable.start.length).trim() : t;
}

/**
 * The reason a code block cannot be stored, or undefined. A line that is just "}<" ends the
 * block; in a test file a line starting ">>" is read as metadata and one starting
 * "^^detailed_steps" as manual steps; in a function a line starting "^^" ends the function.
 */
export function codeLimit(code: string, place: StepPlace = {}): string | undefined {
  for (const raw of code.split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (line === S.code_block.end) return `A code line cannot be just "${S.code_block.end}"`;
    if (place.inFunction) {
      if (line.startsWith("^^")) return 'A code line in a function cannot start with "^^"';
      const os = osMarker(line, place);
      if (os) return os.replace("Value", "Code");
    } else {
      if (raw.startsWith(S.metaData.start)) return `A code line cannot start with "${S.metaData.start}"`;
      if (raw.startsWith(S.detailedSteps.start)) return `A code line cannot start with "${S.detailedSteps.start}"`;
    }
  }
  return undefined;
}

/**
 * Code as the reader gives it back: blank lines at the ends dropped, lines of blanks emptied and,
 * in a function, every line trimmed.
 */
export function keptCode(code: string, place: StepPlace = {}): string {
  const lines = code.split(/\r\n|\r|\n/).map((l) => (place.inFunction || l.trim() === "" ? l.trim() : l));
  while (lines.length > 0 && lines[0] === "") lines.shift();
  while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  return lines.join("\n");
}

/** A one-line field of a file (metadata values, names, comments). */
export function lineLimit(text: string, what = "Value"): string | undefined {
  return LINE_BREAK.test(text) ? `${what} cannot contain a line break` : undefined;
}

/** A metadata value (">>key: value") as it reads back. */
export const keptLine = (text: string): string => text.trim();

/** The tags typed or pasted text adds: tags are stored joined with ", ", so blanks and commas part them. */
export function tagsFromInput(text: string, present: readonly string[]): string[] {
  const out: string[] = [];
  for (const tag of text.split(/[\s,]+/)) if (tag !== "" && !present.includes(tag) && !out.includes(tag)) out.push(tag);
  return out;
}

/**
 * The reason a locator cannot be stored in an element line, or undefined. ";" is escaped as
 * "\;", which the reader turns back; a "\" before ";" or at the end, or "\\", would not come back.
 */
export function locatorLimit(locator: string, backup = false): string | undefined {
  if (LINE_BREAK.test(locator)) return "Locator cannot contain a line break";
  if (locator.includes("\\;")) return 'Locator cannot contain "\\;"';
  if (locator.endsWith("\\")) return 'Locator cannot end with "\\"';
  if (backup) {
    if (locator.includes("^^")) return 'Backup locator cannot contain "^^"';
  }
  return undefined;
}

/** A backup locator as it reads back: trimmed. */
export const keptLocator = (text: string): string => text.trim();

/** Text kept after ">>text block<<" in a function: a line starting "^^" ends the function. */
export function textBlockLimit(text: string): string | undefined {
  return text.split(/\r\n|\r|\n/).some((l) => l.trim().startsWith("^^"))
    ? 'A line of the text cannot start with "^^"'
    : undefined;
}

/** The reason steps written for a test cannot be moved into a function body, or undefined. */
export function functionStepsLimit(steps: readonly Step[]): string | undefined {
  const place = { inFunction: true };
  const partLimit = (step: Step): string | undefined => {
    for (const part of step.parts) {
      const content = part.content ?? "";
      const reason =
        part.type === "code_block"
          ? codeLimit(content, place)
          : part.type === "comment"
            ? commentLimit(content, place)
            : osMarker(content, place);
      if (reason) return reason;
      if (part.customFunction) {
        const nested = partLimit(part.customFunction);
        if (nested) return nested;
      }
    }
    return undefined;
  };
  for (const step of steps) {
    const reason = partLimit(step);
    if (reason) return step.index === undefined ? reason : `Step ${step.index}: ${reason}`;
  }
  return undefined;
}
