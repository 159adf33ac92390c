import { withKind } from "../core/fileErrors";
import type { Transport } from "./transport";

/** What the document-start script of the desktop shell installs as `window.__kestrionIpc`. */
export interface PageIpc {
  readonly windowLabel: string;
  postMessage(message: Record<string, unknown>): void;
  onEvent(handler: (event: string, payload: unknown, windowLabel?: string) => void): void;
}

type CallbackHost = Record<string, unknown>;

function randomId(): number {
  const buf = new Uint32Array(1);
  crypto.getRandomValues(buf);
  return buf[0];
}

/**
 * The desktop transport: each call registers two one-shot callbacks on the window under fresh
 * numeric ids and posts `{cmd, callback, error, ...args}`; the native side fires one of them,
 * the error one with the failure's kind as a second argument when it has one.
 */
export function createWebKitTransport(ipc: PageIpc, host: CallbackHost, nextId: () => number = randomId): Transport {
  const freshId = (): number => {
    for (;;) {
      const id = nextId();
      if (!(`_${id}` in host)) return id;
    }
  };
  return {
    call(cmd, args) {
      return new Promise((resolve, reject) => {
        const callback = freshId();
        host[`_${callback}`] = true; // reserve before drawing the second id
        const error = freshId();
        const cleanup = () => {
          delete host[`_${callback}`];
          delete host[`_${error}`];
        };
        host[`_${callback}`] = (value: unknown) => {
          cleanup();
          resolve(value);
        };
        host[`_${error}`] = (value: unknown, kind?: unknown) => {
          cleanup();
          reject(withKind(value, kind));
        };
        try {
          ipc.postMessage({ ...args, cmd, callback, error });
        } catch (err) {
          cleanup();
          reject(err instanceof Error ? err.message : String(err));
        }
      });
    },
  };
}
