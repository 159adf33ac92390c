// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, expect, test } from "vitest";
import { type DependencyEntry, fillSlots, slots } from "./slots";

afterEach(cleanup);

function Host({ dependencies }: { dependencies: DependencyEntry[] }) {
  return <slots.CompanionStatusList dependencies={dependencies} />;
}

test("a filled slot keeps its own hooks, and a slot filled again is remounted, not mixed up", () => {
  const before = slots.CompanionStatusList;
  try {
    fillSlots({
      CompanionStatusList: function Counted({ dependencies }) {
        const [n] = useState(dependencies.length);
        return <span data-testid="slot">{`first ${n}`}</span>;
      },
    });
    const { rerender } = render(<Host dependencies={[{ dependency: "cli", completed: false, status: "" }]} />);
    expect(screen.getByTestId("slot").textContent).toBe("first 1");

    fillSlots({
      CompanionStatusList: function MoreHooks() {
        const [a] = useState("second");
        const [b, setB] = useState(0);
        useEffect(() => setB(2), []);
        return <span data-testid="slot">{`${a} ${b}`}</span>;
      },
    });
    act(() => rerender(<Host dependencies={[]} />));
    expect(screen.getByTestId("slot").textContent).toBe("second 2");
  } finally {
    fillSlots({ CompanionStatusList: before });
  }
});
