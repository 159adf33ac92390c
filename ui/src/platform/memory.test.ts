// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RELEASE_QUIET_MS, cancelMemoryRelease, releaseMemorySoon } from "./memory";

describe("releaseMemorySoon", () => {
  const release = vi.fn();
  beforeEach(() => {
    vi.useFakeTimers();
    (globalThis as { kestrionReleaseMemory?: () => void }).kestrionReleaseMemory = release;
  });
  afterEach(() => {
    cancelMemoryRelease();
    delete (globalThis as { kestrionReleaseMemory?: () => void }).kestrionReleaseMemory;
    release.mockReset();
    vi.useRealTimers();
  });
  const key = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));

  it.each([
    ["one ask", () => releaseMemorySoon(), RELEASE_QUIET_MS, 1],
    ["a burst of asks makes one release", () => [1, 2, 3].forEach(() => releaseMemorySoon()), RELEASE_QUIET_MS, 1],
    [
      "a key meanwhile puts it off",
      () => {
        releaseMemorySoon();
        vi.advanceTimersByTime(RELEASE_QUIET_MS - 100);
        key();
      },
      RELEASE_QUIET_MS - 100,
      0,
    ],
    [
      "called off by new work",
      () => {
        releaseMemorySoon();
        cancelMemoryRelease();
      },
      RELEASE_QUIET_MS * 2,
      0,
    ],
  ])("%s", (_, act, wait, releases) => {
    act();
    vi.advanceTimersByTime(wait);
    expect(release).toHaveBeenCalledTimes(releases);
  });

  it("is released after the page has been quiet again, and input after it is no longer watched", () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 100);
    key();
    vi.advanceTimersByTime(RELEASE_QUIET_MS);
    expect(release).toHaveBeenCalledTimes(1);
    key();
    vi.advanceTimersByTime(RELEASE_QUIET_MS * 2);
    expect(release).toHaveBeenCalledTimes(1);
  });

  it("does nothing where the page has no release", () => {
    delete (globalThis as { kestrionReleaseMemory?: () => void }).kestrionReleaseMemory;
    releaseMemorySoon();
    expect(vi.getTimerCount()).toBe(0);
  });
});
