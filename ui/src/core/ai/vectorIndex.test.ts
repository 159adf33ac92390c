import { describe, expect, it } from "vitest";
import { SerialRunner, nextResult, readResultChunk, runVectorIndex, vectorDbFolder } from "./vectorIndex";

describe("vector index output", () => {
  it.each<[string, unknown]>([
    ['[[RESULT]]{"a":1}', { value: { a: 1 } }],
    ["  [[RESULT]] [1,2]  \n", { value: [1, 2] }],
    ["progress 40%", undefined],
    ["", undefined],
  ])("chunk %j", (chunk, expected) => expect(readResultChunk(chunk)).toEqual(expected));

  it.each<[string, "function" | "test", unknown, unknown, unknown]>([
    ["functions: every value replaces", "function", { old: 1 }, { status: 1 }, { status: 1 }],
    ["tests: a status-0 value's data, parsed", "test", null, { status: 0, data: '[{"id":"t1"}]' }, [{ id: "t1" }]],
    ["tests: another status keeps the result", "test", ["kept"], { status: 2, data: "[]" }, ["kept"]],
    ["tests: data that does not parse is skipped", "test", ["kept"], { status: 0, data: "{oops" }, ["kept"]],
    ["tests: no data keeps the result", "test", ["kept"], { status: 0 }, ["kept"]],
  ])("%s", (_n, index, current, value, expected) => expect(nextResult(index, current, value)).toEqual(expected));

  it.each([
    ["p-1", "/app/.vectordb/p-1"],
    ["../x", undefined],
    ["..", undefined],
    ["", undefined],
  ])("folder of project %j", (id, expected) => expect(vectorDbFolder("/app", id)).toBe(expected));
});

describe("runVectorIndex", () => {
  it("passes the command line, keeps the last result and logs the output once at exit", async () => {
    const argv: string[][] = [];
    const logged: string[][] = [];
    const result = await runVectorIndex(
      {
        spawn: async (args, h) => {
          argv.push(args);
          h.onStdout('[[RESULT]]{"status":0,"data":"[1]"}');
          h.onStdout("noise");
          h.onStderr("  ");
          h.onStderr('[[RESULT]]{"warning":"slow"}');
          h.onStdout('[[RESULT]]{"status":0,"data":"[2]"}');
          return { success: true };
        },
        debugLog: (texts) => void logged.push(texts),
      },
      {
        requestId: "r",
        action: "search",
        index: "test",
        token: "tk",
        projectPath: "/p",
        queryPath: "/q.txt",
        collectLogs: true,
      },
    );
    expect(result).toEqual([2]);
    expect(argv).toEqual([
      [
        "--token=tk",
        "--reqid",
        "r",
        "--action",
        "search",
        "--index",
        "test",
        "--project_path",
        "/p",
        "--query",
        "/q.txt",
      ],
    ]);
    expect(logged).toEqual([['{"status":0,"data":"[1]"}\n{"warning":"slow"}\n{"status":0,"data":"[2]"}']]);
  });

  it("nothing usable gives null and no log without collectLogs", async () => {
    const logged: unknown[] = [];
    const r = await runVectorIndex(
      { spawn: async (_a, h) => (h.onStdout("hello"), { success: true }), debugLog: (t) => void logged.push(t) },
      { requestId: "r", action: "sync", index: "function", token: "t", projectPath: "/p" },
    );
    expect(r).toBeNull();
    expect(logged).toEqual([]);
  });

  it("runs one after another", async () => {
    const order: string[] = [];
    const serial = new SerialRunner();
    let release!: () => void;
    const first = serial.run(() => new Promise<void>((r) => (release = () => (order.push("first"), r()))));
    const second = serial.run(async () => void order.push("second"));
    await Promise.resolve();
    expect(order).toEqual([]);
    release();
    await Promise.all([first, second]);
    expect(order).toEqual(["first", "second"]);
  });
});
