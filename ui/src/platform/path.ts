// The path service. join rejects an absolute component after the first instead of
// silently restarting from it.
import { callService } from "./shellServices";

export function join(...paths: string[]): Promise<string> {
  return callService("path.join", { paths });
}

export function sep(): Promise<string> {
  return callService("path.sep");
}

/** The user data directory joined with the application identifier. */
export function appDataDir(): Promise<string> {
  return callService("path.appDataDir");
}

/** The user cache directory joined with the application identifier; rejects without a home. */
export function appCacheDir(): Promise<string> {
  return callService("path.appCacheDir");
}

export function dirname(path: string): Promise<string> {
  return callService("path.dirname", { path });
}

/** The last component, without ext when it ends with it. */
export function basename(path: string, ext?: string): Promise<string> {
  return callService("path.basename", ext === undefined ? { path } : { path, ext });
}
