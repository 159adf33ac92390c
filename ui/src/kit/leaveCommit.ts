// A field that commits its text when it is left hands it over once on every way out: blur, Enter,
// a press on a button of its form (whose click may close the form before any blur), its unmount,
// and a flush asked for by the shell (tab close, window close).
import { useEffect, useRef } from "react";

type Field = { value: string };

const waiting = new Set<() => void>();

/** Commits every field's text typed and not yet handed over. */
export function commitPendingFields(): void {
  for (const flush of [...waiting]) flush();
}

/** Whether some field holds typed text not yet committed. */
export function hasPendingFields(): boolean {
  return waiting.size > 0;
}

export interface LeaveCommit {
  /** Each change of the field's text. */
  changed: (value: string, field?: Field | null) => void;
  /** The focus came into `area` (the field, or the editor around it). */
  focused: (area: Node | null) => void;
  /** The blur: commits unless the same text was already handed over on the way out. */
  left: (value: string) => void;
  /** Enter in a one-line field. */
  entered: (value: string) => void;
  /** The text was handed over another way (a suggestion picked): nothing waits. */
  taken: () => void;
}

export function useLeaveCommit(commit: ((value: string) => void) | undefined): LeaveCommit {
  const live = useRef(commit);
  live.current = commit;
  const made = useRef<(LeaveCommit & { gone: () => void }) | null>(null);
  if (!made.current) {
    let field: Field | null = null;
    let area: Node | null = null;
    let value = "";
    // Typed since the last hand-over; handed over before the blur (press, Enter, flush).
    let dirty = false;
    let early = false;
    const give = (text: string, before: boolean) => {
      dirty = false;
      early = before;
      waiting.delete(flush);
      live.current?.(text);
    };
    // What the field shows is what the user typed, even when its last keys' renders are still due.
    const flush = () => {
      if (dirty) give(field ? field.value : value, true);
    };
    const down = (e: MouseEvent) => {
      // A press that keeps the focus (a suggestion of the field) is no way out.
      if (e.defaultPrevented || (area && e.target instanceof Node && area.contains(e.target))) return;
      flush();
    };
    const unlisten = () => window.removeEventListener("mousedown", down);
    made.current = {
      changed: (text, f) => {
        if (f) field = f;
        value = text;
        // A field that commits nothing (its text is read elsewhere) owes nothing.
        if (!live.current) return;
        dirty = true;
        early = false;
        waiting.add(flush);
      },
      focused: (a) => {
        if (a) area = a;
        unlisten();
        window.addEventListener("mousedown", down);
      },
      left: (text) => {
        unlisten();
        const skip = early && !dirty;
        early = false;
        if (skip) return;
        give(text, false);
      },
      entered: (text) => give(text, true),
      taken: () => {
        dirty = false;
        waiting.delete(flush);
      },
      gone: () => {
        unlisten();
        if (dirty) give(field ? field.value : value, true);
      },
    };
  }
  const hook = made.current;
  useEffect(() => () => hook.gone(), [hook]);
  return hook;
}
