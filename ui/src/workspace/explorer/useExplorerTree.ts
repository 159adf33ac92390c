// What one explorer tree shows and does beside its rows: the tree read (or taken from the cache)
// with its open folders, and the answers to the file menu's changes.
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { expandedPathsOf, keepTypedFiles } from "../../core/explorer";
import { joinPath, lastComponent } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { moveExpandedPaths, removeOpenPaths, renameOpenPaths } from "../../core/openFiles";
import type { FileNode } from "../../core/projectFs";
import {
  FeatureHistoryContext,
  FileOpenContext,
  FileTreeVersionContext,
  NotificationContext,
  ProjectContext,
  ProjectFsContext,
  ReloadVersionContext,
  UserPreferenceContext,
} from "../contexts";
import { followMove } from "./treeOps";
import { ExplorerTreeCacheContext, type LoadedTree, type TreeRequest } from "./treeCache";

export interface ExplorerTreeProps {
  /** Folder parts for the tree; a first part "APP_DIR" is the application data directory. */
  folderParts: string[];
  rootName?: string;
  /** A single file below the folder: one entry instead of a tree. */
  singleFile?: string;
  fileTypes: readonly FileType[];
  /** A click on a file; the default opens it in a tab. */
  onFileClick?: (entry: FileEntry) => void;
  onFolderClick?: (entry: FileEntry) => void;
  hideOptions?: boolean;
  allowAllFiles?: boolean;
  hideEmptyDir?: boolean;
  expandAll?: boolean;
  showEmptyState?: boolean;
  selected?: string;
  /** Where expanded folders are remembered; pickers leave it out. */
  explorerId?: string;
  testId?: string;
  /** With all files allowed: list only the files of `fileTypes` (and their folders). */
  onlyTypedFiles?: boolean;
}

const featureStem = (name: string) => (name.endsWith(".feature.vqmx") ? name.slice(0, -".feature.vqmx".length) : name);

/** The tree's root (undefined while read, null for none) and its open folders. */
export function useExplorerTreeRoot(props: ExplorerTreeProps) {
  const {
    folderParts,
    rootName,
    singleFile,
    fileTypes,
    allowAllFiles = false,
    hideEmptyDir = false,
    expandAll = false,
    explorerId,
    onlyTypedFiles,
  } = props;
  const pfs = useContext(ProjectFsContext);
  const { fileTreeVersion } = useContext(FileTreeVersionContext);
  const { userPreference } = useContext(UserPreferenceContext);
  const cache = useContext(ExplorerTreeCacheContext);
  const partsKey = folderParts.join("\u0000");
  const typesKey = fileTypes.join(",");

  const savedExpanded = useMemo(() => {
    const rec = explorerId ? userPreference.expandPreferences?.[explorerId] : undefined;
    return rec?.default ?? [];
    // Read once per load: toggles update the set directly.
  }, [explorerId, fileTreeVersion]);

  // No kinds at all asks for every file; a list holding only folders would list none.
  const request: TreeRequest | undefined = useMemo(
    () =>
      singleFile !== undefined
        ? undefined
        : {
            folderParts,
            types:
              fileTypes.length === 0 || fileTypes.includes(FileType.DIR)
                ? [...fileTypes]
                : [FileType.DIR, ...fileTypes],
            expandPreferences: savedExpanded,
            allowAllFiles,
            hideEmptyDir,
            expandAll,
          },
    [partsKey, typesKey, singleFile, savedExpanded, allowAllFiles, hideEmptyDir, expandAll],
  );
  // A folder not made yet is an empty root: its heading, menu and "New" make it with the first file.
  const rootOf = (tree: LoadedTree): FileNode | null =>
    tree.success || tree.root !== ""
      ? {
          name: rootName ?? lastComponent(tree.root),
          path: tree.root,
          key: tree.root,
          links: !tree.success ? [] : onlyTypedFiles ? keepTypedFiles(tree.files, fileTypes) : tree.files,
          type: FileType.DIR,
          isExpanded: true,
        }
      : null;
  const openOf = (tree: LoadedTree) => {
    const open = expandedPathsOf(tree.files);
    open.add(tree.root);
    return open;
  };
  // A kept tree shows at once, folders open as they were left.
  const kept = cache && request ? cache.get(request, fileTreeVersion) : undefined;
  const [root, setRoot] = useState<FileNode | undefined | null>(() => (kept ? rootOf(kept.tree) : undefined));
  const [expanded, setExpanded] = useState<Set<string>>(() =>
    kept ? (kept.expanded ?? openOf(kept.tree)) : new Set(),
  );
  const shownVersion = useRef(kept ? fileTreeVersion : -1);

  useEffect(() => {
    if (cache && request) cache.setExpanded(request, expanded);
  }, [cache, request, expanded]);

  useEffect(() => {
    if (!cache || !request) return;
    return cache.subscribe(request, (tree) => setRoot(rootOf(tree)));
  }, [cache, request]);

  useEffect(() => {
    if (!pfs) return;
    let live = true;
    (async () => {
      if (singleFile !== undefined || !request) {
        setRoot(undefined);
        const dir =
          folderParts[0] === "APP_DIR"
            ? joinPath(pfs.env.appDataDir, ...folderParts.slice(1))
            : joinPath(...folderParts);
        const path = joinPath(dir, singleFile ?? "");
        const node: FileNode = {
          name: lastComponent(path),
          path,
          key: path,
          links: [],
          type: fileTypes[0],
          isExpanded: false,
        };
        if (live) setRoot({ name: "", path: dir, key: dir, links: [node], type: FileType.DIR, isExpanded: true });
        return;
      }
      const hit = cache?.get(request, fileTreeVersion);
      if (hit) {
        if (shownVersion.current !== fileTreeVersion) {
          shownVersion.current = fileTreeVersion;
          setRoot(rootOf(hit.tree));
          setExpanded(hit.expanded ?? openOf(hit.tree));
        }
        return;
      }
      setRoot(undefined);
      const tree = cache
        ? await cache.load(request, fileTreeVersion)
        : await pfs
            .loadTree(request.types, request.expandPreferences, allowAllFiles, hideEmptyDir, expandAll, folderParts)
            .catch(() => ({ success: false, files: [] as FileNode[], root: "" }));
      if (!live) return;
      shownVersion.current = fileTreeVersion;
      setRoot(rootOf(tree));
      if (tree.success || tree.root !== "") setExpanded(openOf(tree));
    })();
    return () => {
      live = false;
    };
  }, [pfs, request, fileTreeVersion]);

  return { root, expanded, setExpanded };
}

