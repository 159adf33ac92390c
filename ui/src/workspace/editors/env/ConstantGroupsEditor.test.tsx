// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ConstantGroup } from "../../../core/constants";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { ConstantGroupsEditor } from "./ConstantGroupsEditor";

afterEach(cleanup);
registerKitIcons();

const group = (env: string, value: string): ConstantGroup => ({
  environments: [env],
  isDefault: env === "default",
  constants: [{ name: "user", type: "text", value }],
});

describe("ConstantGroupsEditor", { timeout: 30000 }, () => {
  it("edits and deletes over the groups of the latest render", async () => {
    const onUpdate = vi.fn<(groups: ConstantGroup[]) => void>();
    const view = (groups: ConstantGroup[]) => (
      <KitThemeProvider mode="dark">
        <ConstantGroupsEditor constants={groups} onUpdate={onUpdate} />
      </KitThemeProvider>
    );
    const first = [group("default", "d"), group("qa", "q"), group("staging", "s")];
    const { rerender } = render(view(first));
    // The parent saved an edit of the last group: the next actions build on that.
    const edited = [first[0], first[1], group("staging", "s2")];
    rerender(view(edited));
    const tables = () => screen.getAllByTestId("constant-group");
    const qaValue = within(tables()[1]).getByLabelText("Value 1") as HTMLInputElement;
    fireEvent.change(qaValue, { target: { value: "q2" } });
    fireEvent.keyDown(qaValue, { key: "Enter" });
    await waitFor(() => expect(onUpdate).toHaveBeenCalledTimes(1));
    expect(onUpdate.mock.calls[0][0].map((g) => g.constants[0].value)).toEqual(["d", "q2", "s2"]);

    fireEvent.click(within(tables()[1]).getByRole("button", { name: "Delete table" }));
    fireEvent.click(await screen.findByRole("button", { name: "Delete" }));
    await waitFor(() => expect(onUpdate).toHaveBeenCalledTimes(2));
    expect(onUpdate.mock.calls[1][0].map((g) => g.environments[0])).toEqual(["default", "staging"]);
    expect(onUpdate.mock.calls[1][0][1]).toBe(edited[2]);
  });
});
