import { describe, expect, test } from "vitest";
import { FileEditSession } from "./fileEditing";
import { type ReadResult, type WriteResult, FileWriteError } from "./projectFs";

type Doc = { items: string[] };

/** A file whose writes succeed or fail as scripted, and which can hold until released. */
function fakeFile(initial: ReadResult<Doc>) {
  let disk: Doc | undefined = initial.success ? initial.data : undefined;
  const fails: boolean[] = [];
  const holds: (() => void)[] = [];
  let hold = false;
  const writes: Doc[] = [];
  const errors: WriteResult[] = [];
  const session = new FileEditSession<Doc>({
    read: async () => (disk === undefined ? initial : { success: true, data: disk }),
    write: async (content) => {
      if (hold) await new Promise<void>((r) => holds.push(r));
      writes.push(content);
      if (fails.shift()) return { success: false, path: "/p/f", errorCode: FileWriteError.UNKNOWN, error: "disk full" };
      disk = content;
      return { success: true, path: "/p/f" };
    },
    onWriteError: (r) => errors.push(r),
  });
  return {
    session,
    fails,
    writes,
    errors,
    disk: () => disk,
    holdWrites: () => (hold = true),
    release: () => {
      hold = false;
      holds.splice(0).forEach((r) => r());
    },
  };
}

describe("the editing contract", () => {
  test("a deep-equal change writes nothing", async () => {
    const f = fakeFile({ success: true, data: { items: ["a"] } });
    await f.session.load();
    expect(await f.session.change({ items: ["a"] })).toBe("unchanged");
    expect(f.writes).toEqual([]);
  });

  test("a change is written whole and kept", async () => {
    const f = fakeFile({ success: true, data: { items: ["a"] } });
    await f.session.load();
    expect(await f.session.change((d) => ({ items: [...d.items, "b"] }))).toBe("written");
    expect(f.disk()).toEqual({ items: ["a", "b"] });
    expect(f.session.current.content).toEqual({ items: ["a", "b"] });
  });

  test("a failed write restores the content on disk and reports the error", async () => {
    const f = fakeFile({ success: true, data: { items: ["a"] } });
    await f.session.load();
    f.fails.push(true);
    expect(await f.session.change({ items: ["b"] })).toBe("failed");
    expect(f.session.current.content).toEqual({ items: ["a"] });
    expect(f.errors).toHaveLength(1);
  });

  test("a failing first write drops the change queued behind it", async () => {
    const f = fakeFile({ success: true, data: { items: ["a"] } });
    await f.session.load();
    f.fails.push(true);
    f.holdWrites();
    const first = f.session.change({ items: ["b"] });
    const second = f.session.change({ items: ["b", "c"] });
    expect(f.session.current.content).toEqual({ items: ["b", "c"] });
    expect(f.session.current.writing).toBe(true);
    f.release();
    expect(await first).toBe("failed");
    expect(await second).toBe("dropped");
    expect(f.writes).toEqual([{ items: ["b"] }]);
    expect(f.disk()).toEqual({ items: ["a"] });
    expect(f.session.current.content).toEqual({ items: ["a"] });
    await f.session.settled();
    expect(f.session.current.writing).toBe(false);
  });

  test("changes after a failure are written again", async () => {
    const f = fakeFile({ success: true, data: { items: ["a"] } });
    await f.session.load();
    f.fails.push(true);
    await f.session.change({ items: ["b"] });
    expect(await f.session.change({ items: ["c"] })).toBe("written");
    expect(f.disk()).toEqual({ items: ["c"] });
  });

  test("an unreadable file refuses every write until a read succeeds", async () => {
    let readable = false;
    const writes: Doc[] = [];
    const session = new FileEditSession<Doc>({
      read: async () =>
        readable ? { success: true, data: { items: ["x"] } } : { success: false, error: "Unexpected token < in JSON" },
      write: async (c) => {
        writes.push(c);
        return { success: true, path: "/p" };
      },
    });
    await session.load();
    expect(session.current).toMatchObject({ status: "error", error: "Unexpected token < in JSON", content: undefined });
    expect(await session.change({ items: [] })).toBe("refused");
    readable = true;
    await session.load();
    expect(await session.change({ items: [] })).toBe("written");
    expect(writes).toEqual([{ items: [] }]);
  });
});
