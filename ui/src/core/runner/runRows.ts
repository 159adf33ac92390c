// The run tree as the rows a view shows. A streaming run only appends, almost always below the
// last row, so the rows follow the tree by the nodes added since the last look; anything else
// (a toggle, a new tree, a change the additions do not tell) flattens the tree again.
import type { RunNode } from "./markers";
import type { RunAdditions } from "./parse";

export interface RunRows {
  nodes: RunNode[];
  depths: number[];
}

/** The rows shown: every node whose ancestors are all expanded, depth first. */
export function flattenRunRows(list: readonly RunNode[]): RunRows {
  const rows: RunRows = { nodes: [], depths: [] };
  const walk = (nodes: readonly RunNode[], depth: number) => {
    for (let i = 0; i < nodes.length; i++) {
      const node = nodes[i];
      rows.nodes.push(node);
      rows.depths.push(depth);
      if (node.isExpanded && node.links.length > 0) walk(node.links, depth + 1);
    }
  };
  walk(list, 0);
  return rows;
}

export interface RunRowCache extends RunRows {
  source: readonly RunNode[];
  /** How many of the additions the rows hold. */
  cursor: number;
  /** How many top nodes the rows know of. */
  tops: number;
  /** The last row and its ancestors, by depth. */
  spine: RunNode[];
  parentOf: WeakMap<RunNode, RunNode | null>;
}

function rebuild(list: readonly RunNode[], additions: RunAdditions | undefined): RunRowCache {
  const cache: RunRowCache = {
    nodes: [],
    depths: [],
    source: list,
    cursor: additions?.nodes.length ?? 0,
    tops: list.length,
    spine: [],
    parentOf: new WeakMap(),
  };
  const path: RunNode[] = [];
  // Hidden subtrees are walked too: a line may later land below a collapsed node.
  const walk = (nodes: readonly RunNode[], parent: RunNode | null, depth: number, shown: boolean) => {
    for (let i = 0; i < nodes.length; i++) {
      const node = nodes[i];
      cache.parentOf.set(node, parent);
      path[depth] = node;
      if (shown) {
        cache.nodes.push(node);
        cache.depths.push(depth);
        cache.spine = path.slice(0, depth + 1);
      }
      if (node.links.length > 0) walk(node.links, node, depth + 1, shown && node.isExpanded);
    }
  };
  walk(list, null, 0, true);
  return cache;
}

/** Whether every ancestor of a child of `parent` is expanded; undefined when the chain is unknown. */
function shownBelow(cache: RunRowCache, parent: RunNode): boolean | undefined {
  for (let n: RunNode | null | undefined = parent; n; n = cache.parentOf.get(n)) {
    if (!cache.parentOf.has(n)) return undefined;
    if (!n.isExpanded) return false;
  }
  return true;
}

/** Adds the new nodes below the last row; false when one lands elsewhere among the rows. */
function append(cache: RunRowCache, additions: RunAdditions): boolean {
  const { nodes, parents } = additions;
  for (let i = cache.cursor; i < nodes.length; i++) {
    const node = nodes[i];
    const parent = parents[i];
    cache.parentOf.set(node, parent);
    if (parent === null) {
      cache.tops += 1;
      cache.nodes.push(node);
      cache.depths.push(0);
      cache.spine = [node];
      continue;
    }
    const spine = cache.spine;
    let depth = spine.length - 1;
    while (depth >= 0 && spine[depth] !== parent) depth--;
    if (depth >= 0) {
      // The spine is shown, so the child is shown when its parent is open.
      if (!parent.isExpanded) continue;
      cache.nodes.push(node);
      cache.depths.push(depth + 1);
      spine.length = depth + 1;
      spine.push(node);
      continue;
    }
    const shown = shownBelow(cache, parent);
    if (shown === false) continue;
    return false;
  }
  cache.cursor = nodes.length;
  return true;
}

/**
 * The rows of `list` now, from the previous answer where it still holds. `additions` are the
 * nodes appended to `list` (omit them for a tree that changes otherwise); `full` asks for a new
 * flatten (after a toggle).
 */
export function syncRunRows(
  cache: RunRowCache | undefined,
  list: readonly RunNode[],
  additions: RunAdditions | undefined,
  full = false,
): RunRowCache {
  if (
    full ||
    !cache ||
    !additions ||
    cache.source !== list ||
    additions.nodes.length < cache.cursor ||
    !append(cache, additions) ||
    cache.tops !== list.length
  )
    return rebuild(list, additions);
  return cache;
}
