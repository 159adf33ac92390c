import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Toaster, toast } from "sonner";
import { joinPath } from "../core/fileSystem";
import { DownloadOs, downloadOs } from "../core/fileTypes";
import { type UserPreferences, defaultUserPreferences } from "../core/preferences";
import { type Session, type SessionStep, applyLoginComplete, applySessionCheck, chooseScreen, initialSession, parseArchitecture, zoomAfterKey } from "../core/session";
import { DocPage, docsUrlOf } from "../core/web/serviceConfig";
import { CODE_FONT, KitThemeProvider, LoadingScreen, registerFileIcons, registerKitIcons, setKitUsageSink } from "../kit";
import { listen } from "../platform/events";
import { removeDir, removeFile } from "../platform/fs";
import { invokeCommand } from "../platform/invoke";
import { openUrl } from "../platform/opener";
import { arch, platform, relaunchApp } from "../platform/os";
import {
  DebugModeContext,
  FileTreeVersionContext,
  GlobalMessageContext,
  NotificationContext,
  type NotificationType,
  ReloadVersionContext,
  UserContext,
  UserPreferenceContext,
  ZoomOverrideContext,
} from "./contexts";
import { appStores, webClient } from "./services";
import { type DependencyEntry, type SetupNotice, analytics, slots } from "./slots";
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
      style={{ position: "fixed", top: 10, right: 12, zIndex: 1000001, padding: "8px 16px", borderRadius: 8, background: dark ? "rgba(0,0,0,.72)" : "rgba(90,90,90,.72)", color: "#fff", fontFamily: CODE_FONT, fontSize: 22, pointerEvents: "none" }}
    >
      {text}
    </div>
  );
}

function Toasts({ theme, children }: { theme: "dark" | "light"; children: ReactNode }) {
  const notify = useMemo(() => ({ notify: ({ type, title }: { type: NotificationType; title: string }) => void toast[type](title) }), []);
  return (
    <NotificationContext.Provider value={notify}>
      <Toaster position="top-right" visibleToasts={3} closeButton richColors theme={theme} />
      {children}
    </NotificationContext.Provider>
  );
}

