import { getTransport } from "./transport";

/** The interface's single path to the 60 native commands. */
export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return getTransport().call(cmd, args) as Promise<T>;
}

/** Shell services travel under reserved names that never collide with the commands. */
export const SERVICE_PREFIX = "shell|";

export function invokeService<T = unknown>(service: string, args: Record<string, unknown> = {}): Promise<T> {
  return getTransport().call(SERVICE_PREFIX + service, args) as Promise<T>;
}
