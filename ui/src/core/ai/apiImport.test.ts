import { describe, expect, it } from "vitest";
import {
  EntryBatcher,
  type ApiImportDeps,
  type CollectionWrite,
  type ImportEntry,
  type ImportStatus,
  groupFile,
  importApis,
  readImportInput,
} from "./apiImport";
import { AiConnectionFailure, type AiAnswer, AiSocketPath } from "./socket";

type Reply = AiAnswer | Error;

function run(
  replies: Partial<Record<AiSocketPath, Reply | ((chunk: Record<string, unknown>) => Reply)>>,
  opts: { existing?: string[]; failWrite?: string[]; stopAfterAsks?: number } = {},
) {
  const entries = new Map<string, ImportEntry>();
  const statuses: ImportStatus[] = [];
  let failed: string[] = [];
  const asked: { path: string; chunk: Record<string, unknown> }[] = [];
  const written: { path: string; apis: unknown[] }[] = [];
  const existing = new Set(opts.existing ?? []);
  let finished = false;
  let cleared = false;
  let n = 0;
  const deps: ApiImportDeps = {
    ask: async (path, chunks) => {
      const chunk = chunks[0] as Record<string, unknown>;
      asked.push({ path, chunk });
      const r = replies[path];
      const reply = typeof r === "function" ? r(chunk) : r;
      if (reply === undefined) return AiConnectionFailure() as unknown as AiAnswer;
      if (reply instanceof Error) throw reply;
      return reply;
    },
    apiFromImport: (data) => {
      const d = data as Record<string, unknown>;
      return typeof d.api_name === "string"
        ? { api: { name: d.api_name, method: d.method }, status: "success" }
        : { api: { name: "" }, status: "error" };
    },
    writeApiCollection: async (record, file, unique): Promise<CollectionWrite> => {
      expect(unique).toBe(true);
      if (opts.failWrite?.includes(file.path)) return { success: false, path: file.path };
      let path = file.path;
      for (let i = 1; existing.has(path); i++) path = file.path.replace(/\.api\.vqmx$/, `_${i}.api.vqmx`);
      existing.add(path);
      written.push({ path, apis: record.apis });
      return { success: true, path };
    },
    uuid: () => `req-${++n}`,
    now: () => 1000,
    apiDocsLink: "https://docs.example/api",
  };
  const sink = {
    setEntry: (k: string, e: ImportEntry) => void entries.set(k, e),
    setStatus: (s: ImportStatus) => void statuses.push(s),
    setFailedApis: (names: string[]) => void (failed = names),
    clearInput: () => void (cleared = true),
    stopped: () => opts.stopAfterAsks !== undefined && asked.length >= opts.stopAfterAsks,
    finished: () => void (finished = true),
  };
  const done = importApis({ projectPath: "/p", input: { openapi: "3" }, projectId: "proj" }, sink, deps);
  return done.then(() => ({
    messages: [...entries.values()].map((e) => `${e.status}: ${e.message}`),
    entries,
    statuses,
    failed: () => failed,
    asked,
    written,
    finished,
    cleared,
  }));
}

const api = (name: string) => ({ success: true, data: { api_name: name, method: "GET" } });
const docs = (...names: string[]) => ({ success: true, data: names.map((name) => ({ name })) });

