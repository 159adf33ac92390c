// Watching a file or folder for changes. Each watch reports to the calling window under
// "fileWatch:<id>" with the payload { paths: string[] }: the paths that changed (created,
// written, removed, moved, attributes) since the last event, sent once no change came for
// debounceMs (and at the latest after ten times that under constant change).
import { freshId } from "./bytes";
import { listen } from "./events";
import { callService } from "./shellServices";

export interface WatchEvent {
  paths: string[];
}

export interface WatchOptions {
  recursive?: boolean;
  debounceMs?: number;
}

export type UnwatchFn = () => Promise<void>;

export async function watch(
  path: string,
  onChange: (event: WatchEvent) => void,
  options: WatchOptions = {},
): Promise<UnwatchFn> {
  const id = freshId("watch");
  const unlisten = await listen<WatchEvent>(`fileWatch:${id}`, (e) => onChange(e.payload));
  try {
    await callService("fileWatch.watch", {
      path,
      id,
      recursive: options.recursive ?? false,
      debounceMs: options.debounceMs ?? 0,
    });
  } catch (err) {
    unlisten();
    throw err;
  }
  return async () => {
    unlisten();
    await callService("fileWatch.unwatch", { id });
  };
}
