// Left-to-right layered layout of the whiteboard's tree with each node's measured size.
import dagre, { type graphlib } from "@dagrejs/dagre";

export interface SizedNode {
  id: string;
  width: number;
  height: number;
}

export const LAYOUT_GAP = 150;

/** Top-left positions: each node's layout centre minus half its size. */
export function layoutFlow(
  nodes: readonly SizedNode[],
  edges: readonly { source: string; target: string }[],
): Map<string, { x: number; y: number }> {
  const g = new dagre.graphlib.Graph();
  // For a tree a tight tree is already the optimal ranking (every edge one rank long), at half the cost.
  g.setGraph({ rankdir: "LR", nodesep: LAYOUT_GAP, ranksep: LAYOUT_GAP, ranker: "tight-tree" });
  g.setDefaultEdgeLabel(() => ({}));
  for (const n of nodes) g.setNode(n.id, { width: n.width, height: n.height });
  for (const e of edges) if (g.hasNode(e.source) && g.hasNode(e.target)) g.setEdge(e.source, e.target);
  dagre.layout(g, { customOrder: treeOrder });
  const out = new Map<string, { x: number; y: number }>();
  for (const n of nodes) {
    const p = g.node(n.id);
    out.set(n.id, { x: p.x - n.width / 2, y: p.y - n.height / 2 });
  }
  return out;
}

/**
 * The order within each rank: a depth-first walk from the roots, as dagre starts from. A tree
 * walked so never crosses its edges, so the sweeps that would improve on it are skipped; they
 * cost about half of the layout of a large board.
 */
function treeOrder(g: graphlib.Graph): void {
  const rankOf = (v: string) => (g.node(v) as { rank?: number }).rank ?? 0;
  const simple = g.nodes().filter((v: string) => (g.children(v) ?? []).length === 0);
  simple.sort((a: string, b: string) => rankOf(a) - rankOf(b));
  const layers: string[][] = [];
  const seen = new Set<string>();
  for (const root of simple) {
    const stack = [root];
    while (stack.length > 0) {
      const v = stack.pop() as string;
      if (seen.has(v)) continue;
      seen.add(v);
      (layers[rankOf(v)] ??= []).push(v);
      const next = g.successors(v) ?? [];
      for (let i = next.length - 1; i >= 0; i--) if (!seen.has(next[i])) stack.push(next[i]);
    }
  }
  for (const layer of layers) layer?.forEach((v, i) => ((g.node(v) as { order?: number }).order = i));
}
