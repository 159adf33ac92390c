// Pull requests as the interface shows them: records, the changed-files tree, its filter.
import type { PullRequest } from "./commands";
import { cutName } from "./git";
import { asText as text } from "./guards";

export type { PullRequest };

export interface PrFile {
  filename: string;
  status: string;
  additions: number;
  deletions: number;
  blobUrl: string;
}

const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function parsePullRequests(value: unknown): PullRequest[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((v): v is Record<string, unknown> => !!v && typeof v === "object")
    .map((v) => ({
      number: count(v.number),
      title: text(v.title),
      state: text(v.state),
      createdAt: text(v.createdAt),
      updatedAt: text(v.updatedAt),
      htmlUrl: text(v.htmlUrl),
      user: text(v.user),
      base: text(v.base),
      head: text(v.head),
    }));
}

export function parsePrFiles(value: unknown): PrFile[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((v): v is Record<string, unknown> => !!v && typeof v === "object" && typeof v.filename === "string")
    .map((v) => ({
      filename: text(v.filename),
      status: text(v.status),
      additions: count(v.additions),
      deletions: count(v.deletions),
      blobUrl: text(v.blobUrl),
    }));
}

export interface PrTreeNode {
  /** Full path inside the repository (folders without a trailing "/"). */
  path: string;
  name: string;
  shownName: string;
  isFolder: boolean;
  file?: PrFile;
  children: PrTreeNode[];
}

export const PR_NAME_LIMIT = 20;

/** Folders from the path segments of each file name, files under their folders, in first-seen order. */
export function buildPrTree(files: readonly PrFile[]): PrTreeNode[] {
  const root: PrTreeNode = { path: "", name: "", shownName: "", isFolder: true, children: [] };
  const folders = new Map<string, PrTreeNode>([["", root]]);
  for (const file of files) {
    const parts = file.filename.split("/").filter((p) => p !== "");
    if (parts.length === 0) continue;
    let parent = root;
    let path = "";
    for (let k = 0; k < parts.length - 1; k++) {
      path = path === "" ? parts[k] : `${path}/${parts[k]}`;
      let folder = folders.get(path);
      if (!folder) {
        folder = { path, name: parts[k], shownName: cutName(parts[k], PR_NAME_LIMIT), isFolder: true, children: [] };
        folders.set(path, folder);
        parent.children.push(folder);
      }
      parent = folder;
    }
    const name = parts[parts.length - 1];
    parent.children.push({
      path: file.filename,
      name,
      shownName: cutName(name, PR_NAME_LIMIT),
      isFolder: false,
      file,
      children: [],
    });
  }
  return root.children;
}

/** Keeps the files whose name contains the text (case-insensitive) and the folders that still hold one. */
export function filterPrTree(nodes: readonly PrTreeNode[], filter: string): PrTreeNode[] {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return nodes as PrTreeNode[];
  const walk = (list: readonly PrTreeNode[]): PrTreeNode[] => {
    const out: PrTreeNode[] = [];
    for (const node of list) {
      if (!node.isFolder) {
        if (node.name.toLowerCase().includes(needle)) out.push(node);
        continue;
      }
      const children = walk(node.children);
      if (children.length > 0) out.push({ ...node, children });
    }
    return out;
  };
  return walk(nodes);
}

/** Rows of a tree in display order with their depth (every folder expanded). */
export function flattenPrTree(
  nodes: readonly PrTreeNode[],
  depth = 0,
  out: { node: PrTreeNode; depth: number }[] = [],
): { node: PrTreeNode; depth: number }[] {
  for (const node of nodes) {
    out.push({ node, depth });
    if (node.isFolder) flattenPrTree(node.children, depth + 1, out);
  }
  return out;
}

export const prFileTooltip = (f: PrFile): string => `${f.status}: +${f.additions}, -${f.deletions}`;

/** The icon by change kind: "added", "removed", anything else. */
export const prFileIcon = (status: string): "added" | "removed" | "modified" =>
  status === "added" ? "added" : status === "removed" ? "removed" : "modified";

/** Remote branch names without the "origin/" prefix, origin/HEAD left out. */
export const remoteBranchNames = (remote: readonly string[]): string[] =>
  remote.filter((b) => b !== "origin/HEAD").map((b) => (b.startsWith("origin/") ? b.slice("origin/".length) : b));
