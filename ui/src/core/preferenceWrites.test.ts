import { describe, expect, it, vi } from "vitest";
import { PreferenceWriteQueue } from "./preferenceWrites";

type Step = ["later", string, string] | ["now", string] | ["timer"] | ["flush"];

function setUp(failing: string[] = []) {
  const written: string[] = [];
  const timers: (() => void)[] = [];
  const queue = new PreferenceWriteQueue<string>(
    async (item) => {
      await Promise.resolve();
      if (failing.includes(item)) throw new Error(`${item} failed`);
      written.push(item);
    },
    (send) => {
      let live = true;
      timers.push(() => live && send());
      return () => {
        live = false;
      };
    },
  );
  return { queue, written, timers };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("PreferenceWriteQueue", () => {
  it.each<[string, Step[], string[]]>([
    ["a held write goes when its moment comes", [["later", "a", "p"], ["timer"]], ["a"]],
    ["a held write waits for its moment", [["later", "a", "p"]], []],
    [
      "a newer record of the project replaces the held one",
      [["later", "a", "p"], ["later", "b", "p"], ["timer"]],
      ["b"],
    ],
    [
      "an immediate write sends the held one first",
      [
        ["later", "a", "p"],
        ["now", "x"],
      ],
      ["a", "x"],
    ],
    [
      "a record of another project sends the held one first",
      [["later", "a", "p"], ["later", "b", "q"], ["timer"]],
      ["a", "b"],
    ],
    ["flush sends the held one at once", [["later", "a", "p"], ["flush"]], ["a"]],
    [
      "writes keep the order they were asked in",
      [["now", "x"], ["later", "a", "p"], ["now", "y"], ["later", "b", "p"], ["flush"]],
      ["x", "a", "y", "b"],
    ],
    ["a cancelled moment sends nothing twice", [["later", "a", "p"], ["now", "x"], ["timer"]], ["a", "x"]],
  ])("%s", async (_, steps, expected) => {
    const { queue, written, timers } = setUp();
    for (const step of steps) {
      if (step[0] === "later") void queue.later(step[1], step[2]);
      else if (step[0] === "now") void queue.now(step[1]);
      else if (step[0] === "flush") queue.flush();
      else timers.splice(0).forEach((t) => t());
    }
    await settle();
    expect(written).toEqual(expected);
  });

  it("answers every caller of a replaced record once the record that took its place is written", async () => {
    const { queue, written, timers } = setUp();
    const done: string[] = [];
    const first = queue.later("a", "p").then(() => done.push(`a after ${written.join(",")}`));
    const second = queue.later("b", "p").then(() => done.push(`b after ${written.join(",")}`));
    await settle();
    expect(done).toEqual([]);
    timers.splice(0).forEach((t) => t());
    await Promise.all([first, second]);
    expect(done).toEqual(["a after b", "b after b"]);
  });

  it("switching quicker than the moment still writes, and the newest record last", async () => {
    vi.useFakeTimers();
    try {
      const written: string[] = [];
      const queue = new PreferenceWriteQueue<string>(
        async (item) => void written.push(item),
        (send) => {
          const t = setTimeout(send, 250);
          return () => clearTimeout(t);
        },
      );
      for (let i = 1; i <= 20; i++) {
        void queue.later(`r${i}`, "p");
        await vi.advanceTimersByTimeAsync(200);
      }
      expect(written.length).toBeGreaterThan(0);
      await vi.advanceTimersByTimeAsync(250);
      expect(written.at(-1)).toBe("r20");
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed write fails only its callers; the next one still goes", async () => {
    const { queue, written } = setUp(["a"]);
    const held = queue.later("a", "p");
    const next = queue.now("x");
    await expect(held).rejects.toThrow("a failed");
    await next;
    expect(written).toEqual(["x"]);
  });
});
