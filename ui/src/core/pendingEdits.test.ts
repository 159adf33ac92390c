import { afterEach, describe, expect, it, vi } from "vitest";
import { commitAll, hold, onCommit, pending, settled, track } from "./pendingEdits";

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const offs: (() => void)[] = [];
afterEach(() => {
  offs.splice(0).forEach((f) => f());
});

describe("pending edits", () => {
  it("settles at once with nothing pending", async () => {
    expect(pending()).toBe(false);
    await expect(settled(1000)).resolves.toBe(true);
  });

  it.each([
    ["a write that lands", (d: ReturnType<typeof deferred>) => d.resolve()],
    ["a write that fails", (d: ReturnType<typeof deferred>) => d.reject(new Error("disk full"))],
  ])("waits for %s", async (_, finish) => {
    const write = deferred();
    const answer = track(write.promise);
    answer.catch(() => undefined);
    let done = false;
    const wait = settled().then((v) => (done = v));
    await new Promise((r) => setTimeout(r, 20));
    expect(done).toBe(false);
    finish(write);
    await wait;
    expect(done).toBe(true);
    expect(pending()).toBe(false);
  });

  it("answers false when the limit passes first, and the write is still counted", async () => {
    const write = deferred();
    track(write.promise);
    await expect(settled(30)).resolves.toBe(false);
    expect(pending()).toBe(true);
    write.resolve();
    await expect(settled(1000)).resolves.toBe(true);
  });

  it("waits for a hold until it is released once", async () => {
    const release = hold();
    const other = hold();
    await expect(settled(20)).resolves.toBe(false);
    release();
    release(); // a second release must not free the other hold
    await expect(settled(20)).resolves.toBe(false);
    other();
    await expect(settled(1000)).resolves.toBe(true);
  });

  it("waits for a write started a task after the last one landed", async () => {
    const first = deferred();
    const second = deferred();
    track(first.promise);
    void first.promise.then(() => setTimeout(() => track(second.promise), 0));
    let done = false;
    const wait = settled().then(() => (done = true));
    first.resolve();
    await new Promise((r) => setTimeout(r, 20));
    expect(done).toBe(false);
    second.resolve();
    await wait;
  });

  it("runs every commit, waits for the writes they answer, and survives one that throws", async () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    offs.push(() => quiet.mockRestore());
    const write = deferred();
    const ran: string[] = [];
    offs.push(
      onCommit(() => {
        ran.push("throws");
        throw new Error("broken field");
      }),
      onCommit(() => {
        ran.push("writes");
        return write.promise;
      }),
    );
    const removed = onCommit(() => ran.push("removed"));
    removed();
    commitAll();
    expect(ran).toEqual(["throws", "writes"]);
    await expect(settled(20)).resolves.toBe(false);
    write.resolve();
    await expect(settled(1000)).resolves.toBe(true);
  });
});
