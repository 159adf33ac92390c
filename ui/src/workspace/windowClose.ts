// The shell asks before a window goes (its menu, the window manager, SIGTERM): the page commits
// what it holds and answers; the shell closes on the answer, or by itself after about 4 s.
import { type UnlistenFn, listen } from "../platform/events";
import { readyToClose } from "../platform/windowService";
import { commitPendingEdits } from "./pendingEdits";

/** How long a close waits for the writes; shorter than the shell's own limit. */
export const CLOSE_COMMIT_LIMIT_MS = 3000;

export function answerCloseRequests(): Promise<UnlistenFn> {
  return listen<{ id?: unknown } | null>("window_close_requested", (e) => {
    const id = e.payload?.id;
    if (typeof id !== "number") return;
    void commitPendingEdits({ limitMs: CLOSE_COMMIT_LIMIT_MS })
      .then((landed) => {
        if (!landed) console.error("The window closes before every edit was written.");
      })
      .catch((err) => console.error("Committing the edits before the window closes failed:", err))
      .finally(() => readyToClose(id).catch((err) => console.error("Answering the close request failed:", err)));
  });
}
