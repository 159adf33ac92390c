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
});
