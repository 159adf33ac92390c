/**
 * WebKit keeps what a closed editor or a cleared run used (compiled code, caches, garbage) until
 * the system runs low. In the desktop app the web-process extension gives the page
 * `kestrionReleaseMemory`, which lets it go at once, in a pause of up to about 0.1 s. So the page
 * asks only once the user has left it alone for a moment: each key or click meanwhile puts the
 * release off, and new work (a tab opened again, a run started) calls it off. Anywhere else there
 * is no such function and nothing to do.
 */
export const RELEASE_QUIET_MS = 2000;

const INPUT = ["keydown", "pointerdown", "wheel"] as const;
let pending: ReturnType<typeof setTimeout> | undefined;

const putOff = () => {
  clearTimeout(pending);
  pending = setTimeout(release, RELEASE_QUIET_MS);
};

function stopWatching() {
  clearTimeout(pending);
  pending = undefined;
  for (const type of INPUT) window.removeEventListener(type, putOff, true);
}

function release() {
  stopWatching();
  (globalThis as { kestrionReleaseMemory?: () => void }).kestrionReleaseMemory?.();
}

/** Asks for the release once the page has had no input for `RELEASE_QUIET_MS`. */
export function releaseMemorySoon(): void {
  if (!(globalThis as { kestrionReleaseMemory?: unknown }).kestrionReleaseMemory) return;
  if (pending === undefined) for (const type of INPUT) window.addEventListener(type, putOff, true);
  putOff();
}

/** Calls off a release asked for and not yet made: the page has new work to keep. */
export function cancelMemoryRelease(): void {
  if (pending !== undefined) stopWatching();
}
