// The workspace of an open project: shared state for the editors, navigation and explorer on
// the left, tabs and the editor area on the right.
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { closeFile, openFile, setActiveFile } from "../../core/openFiles";
import type { ProjectConfig } from "../../core/project";
import type { UserPreferences } from "../../core/preferences";
import type { ProjectFs } from "../../core/projectFs";
import { LoadingScreen, useTheme } from "../../kit";
import { type LoadedOnUse, loadedOnUse } from "../../kit/loadedOnUse";
import {
  AgentReportContext,
  type ChildHandle,
  ClipboardContext,
  type ClipboardEntry,
  DEFAULT_NAV_TAB,
  EMPTY_CLIPBOARD,
  FULL_SCREEN_RECORDER_MODES,
  FileOpenContext,
  HighlightContext,
  NavTabContext,
  ProjectFsContext,
  RecorderContext,
  RunContext,
  UserPreferenceContext,
  initialRunState,
} from "../contexts";
import { appStores } from "../services";
import { slots } from "../slots";
import { useHighlight, useRecorder } from "./useMainScreen";
import { useStateRecord } from "./useStateRecord";

const workspaceLook = {
  waiting: () => <LoadingScreen message="Opening workspace..." />,
  failed: (message: string) => <LoadingScreen error={`The workspace could not be loaded: ${message}`} />,
};
const NavigationBar = loadedOnUse(() => import("../explorer/NavigationBar"), workspaceLook);
const MainTabs = loadedOnUse(() => import("./MainTabs"), workspaceLook);

/**
 * The workspace's modules, fetched side by side while the project's stores open. One after
 * another they were a chain of Suspense fallbacks, and React holds content back for 300 ms after
 * the last fallback showed.
 */
const preloadWorkspace = () =>
  Promise.allSettled(
    [NavigationBar, MainTabs, slots.AiAgentProvider, slots.GitProvider].map((s) =>
      (s as Partial<LoadedOnUse<object>>).preload?.(),
    ),
  );

/** Scrolls a tab into view once it is on screen. */
export function scrollTabIntoView(path: string, delayMs = 200) {
  setTimeout(
    () => document.getElementById("file-tab-item-" + path)?.scrollIntoView({ block: "nearest", inline: "nearest" }),
    delayMs,
  );
}

export default function MainScreen({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const [pfs, setPfs] = useState<ProjectFs | undefined>(undefined);
  const prefRef = useRef(userPreference);
  prefRef.current = userPreference;

  useEffect(() => {
    let live = true;
    // A module that failed shows its error where it is drawn.
    void Promise.all([appStores(), preloadWorkspace()]).then(([s]) => live && setPfs(s.pfs));
    return () => {
      live = false;
    };
  }, []);

  // The chosen navigation item shows at once; the stored preferences follow once written (every
  // change of it goes through `write`, and a record landing late must not undo a newer choice).
  const [navTabNow, setNavTabNow] = useState<string | undefined>(undefined);

  // Tab changes read the newest preferences, so two quick opens do not drop one another.
  const write = useCallback(
    (change: { next: object; changed: boolean }) => {
      if (!change.changed) return;
      const record: UserPreferences = { ...prefRef.current, ...change.next };
      prefRef.current = record;
      if (record.activeNavTab !== undefined) setNavTabNow(record.activeNavTab);
      void updateUserPreference((latest) => ({ ...latest, ...change.next }), false);
    },
    [updateUserPreference],
  );

  const fileOpen = useMemo(
    () => ({
      setActiveFile: (entry: FileEntry) => write(setActiveFile(prefRef.current, entry)),
      onFileOpen: (entry: FileEntry) => {
        const change = openFile(prefRef.current, entry);
        write(change);
        if (change.scrollTo) scrollTabIntoView(change.scrollTo);
      },
      onFileClose: (entry: FileEntry) => write(closeFile(prefRef.current, entry)),
    }),
    [write],
  );

  const activeNavTab = navTabNow ?? userPreference.activeNavTab ?? DEFAULT_NAV_TAB;
  const navTab = useMemo(
    () => ({
      activeNavTab,
      // Compared with the item shown: the stored record may still be an earlier write's.
      setActiveNavTab: (id: string) => write({ next: { activeNavTab: id }, changed: id !== activeNavTab }),
    }),
    [activeNavTab, write],
  );

  const highlightValue = useHighlight();

  const [clipboard, setClipboard] = useState<ClipboardEntry>(EMPTY_CLIPBOARD);
  const clipboardValue = useMemo(() => ({ clipboard, setClipboard }), [clipboard]);

  const [run] = useStateRecord(initialRunState);
  const [agentReportServerChild, setAgentReportServerChild] = useState<ChildHandle | undefined>(undefined);
  const agentValue = useMemo(() => ({ agentReportServerChild, setAgentReportServerChild }), [agentReportServerChild]);

  const recorderValue = useRecorder(pfs);

  const { recorderMode } = recorderValue;
  const recording = recorderMode !== undefined && FULL_SCREEN_RECORDER_MODES.includes(recorderMode);
  // Built again only when the layout changes: a change of one context reaches only its readers.
  const layout = useMemo(
    () => (
      <div
        data-testid="workspace"
        style={{ height: "100vh", display: "flex", background: palette.mainBg, overflow: "hidden" }}
      >
        <slots.AiAgentProvider>
          <slots.GitProvider>
            {recording ? (
              <slots.RecorderDialog />
            ) : (
              <>
                <NavigationBar project={project} />
                <MainTabs project={project} />
              </>
            )}
          </slots.GitProvider>
        </slots.AiAgentProvider>
        {project.mode !== "agent" && <slots.AiAssistantPanel />}
      </div>
    ),
    [palette, project, recording],
  );
  const recorderSession = useMemo(() => <slots.RecorderSession />, []);

  if (!pfs) return <LoadingScreen message="Opening workspace..." />;
  return (
    <ProjectFsContext.Provider value={pfs}>
      <NavTabContext.Provider value={navTab}>
        <FileOpenContext.Provider value={fileOpen}>
          <RecorderContext.Provider value={recorderValue}>
            {recorderSession}
            <AgentReportContext.Provider value={agentValue}>
              <RunContext.Provider value={run}>
                <HighlightContext.Provider value={highlightValue}>
                  <ClipboardContext.Provider value={clipboardValue}>{layout}</ClipboardContext.Provider>
                </HighlightContext.Provider>
              </RunContext.Provider>
            </AgentReportContext.Provider>
          </RecorderContext.Provider>
        </FileOpenContext.Provider>
      </NavTabContext.Provider>
    </ProjectFsContext.Provider>
  );
}
