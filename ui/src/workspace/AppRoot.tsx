import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PreferenceUpdate } from "./contexts";
import { toast } from "sonner";
import {
  type AppEffect,
  type AppEvent,
  FRAME_MENU_EVENTS,
  appStep,
  initialAppState,
  menuEvent,
  screenOf,
} from "../core/appFrame";
import { errorTextOf } from "../core/commands";
import { joinPath } from "../core/fileSystem";
import { DownloadOs, downloadOs } from "../core/fileTypes";
import { onCommit, track } from "../core/pendingEdits";
import { PreferenceWriteQueue } from "../core/preferenceWrites";
import { type UserPreferences, defaultUserPreferences } from "../core/preferences";
import { parseArchitecture, zoomAfterKey } from "../core/session";
import { DocPage, docsUrlOf } from "../core/web/serviceConfig";
import { CODE_FONT, LoadingScreen, registerFileIcons, registerKitIcons, setKitUsageSink, useCommands } from "../kit";
import { listen } from "../platform/events";
import { removeDir, removeFile } from "../platform/fs";
import { openUrl } from "../platform/opener";
import { arch, platform, relaunchApp } from "../platform/os";
import { setDarkTheme } from "../platform/windowService";
import { AppProviders } from "./AppProviders";
import { appStores, webClient } from "./services";
import { analytics, slots } from "./slots";
import { AboutDialog } from "./start/AboutDialog";
import { ArchitectureWarning } from "./start/ArchitectureWarning";
import { ProjectSetupScreen } from "./start/ProjectSetupScreen";
import { SignInScreen } from "./start/SignInScreen";
import { WelcomeScreen } from "./start/WelcomeScreen";

registerKitIcons();
registerFileIcons();
setKitUsageSink((name, properties) => analytics.trackEvent(name, properties));

function applyDocumentZoom(factor: number) {
  (document.documentElement.style as CSSStyleDeclaration & { zoom: string }).zoom = String(factor);
}

function GlobalMessageBanner({ text, dark }: { text: string; dark: boolean }) {
  return (
    <div
      data-testid="global-message"
      style={{
        position: "fixed",
        top: 10,
        right: 12,
        zIndex: 1000001,
        padding: "8px 16px",
        borderRadius: 8,
        background: dark ? "rgba(0,0,0,.72)" : "rgba(90,90,90,.72)",
        color: "#fff",
        fontFamily: CODE_FONT,
        fontSize: 22,
        pointerEvents: "none",
      }}
    >
      {text}
    </div>
  );
}

// Long enough for the reads of an editor that a tab switch opened to go first.
const PREFERENCE_WRITE_DELAY_MS = 250;

// A file or folder that is not there is what removal wanted anyway.
const isMissing = (e: unknown) => errorTextOf(e).includes("(os error 2)");

async function reloadDependencies() {
  try {
    const { appDataDir } = await appStores();
    await removeDir(joinPath(appDataDir, ".dependencies"), { recursive: true });
  } catch (e) {
    // Restarting over the old programs would only check them again; say why nothing changed.
    if (!isMissing(e)) {
      toast.error(`The companion programs could not be removed: ${errorTextOf(e)}`);
      return;
    }
  }
  await relaunchApp().catch((e) => toast.error(`The app could not restart: ${errorTextOf(e)}`));
}

