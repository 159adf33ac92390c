// The AI client's sockets: the page's WebSocket, and the token read through the web client.
import { AiClient, type AiSocketFactory } from "../core/ai/socket";
import type { WebClient } from "../core/web/client";
import { serviceConfig } from "../core/web/serviceConfig";

type SocketClass = new (url: string) => {
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  send(text: string): void;
  close(): void;
};

export function webSocketFactory(
  Socket: SocketClass = globalThis.WebSocket as unknown as SocketClass,
): AiSocketFactory {
  return (url, events) => {
    const ws = new Socket(url);
    ws.onopen = () => events.onOpen();
    ws.onmessage = (ev) => events.onMessage(typeof ev.data === "string" ? ev.data : String(ev.data));
    ws.onerror = () => events.onError();
    ws.onclose = () => events.onClose();
    return ws;
  };
}

export function aiClientOf(web: WebClient, Socket?: SocketClass): AiClient {
  return new AiClient({
    baseUrl: () => serviceConfig().aiWebSockerUrl,
    accessToken: () => web.accessToken(),
    connect: webSocketFactory(Socket),
  });
}
