// Two versions of a record compared member by member, the way the conflict editor resolves them: a
// tree of objects, lists and leaves (or text chunks for members compared line by line), resolution
// actions on it, and the resolved record.
import diff from "microdiff";
import { lineDiff } from "./gitDiff";
import type { Result } from "./result";
import { isRecord } from "./guards";

/** A member one side does not have; distinct from "", 0 and false, which are kept. */
export const ABSENT: unique symbol = Symbol("absent");
export type Absent = typeof ABSENT;

export interface MergeLeaf {
  kind: "leaf";
  lhs: unknown;
  rhs: unknown;
  isConflict: boolean;
  resolved: boolean;
  /** Text chunks only: "lhs" when the left run has more lines, else "rhs". */
  conflictType?: "lhs" | "rhs";
}

export interface MergeObject {
  kind: "object";
  members: Record<string, MergeNode>;
  /** Whether each side had the object at all. */
  present: { lhs: boolean; rhs: boolean };
  /** Set when the whole element was resolved to one side. */
  choice?: "lhs" | "rhs";
}

export interface MergeList {
  kind: "list";
  items: MergeNode[];
  present: { lhs: boolean; rhs: boolean };
  choice?: "lhs" | "rhs";
}

/** A member compared line by line: its chunks, joined again with "\n" when written. */
export interface MergeText {
  kind: "text";
  chunks: MergeLeaf[];
}

export type MergeNode = MergeLeaf | MergeObject | MergeList | MergeText;
export type MergePath = readonly (string | number)[];

export const CONFLICTS_NOT_RESOLVED = "Conflicts not resolved";

const leaf = (lhs: unknown, rhs: unknown, isConflict: boolean): MergeLeaf => ({
  kind: "leaf",
  lhs,
  rhs,
  isConflict,
  resolved: false,
});

const conflictChunk = (left: string[], right: string[]): MergeLeaf => ({
  kind: "leaf",
  // A run of no lines is absent, so that writing it adds no empty line.
  lhs: left.length === 0 ? ABSENT : left.join("\n"),
  rhs: right.length === 0 ? ABSENT : right.join("\n"),
  isConflict: true,
  resolved: false,
  conflictType: left.length > right.length ? "lhs" : "rhs",
});

/**
 * Unchanged runs become one plain chunk each, every changed stretch one conflict chunk. Chunks keep
 * their raw lines (what is written); `chunkText` trims them for display.
 */
export function diffChunks(lhsText: string, rhsText: string): MergeLeaf[] {
  const diffed = lineDiff(lhsText, rhsText);
  // The line diff counts an empty side as one blank line; that placeholder is no line of the file.
  const lhs = lhsText === "" ? [] : diffed.lhs;
  const rhs = rhsText === "" ? [] : diffed.rhs;
  const chunks: MergeLeaf[] = [];
  let i = 0;
  let j = 0;
  while (i < lhs.length || j < rhs.length) {
    if (i >= lhs.length || j >= rhs.length) {
      chunks.push(
        conflictChunk(
          lhs.slice(i).map((l) => l.text),
          rhs.slice(j).map((l) => l.text),
        ),
      );
      break;
    }
    if (lhs[i].mark === "U" && rhs[j].mark === "U") {
      const left: string[] = [];
      const right: string[] = [];
      while (i < lhs.length && j < rhs.length && lhs[i].mark === "U" && rhs[j].mark === "U") {
        left.push(lhs[i++].text);
        right.push(rhs[j++].text);
      }
      chunks.push(leaf(left.join("\n"), right.join("\n"), false));
      continue;
    }
    const left: string[] = [];
    const right: string[] = [];
    while (i < lhs.length && lhs[i].mark === "D") left.push(lhs[i++].text);
    while (j < rhs.length && rhs[j].mark === "A") right.push(rhs[j++].text);
    chunks.push(conflictChunk(left, right));
  }
  return chunks;
}

/** A chunk side as shown: trimmed, nothing for an absent run. */
export const chunkText = (value: unknown): string => (value === ABSENT ? "" : String(value ?? "").trim());

/** Leaf rules and text rules: regular expressions over member paths joined with ".". */
export interface MergeRules {
  leafRules: readonly RegExp[];
  textRules?: readonly RegExp[];
}

// A date is a leaf of the tree, not a container.
const isPlainRecord = (v: unknown): v is Record<string, unknown> => isRecord(v) && !(v instanceof Date);
const isContainer = (v: unknown) => Array.isArray(v) || isPlainRecord(v);
const json = (v: unknown) => (v === ABSENT ? "\u0000absent" : JSON.stringify(v));

