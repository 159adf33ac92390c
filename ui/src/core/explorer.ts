// Explorer rows, navigation filtering and the quick-open search: pure functions over the file
// tree and the project's kinds.
import { type FileEntry, FILE_TYPES, FileType, FileTypeTable, extensionOf, fileTypeOfEntry } from "./fileTypes";
import { isDataFileOfTestType } from "./names";
import type { NavItem, NavSection, ProjectConfig } from "./project";
import { NavigationModel } from "./project";
import type { FileNode } from "./projectFs";

export interface TreeRow {
  node: FileNode;
  depth: number;
  type: FileType;
  isDir: boolean;
  expanded: boolean;
}

/** The kind of a tree node: the native type when it names a kind, else by the name. */
export function nodeType(node: FileNode, allowAllFiles: boolean): FileType | undefined {
  if (node.type === FileType.DIR) return FileType.DIR;
  if (node.type && (FILE_TYPES as readonly string[]).includes(node.type)) return node.type as FileType;
  return fileTypeOfEntry(node, FILE_TYPES) ?? (allowAllFiles ? FileType.UNKNOWN : undefined);
}

/**
 * The rows the tree shows: every node below an expanded folder, depth first. Nodes without a
 * kind or a name are left out. `expanded` overrides the tree's own flags once the user toggles.
 */
export function visibleRows(
  nodes: readonly FileNode[],
  expanded: ReadonlySet<string> | undefined,
  allowAllFiles = false,
  depth = 0,
  out: TreeRow[] = [],
): TreeRow[] {
  for (const node of nodes) {
    const type = nodeType(node, allowAllFiles);
    if (type === undefined || !node.name) continue;
    const isDir = type === FileType.DIR;
    const open = isDir && (expanded ? expanded.has(node.path) : node.isExpanded);
    out.push({ node, depth, type, isDir, expanded: open });
    if (open) visibleRows(node.links, expanded, allowAllFiles, depth + 1, out);
  }
  return out;
}

/** The folder paths the tree starts with expanded. */
export function expandedPathsOf(nodes: readonly FileNode[], out = new Set<string>()): Set<string> {
  for (const n of nodes) {
    if (n.type === FileType.DIR && n.isExpanded) out.add(n.path);
    if (n.links.length > 0) expandedPathsOf(n.links, out);
  }
  return out;
}

/** A file row's label: the first ".vqmx" removed. */
export function rowLabel(name: string): string {
  const at = name.indexOf(".vqmx");
  return at < 0 ? name : name.slice(0, at) + name.slice(at + 5);
}

const hasAny = (a: readonly string[] | undefined, b: readonly string[]) =>
  a === undefined || a.some((t) => b.includes(t));

/** The navigation items a project shows, in the model's order. */
export function navigationItems(project: Pick<ProjectConfig, "automationTypes" | "mode">): NavItem[] {
  const agent = project.mode === "agent";
  return Object.values(NavigationModel).filter(
    (item) => !(agent && item.hideForAgentMode) && hasAny(item.supportedTypes, project.automationTypes),
  );
}

const TEST_KIND_OF: Record<string, FileType> = {
  web: FileType.WEB_TEST_CASE,
  api: FileType.API_TEST_CASE,
  mobile: FileType.MOBILE_TEST_CASE,
};

/** An item adapted to the project: its kinds and sections as the project uses them. */
export function adaptNavItem(item: NavItem, project: Pick<ProjectConfig, "automationTypes" | "mode">): NavItem {
  const types = project.automationTypes;
  if (item.id === "test_case")
    return { ...item, fileTypes: types.map((t) => TEST_KIND_OF[t]).filter((t): t is FileType => t !== undefined) };
  if (item.id === "test_page") {
    const kinds: FileType[] = [];
    if (types.includes("web")) kinds.push(FileType.PAGE, FileType.COMPONENT);
    if (types.includes("mobile")) kinds.push(FileType.MOBILE_PAGE, FileType.MOBILE_COMPONENT);
    return { ...item, fileTypes: kinds };
  }
  let sections: NavSection[] | undefined = item.sections?.filter((s) => hasAny(s.supportedTypes, types));
  if (project.mode === "agent") {
    if (item.id === "test_data")
      sections = sections?.filter((s) => s.id === "test_data").map((s) => ({ ...s, fileTypes: [FileType.TEST_DATA] }));
    if (item.id === "environments") sections = sections?.filter((s) => s.id !== "storage_states");
  }
  return sections ? { ...item, sections } : item;
}

/** Kinds quick-open lists: those with an extension, except plain tests, CSV, JSON and images. */
export const QUICK_OPEN_TYPES: readonly FileType[] = FILE_TYPES.filter(
  (t) =>
    extensionOf(t) !== "" &&
    t !== FileType.TEST_CASE &&
    t !== FileType.CSV &&
    t !== FileType.JSON &&
    t !== FileType.PNG &&
    t !== FileType.COOKIES &&
    t !== FileType.RESOURCES,
);

/** The quick-open matches: path contains the text ignoring case, never a test's data file. */
export function quickOpenMatches(files: readonly FileEntry[], text: string, limit = 200): FileEntry[] {
  return quickOpenIndex(files)(text, limit);
}

/**
 * The quick-open search over one file list, prepared once so that each keystroke only compares
 * texts: answers the matches of a text, at most `limit`. A text that holds the previous one (the
 * user typed on) is looked for among the previous matches and then past the files already seen.
 */
