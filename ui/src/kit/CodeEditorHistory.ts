// The code editor's undo history over the whole text: its text area may hold only part of a long
// text, so neither the browser's undo nor the editor package's (both keep the text area's value)
// can restore it. Same rules as the package: at most 100 steps, typing of one word within three
// seconds is one step.

export interface EditRecord {
  value: string;
  selectionStart: number;
  selectionEnd: number;
}

const LIMIT = 100;
const GAP_MS = 3000;
const LAST_WORD = /[^a-z0-9]([a-z0-9]+)$/i;

const wordBefore = (r: EditRecord) =>
  r.value
    .slice(Math.max(0, r.selectionStart - 200), r.selectionStart)
    .split("\n")
    .pop()
    ?.match(LAST_WORD)?.[1];

export class EditHistory {
  private stack: (EditRecord & { at: number })[] = [];
  private offset = -1;

  constructor(
    first: EditRecord,
    private now: () => number = Date.now,
  ) {
    this.stack.push({ ...first, at: now() });
    this.offset = 0;
  }

  /** A change the user made; typing on in the same word replaces the last step. */
  record(next: EditRecord): void {
    this.stack = this.stack.slice(0, this.offset + 1);
    const at = this.now();
    const last = this.stack[this.offset];
    if (last && this.offset > 0 && at - last.at < GAP_MS) {
      const before = wordBefore(last);
      if (before && wordBefore(next)?.startsWith(before)) {
        this.stack[this.offset] = { ...next, at };
        return;
      }
    }
    this.stack.push({ ...next, at });
    if (this.stack.length > LIMIT + 1) this.stack = this.stack.slice(this.stack.length - LIMIT - 1);
    this.offset = this.stack.length - 1;
  }

  /** Where the caret is now, so a later undo back to this step puts it here. */
  keepSelection(selectionStart: number, selectionEnd: number): void {
    const last = this.stack[this.offset];
    if (last) this.stack[this.offset] = { ...last, selectionStart, selectionEnd };
  }

  undo(): EditRecord | undefined {
    if (this.offset <= 0) return undefined;
    this.offset--;
    return this.stack[this.offset];
  }

  redo(): EditRecord | undefined {
    if (this.offset >= this.stack.length - 1) return undefined;
    this.offset++;
    return this.stack[this.offset];
  }
}