/** Builds the merge tree of two records. */
export function buildMergeTree(lhs: unknown, rhs: unknown, rules: MergeRules): MergeNode {
  // Paths where the sides differ (added, removed or changed; dates by value). A node inside an
  // added or removed subtree differs too, so every prefix of a path is looked up.
  const changed = new Set<string>();
  if (isContainer(lhs) && isContainer(rhs) && Array.isArray(lhs) === Array.isArray(rhs)) {
    for (const d of diff(lhs as Record<string, unknown>, rhs as Record<string, unknown>)) changed.add(d.path.join("."));
  } else if (json(lhs) !== json(rhs)) changed.add("");
  const differs = (path: string[]) => {
    if (changed.has("")) return true;
    for (let n = 1; n <= path.length; n++) if (changed.has(path.slice(0, n).join("."))) return true;
    return false;
  };
  const matches = (res: readonly RegExp[] | undefined, key: string) => !!res && res.some((re) => re.test(key));

  const walk = (l: unknown, r: unknown, path: string[]): MergeNode => {
    const key = path.join(".");
    if (path.length > 0 && matches(rules.leafRules, key)) return leaf(l, r, json(l) !== json(r));
    const present = { lhs: l !== ABSENT, rhs: r !== ABSENT };
    if (Array.isArray(l) || Array.isArray(r)) {
      const a = Array.isArray(l) ? l : [];
      const b = Array.isArray(r) ? r : [];
      // A container on one side only with nothing inside would leave no leaf to resolve.
      if (a.length === 0 && b.length === 0 && (!Array.isArray(l) || !Array.isArray(r)))
        return leaf(l, r, json(l) !== json(r));
      const items: MergeNode[] = [];
      for (let i = 0; i < Math.max(a.length, b.length); i++)
        items.push(walk(i < a.length ? a[i] : ABSENT, i < b.length ? b[i] : ABSENT, [...path, String(i)]));
      return { kind: "list", items, present };
    }
    if (isPlainRecord(l) || isPlainRecord(r)) {
      const a = isPlainRecord(l) ? l : {};
      const b = isPlainRecord(r) ? r : {};
      const names = [...new Set([...Object.keys(a), ...Object.keys(b)])];
      if (names.length === 0 && (!isPlainRecord(l) || !isPlainRecord(r))) return leaf(l, r, json(l) !== json(r));
      const members: Record<string, MergeNode> = {};
      for (const name of names) {
        const av = Object.prototype.hasOwnProperty.call(a, name) && a[name] !== undefined ? a[name] : ABSENT;
        const bv = Object.prototype.hasOwnProperty.call(b, name) && b[name] !== undefined ? b[name] : ABSENT;
        members[name] = walk(av, bv, [...path, name]);
      }
      return { kind: "object", members, present };
    }
    if (path.length > 0 && matches(rules.textRules, key) && (typeof l === "string" || typeof r === "string")) {
      return { kind: "text", chunks: diffChunks(typeof l === "string" ? l : "", typeof r === "string" ? r : "") };
    }
    return leaf(l, r, differs(path));
  };
  return walk(lhs, rhs, []);
}

/** True when any leaf of the tree is a conflict (resolved or not). */
export function hasConflicts(node: MergeNode | undefined): boolean {
  if (!node) return false;
  switch (node.kind) {
    case "leaf":
      return node.isConflict;
    case "text":
      return node.chunks.some((c) => c.isConflict);
    case "list":
      return node.items.some(hasConflicts);
    case "object":
      return Object.values(node.members).some(hasConflicts);
  }
}

/** True when a leaf of the tree is a conflict not resolved yet. */
export function hasOpenConflicts(node: MergeNode | undefined): boolean {
  if (!node) return false;
  switch (node.kind) {
    case "leaf":
      return node.isConflict && !node.resolved;
    case "text":
      return node.chunks.some((c) => c.isConflict && !c.resolved);
    case "list":
      return node.items.some(hasOpenConflicts);
    case "object":
      return node.choice === undefined && Object.values(node.members).some(hasOpenConflicts);
  }
}

export type MergeAction = "incoming" | "outgoing" | "both";
export type MergeSide = "lhs" | "rhs";

