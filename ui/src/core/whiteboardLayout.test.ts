import { describe, expect, it } from "vitest";
import { LAYOUT_GAP, layoutFlow } from "./whiteboardLayout";

describe("whiteboard layout", () => {
  it("places ranks left to right with the gaps between them", () => {
    const at = layoutFlow(
      [
        { id: "1", width: 200, height: 75 },
        { id: "2", width: 325, height: 180 },
        { id: "3", width: 325, height: 180 },
      ],
      [
        { source: "1", target: "2" },
        { source: "1", target: "3" },
        { source: "2", target: "404" },
      ],
    );
    const [r, a, b] = ["1", "2", "3"].map((id) => at.get(id) as { x: number; y: number });
    expect(a.x - (r.x + 200)).toBe(LAYOUT_GAP);
    expect(a.x).toBe(b.x);
    expect(Math.abs(a.y - b.y)).toBe(180 + LAYOUT_GAP);
  });

  it("lays a large tree out without crossing edges or overlapping cards", () => {
    const nodes = Array.from({ length: 120 }, (_, i) => ({ id: String(i + 1), width: 325, height: 180 }));
    const edges = nodes.slice(1).map((n, i) => ({ source: String(Math.floor((i * 7) / 9) + 1), target: n.id }));
    const at = layoutFlow(nodes, edges);
    const y = (id: string) => (at.get(id) as { y: number }).y;
    const x = (id: string) => (at.get(id) as { x: number }).x;
    for (const a of edges)
      for (const b of edges)
        if (x(a.source) === x(b.source) && a.source !== b.source)
          expect((y(a.source) - y(b.source)) * (y(a.target) - y(b.target))).toBeGreaterThan(0);
    const ranks = new Map<number, number[]>();
    for (const n of nodes) ranks.set(x(n.id), [...(ranks.get(x(n.id)) ?? []), y(n.id)]);
    for (const ys of ranks.values()) {
      ys.sort((p, q) => p - q);
      for (let i = 1; i < ys.length; i++) expect(ys[i] - ys[i - 1]).toBeGreaterThanOrEqual(180 + LAYOUT_GAP);
    }
  });
});
