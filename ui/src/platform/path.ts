// The path service. join rejects an absolute component after the first instead of
// silently restarting from it.
import { invokeService } from "./invoke";

export function join(...paths: string[]): Promise<string> {
  return invokeService<string>("path.join", { paths });
}

export function sep(): Promise<string> {
  return invokeService<string>("path.sep");
}

/** The user data directory joined with the application identifier. */
export function appDataDir(): Promise<string> {
  return invokeService<string>("path.appDataDir");
}

/** The user cache directory joined with the application identifier; rejects without a home. */
export function appCacheDir(): Promise<string> {
  return invokeService<string>("path.appCacheDir");
}

export function dirname(path: string): Promise<string> {
  return invokeService<string>("path.dirname", { path });
}

/** The last component, without ext when it ends with it. */
export function basename(path: string, ext?: string): Promise<string> {
  return invokeService<string>("path.basename", ext === undefined ? { path } : { path, ext });
}
