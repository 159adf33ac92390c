// The open-tab state of a project session: which files have tabs, which one is active and which
// navigation item is selected. Pure reductions; the workspace writes what they return.
import { type FileEntry, FileType, FileTypeTable } from "./fileTypes";
import type { ProjectSessionPreferences } from "./preferences";
import { NavigationModel } from "./project";

export const DEFAULT_NAV_TAB = "test_case";

export interface OpenFilesChange {
  /** The record to write; the same object when nothing changed. */
  next: ProjectSessionPreferences;
  changed: boolean;
  /** The tab to scroll into view. */
  scrollTo?: string;
}

/** The navigation item id that shows files of the entry's kind, when there is one. */
export function navTabOf(entry: FileEntry): string | undefined {
  const key = FileTypeTable[entry.type]?.navItem;
  return key ? NavigationModel[key]?.id : undefined;
}

export function setActiveFile(prefs: ProjectSessionPreferences, entry: FileEntry): OpenFilesChange {
  const nav = navTabOf(entry) ?? prefs.activeNavTab;
  return { next: { ...prefs, lastActiveFile: entry, activeNavTab: nav }, changed: true };
}

export function openFile(prefs: ProjectSessionPreferences, entry: FileEntry): OpenFilesChange {
  const open = prefs.openFiles ?? [];
  let next = prefs;
  if (prefs.lastActiveFile?.path !== entry.path || prefs.lastActiveFile?.name !== entry.name)
    next = { ...next, lastActiveFile: entry };
  const nav = navTabOf(entry);
  if (nav !== undefined && nav !== next.activeNavTab) next = { ...next, activeNavTab: nav };
  // Diff tabs all share one pseudo path, so they are told apart by name.
  const present =
    entry.type === FileType.GIT_DIFF
      ? open.some((f) => f.name === entry.name)
      : open.some((f) => f.path === entry.path);
  if (!present) next = { ...next, openFiles: [...open, entry] };
  return { next, changed: next !== prefs, scrollTo: entry.path };
}

export function closeFile(prefs: ProjectSessionPreferences, entry: FileEntry): OpenFilesChange {
  const open = prefs.openFiles ?? [];
  const remaining =
    entry.type === FileType.GIT_DIFF
      ? open.filter((f) => !(f.path === entry.path && f.name === entry.name))
      : open.filter((f) => f.path !== entry.path);
  const active = prefs.lastActiveFile;
  const wasActive =
    active !== undefined &&
    active.path === entry.path &&
    (entry.type !== FileType.GIT_DIFF || active.name === entry.name);
  let next: ProjectSessionPreferences = { ...prefs, openFiles: remaining };
  if (wasActive) next = { ...next, lastActiveFile: remaining.length > 0 ? remaining[remaining.length - 1] : undefined };
  if (entry.type === FileType.WHITE_BOARD) next = { ...next, activeNavTab: DEFAULT_NAV_TAB };
  return { next, changed: true };
}

export type TabMenuAction = "closeAll" | "closeOthers" | "closeToRight";

/** The three entries of a tab's options menu. */
export function applyTabMenu(
  prefs: ProjectSessionPreferences,
  action: TabMenuAction,
  selected: FileEntry,
): ProjectSessionPreferences {
  const open = prefs.openFiles ?? [];
  switch (action) {
    case "closeAll":
      return { ...prefs, openFiles: [], lastActiveFile: undefined };
    case "closeOthers":
      return { ...prefs, openFiles: [selected], lastActiveFile: selected };
    case "closeToRight": {
      const at = open.findIndex((f) => f.path === selected.path);
      return { ...prefs, openFiles: at < 0 ? open : open.slice(0, at + 1), lastActiveFile: selected };
    }
  }
}

/**
 * After a rename on disk: every tab at or below the old path points below the new one. A
 * folder's rename moves all tabs inside it.
 */
export function renameOpenPaths(
  prefs: ProjectSessionPreferences,
  oldPath: string,
  newPath: string,
  rename: (entry: FileEntry, path: string) => FileEntry,
): ProjectSessionPreferences {
  const move = (entry: FileEntry): FileEntry => {
    if (entry.path === oldPath) return rename(entry, newPath);
    if (entry.path.startsWith(oldPath + "/")) return rename(entry, newPath + entry.path.slice(oldPath.length));
    return entry;
  };
  return {
    ...prefs,
    openFiles: (prefs.openFiles ?? []).map(move),
    lastActiveFile: prefs.lastActiveFile && move(prefs.lastActiveFile),
  };
}

/** After a delete: tabs at or below the path go; a removed active tab gives way to the first one left. */
export function removeOpenPaths(prefs: ProjectSessionPreferences, path: string): ProjectSessionPreferences {
  const gone = (entry: FileEntry) => entry.path === path || entry.path.startsWith(path + "/");
  const remaining = (prefs.openFiles ?? []).filter((f) => !gone(f));
  const active = prefs.lastActiveFile && gone(prefs.lastActiveFile) ? remaining[0] : prefs.lastActiveFile;
  return { ...prefs, openFiles: remaining, lastActiveFile: active };
}

/** The tab's label: the name without ".vqmx", or "Untitled". */
export function tabLabel(entry: FileEntry): string {
  const name = entry.name.split(".vqmx").join("");
  return name === "" ? "Untitled" : name;
}

/** After a folder rename or delete: the remembered expanded folders at or below it move or go. */
export function moveExpandedPaths(
  prefs: ProjectSessionPreferences,
  oldPath: string,
  newPath: string | undefined,
): ProjectSessionPreferences {
  const all = prefs.expandPreferences;
  if (!all) return prefs;
  const next: Record<string, Record<string, string[]>> = {};
  for (const [explorer, trees] of Object.entries(all)) {
    next[explorer] = {};
    for (const [tree, paths] of Object.entries(trees)) {
      next[explorer][tree] = paths.flatMap((p) => {
        const below = p === oldPath || p.startsWith(oldPath + "/");
        if (!below) return [p];
        return newPath === undefined ? [] : [newPath + p.slice(oldPath.length)];
      });
    }
  }
  return { ...prefs, expandPreferences: next };
}
