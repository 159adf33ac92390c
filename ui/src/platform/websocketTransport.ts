import { withKind } from "../core/fileErrors";
import type { Transport } from "./transport";

type EventHandler = (event: string, payload: unknown, windowLabel?: string) => void;

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/** The minimal WebSocket surface used here, so tests can pass a fake. */
export interface SocketLike {
  readyState: number;
  send(data: string): void;
  addEventListener(type: "open" | "close" | "message", listener: (ev: { data?: unknown }) => void): void;
}

/**
 * The end-to-end transport: the lines of kestrion-host over a WebSocket relay.
 * Sends `{id, cmd, args}`; receives `{id, ok, value | error, kind?}` and `{event, payload, window}`,
 * one per line of a message.
 */
export function createWebSocketTransport(socket: SocketLike, onEvent: EventHandler): Transport {
  const OPEN = 1;
  let nextId = 1;
  let closed = false;
  const pending = new Map<number, Pending>();
  const queue: string[] = [];

  socket.addEventListener("open", () => {
    for (const line of queue.splice(0)) socket.send(line);
  });
  socket.addEventListener("close", () => {
    closed = true;
    for (const p of pending.values()) p.reject("connection to the host closed");
    pending.clear();
  });
  const receive = (text: string) => {
    let msg: Record<string, unknown>;
    try {
      msg = JSON.parse(text) as Record<string, unknown>;
    } catch {
      return;
    }
    if (!msg || typeof msg !== "object") return;
    if (typeof msg.event === "string") {
      onEvent(msg.event, msg.payload, typeof msg.window === "string" ? msg.window : undefined);
      return;
    }
    const id = typeof msg.id === "number" ? msg.id : -1;
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (msg.ok === true) p.resolve(msg.value);
    else p.reject(withKind(msg.error, msg.kind));
  };
  // The relay may join several host lines into one message, one per line and in order.
  socket.addEventListener("message", (ev) => {
    if (typeof ev.data !== "string") return;
    if (!ev.data.includes("\n")) return receive(ev.data);
    for (const line of ev.data.split("\n")) if (line !== "") receive(line);
  });

  return {
    call(cmd, args) {
      if (closed) return Promise.reject("connection to the host closed");
      const id = nextId++;
      const line = JSON.stringify({ id, cmd, args });
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        if (socket.readyState === OPEN) socket.send(line);
        else queue.push(line);
      });
    },
  };
}
