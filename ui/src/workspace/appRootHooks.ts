// The app root's long-running parts: the queue of preference writes, the start sequence, the zoom
// keys, the passing global message and the debug log's clearing.
import { type MutableRefObject, useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { type AppEvent, type AppState, FRAME_MENU_EVENTS, menuEvent } from "../core/appFrame";
import { errorTextOf } from "../core/commands";
import { FileErrorKind, fileErrorKindOf } from "../core/fileErrors";
import { joinPath } from "../core/fileSystem";
import { DownloadOs, downloadOs } from "../core/fileTypes";
import { onCommit, track } from "../core/pendingEdits";
import { PreferenceWriteQueue } from "../core/preferenceWrites";
import { type UserPreferences, defaultUserPreferences } from "../core/preferences";
import { parseArchitecture, zoomAfterKey } from "../core/session";
import { DocPage, docsUrlOf } from "../core/web/serviceConfig";
import type { useCommands } from "../kit";
import { listen } from "../platform/events";
import { removeFile } from "../platform/fs";
import { openUrl } from "../platform/opener";
import { arch, platform } from "../platform/os";
import type { PreferenceUpdate } from "./contexts";
import { appStores } from "./services";
import { slots } from "./slots";

// Long enough for the reads of an editor that a tab switch opened to go first.
const PREFERENCE_WRITE_DELAY_MS = 250;

type Dispatch = (event: AppEvent) => void;

export function usePreferenceWrites(stateRef: MutableRefObject<AppState>, dispatch: Dispatch) {
  // Writes run one after another, each on the record its update gave, so two writers at once (a tab
  // switch and a dismissed tip, say) never undo each other. An update that needs no read-back shows
  // at once: a tab switch must not wait for the disk. Each update builds on the record the updates
  // before it left, even those still queued (closing the project, say), never on an older one.
  // Such an update is written a moment later, after the reads of the editor it opened, and a newer
  // one of the same project takes its place; any other write sends it first.
  const issuedUpdates = useRef(0);
  const queuedRecord = useRef<UserPreferences | undefined>(undefined);
  const writeUserPreference = useCallback(
    async ({ record, reload, seq }: { record: UserPreferences; reload: boolean; seq: number }) => {
      const { preferences } = await appStores();
      const written = await preferences.writeUserPreferences(record, reload);
      const latest = seq === issuedUpdates.current;
      if (latest) queuedRecord.current = undefined;
      if (!written.success) {
        console.error("Writing the user preferences failed.");
        return;
      }
      // A later update is already shown; the record read back here would hide it.
      if (reload && latest) dispatch({ type: "preferencesWritten", record: "data" in written ? written.data : record });
    },
    [dispatch],
  );
  const [preferenceWrites] = useState(
    () =>
      new PreferenceWriteQueue(writeUserPreference, (send) => {
        const timer = setTimeout(send, PREFERENCE_WRITE_DELAY_MS);
        return () => clearTimeout(timer);
      }),
  );
  // A held write goes at once when the window may be about to close: the pointer leaves it (for
  // the close button), it loses the focus, or the page goes away.
  useEffect(() => {
    const flush = () => preferenceWrites.flush();
    window.addEventListener("pagehide", flush);
    window.addEventListener("blur", flush);
    document.documentElement.addEventListener("mouseleave", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      window.removeEventListener("blur", flush);
      document.documentElement.removeEventListener("mouseleave", flush);
      flush();
    };
  }, [preferenceWrites]);
  useEffect(() => onCommit(() => preferenceWrites.flush()), [preferenceWrites]);
  const updateUserPreference = useCallback(
    (update: UserPreferences | PreferenceUpdate, reload: boolean) => {
      const seq = ++issuedUpdates.current;
      const base = queuedRecord.current ?? stateRef.current.userPreference ?? defaultUserPreferences();
      const record = typeof update === "function" ? update(base) : update;
      queuedRecord.current = record;
      if (reload) return track(preferenceWrites.now({ record, reload, seq }));
      dispatch({ type: "preferencesWritten", record });
      return track(preferenceWrites.later({ record, reload, seq }, record.lastOpenProject));
    },
    [stateRef, dispatch, preferenceWrites],
  );

  return updateUserPreference;
}

export function useStartSequence(commands: ReturnType<typeof useCommands>, dispatch: Dispatch) {
  // Start sequence: the steps run side by side.
  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const os = downloadOs(await platform(), await arch());
        if (os !== DownloadOs.MACOS && os !== DownloadOs.MACOS_INTEL) return;
        const reply = await commands.call("get_system_architecture");
        if (!reply.success) throw reply.error;
        if (live) dispatch({ type: "architecture", architecture: parseArchitecture(reply.data) });
      } catch (e) {
        console.error("The architecture probe failed:", e);
      }
    })();

    slots
      .checkCompanions((dependencies, notice) => {
        if (live) dispatch({ type: "dependencies", dependencies, notice });
      })
      .catch((e) => console.error("The companion-program check failed:", e))
      .finally(() => live && dispatch({ type: "dependencyCheckDone" }));

    const unlisteners = [
      ...FRAME_MENU_EVENTS.map((name) =>
        listen<unknown>(name, (e) => {
          const event = menuEvent(name, e.payload);
          if (event) dispatch(event);
        }),
      ),
      listen("documentation", () => {
        openUrl(docsUrlOf(DocPage.DOCS_HOME)).catch((e) =>
          toast.error(`The documentation could not be opened: ${errorTextOf(e)}`),
        );
      }),
    ];

    (async () => {
      try {
        const { preferences } = await appStores();
        const read = await preferences.readUserPreferences();
        const record = { ...read, tabPreferences: {}, expandPreferences: {} };
        // A start sequence that was already torn down must not write over later changes.
        if (!live) return;
        await preferences.writeUserPreferences(record, false);
        if (live) dispatch({ type: "preferencesRead", record });
      } catch (e) {
        console.error("Reading the user preferences failed:", e);
        if (live) dispatch({ type: "preferencesUnreadable" });
      }
    })();

    const online = () => dispatch({ type: "online", online: navigator.onLine });
    window.addEventListener("online", online);
    window.addEventListener("offline", online);
    online();
    return () => {
      live = false;
      unlisteners.forEach((u) => void u.then((f) => f()));
      window.removeEventListener("online", online);
      window.removeEventListener("offline", online);
    };
  }, [commands, dispatch]);
}

