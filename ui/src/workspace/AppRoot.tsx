import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { type AppEffect, type AppEvent, type AppState, appStep, initialAppState, screenOf } from "../core/appFrame";
import { errorTextOf } from "../core/commands";
import { joinPath } from "../core/fileSystem";
import { CODE_FONT, LoadingScreen, registerFileIcons, registerKitIcons, setKitUsageSink, useCommands } from "../kit";
import { removeDir } from "../platform/fs";
import type { Screen } from "../core/session";
import { relaunchApp } from "../platform/os";
import { setDarkTheme } from "../platform/windowService";
import { AppProviders } from "./AppProviders";
import {
  isMissing,
  useClearDebugLog,
  useGlobalMessage,
  usePreferenceWrites,
  useStartSequence,
  useZoomKeys,
} from "./appRootHooks";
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

/** The screen the frame's state chooses. */
function screenBody(
  kind: Screen["kind"],
  { architecture, setupNotice, dependencies }: Pick<AppState, "architecture" | "setupNotice" | "dependencies">,
  session: Pick<AppState["session"], "state" | "message">,
  loadingError: string | undefined,
  dispatch: (event: AppEvent) => void,
) {
  switch (kind) {
    case "architecture":
      return <ArchitectureWarning systemArch={architecture?.systemArch ?? ""} appArch={architecture?.appArch ?? ""} />;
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
}

/** The interface's root: the frame state, the start sequence, the menu events and the choice of screen. */
export function AppRoot() {
  const commands = useCommands();
  const [state, setState] = useState(() => initialAppState(slots.initialDependencies()));
  // Handlers that run outside a render (native events, key presses, awaited steps) read this.
  const stateRef = useRef(state);
  const runEffect = useRef<(effect: AppEffect) => void>(() => undefined);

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

  const showGlobalMessage = useGlobalMessage(dispatch);
  const updateUserPreference = usePreferenceWrites(stateRef, dispatch);

  const clearDebugLog = useClearDebugLog(dispatch);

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

  useStartSequence(commands, dispatch);

  useEffect(() => {
    void runSessionCheck();
  }, [state.reloadVersion, runSessionCheck]);

  useZoomKeys(stateRef, updateUserPreference);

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
  const body = useMemo(
    () =>
      screenBody(
        screen.kind,
        { architecture, setupNotice, dependencies },
        { state: session.state, message: session.message },
        loadingError,
        dispatch,
      ),
    [screen.kind, loadingError, architecture, setupNotice, dependencies, session.state, session.message, dispatch],
  );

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