/** The interface's root: the frame state, the start sequence, the menu events and the choice of screen. */
export function AppRoot() {
  const commands = useCommands();
  const [state, setState] = useState(() => initialAppState(slots.initialDependencies()));
  // Handlers that run outside a render (native events, key presses, awaited steps) read this.
  const stateRef = useRef(state);
  const runEffect = useRef<(effect: AppEffect) => void>(() => undefined);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const dispatch = useCallback((event: AppEvent) => {
    const step = appStep(stateRef.current, event);
    stateRef.current = step.state;
    setState(step.state);
    for (const effect of step.effects) runEffect.current(effect);
  }, []);

  const runSessionCheck = useCallback(async () => {
    dispatch({ type: "sessionCheckStarted" });
    const reset = await commands.call("reset_ping_values");
    // The check below still decides the session; a failed reset only leaves the native
    // heartbeat's failure count where it was.
    if (!reset.success) console.error("Resetting the session heartbeat failed:", reset.error);
    dispatch({ type: "sessionChecked", check: await webClient.fetchSessionUser() });
  }, [commands, dispatch]);

  const showGlobalMessage = useCallback(
    (text: string, durationMs = 1500) => {
      clearTimeout(messageTimer.current);
      dispatch({ type: "globalMessage", text });
      messageTimer.current = setTimeout(() => dispatch({ type: "globalMessage", text: "" }), durationMs);
    },
    [dispatch],
  );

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
    [dispatch, preferenceWrites],
  );

  const clearDebugLog = useCallback(async () => {
    try {
      const { appDataDir } = await appStores();
      await removeFile(joinPath(appDataDir, ".debug-logs"));
    } catch (e) {
      // Debug mode still starts; the old lines stay in the log that will be shared.
      if (!isMissing(e)) console.error("Clearing the debug log failed:", e);
    }
    dispatch({ type: "debugStarted" });
  }, [dispatch]);

  runEffect.current = (effect: AppEffect) => {
    switch (effect.type) {
      case "identifyUser":
        try {
          analytics.identifyUser(effect.id);
        } catch (e) {
          console.error("Identifying the analytics user failed:", e);
        }
        return;
      case "sessionCheck":
        void runSessionCheck();
        return;
      case "writePreferences":
        void updateUserPreference(effect.record, effect.reload);
        return;
      case "applyZoom":
        applyDocumentZoom(effect.factor);
        return;
      case "showGlobalMessage":
        showGlobalMessage(effect.text);
        return;
      case "clearDebugLog":
        void clearDebugLog();
        return;
    }
  };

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

  useEffect(() => {
    void runSessionCheck();
  }, [state.reloadVersion, runSessionCheck]);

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
  }, [updateUserPreference]);

  const {
    session,
    architecture,
    setupNotice,
    dependencies,
    issueDialog,
    resetDialog,
    debugDialog,
    aboutDialog,
    globalMessage,
    reloadVersion,
  } = state;
  const theme = state.userPreference?.theme ?? "dark";
  // The native menu bar follows the theme; a shell without a window (the host in a browser) has none to draw.
  useEffect(() => void setDarkTheme(theme === "dark").catch(() => undefined), [theme]);
  const screen = screenOf(state);
  const loadingError = screen.kind === "loading" ? screen.error : undefined;
  // Awaitable, so Reset Dependencies relaunches only after the closed project is written.
  const closeProject = useCallback(async () => {
    await updateUserPreference((current) => ({ ...current, lastOpenProject: "" }), true);
  }, [updateUserPreference]);

  // The screen and the dialogs are built again only when what they show changes: a preference
  // change (a tab switch, say) reaches only the readers of the preferences.
  const body = useMemo(() => {
    switch (screen.kind) {
      case "architecture":
        return (
          <ArchitectureWarning systemArch={architecture?.systemArch ?? ""} appArch={architecture?.appArch ?? ""} />
        );
      case "spinner":
        return <LoadingScreen />;
      case "loading":
        return (
          <LoadingScreen
            error={loadingError}
            onReload={() => dispatch({ type: "reloadVersion", update: (v) => v + 1 })}
          />
        );
      case "dependencies":
        return (
          <LoadingScreen
            message={setupNotice.message ?? "Checking dependencies..."}
            error={setupNotice.error}
            reloadLabel="Reload"
            onReload={() => void reloadDependencies()}
          >
            <slots.CompanionStatusList dependencies={dependencies} />
          </LoadingScreen>
        );
      case "signIn":
        return (
          <SignInScreen state={session.state === "forbidden" ? "forbidden" : "logged_out"} message={session.message} />
        );
      case "project":
        return <ProjectSetupScreen />;
      case "welcome":
        return <WelcomeScreen />;
    }
  }, [screen.kind, loadingError, architecture, setupNotice, dependencies, session.state, session.message, dispatch]);

  const dialogs = useMemo(
    () => (
      <>
        <slots.ReportIssueDialog
          open={issueDialog.open}
          payload={issueDialog.payload}
          onClose={() => dispatch({ type: "issueDialog", open: false })}
        />
        <slots.ResetDependenciesDialog
          open={resetDialog}
          onClose={() => dispatch({ type: "resetDialog", open: false })}
          onCloseProject={closeProject}
        />
        <slots.DebugModeDialog
          mode={debugDialog.mode}
          payload={debugDialog.payload}
          onClose={() => dispatch({ type: "debugDialogClosed" })}
        />
        <AboutDialog open={aboutDialog} onClose={() => dispatch({ type: "aboutDialog", open: false })} />
      </>
    ),
    [issueDialog, resetDialog, debugDialog, aboutDialog, closeProject, dispatch],
  );

  return (
    <AppProviders
      state={state}
      dispatch={dispatch}
      showGlobalMessage={showGlobalMessage}
      updateUserPreference={updateUserPreference}
    >
      <div key={`qzp_app_${reloadVersion}`} style={{ height: "100%" }}>
        {body}
        {dialogs}
        {globalMessage && <GlobalMessageBanner text={globalMessage} dark={theme === "dark"} />}
      </div>
    </AppProviders>
  );
}
