// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KitThemeProvider, registerKitIcons } from ".";
import { CellEditor } from "./CellEditor";

registerKitIcons();
afterEach(cleanup);
// jsdom has no CSS.escape; the input ids need none.
globalThis.CSS ??= { escape: (s: string) => s } as unknown as typeof CSS;

describe("type cell", () => {
  it("shows its type, opens the picker on first use and hands over the chosen type", async () => {
    const onUpdate = vi.fn();
    const { container } = render(
      <KitThemeProvider mode="dark">
        <CellEditor cellType="type" value="text" onUpdate={onUpdate} />
      </KitThemeProvider>,
    );
    expect(container.querySelector(".ms-Dropdown")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Type: text" }));
    const number = await waitFor(() => {
      const option = [...document.querySelectorAll("[role=option]")].find((o) => /number/i.test(o.textContent ?? ""));
      expect(option).toBeDefined();
      return option as HTMLElement;
    });
    fireEvent.click(number);
    expect(onUpdate).toHaveBeenCalledWith("number");
  });

  it("read-only shows the type without a control", () => {
    render(
      <KitThemeProvider mode="dark">
        <CellEditor cellType="type" value="url" readOnly onUpdate={() => undefined} />
      </KitThemeProvider>,
    );
    expect(screen.queryByRole("button")).toBeNull();
    expect(document.body.textContent?.toLowerCase()).toContain("url");
  });
});

describe("text cell removed without a blur", () => {
  it.each([
    ["typed text is handed over", "v2", ["v2"]],
    ["an unchanged value writes nothing", "v1", []],
  ])("%s", (_name, typed, expected) => {
    const onUpdate = vi.fn();
    const { unmount } = render(
      <KitThemeProvider mode="dark">
        <CellEditor cellType="value" value="v1" ariaLabel="Value 1" onUpdate={onUpdate} />
      </KitThemeProvider>,
    );
    fireEvent.change(screen.getByRole("textbox", { name: "Value 1" }), { target: { value: typed } });
    unmount();
    expect(onUpdate.mock.calls.map((c) => c[0])).toEqual(expected);
  });
});

describe("value cell suggestions", () => {
  it("read after the cell took the focus still open under it", async () => {
    const cell = (suggestions: { name: string; kind: "value" }[]) => (
      <KitThemeProvider mode="dark">
        <CellEditor
          cellType="value"
          value=""
          ariaLabel="Value 1"
          suggestions={suggestions}
          onUpdate={() => undefined}
        />
      </KitThemeProvider>
    );
    const { rerender } = render(cell([]));
    fireEvent.focus(screen.getByRole("textbox", { name: "Value 1" }));
    rerender(cell([{ name: "constants.shop.shopper", kind: "value" }]));
    expect(await screen.findByRole("option", { name: /shopper/ })).toBeTruthy();
  });
});
