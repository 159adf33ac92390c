// The frame's shared state handed to every screen: one provider per context, values kept
// stable between renders so a change of one does not re-render the readers of the others.
import { type ReactNode, useMemo } from "react";
import { Toaster, toast } from "sonner";
import type { AppEvent, AppState, NumberUpdate } from "../core/appFrame";
import type { UserPreferences } from "../core/preferences";
import { defaultUserPreferences } from "../core/preferences";
import { KitThemeProvider } from "../kit";
import {
  DebugModeContext,
  FileTreeVersionContext,
  GlobalMessageContext,
  NotificationContext,
  type NotificationType,
  type PreferenceUpdate,
  ReloadVersionContext,
  UserContext,
  UserPreferenceContext,
  ZoomOverrideContext,
} from "./contexts";
import { slots } from "./slots";

function Toasts({ theme, children }: { theme: "dark" | "light"; children: ReactNode }) {
  const notify = useMemo(
    () => ({ notify: ({ type, title }: { type: NotificationType; title: string }) => void toast[type](title) }),
    [],
  );
  return (
    <NotificationContext.Provider value={notify}>
      <Toaster position="top-right" visibleToasts={3} closeButton richColors theme={theme} />
      {children}
    </NotificationContext.Provider>
  );
}

export interface AppProvidersProps {
  state: AppState;
  dispatch: (event: AppEvent) => void;
  showGlobalMessage: (text: string, durationMs?: number) => void;
  updateUserPreference: (record: UserPreferences | PreferenceUpdate, reload: boolean) => Promise<void>;
  children: ReactNode;
}

export function AppProviders({
  state,
  dispatch,
  showGlobalMessage,
  updateUserPreference,
  children,
}: AppProvidersProps) {
  const { session, zoomOverride, debugMode, reloadVersion, fileTreeVersion, userPreference } = state;
  const theme = userPreference?.theme ?? "dark";
  const user = useMemo(() => ({ user: session.user }), [session.user]);
  const zoom = useMemo(
    () => ({ zoomOverride, setZoomOverride: (on: boolean) => dispatch({ type: "zoomOverride", on }) }),
    [zoomOverride, dispatch],
  );
  const message = useMemo(() => ({ showGlobalMessage }), [showGlobalMessage]);
  const debug = useMemo(() => ({ debugMode }), [debugMode]);
  const reload = useMemo(
    () => ({ reloadVersion, setReloadVersion: (update: NumberUpdate) => dispatch({ type: "reloadVersion", update }) }),
    [reloadVersion, dispatch],
  );
  const prefs = useMemo(
    () => ({ userPreference: userPreference ?? defaultUserPreferences(), updateUserPreference }),
    [userPreference, updateUserPreference],
  );
  const tree = useMemo(
    () => ({
      fileTreeVersion,
      setFileTreeVersion: (update: NumberUpdate) => dispatch({ type: "fileTreeVersion", update }),
    }),
    [fileTreeVersion, dispatch],
  );
  return (
    <UserContext.Provider value={user}>
      <ZoomOverrideContext.Provider value={zoom}>
        <GlobalMessageContext.Provider value={message}>
          <DebugModeContext.Provider value={debug}>
            <ReloadVersionContext.Provider value={reload}>
              <UserPreferenceContext.Provider value={prefs}>
                <Toasts theme={theme}>
                  <FileTreeVersionContext.Provider value={tree}>
                    <slots.FeatureHistoryProvider>
                      <slots.ApiImportProvider>
                        <KitThemeProvider mode={theme}>{children}</KitThemeProvider>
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
