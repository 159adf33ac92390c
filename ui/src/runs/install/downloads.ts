// The downloads the status list shows. Listening starts with the setup, not with the list: the
// first "in-progress" often arrives before the list is on screen, and a percentage is shown
// only for an id that has received it.
import { type DownloadView, applyDownloadProgress, applyDownloadStatus, emptyDownloadView } from "../../core/install";
import { listen } from "../../platform/events";

let view: DownloadView = emptyDownloadView();
const subscribers = new Set<() => void>();
let started: Promise<unknown> | null = null;

function set(next: DownloadView) {
  if (next === view) return;
  view = next;
  for (const notify of [...subscribers]) notify();
}

/** Starts following download-status and download-progress (once per page). */
export function followDownloads(): Promise<unknown> {
  started ??= Promise.all([
    listen<unknown>("download-status", (e) => set(applyDownloadStatus(view, e.payload))),
    listen<unknown>("download-progress", (e) => set(applyDownloadProgress(view, e.payload))),
  ]);
  return started;
}

export const downloadView = (): DownloadView => view;

export function subscribeDownloads(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}