export function useZoomKeys(
  stateRef: MutableRefObject<AppState>,
  updateUserPreference: (update: UserPreferences | PreferenceUpdate, reload: boolean) => Promise<unknown>,
) {
  // Key presses that come while a write is in flight step from the pending value.
  const pendingZoom = useRef<number | undefined>(undefined);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { userPreference: prefs, zoomOverride, preferencesLoading } = stateRef.current;
      if (zoomOverride || preferencesLoading || !prefs) return;
      const next = zoomAfterKey(e, pendingZoom.current ?? prefs.zoomLevel);
      if (next === undefined) return;
      e.preventDefault();
      pendingZoom.current = next;
      void updateUserPreference({ ...(stateRef.current.userPreference ?? prefs), zoomLevel: next }, true).finally(
        () => {
          if (pendingZoom.current === next) pendingZoom.current = undefined;
        },
      );
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [stateRef, updateUserPreference]);
}

/** A message shown for a moment; a newer one takes its place and its time. */
export function useGlobalMessage(dispatch: Dispatch) {
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  return useCallback(
    (text: string, durationMs = 1500) => {
      clearTimeout(messageTimer.current);
      dispatch({ type: "globalMessage", text });
      messageTimer.current = setTimeout(() => dispatch({ type: "globalMessage", text: "" }), durationMs);
    },
    [dispatch],
  );
}

// A file or folder that is not there is what removal wanted anyway.
export const isMissing = (e: unknown) => fileErrorKindOf(e) === FileErrorKind.NOT_FOUND;

export function useClearDebugLog(dispatch: Dispatch) {
  return useCallback(async () => {
    try {
      const { appDataDir } = await appStores();
      await removeFile(joinPath(appDataDir, ".debug-logs"));
    } catch (e) {
      // Debug mode still starts; the old lines stay in the log that will be shared.
      if (!isMissing(e)) console.error("Clearing the debug log failed:", e);
    }
    dispatch({ type: "debugStarted" });
  }, [dispatch]);
}
