// The app's wiring of the pure clients to the native side.
import { PreferenceStore } from "../core/preferences";
import { ProjectFs } from "../core/projectFs";
import { WebClient, fetchHttpClient } from "../core/web/client";
import { serviceConfig } from "../core/web/serviceConfig";
import { commands } from "../platform/commands";
import { watch } from "../platform/fileWatch";
import { openPath } from "../platform/opener";
import { appDataDir } from "../platform/path";
import { ShellFileSystem } from "../platform/projectFsAdapter";

export const webClient = new WebClient(
  fetchHttpClient((input, init) => fetch(input, init)),
  commands,
  serviceConfig,
);

let stores: Promise<{ pfs: ProjectFs; preferences: PreferenceStore; appDataDir: string }> | null = null;

/** The project file access and preference store, made once the data directory is known. */
export function appStores() {
  stores ??= appDataDir().then((dir) => {
    const pfs = new ProjectFs({ fs: new ShellFileSystem(), commands, appDataDir: dir, openPath, watch });
    return { pfs, preferences: new PreferenceStore(pfs), appDataDir: dir };
  });
  return stores;
}
