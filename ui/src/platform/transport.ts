// How a call reaches the native side. The build picks the transport (WebKit message handler
// in the app, a WebSocket relay to kestrion-host in end-to-end runs); unit tests install an
// in-memory one with setTransport.
export interface Transport {
  /**
   * Sends one message and resolves with the reply value or rejects with the error value (a
   * `FileError` when the reply names a kind).
   */
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

let current: Transport | null = null;

export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function getTransport(): Transport {
  if (!current) throw new Error("no transport to the native side is installed");
  return current;
}
