// Left-to-right layered layout of the whiteboard's tree with each node's measured size.
import dagre from "@dagrejs/dagre";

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
  dagre.layout(g);
  const out = new Map<string, { x: number; y: number }>();
  for (const n of nodes) {
    const p = g.node(n.id);
    out.set(n.id, { x: p.x - n.width / 2, y: p.y - n.height / 2 });
  }
  return out;
}