/** The explorer's answers to a file created, renamed, deleted or duplicated through its menu. */
export function useTreeFileEvents(refresh: () => void) {
  const pfs = useContext(ProjectFsContext);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { notify } = useContext(NotificationContext);
  const { setReloadVersion } = useContext(ReloadVersionContext);
  const project = useContext(ProjectContext);
  const featureHistory = useContext(FeatureHistoryContext);
  const prefRef = useRef(userPreference);
  prefRef.current = userPreference;
  const writePrefs = (next: object) => void updateUserPreference((latest) => ({ ...latest, ...next }), false);
  const events = {
    onCreated: (entry: FileEntry) => {
      refresh();
      if (entry.type !== FileType.DIR) onFileOpen(entry);
    },
    onRenamed: (from: FileEntry, to: FileEntry, warning?: string, changed?: string[]) => {
      const moved = renameOpenPaths(prefRef.current, from.path, to.path, (e, path) => ({
        ...e,
        path,
        key: path,
        name: e.path === from.path ? to.name : e.name,
      }));
      writePrefs(from.type === FileType.DIR ? moveExpandedPaths(moved, from.path, to.path) : moved);
      if (warning) notify({ type: "warning", title: warning });
      if (pfs)
        void followMove(pfs, project, from, to.path).then((w) =>
          w.forEach((title) => notify({ type: "warning", title })),
        );
      // An open editor of a rewritten file holds the old text: it reads the file again.
      const open = new Set((prefRef.current.openFiles ?? []).map((f) => f.path));
      if (changed?.some((p) => open.has(p))) setReloadVersion((v) => v + 1);
      // A feature's generation history follows it.
      if (from.type === FileType.FEATURE)
        void featureHistory.renameFeatureHistory(to.path, featureStem(from.name), featureStem(to.name));
      refresh();
    },
    onDeleted: (entry: FileEntry) => {
      if (entry.type === FileType.FEATURE) void featureHistory.deleteFeatureHistory(entry.path);
      const removed = removeOpenPaths(prefRef.current, entry.path);
      writePrefs(entry.type === FileType.DIR ? moveExpandedPaths(removed, entry.path, undefined) : removed);
      if (pfs)
        void followMove(pfs, project, entry, undefined).then((w) =>
          w.forEach((title) => notify({ type: "warning", title })),
        );
      refresh();
    },
    onDuplicated: (entry: FileEntry, source?: FileEntry) => {
      if (entry.type === FileType.FEATURE && source)
        void featureHistory
          .setFeatureHistory(entry.path, "DUPLICATED_FEATURE", { featureName: featureStem(source.name) })
          .then((r) => !r.success && notify({ type: "warning", title: `History not written: ${r.error}` }));
      refresh();
      if (entry.type !== FileType.UNKNOWN) onFileOpen(entry);
    },
  };
  return events;
}