/** Every open conflict leaf inside takes one side's value on both sides. */
function resolveWhole(node: MergeNode, side: MergeSide): MergeNode {
  switch (node.kind) {
    case "leaf":
      if (!node.isConflict || node.resolved) return node;
      return { ...node, lhs: node[side], rhs: node[side], resolved: true };
    case "text":
      return { ...node, chunks: node.chunks.map((c) => resolveWhole(c, side) as MergeLeaf) };
    case "list":
      return { ...node, items: node.items.map((n) => resolveWhole(n, side)), choice: side };
    case "object":
      return {
        ...node,
        members: Object.fromEntries(Object.entries(node.members).map(([k, n]) => [k, resolveWhole(n, side)])),
        choice: side,
      };
  }
}

function childOf(node: MergeNode, key: string | number): MergeNode | undefined {
  if (node.kind === "object") return node.members[String(key)];
  if (node.kind === "list") return node.items[Number(key)];
  if (node.kind === "text") return node.chunks[Number(key)];
  return undefined;
}

function withChild(node: MergeNode, key: string | number, replace: (child: MergeNode) => MergeNode[]): MergeNode {
  if (node.kind === "object") {
    const [one] = replace(node.members[String(key)]);
    return { ...node, members: { ...node.members, [String(key)]: one } };
  }
  const at = Number(key);
  if (node.kind === "list") return { ...node, items: node.items.flatMap((n, i) => (i === at ? replace(n) : [n])) };
  if (node.kind === "text")
    return { ...node, chunks: node.chunks.flatMap((n, i) => (i === at ? (replace(n) as MergeLeaf[]) : [n])) };
  return node;
}

/**
 * Resolves the node at `path`: "incoming" takes the right value, "outgoing" the left; "both" puts
 * two copies in the parent list, the side the button was pressed on first. `isLeaf` false acts on
 * a whole element (a function, say). Unknown paths leave the tree as it is.
 */
export function resolveConflict(
  tree: MergeNode,
  action: MergeAction,
  side: MergeSide,
  path: MergePath,
  isLeaf: boolean,
): MergeNode {
  const apply = (node: MergeNode, rest: MergePath): MergeNode[] => {
    if (rest.length > 0) {
      const child = childOf(node, rest[0]);
      if (!child) return [node];
      if (rest.length === 1 && action === "both") {
        if (node.kind !== "list" && node.kind !== "text") return [node];
        return [withChild(node, rest[0], (c) => both(c))];
      }
      return [withChild(node, rest[0], (c) => apply(c, rest.slice(1)))];
    }
    if (action === "both") return both(node);
    const from: MergeSide = action === "incoming" ? "rhs" : "lhs";
    if (isLeaf && node.kind === "leaf") return [{ ...node, lhs: node[from], rhs: node[from], resolved: true }];
    return [resolveWhole(node, from)];
  };
  const both = (node: MergeNode): MergeNode[] => {
    const left = resolveWhole(node, "lhs");
    const right = resolveWhole(node, "rhs");
    return side === "lhs" ? [left, right] : [right, left];
  };
  return apply(tree, path)[0];
}

/** The resolved value of a node, or ABSENT for a member left out. */
function valueOf(node: MergeNode): unknown {
  switch (node.kind) {
    case "leaf":
      if (node.isConflict && !node.resolved) throw new UnresolvedError();
      return node.lhs;
    case "text": {
      const parts: string[] = [];
      for (const c of node.chunks) {
        const v = valueOf(c);
        if (v !== ABSENT) parts.push(String(v));
      }
      return parts.join("\n");
    }
    case "list": {
      if (node.choice && !node.present[node.choice]) return ABSENT;
      const items = node.items.map(valueOf).filter((v) => v !== ABSENT);
      // A list only one side had, with every element left out, is left out too.
      if (items.length === 0 && !(node.present.lhs && node.present.rhs)) return ABSENT;
      return items;
    }
    case "object": {
      if (node.choice && !node.present[node.choice]) return ABSENT;
      const out: Record<string, unknown> = {};
      let any = false;
      for (const [k, n] of Object.entries(node.members)) {
        const v = valueOf(n);
        if (v !== ABSENT) {
          out[k] = v;
          any = true;
        }
      }
      // An object only one side had, with every member left out, is left out too.
      if (!any && !(node.present.lhs && node.present.rhs)) return ABSENT;
      return out;
    }
  }
}

class UnresolvedError extends Error {
  constructor() {
    super(CONFLICTS_NOT_RESOLVED);
  }
}

/** The resolved record: every member's resolved left value; absent members and elements left out. */
export function resolvedValue(tree: MergeNode): Result<unknown> {
  try {
    const v = valueOf(tree);
    return { success: true, data: v === ABSENT ? undefined : v };
  } catch (e) {
    if (e instanceof UnresolvedError) return { success: false, error: CONFLICTS_NOT_RESOLVED };
    throw e;
  }
}
