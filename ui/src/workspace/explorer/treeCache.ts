// The side explorer's trees, kept while the workspace is open: choosing an item again shows its
// tree at once. Each kept tree watches its folder and takes in only the entries that changed;
// a new file-tree version reads every tree again.
import { createContext } from "react";
import { findTreeNode, treeEntersFolder, treeFileKind, treeListsName, withTreeNode } from "../../core/explorer";
import { lastComponent, parentDir } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import type { FileNode, ProjectFs } from "../../core/projectFs";

export interface TreeRequest {
  folderParts: readonly string[];
  types: readonly FileType[];
  expandPreferences: readonly string[];
  allowAllFiles: boolean;
  hideEmptyDir: boolean;
  expandAll: boolean;
}

export interface LoadedTree {
  success: boolean;
  files: FileNode[];
  root: string;
}

export type WatchFn = (
  path: string,
  onChange: (event: { paths: string[] }) => void,
  options: { recursive: boolean; debounceMs: number },
) => Promise<() => Promise<void>>;

/** More changes than this at once read the whole tree again. */
const MAX_CHANGES = 200;
const WATCH_DEBOUNCE_MS = 250;

interface Entry {
  version: number;
  request: TreeRequest;
  tree: LoadedTree;
  expanded?: Set<string>;
  listeners: Set<(tree: LoadedTree) => void>;
  changed: Set<string>;
  applying?: Promise<void>;
  unwatch?: Promise<(() => Promise<void>) | undefined>;
  dropped: boolean;
}

export const treeKeyOf = (r: TreeRequest) =>
  [r.folderParts.join("\u0000"), r.types.join(","), r.allowAllFiles, r.hideEmptyDir, r.expandAll].join("\u0001");

const asRoot = (tree: LoadedTree): FileNode => ({
  name: lastComponent(tree.root),
  path: tree.root,
  key: tree.root,
  links: tree.files,
  type: FileType.DIR,
  isExpanded: true,
});

export class ExplorerTreeCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly pfs: ProjectFs,
    private readonly watch?: WatchFn,
  ) {}

  /** The kept tree of the request, when it was read at this file-tree version. */
  get(request: TreeRequest, version: number): { tree: LoadedTree; expanded?: Set<string> } | undefined {
    const e = this.entries.get(treeKeyOf(request));
    return e && e.version === version ? { tree: e.tree, expanded: e.expanded } : undefined;
  }

  async load(request: TreeRequest, version: number): Promise<LoadedTree> {
    const key = treeKeyOf(request);
    const tree = await this.read(request);
    const old = this.entries.get(key);
    if (old && old.version > version) return tree;
    if (old) this.drop(old);
    const entry: Entry = {
      version,
      request,
      tree,
      listeners: old?.listeners ?? new Set(),
      changed: new Set(),
      dropped: false,
    };
    this.entries.set(key, entry);
    if (tree.success && this.watch) {
      entry.unwatch = this.watch(tree.root, (e) => this.changed(entry, e.paths), {
        recursive: true,
        debounceMs: WATCH_DEBOUNCE_MS,
      }).catch(() => undefined);
    }
    return tree;
  }

  /** Remembers the folders a tree shows open, for the next time it is shown. */
  setExpanded(request: TreeRequest, expanded: Set<string>) {
    const e = this.entries.get(treeKeyOf(request));
    if (e) e.expanded = expanded;
  }

  /** Calls `listener` with the tree each time changes on disk were taken in. */
  subscribe(request: TreeRequest, listener: (tree: LoadedTree) => void): () => void {
    const key = treeKeyOf(request);
    let e = this.entries.get(key);
    if (!e) {
      // Subscribed before the first read ends: the entry made by `load` takes the listener over.
      e = {
        version: -1,
        request,
        tree: { success: false, files: [], root: "" },
        listeners: new Set(),
        changed: new Set(),
        dropped: true,
      };
      this.entries.set(key, e);
    }
    const listeners = e.listeners;
    listeners.add(listener);
    return () => listeners.delete(listener);
  }

  /** Stops every watch. */
  dispose() {
    for (const e of this.entries.values()) this.drop(e);
    this.entries.clear();
  }

  /** Waits until the changes reported so far are taken in (for tests). */
  async settled(): Promise<void> {
    for (const e of this.entries.values()) await e.applying;
  }

  private drop(e: Entry) {
    e.dropped = true;
    void e.unwatch?.then((stop) => stop?.().catch(() => undefined));
  }

  private read(r: TreeRequest): Promise<LoadedTree> {
    return this.pfs
      .loadTree(r.types, r.expandPreferences, r.allowAllFiles, r.hideEmptyDir, r.expandAll, r.folderParts)
      .catch(() => ({ success: false, files: [], root: "" }));
  }

  private changed(e: Entry, paths: string[]) {
    if (e.dropped) return;
    for (const p of paths) e.changed.add(p);
    const run = async () => {
      await e.applying;
      if (e.dropped || e.changed.size === 0) return;
      const paths = [...e.changed];
      e.changed.clear();
      const tree = await this.apply(e, paths);
      if (e.dropped || tree === e.tree) return;
      e.tree = tree;
      for (const l of e.listeners) l(tree);
    };
    e.applying = run().catch(() => undefined);
  }

  /** The entry's tree with the changed paths taken in. */
  private async apply(e: Entry, paths: string[]): Promise<LoadedTree> {
    const { tree, request } = e;
    if (paths.includes(tree.root)) return this.read(request);
    let root = asRoot(tree);
    // Only entries of folders the tree shows matter (writes in snapshot folders do not).
    const all = new Set(paths);
    const inside = paths.filter(
      (p) =>
        p.startsWith(tree.root + "/") &&
        (findTreeNode(root, p) !== undefined ||
          findTreeNode(root, parentDir(p)) !== undefined ||
          all.has(parentDir(p))),
    );
    if (inside.length === 0) return tree;
    // Under hideEmptyDir a change can show or hide folders further up: read it all again.
    if (inside.length > MAX_CHANGES || request.hideEmptyDir) return this.read(request);
    // Parents before children: a new folder's read already holds what was found inside it.
    inside.sort((a, b) => a.length - b.length);
    const present = await Promise.all(inside.map((p) => this.pfs.exists(p)));
    for (let i = 0; i < inside.length; i++) {
      const path = inside[i];
      const node = findTreeNode(root, path);
      if (node && !present[i]) {
        root = withTreeNode(root, path, undefined);
        continue;
      }
      if (node || !present[i]) continue;
      const parent = findTreeNode(root, parentDir(path));
      const name = lastComponent(path);
      if (!parent || parent.type !== FileType.DIR || !treeListsName(name)) continue;
      const added = await this.entryOf(request, path, name);
      if (added) root = withTreeNode(root, path, added);
    }
    return root.links === tree.files ? tree : { ...tree, files: root.links };
  }

  private async entryOf(r: TreeRequest, path: string, name: string): Promise<FileNode | undefined> {
    if (await this.pfs.fs.isDir(path).catch(() => false)) {
      if (!treeEntersFolder(name, r.allowAllFiles)) return undefined;
      const sub = await this.pfs.readFileTree(path, r.types, [], r.allowAllFiles, r.hideEmptyDir, r.expandAll);
      return sub ? { ...sub, name, path, key: path } : undefined;
    }
    const type = treeFileKind(path, r.types);
    return type === undefined ? undefined : { name, path, key: path, links: [], type, isExpanded: false };
  }
}

/** The kept trees of the side explorer; trees elsewhere (pickers) read their folder each time. */
export const ExplorerTreeCacheContext = createContext<ExplorerTreeCache | undefined>(undefined);
