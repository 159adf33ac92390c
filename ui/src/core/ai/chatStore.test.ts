import { describe, expect, it } from "vitest";
import {
  type AiChatMessage,
  AiChatStore,
  chatHistoryPath,
  parseHistory,
  pruneMessages,
  recStepsPath,
  updateMessages,
} from "./chatStore";

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.UTC(2026, 5, 20);
const msg = (id: string, daysAgo: number | undefined, type: AiChatMessage["type"] = "function_reuse", extra = {}) =>
  ({
    id,
    type,
    status: "new",
    timeStamp: daysAgo === undefined ? undefined : new Date(NOW - daysAgo * DAY),
    ...extra,
  }) as AiChatMessage;
const ids = (list: readonly AiChatMessage[]) => list.map((m) => m.id);

describe("pruneMessages", () => {
  it.each([
    ["older than 10 days dropped", [msg("a", 11), msg("b", 9)], ["b"]],
    ["undated kept", [msg("a", undefined), msg("b", 30)], ["a"]],
    [
      "date limit before the count",
      Array.from({ length: 12 }, (_, i) => msg(`m${i}`, 12 - i - 0.5)),
      Array.from({ length: 10 }, (_, i) => `m${i + 2}`),
    ],
    [
      "each type counted apart",
      [...Array.from({ length: 11 }, (_, i) => msg(`f${i}`, 11 - i - 1)), msg("t", 5, "tavik_ai")],
      [...Array.from({ length: 10 }, (_, i) => `f${i + 1}`), "t"],
    ],
  ])("%s", (_, list, expected) => {
    expect(ids(pruneMessages(list, NOW))).toEqual(expected);
  });
});

describe("updateMessages", () => {
  it.each([
    ["a new message is appended and shown", [msg("a", 1)], msg("b", 0), ["a", "b"], true, true],
    [
      "same file and type replace the older message",
      [
        msg("a", 1, "function_reuse", { filePath: "t/x.web.tc.vqmx" }),
        msg("c", 1, "tavik_ai", { filePath: "t/x.web.tc.vqmx" }),
      ],
      msg("b", 0, "function_reuse", { filePath: "t/x.web.tc.vqmx" }),
      ["c", "b"],
      true,
      true,
    ],
    [
      "same id replaced in place; same status is not shown",
      [msg("a", 1), msg("b", 1)],
      msg("a", 0, "function_reuse", { read: true }),
      ["a", "b"],
      true,
      false,
    ],
    [
      "a stored completed message is never changed",
      [msg("a", 1, "tavik_ai", { status: "completed" })],
      msg("a", 0, "tavik_ai", { status: "cancelled" }),
      ["a"],
      false,
      false,
    ],
  ])("%s", (_, list, incoming, expected, written, show) => {
    const u = updateMessages(list, incoming, NOW);
    expect(ids(u.messages)).toEqual(expected);
    expect([u.written, u.show]).toEqual([written, show]);
  });

  it("twelve function-reuse messages of the last days keep the newest ten when one more is added", () => {
    const list = Array.from({ length: 12 }, (_, i) => msg(`m${i}`, 9 - i * 0.5));
    const u = updateMessages(list, msg("new", undefined), NOW);
    expect(u.messages.map((m) => m.id)).toEqual([...Array.from({ length: 10 }, (_, i) => `m${i + 2}`), "new"]);
    expect(u.messages.at(-1)?.timeStamp?.getTime()).toBe(NOW);
  });

  it("keeps the completed stored record", () => {
    const stored = msg("a", 1, "tavik_ai", { status: "completed", data: { x: 1 } });
    expect(updateMessages([stored], { ...stored, status: "new", data: {} }, NOW).messages[0]).toBe(stored);
  });
});

describe("paths", () => {
  it.each([
    ["p-1", "/d/.ai-chat/p-1/ai-chat.history.json"],
    ["..", undefined],
    ["a/b", undefined],
    ["", undefined],
    ["a\\b", undefined],
  ])("project id %j", (id, expected) => {
    expect(chatHistoryPath("/d", id)).toBe(expected);
  });
  it("saved copy is named by the test without .tc.vqmx", () => {
    expect(recStepsPath("/d", "p", "tests/login.web.tc.vqmx")).toBe("/d/.vectordb/p/login.web_rec_steps.txt");
    expect(recStepsPath("/d", "../x", "a.tc.vqmx")).toBeUndefined();
  });
});

describe("parseHistory", () => {
  it("dates time stamps and marks analysing messages read", () => {
    const list = parseHistory(
      JSON.stringify({
        data: [{ id: 1, type: "function_reuse", status: "analysing", timeStamp: "2026-06-01T00:00:00Z" }],
      }),
    );
    expect(list[0].read).toBe(true);
    expect(list[0].timeStamp?.toISOString()).toBe("2026-06-01T00:00:00.000Z");
  });
  it("rejects a file without a message list", () => {
    expect(() => parseHistory("{}")).toThrow();
  });
});

describe("AiChatStore", () => {
  const io = (files: Map<string, string>, logs: string[] = []) => ({
    appDataDir: "/d",
    readText: async (p: string) =>
      files.has(p)
        ? { success: true as const, data: files.get(p) as string }
        : { success: false as const, error: "missing" },
    writeText: async (p: string, t: string) => (files.set(p, t), { success: true }),
    remove: async (p: string) => files.delete(p),
    log: (t: string) => void logs.push(t),
    now: () => NOW,
  });

  it("loads, writes with 4-space indentation, deletes the saved copy with the message", async () => {
    const files = new Map([
      [
        "/d/.ai-chat/p/ai-chat.history.json",
        JSON.stringify({ data: [msg("a", 1, "function_reuse", { filePath: "t/x.web.tc.vqmx" })] }),
      ],
      ["/d/.vectordb/p/x.web_rec_steps.txt", "copy"],
    ]);
    const store = new AiChatStore("p", io(files));
    let notified = 0;
    store.subscribe(() => notified++);
    await store.whenLoaded();
    expect(ids(store.getMessages())).toEqual(["a"]);
    await store.addOrUpdateMessage(msg("b", 0, "tavik_ai"));
    expect(store.getIsChatVisible()).toBe(true);
    expect(files.get("/d/.ai-chat/p/ai-chat.history.json")).toContain('\n    "data": [');
    await store.deleteMessage(store.getMessages()[0]);
    expect(files.has("/d/.vectordb/p/x.web_rec_steps.txt")).toBe(false);
    expect(ids(parseHistory(files.get("/d/.ai-chat/p/ai-chat.history.json") as string))).toEqual(["b"]);
    expect(notified).toBeGreaterThanOrEqual(3);
  });

  it("an unreadable history gives an empty list and a log line", async () => {
    const logs: string[] = [];
    const store = new AiChatStore("p", io(new Map([["/d/.ai-chat/p/ai-chat.history.json", "{"]]), logs));
    await store.whenLoaded();
    expect(store.getMessages()).toEqual([]);
    expect(logs.length).toBe(1);
  });
});
