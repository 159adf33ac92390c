import { FileError } from "../core/fileErrors";
import { SERVICE_PREFIX } from "./shellServices";
import { getTransport } from "./transport";

// Raw entries kept for end-to-end scripts and WebDriver sessions (main.tsx); the interface
// itself calls `commands` (platform/commands.ts) and the typed service clients.

// Scripts see the error value as the native side sends it: the text, not the interface's error.
const asSent = (error: unknown): never => {
  throw error instanceof FileError ? error.message : error;
};

/** Resolves with the reply value or rejects with the error value. */
export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return getTransport().call(cmd, args).catch(asSent) as Promise<T>;
}

export { SERVICE_PREFIX };

export function invokeService<T = unknown>(service: string, args: Record<string, unknown> = {}): Promise<T> {
  return getTransport()
    .call(SERVICE_PREFIX + service, args)
    .catch(asSent) as Promise<T>;
}
