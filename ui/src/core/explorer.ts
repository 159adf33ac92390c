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
  const needle = text.toLowerCase();
  const out: FileEntry[] = [];
  for (const f of files) {
    if (!f.path.toLowerCase().includes(needle) || isDataFileOfTestType(f.path)) continue;
    out.push(f);
    if (out.length >= limit) break;
  }
  return out;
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