describe("importApis", () => {
  it("imports, groups and writes one file per group, with every entry", async () => {
    const r = await run({
      [AiSocketPath.API_PROCESSING]: docs("list", "get", "broken"),
      [AiSocketPath.API_IMPORT]: (c) => {
        const name = (c.api_docs as { name: string }).name;
        return name === "broken" ? { success: false, message: "bad doc" } : api(name);
      },
      [AiSocketPath.API_GROUPING]: {
        success: true,
        data: [
          { target: "users", apis: [{ api_name: "list" }, { api_name: "get" }] },
          { target: "ghost", apis: [{ api_name: "nothing" }] },
        ],
      },
    });
    expect(r.messages).toEqual([
      "completed: Initial processing yielded 3 API definitions. Starting import...",
      "completed: Imported API: list",
      "completed: Imported API: get",
      "error: Skipping import of broken due to bad doc",
      "completed: API Importing phase complete. Successfully processed 2 of 3 APIs.",
      "completed: API grouping complete. 2 groups formed.",
      "completed: Created API file for users",
      "error: Skipping api importing and test generation for ghost as no associated APIs found",
      "completed: Import process finished. Created 1 API files.",
      "report: The AI Bot skipped to process/import the following APIs:\n1. broken\nPlease use the following document to manually add these API definitions.",
    ]);
    expect(r.written).toEqual([
      {
        path: "/p/api/users.api.vqmx",
        apis: [
          { name: "list", method: "GET" },
          { name: "get", method: "GET" },
        ],
      },
    ]);
    expect([...r.entries.values()].at(-1)?.link).toBe("https://docs.example/api");
    expect(r.failed()).toEqual(["broken"]);
    expect(r.statuses).toEqual(["completed"]);
    expect(r.finished).toBe(true);
    expect(r.cleared).toBe(true);
    expect(r.asked.map((a) => a.path)).toEqual([
      AiSocketPath.API_PROCESSING,
      AiSocketPath.API_IMPORT,
      AiSocketPath.API_IMPORT,
      AiSocketPath.API_IMPORT,
      AiSocketPath.API_GROUPING,
    ]);
    expect(r.asked[0].chunk).toEqual({ api_docs: { openapi: "3" }, request_id: "req-1", project_id: "proj" });
    expect(r.asked[4].chunk.api_docs).toEqual([
      { name: "list", method: "GET" },
      { name: "get", method: "GET" },
    ]);
  });

  it.each<[string, Reply | undefined, string]>([
    ["unreachable service", undefined, "error: Skipping import of apis due to Could not connect to AI server."],
    ["failure with message", { success: false, message: "quota" }, "error: Skipping import of apis due to quota"],
    ["data not a list", { success: true, data: {} }, "error: Skipping import of apis due to Invalid data from AI."],
    ["thrown", new Error("boom"), "error: Skipping import of apis due to boom}"],
  ])("phase 1 ends the import: %s", async (_n, reply, message) => {
    const r = await run(reply === undefined ? {} : { [AiSocketPath.API_PROCESSING]: reply });
    expect(r.messages).toEqual([message]);
    expect(r.statuses).toEqual(["error"]);
    expect(r.finished).toBe(false);
  });

  it.each<[string, Reply | ((c: Record<string, unknown>) => Reply), string]>([
    ["no data", { success: true }, "error: Skipping import of a due to AI reported failure or no data."],
    ["conversion error", { success: true, data: { other: 1 } }, "error: Skipping import of a due to conversion error"],
    ["thrown", new Error("dropped"), "error: Skipping import of a due to dropped"],
  ])("phase 2 without any record halts: %s", async (_n, reply, message) => {
    const r = await run({ [AiSocketPath.API_PROCESSING]: docs("a"), [AiSocketPath.API_IMPORT]: reply });
    expect(r.messages.slice(1)).toEqual([
      message,
      "completed: API Importing phase complete. Successfully processed 0 of 1 APIs.",
      "error: No APIs were successfully processed. Import halted.",
    ]);
    expect(r.statuses).toEqual(["completed"]);
    expect(r.failed()).toEqual(["a"]);
  });

  it.each<[string, Reply | undefined, string]>([
    [
      "invalid grouping",
      { success: true, data: "x" },
      "error: Skipping import of apis due to Invalid grouping data from AI.",
    ],
    ["thrown", new Error("gone"), "error: Skipping import of apis due to gone}"],
    ["empty list", { success: true, data: [] }, "completed: API grouping complete. 0 groups formed."],
  ])("phase 3 without groups: %s", async (_n, reply, message) => {
    const r = await run({
      [AiSocketPath.API_PROCESSING]: docs("a"),
      [AiSocketPath.API_IMPORT]: api("a"),
      ...(reply === undefined ? {} : { [AiSocketPath.API_GROUPING]: reply }),
    });
    expect(r.messages.slice(-2)).toEqual([
      message,
      "error: APIs processed, but no groups formed. Test generation for groups skipped.",
    ]);
    expect(r.statuses).toEqual(["completed"]);
  });

  it("names a document without a name and keeps entries of equal names apart", async () => {
    const r = await run({
      [AiSocketPath.API_PROCESSING]: { success: true, data: [{}, { name: "x" }, { name: "x" }] },
      [AiSocketPath.API_IMPORT]: { success: false },
    });
    expect(r.messages.slice(1, 4)).toEqual([
      "error: Skipping import of unknown-api-1000 due to AI reported failure or no data.",
      "error: Skipping import of x due to AI reported failure or no data.",
      "error: Skipping import of x due to AI reported failure or no data.",
    ]);
  });

  it("two groups named after an existing file get _1 and _2 with report entries", async () => {
    const r = await run(
      {
        [AiSocketPath.API_PROCESSING]: docs("a", "b"),
        [AiSocketPath.API_IMPORT]: (c) => api((c.api_docs as { name: string }).name),
        [AiSocketPath.API_GROUPING]: {
          success: true,
          data: [
            { target: "users", apis: [{ api_name: "a" }] },
            { target: "users", apis: [{ api_name: "b" }] },
          ],
        },
      },
      { existing: ["/p/api/users.api.vqmx"] },
    );
    expect(r.written.map((w) => w.path)).toEqual(["/p/api/users_1.api.vqmx", "/p/api/users_2.api.vqmx"]);
    expect(r.messages.slice(5, 9)).toEqual([
      "report: An API file with the same name already exists, created a new one with name: users_1",
      "completed: Created API file for users_1",
      "report: An API file with the same name already exists, created a new one with name: users_2",
      "completed: Created API file for users_2",
    ]);
  });

  it("a failed write is an entry and does not count", async () => {
    const r = await run(
      {
        [AiSocketPath.API_PROCESSING]: docs("a"),
        [AiSocketPath.API_IMPORT]: api("a"),
        [AiSocketPath.API_GROUPING]: { success: true, data: [{ target: "t", apis: [{ api_name: "a" }] }] },
      },
      { failWrite: ["/p/api/t.api.vqmx"] },
    );
    expect(r.messages.slice(-2)).toEqual([
      "error: Skipping api importing and test generation for t due to error in writing API file",
      "completed: Import process finished. Created 0 API files.",
    ]);
  });

  it("a stop ends the import before its next request and writes nothing", async () => {
    const r = await run(
      {
        [AiSocketPath.API_PROCESSING]: docs("a", "b"),
        [AiSocketPath.API_IMPORT]: (c) => api((c.api_docs as { name: string }).name),
        [AiSocketPath.API_GROUPING]: { success: true, data: [{ target: "t", apis: [{ api_name: "a" }] }] },
      },
      { stopAfterAsks: 2 },
    );
    expect(r.asked).toHaveLength(2);
    expect(r.written).toEqual([]);
    expect(r.statuses).toEqual([]);
  });
});

