import { describe, expect, it } from "vitest";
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
