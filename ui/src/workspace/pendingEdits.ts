// Commits what the user is typing, as leaving the field would, and waits for the writes.
import { commitAll, failedWrites, settled } from "../core/pendingEdits";
import { commitPendingFields } from "../kit";

export interface CommitOptions {
  /** Gives the field its focus and caret back afterwards (Ctrl+S keeps the user typing). */
  restoreFocus?: boolean;
  /** How long to wait for the writes; Infinity waits for all. */
  limitMs?: number;
}

function caretOf(el: Element): [number | null, number | null, "forward" | "backward" | "none" | null] | undefined {
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement)) return undefined;
  try {
    return [el.selectionStart, el.selectionEnd, el.selectionDirection];
  } catch {
    return undefined; // inputs without a caret (checkbox, number)
  }
}

/**
 * Blurs the focused field so it commits exactly as a blur would, runs the registered commits,
 * and resolves true once every write has landed (false when one failed or `limitMs` passed first).
 */
export async function commitPendingEdits({
  restoreFocus = false,
  limitMs = Infinity,
}: CommitOptions = {}): Promise<boolean> {
  const focused = document.activeElement;
  const caret = focused ? caretOf(focused) : undefined;
  const failedBefore = failedWrites();
  if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
  // Fields holding typed text without the focus (a form's field left for a press elsewhere).
  commitPendingFields();
  commitAll();
  const done = (await settled(limitMs)) && failedWrites() === failedBefore;
  if (restoreFocus && focused instanceof HTMLElement && focused.isConnected && document.activeElement !== focused) {
    focused.focus({ preventScroll: true });
    if (caret && (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement)) {
      try {
        focused.setSelectionRange(caret[0], caret[1], caret[2] ?? undefined);
      } catch {
        // the field's value changed its kind of caret; the focus is back all the same
      }
    }
  }
  return done;
}