/** The interface's root: shared state and providers, start sequence and the choice of screen. */
export function AppRoot() {
  const [session, setSession] = useState<Session>(initialSession);
  const sessionRef = useRef(session);
  const [userPreference, setUserPreference] = useState<UserPreferences | undefined>(undefined);
  const prefRef = useRef(userPreference);
  const [preferencesLoading, setPreferencesLoading] = useState(true);
  const [dependencies, setDependencies] = useState<DependencyEntry[]>(() => slots.initialDependencies());
  const [dependencyCheckDone, setDependencyCheckDone] = useState(false);
  const [setupNotice, setSetupNotice] = useState<SetupNotice>({});
  const [reloadVersion, setReloadVersion] = useState(1);
  const [fileTreeVersion, setFileTreeVersion] = useState(0);
  const [debugMode, setDebugMode] = useState(false);
  const debugRef = useRef(false);
  const [debugDialog, setDebugDialog] = useState<{ mode: "start" | "share" | undefined; payload: string }>({ mode: undefined, payload: "" });
  const [issueDialog, setIssueDialog] = useState({ open: false, payload: "" });
  const [resetDialog, setResetDialog] = useState(false);
  const [aboutDialog, setAboutDialog] = useState(false);
  const [zoomOverride, setZoomOverride] = useState(false);
  const [globalMessage, setGlobalMessage] = useState("");
  const [architecture, setArchitecture] = useState<{ systemArch: string; appArch: string; mismatch: boolean } | undefined>(undefined);
  const [offline, setOffline] = useState(false);
  const [checkStarted, setCheckStarted] = useState(false);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const applyStep = useCallback((step: SessionStep) => {
    sessionRef.current = step.session;
    setSession(step.session);
    if (step.identify) {
      try {
        analytics.identifyUser(step.identify);
      } catch (e) {
        console.error("Identifying the analytics user failed:", e);
      }
    }
  }, []);

  const runSessionCheck = useCallback(async () => {
    setCheckStarted(true);
    await invokeCommand("reset_ping_values", {}).catch(() => undefined);
    const check = await webClient.fetchSessionUser();
    applyStep(applySessionCheck(sessionRef.current, check));
  }, [applyStep]);

  const showGlobalMessage = useCallback((text: string, durationMs = 1500) => {
    clearTimeout(messageTimer.current);
    setGlobalMessage(text);
    messageTimer.current = setTimeout(() => setGlobalMessage(""), durationMs);
  }, []);

  const holdPreferences = useCallback((record: UserPreferences) => {
    prefRef.current = record;
    setUserPreference(record);
  }, []);

  const updateUserPreference = useCallback(
    async (record: UserPreferences, reload: boolean) => {
      const { preferences } = await appStores();
      const before = prefRef.current?.zoomLevel;
      const written = await preferences.writeUserPreferences(record, reload);
      if (!written.success) {
        console.error("Writing the user preferences failed.");
        return;
      }
      const data = "data" in written ? written.data : record;
      holdPreferences(data);
      if (data.zoomLevel !== before && data.zoomLevel) {
        applyDocumentZoom(data.zoomLevel / 100);
        showGlobalMessage(`${data.zoomLevel}%`);
      }
    },
    [holdPreferences, showGlobalMessage],
  );

  const closeProject = useCallback(() => {
    const current = prefRef.current ?? defaultUserPreferences();
    return updateUserPreference({ ...current, lastOpenProject: "" }, true);
  }, [updateUserPreference]);

  // Start sequence: the steps run side by side.
  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const os = downloadOs(await platform(), await arch());
        if (os !== DownloadOs.MACOS && os !== DownloadOs.MACOS_INTEL) return;
        const reply = await invokeCommand<string>("get_system_architecture", {});
        if (live) setArchitecture(parseArchitecture(reply));
      } catch (e) {
        console.error("The architecture probe failed:", e);
      }
    })();

    slots
      .checkCompanions((list, notice) => {
        if (!live) return;
        setDependencies(list);
        if (notice) setSetupNotice(notice);
      })
      .catch((e) => console.error("The companion-program check failed:", e))
      .finally(() => live && setDependencyCheckDone(true));

    const unlisteners = [
      listen<unknown>("login_complete", (e) => {
        const step = applyLoginComplete(sessionRef.current, e.payload);
        applyStep(step);
        if (step.recheck) void runSessionCheck();
      }),
      listen("close_project", closeProject),
      listen("open_project", closeProject),
      listen<string>("report_issue", (e) => setIssueDialog({ open: true, payload: String(e.payload ?? "") })),
      listen("documentation", () => void openUrl(docsUrlOf(DocPage.DOCS_HOME)).catch(() => undefined)),
      listen("reset_dependency", () => setResetDialog(true)),
      listen("enable_debug_mode", async () => {
        if (!debugRef.current) {
          const { appDataDir } = await appStores();
          await removeFile(joinPath(appDataDir, ".debug-logs")).catch(() => undefined);
          debugRef.current = true;
          setDebugMode(true);
        }
        setDebugDialog({ mode: "start", payload: "" });
      }),
      listen<string>("share_debug_logs", (e) => {
        debugRef.current = false;
        setDebugMode(false);
        setDebugDialog({ mode: "share", payload: String(e.payload ?? "") });
      }),
      listen("about", () => setAboutDialog(true)),
    ];

    (async () => {
      try {
        const { preferences } = await appStores();
        const read = await preferences.readUserPreferences();
        const record = { ...read, tabPreferences: {}, expandPreferences: {} };
        // A start sequence that was already torn down must not write over later changes.
        if (!live) return;
        await preferences.writeUserPreferences(record, false);
        if (!live) return;
        holdPreferences(record);
        if (record.zoomLevel) applyDocumentZoom(record.zoomLevel / 100);
      } catch (e) {
        console.error("Reading the user preferences failed:", e);
        if (live) holdPreferences(defaultUserPreferences());
      } finally {
        if (live) setPreferencesLoading(false);
      }
    })();

    const online = () => setOffline(!navigator.onLine);
    window.addEventListener("online", online);
    window.addEventListener("offline", online);
    online();
    return () => {
      live = false;
      unlisteners.forEach((u) => void u.then((f) => f()));
      window.removeEventListener("online", online);
      window.removeEventListener("offline", online);
    };
  }, [applyStep, closeProject, holdPreferences, runSessionCheck]);

  useEffect(() => {
    void runSessionCheck();
  }, [reloadVersion, runSessionCheck]);

  // While a recording forces 100 %, the preference's zoom waits.
  useEffect(() => {
    if (zoomOverride) applyDocumentZoom(1);
    else if (prefRef.current?.zoomLevel) applyDocumentZoom(prefRef.current.zoomLevel / 100);
  }, [zoomOverride]);

  // Key presses that come while a write is in flight step from the pending value.
  const pendingZoom = useRef<number | undefined>(undefined);
  const zoomState = useRef({ zoomOverride, preferencesLoading });
  zoomState.current = { zoomOverride, preferencesLoading };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const prefs = prefRef.current;
      if (zoomState.current.zoomOverride || zoomState.current.preferencesLoading || !prefs) return;
      const next = zoomAfterKey(e, pendingZoom.current ?? prefs.zoomLevel);
      if (next === undefined) return;
      e.preventDefault();
      pendingZoom.current = next;
      void updateUserPreference({ ...(prefRef.current ?? prefs), zoomLevel: next }, true).finally(() => {
        if (pendingZoom.current === next) pendingZoom.current = undefined;
      });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [updateUserPreference]);

  const theme = userPreference?.theme ?? "dark";
  const dependenciesComplete = dependencyCheckDone && dependencies.every((d) => d.completed);
  const screen = chooseScreen({
    architectureMismatch: !!architecture?.mismatch,
    hasPreferences: !!userPreference,
    preferencesLoading,
    offline: offline && checkStarted,
    sessionState: session.state,
    dependenciesComplete,
    lastOpenProject: userPreference?.lastOpenProject ?? "",
  });

  const reloadDependencies = async () => {
    const { appDataDir } = await appStores();
    await removeDir(joinPath(appDataDir, ".dependencies"), { recursive: true }).catch(() => undefined);
    await relaunchApp().catch((e) => console.error("Relaunch failed:", e));
  };

  let body: ReactNode;
  switch (screen.kind) {
    case "architecture":
      body = <ArchitectureWarning systemArch={architecture?.systemArch ?? ""} appArch={architecture?.appArch ?? ""} />;
      break;
    case "spinner":
      body = <LoadingScreen />;
      break;
    case "loading":
      body = <LoadingScreen error={screen.error} onReload={() => setReloadVersion((v) => v + 1)} />;
      break;
    case "dependencies":
      body = (
        <LoadingScreen message={setupNotice.message ?? "Checking dependencies..."} error={setupNotice.error} reloadLabel="Reload" onReload={() => void reloadDependencies()}>
          <slots.CompanionStatusList dependencies={dependencies} />
        </LoadingScreen>
      );
      break;
    case "signIn":
      body = <SignInScreen state={session.state === "forbidden" ? "forbidden" : "logged_out"} message={session.message} />;
      break;
    case "project":
      body = <ProjectSetupScreen />;
      break;
    case "welcome":
      body = <WelcomeScreen />;
      break;
  }

  const prefValue = useMemo(() => ({ userPreference: userPreference ?? defaultUserPreferences(), updateUserPreference }), [userPreference, updateUserPreference]);

  return (
    <UserContext.Provider value={{ user: session.user }}>
      <ZoomOverrideContext.Provider value={{ zoomOverride, setZoomOverride }}>
        <GlobalMessageContext.Provider value={{ showGlobalMessage }}>
          <DebugModeContext.Provider value={{ debugMode }}>
            <ReloadVersionContext.Provider value={{ reloadVersion, setReloadVersion }}>
              <UserPreferenceContext.Provider value={prefValue}>
                <Toasts theme={theme}>
                  <FileTreeVersionContext.Provider value={{ fileTreeVersion, setFileTreeVersion }}>
                    <slots.FeatureHistoryProvider>
                      <slots.ApiImportProvider>
                        <KitThemeProvider mode={theme}>
                          <div key={`qzp_app_${reloadVersion}`} style={{ height: "100%" }}>
                            {body}
                            <slots.ReportIssueDialog open={issueDialog.open} payload={issueDialog.payload} onClose={() => setIssueDialog({ open: false, payload: "" })} />
                            <slots.ResetDependenciesDialog open={resetDialog} onClose={() => setResetDialog(false)} onCloseProject={closeProject} />
                            <slots.DebugModeDialog mode={debugDialog.mode} payload={debugDialog.payload} onClose={() => setDebugDialog({ mode: undefined, payload: "" })} />
                            <AboutDialog open={aboutDialog} onClose={() => setAboutDialog(false)} />
                            {globalMessage && <GlobalMessageBanner text={globalMessage} dark={theme === "dark"} />}
                          </div>
                        </KitThemeProvider>
                      </slots.ApiImportProvider>
                    </slots.FeatureHistoryProvider>
                  </FileTreeVersionContext.Provider>
                </Toasts>
              </UserPreferenceContext.Provider>
            </ReloadVersionContext.Provider>
          </DebugModeContext.Provider>
        </GlobalMessageContext.Provider>
      </ZoomOverrideContext.Provider>
    </UserContext.Provider>
  );
}