export function quickOpenIndex(files: readonly FileEntry[]): (text: string, limit?: number) => FileEntry[] {
  const kept = files.filter((f) => !isDataFileOfTestType(f.path));
  const lower = kept.map((f) => f.path.toLowerCase());
  // The matches of the last text among the files before `end`; the files from `end` on are not looked at yet.
  let last: { needle: string; hits: number[]; end: number } | undefined;
  return (text, limit = 200) => {
    const needle = text.toLowerCase();
    const hits: number[] = [];
    let end = 0;
    let full = false;
    if (last && needle.includes(last.needle)) {
      end = last.end;
      for (const i of last.hits) {
        if (hits.length >= limit) {
          end = i;
          full = true;
          break;
        }
        if (lower[i].includes(needle)) hits.push(i);
      }
    }
    for (; !full && end < lower.length && hits.length < limit; end++) if (lower[end].includes(needle)) hits.push(end);
    last = { needle, hits, end };
    return hits.map((i) => kept[i]);
  };
}

export const iconOf = (type: FileType) => FileTypeTable[type] ?? FileTypeTable.UNKNOWN;

/**
 * Only the files the native tree typed with one of the kinds, and the folders that hold some:
 * for trees that must look into the folders the explorer hides (snapshots) yet list one kind.
 */
export function keepTypedFiles(nodes: readonly FileNode[], types: readonly FileType[]): FileNode[] {
  const out: FileNode[] = [];
  for (const node of nodes) {
    if (node.type === FileType.DIR) {
      const links = keepTypedFiles(node.links, types);
      if (links.length > 0) out.push({ ...node, links });
    } else if (node.type && types.includes(node.type as FileType)) out.push(node);
  }
  return out;
}

// Keeping a read tree up to date from change reports, without walking the folder again: the
// same rules as the native walk (names skipped, folders left out, kinds by ending, order).

/** The order of a folder's links: folders first, then names ignoring case. */
export function compareFileNodes(a: FileNode, b: FileNode): number {
  const ad = a.type === FileType.DIR;
  if (ad !== (b.type === FileType.DIR)) return ad ? -1 : 1;
  const x = a.name.toLowerCase();
  const y = b.name.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** Whether the walk lists an entry of this name at all. */
export const treeListsName = (name: string) => !name.startsWith("'~$'");

/** Whether the walk enters a folder of this name. */
export function treeEntersFolder(name: string, allowAllFiles: boolean): boolean {
  if (!treeListsName(name)) return false;
  if (allowAllFiles) return true;
  return !(
    name === "snapshots" ||
    name === "ke__autoheal" ||
    name.startsWith("__images_") ||
    name.startsWith("__attachments_")
  );
}

/**
 * The kind the walk gives a file of the requested kinds: "" when it is listed without one,
 * undefined when it is left out. No kinds at all lists every file.
 */
export function treeFileKind(path: string, types: readonly FileType[]): string | undefined {
  if (types.length === 0) return "";
  const lower = path.toLowerCase();
  const listed = types.some((t) => t !== FileType.DIR && lower.endsWith(extensionOf(t).toLowerCase()));
  if (!listed) return undefined;
  let best = "";
  let bestLength = 0;
  for (const t of types) {
    const ending = extensionOf(t);
    if (ending.length > bestLength && path.endsWith(ending)) {
      best = t;
      bestLength = ending.length;
    }
  }
  return best;
}

/** The node at `path` in the tree below `root` (the root itself included). */
export function findTreeNode(root: FileNode, path: string): FileNode | undefined {
  if (root.path === path) return root;
  const rest = path.startsWith(root.path.endsWith("/") ? root.path : root.path + "/")
    ? path.slice(root.path.length + (root.path.endsWith("/") ? 0 : 1))
    : undefined;
  if (rest === undefined || rest === "") return undefined;
  let node: FileNode | undefined = root;
  for (const name of rest.split("/")) {
    node = node.links.find((n) => n.name === name);
    if (!node) return undefined;
  }
  return node;
}

/**
 * The tree with `node` put in place of the entry at `path` (inserted in order when new, taken
 * out when `node` is undefined). Untouched folders are shared with the old tree; the tree is
 * returned as it is when the entry's folder is not in it.
 */
export function withTreeNode(root: FileNode, path: string, node: FileNode | undefined): FileNode {
  const at = path.lastIndexOf("/");
  const parentPath = at <= 0 ? "/" : path.slice(0, at);
  const chain: FileNode[] = [];
  let parent: FileNode | undefined = root;
  if (root.path !== parentPath) {
    if (!findTreeNode(root, parentPath)) return root;
    const rest = parentPath.slice(root.path.length + (root.path.endsWith("/") ? 0 : 1));
    for (const name of rest.split("/")) {
      chain.push(parent);
      parent = parent.links.find((n) => n.name === name);
      if (!parent) return root;
    }
  }
  const links = parent.links.filter((n) => n.path !== path);
  if (node === undefined && links.length === parent.links.length) return root;
  if (node) {
    let i = 0;
    while (i < links.length && compareFileNodes(links[i], node) <= 0) i++;
    links.splice(i, 0, node);
  }
  let next: FileNode = { ...parent, links };
  for (let i = chain.length - 1; i >= 0; i--) {
    const above = chain[i];
    const old = above.links.find((n) => n.path === next.path);
    next = { ...above, links: above.links.map((n) => (n === old ? next : n)) };
  }
  return next;
}