describe("groupFile", () => {
  it.each([
    ["users", "/p/api/users.api.vqmx"],
    ["../../etc/passwd", "/p/api/_etc_passwd.api.vqmx"],
    ["pets & owners", "/p/api/pets_owners.api.vqmx"],
  ])("%s", (target, path) => {
    expect(groupFile("/p", target).path).toBe(path);
  });
});

describe("readImportInput", () => {
  it.each([
    ['{"a":1}', { value: { a: 1 }, valid: true }],
    ["not json", { value: "not json", valid: false }],
    ["   ", { value: "   ", valid: false }],
  ])("%s", (text, expected) => {
    expect(readImportInput(text)).toEqual(expected);
  });
});

describe("EntryBatcher", () => {
  function setup() {
    let now = 0;
    const timers: { at: number; run: () => void }[] = [];
    const shown: string[][] = [];
    const b = new EntryBatcher((e) => shown.push(Object.entries(e).map(([k, v]) => `${k}=${v.message}`)), 100, {
      now: () => now,
      setTimer: (run, ms) => {
        const t = { at: now + ms, run };
        timers.push(t);
        return t;
      },
      clearTimer: (t) => timers.splice(timers.indexOf(t as (typeof timers)[number]), 1),
    });
    const advance = (ms: number) => {
      now += ms;
      for (const t of timers.filter((x) => x.at <= now)) {
        timers.splice(timers.indexOf(t), 1);
        t.run();
      }
    };
    return { b, shown, advance, timers };
  }
  const e = (message: string) => ({ status: "processing" as const, message });

  it("shows the first entry at once, then what came within the interval together, a changed key in place", () => {
    const s = setup();
    s.b.add("a", e("1"));
    s.advance(0);
    s.b.add("b", e("2"));
    s.b.add("c", e("3"));
    s.b.add("b", e("2 done"));
    s.advance(50);
    expect(s.shown).toEqual([["a=1"]]);
    s.advance(50);
    expect(s.shown).toEqual([["a=1"], ["b=2 done", "c=3"]]);
    s.advance(500);
    s.b.add("d", e("4"));
    s.advance(0);
    expect(s.shown.at(-1)).toEqual(["d=4"]);
  });

  it("flush shows at once; take hands the waiting entries over and shows nothing", () => {
    const s = setup();
    s.b.add("a", e("1"));
    s.b.flush();
    s.b.add("b", e("2"));
    expect(s.b.take()).toEqual({ b: e("2") });
    expect(s.timers).toEqual([]);
    s.advance(1000);
    expect(s.shown).toEqual([["a=1"]]);
    expect(s.b.take()).toBeNull();
  });
});
