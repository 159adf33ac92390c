/**
 * WebKit keeps what a closed editor or a cleared run used (compiled code, caches, garbage) until
 * the system runs low. In the desktop app, the web-process extension gives the page
 * `kestrionReleaseMemory`, which lets it go once the page has been quiet for a moment; repeated
 * calls make one release. Anywhere else there is no such function and nothing to do.
 */
export function releaseMemorySoon(): void {
  (globalThis as { kestrionReleaseMemory?: () => void }).kestrionReleaseMemory?.();
}
