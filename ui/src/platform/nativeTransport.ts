import { deliverNativeEvent } from "./events";
import { setTransport } from "./transport";
import { createWebKitTransport, type PageIpc } from "./webkitTransport";
import { createWebSocketTransport } from "./websocketTransport";

declare global {
  interface Window {
    __kestrionIpc?: PageIpc;
  }
}

/** Relay address of end-to-end runs: the page's own server, path /relay. */
export function relayUrl(loc: Location): string {
  return `${loc.protocol === "https:" ? "wss" : "ws"}://${loc.host}/relay`;
}

/**
 * Installs the transport this build was made for and routes native events to the event bus.
 * Returns false when the page runs outside its host (no message entry).
 */
export function installNativeTransport(): boolean {
  if (__KESTRION_TRANSPORT__ === "websocket") {
    const socket = new WebSocket(relayUrl(window.location));
    setTransport(createWebSocketTransport(socket, deliverNativeEvent));
    return true;
  }
  if (__KESTRION_TRANSPORT__ === "webkit") {
    const ipc = window.__kestrionIpc;
    if (!ipc) return false;
    setTransport(createWebKitTransport(ipc, window as unknown as Record<string, unknown>));
    ipc.onEvent(deliverNativeEvent);
    return true;
  }
  return false;
}
