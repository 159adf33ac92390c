// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newRunState, parseRunnerLine } from "../core/runner/parse";
import { KitThemeProvider, registerKitIcons } from "../kit";
import { type OutputActions, RunOutputView } from "./RunOutputView";

registerKitIcons();
// jsdom lays nothing out: the virtual list needs heights to place rows.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(600);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const actions: OutputActions = { onLink: () => {}, onOpenFile: () => {}, onOpenTest: () => {}, onCopy: () => {} };

describe("RunOutputView", () => {
  it("shows each step's state as its line arrives, while the run goes on", () => {
    const state = newRunState();
    const view = (running: boolean) => (
      <KitThemeProvider mode="dark">
        <RunOutputView
          logs={[...state.logs]}
          version={state.version}
          additions={state.added}
          running={running}
          projectDir="/p"
          actions={actions}
        />
      </KitThemeProvider>
    );
    const { container, rerender } = render(view(true));
    const statuses = () =>
      [...container.querySelectorAll("[data-testid=run-node]")].map(
        (row) => `${row.getAttribute("title")}=${row.getAttribute("data-status")}`,
      );
    const feed = (line: string) =>
      act(() => {
        parseRunnerLine(state, line);
        rerender(view(true));
      });
    feed("[[1]] Suite::[START]");
    feed("[[1]] Suite::Test A::[START]");
    feed("[[2]] Suite::Test A::Open::[BEGIN]");
    expect(statuses()).toEqual(["Suite=[START]", "Test A=[START]", "Open=[BEGIN]"]);
    feed("[[3]] Suite::Test A::Open::[END]");
    expect(statuses()).toEqual(["Suite=[START]", "Test A=[START]", "Open=[END]"]);
    feed("[[4]] Suite::Test A::[PASS]");
    expect(statuses()).toEqual(["Suite=[START]", "Test A=[PASS]", "Open=[END]"]);
  });
});
