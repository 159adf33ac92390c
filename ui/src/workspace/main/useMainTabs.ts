// The tab area's long-running parts: the stored editor settings, the project's environments, the
// keys and menu events of the tabs, the strip's wheel and the editors fetched ahead.
import { type Dispatch, type SetStateAction, useContext, useEffect, useRef, useState } from "react";
import type { FileEntry, FileType } from "../../core/fileTypes";
import type { EditorPreferences } from "../../core/preferences";
import { ProjectLayout } from "../../core/project";
import { listen } from "../../platform/events";
import { cancelMemoryRelease, releaseMemorySoon } from "../../platform/memory";
import { FileOpenContext, GlobalMessageContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { preloadEditor } from "../editorRegistry";
import { commitPendingEdits } from "../pendingEdits";
import { appStores } from "../services";
import { CLOSE_COMMIT_LIMIT_MS } from "../windowClose";

export interface EnvironmentRecord {
  name: string;
  isLocal?: boolean;
}

export function useEditorPreference() {
  const [editorPreference, setEditorPreference] = useState<EditorPreferences | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void appStores()
      .then((s) => s.preferences.readEditorPreferences())
      .catch(() => ({}))
      .then((p) => live && setEditorPreference(p));
    return () => {
      live = false;
    };
  }, []);
  return [editorPreference, setEditorPreference] as const;
}

/** The project's environments; the first start picks the default one. */
export function useEnvironments(projectPath: string) {
  const pfs = useContext(ProjectFsContext);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const [environments, setEnvironments] = useState<EnvironmentRecord[]>([]);
  const prefRef = useRef(userPreference);
  prefRef.current = userPreference;
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void pfs
      .readJsonFile<{ environments?: EnvironmentRecord[]; default?: string }>(
        ProjectLayout.environmentsFile,
        [projectPath],
        true,
      )
      .then((r) => {
        if (!live || !r.success) return;
        const list = Array.isArray(r.data.environments)
          ? r.data.environments.filter((e) => e && typeof e.name === "string")
          : [];
        setEnvironments(list);
        const fallback = r.data.default ?? list[0]?.name;
        if (!prefRef.current.environment && fallback)
          void updateUserPreference((latest) => ({ ...latest, environment: fallback }), false);
      });
    return () => {
      live = false;
    };
  }, [pfs, projectPath, updateUserPreference]);
  return environments;
}

/** Keys and the native menu's events; the active tab is read when the key comes. */
export function useTabKeys(
  active: FileEntry | undefined,
  setQuickOpen: Dispatch<SetStateAction<boolean>>,
  setNewFile: Dispatch<SetStateAction<boolean>>,
) {
  const { onFileClose } = useContext(FileOpenContext);
  const { showGlobalMessage } = useContext(GlobalMessageContext);
  const activeRef = useRef(active);
  activeRef.current = active;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      switch (e.code) {
        case "KeyP":
        case "KeyO":
          e.preventDefault();
          setQuickOpen(true);
          break;
        case "KeyW": {
          if (e.shiftKey) return; // the window's own shortcut
          e.preventDefault();
          // The tab goes once what its focused field holds is written.
          const tab = activeRef.current;
          if (tab) void commitPendingEdits({ limitMs: CLOSE_COMMIT_LIMIT_MS }).then(() => onFileClose(tab));
          break;
        }
        case "KeyS":
          e.preventDefault();
          void commitPendingEdits({ restoreFocus: true }).then((landed) => {
            if (landed) showGlobalMessage("Changes are auto saved");
          });
          break;
        case "KeyN":
          e.preventDefault();
          setNewFile(true);
          break;
      }
    };
    // Capture: a layer above the tabs (a callout, a dialog's focus trap) may stop the key's bubbling.
    window.addEventListener("keydown", onKey, true);
    const offs = [listen("open_file", () => setQuickOpen(true)), listen("new_file", () => setNewFile(true))];
    return () => {
      window.removeEventListener("keydown", onKey, true);
      offs.forEach((u) => void u.then((f) => f()));
    };
  }, [onFileClose, showGlobalMessage, setQuickOpen, setNewFile]);
}

/** The strip has no scrollbar: a plain wheel turn moves it sideways. */
export function useSidewaysWheel() {
  const strip = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (e.deltaX !== 0 || e.deltaY === 0 || el.scrollWidth <= el.clientWidth) return;
      e.preventDefault();
      el.scrollBy({ left: e.deltaMode === WheelEvent.DOM_DELTA_LINE ? e.deltaY * 20 : e.deltaY, behavior: "instant" });
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);
  return strip;
}

/**
 * Once the last tab is closed, what the editors used is given back (a project opened with none
 * is not); a tab opened before that calls it off.
 */
export function useReleaseWhenAllClosed(openCount: number) {
  const hadTabs = useRef(false);
  useEffect(() => {
    if (openCount === 0 && hadTabs.current) releaseMemorySoon();
    if (openCount > 0) cancelMemoryRelease();
    hadTabs.current = openCount > 0;
  }, [openCount]);
}

/** The code of each open tab's editor is fetched ahead, so a first switch to a tab never waits for it. */
export function usePreloadedEditors(openFiles: readonly FileEntry[]) {
  const openKinds = [...new Set(openFiles.map((f) => f.type))].sort().join(" ");
  useEffect(() => {
    for (const kind of openKinds.split(" ")) if (kind) preloadEditor(kind as FileType);
  }, [openKinds]);
}
