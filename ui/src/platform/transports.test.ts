import { describe, expect, it } from "vitest";
import { FileError } from "../core/fileErrors";
import { invokeService } from "./invoke";
import { setTransport } from "./transport";
import { createWebKitTransport, type PageIpc } from "./webkitTransport";
import { createWebSocketTransport, type SocketLike } from "./websocketTransport";

function fakeIpc() {
  const posted: Record<string, unknown>[] = [];
  const ipc: PageIpc = { windowLabel: "main", postMessage: (m) => posted.push(m), onEvent: () => {} };
  return { ipc, posted };
}

describe("WebKit transport", () => {
  it("posts {cmd, callback, error, ...args} and resolves through the one-shot callback", async () => {
    const { ipc, posted } = fakeIpc();
    const host: Record<string, unknown> = {};
    const ids = [7, 7, 9];
    const transport = createWebKitTransport(ipc, host, () => ids.shift() ?? 0);
    const reply = transport.call("get_file_tree", { projPath: "/p", cmd: "spoofed" });
    expect(posted).toEqual([{ projPath: "/p", cmd: "get_file_tree", callback: 7, error: 9 }]);
    (host._7 as (v: unknown) => void)({ tree: [] });
    await expect(reply).resolves.toEqual({ tree: [] });
    expect(Object.keys(host)).toEqual([]);
  });

  it("rejects through the error callback and removes both", async () => {
    const { ipc, posted } = fakeIpc();
    const host: Record<string, unknown> = {};
    const transport = createWebKitTransport(ipc, host);
    const reply = transport.call("nope", {});
    const { error } = posted[0] as { error: number };
    (host[`_${error}`] as (v: unknown) => void)("command nope not found");
    await expect(reply).rejects.toBe("command nope not found");
    expect(Object.keys(host)).toEqual([]);
  });

  it.each([
    { kind: "busy", known: true },
    { kind: "not_found", known: true },
    { kind: "something_new", known: false },
    { kind: undefined, known: false },
  ])("rejects with the kind a failure names beside its text ($kind)", async ({ kind, known }) => {
    const { ipc, posted } = fakeIpc();
    const host: Record<string, unknown> = {};
    const reply = createWebKitTransport(ipc, host)
      .call("shell|fs.writeTextFile", {})
      .catch((e: unknown) => e);
    const text = "failed to write file at path /p/a.txt: Text file busy (os error 26)";
    const { error } = posted[0] as { error: number };
    (host[`_${error}`] as (v: unknown, k?: unknown) => void)(text, kind);
    const e = await reply;
    expect(e instanceof FileError ? e.kind : e).toBe(known ? kind : text);
    // Read as text it is what it always was.
    expect(String(e)).toBe(text);
    expect(`${e as string}`).toBe(text);
  });
});

class FakeSocket implements SocketLike {
  readyState = 0;
  sent: string[] = [];
  private listeners = new Map<string, ((ev: { data?: unknown }) => void)[]>();
  send(data: string) {
    this.sent.push(data);
  }
  addEventListener(type: string, listener: (ev: { data?: unknown }) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  fire(type: string, data?: unknown) {
    for (const l of this.listeners.get(type) ?? []) l({ data });
  }
}

describe("WebSocket transport", () => {
  it("queues until open, matches replies by id and passes events on", async () => {
    const socket = new FakeSocket();
    const events: unknown[] = [];
    const transport = createWebSocketTransport(socket, (...e) => events.push(e));
    const a = transport.call("reset_ping_values", {});
    const b = transport.call("nope", { x: 1 });
    expect(socket.sent).toEqual([]);
    socket.readyState = 1;
    socket.fire("open");
    expect(socket.sent.map((s) => JSON.parse(s))).toEqual([
      { id: 1, cmd: "reset_ping_values", args: {} },
      { id: 2, cmd: "nope", args: { x: 1 } },
    ]);
    socket.fire("message", JSON.stringify({ id: 2, ok: false, error: "command nope not found" }));
    socket.fire("message", JSON.stringify({ event: "login_complete", payload: "skip" }));
    socket.fire("message", JSON.stringify({ id: 1, ok: true, value: null }));
    await expect(a).resolves.toBeNull();
    await expect(b).rejects.toBe("command nope not found");
    expect(events).toEqual([["login_complete", "skip", undefined]]);
  });

  it("rejects with the kind a reply names beside its error", async () => {
    const socket = new FakeSocket();
    socket.readyState = 1;
    const transport = createWebSocketTransport(socket, () => {});
    const a = transport.call("shell|fs.readTextFile", {}).catch((e: unknown) => e);
    const b = transport.call("shell|fs.readTextFile", {}).catch((e: unknown) => e);
    const text = "failed to open file at path /p/a.txt: No such file or directory (os error 2)";
    socket.fire("message", JSON.stringify({ id: 1, ok: false, error: text, kind: "not_found" }));
    socket.fire("message", JSON.stringify({ id: 2, ok: false, error: text }));
    const withKind = await a;
    expect(withKind).toBeInstanceOf(FileError);
    expect([(withKind as FileError).kind, (withKind as FileError).message]).toEqual(["not_found", text]);
    expect(await b).toBe(text);
  });

  it("reads a message of several lines in order, skipping a broken one", async () => {
    const socket = new FakeSocket();
    socket.readyState = 1;
    const events: unknown[] = [];
    const transport = createWebSocketTransport(socket, (e, p) => events.push([e, p]));
    const a = transport.call("ping", {});
    socket.fire(
      "message",
      [
        JSON.stringify({ event: "command:c1:stdout", payload: ["a", "b"] }),
        "{broken",
        JSON.stringify({ id: 1, ok: true, value: 7 }),
        JSON.stringify({ event: "command:c1:close", payload: { code: 0 } }),
        "",
      ].join("\n"),
    );
    await expect(a).resolves.toBe(7);
    expect(events).toEqual([
      ["command:c1:stdout", ["a", "b"]],
      ["command:c1:close", { code: 0 }],
    ]);
  });

  it("rejects pending and later calls once the connection closes", async () => {
    const socket = new FakeSocket();
    const transport = createWebSocketTransport(socket, () => {});
    const pending = transport.call("ping", { allowRetry: true });
    socket.fire("close");
    await expect(pending).rejects.toBe("connection to the host closed");
    await expect(transport.call("ping", {})).rejects.toBe("connection to the host closed");
  });
});

describe("raw entries for scripts", () => {
  it("reject with the text as the native side sent it", async () => {
    setTransport({ call: () => Promise.reject(new FileError("Text file busy (os error 26)", "busy")) });
    await expect(invokeService("fs.writeTextFile", {})).rejects.toBe("Text file busy (os error 26)");
    setTransport(null);
  });
});
