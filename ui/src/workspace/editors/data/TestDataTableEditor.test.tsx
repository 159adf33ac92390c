// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TableConfig } from "../../../core/testData";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { TestDataTableEditor } from "./TestDataTableEditor";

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

const table: TableConfig = {
  columns: [
    { name: "user", type: "text" },
    { name: "age", type: "number" },
  ],
  rows: [
    ["ann", "31"],
    ["::who::", "40"],
  ],
};

function mount(readOnly?: boolean) {
  const onDataUpdate = vi.fn<(t: TableConfig) => void>();
  render(
    <KitThemeProvider mode="dark">
      <TestDataTableEditor tableContent={table} onDataUpdate={onDataUpdate} readOnly={readOnly} />
    </KitThemeProvider>,
  );
  return onDataUpdate;
}

describe("data table", () => {
  // A click's selection in the drawn text: [anchor, focus] -> what the editor's input holds.
  it.each([
    { anchor: 2, focus: 2, want: [2, 2, "forward"] },
    { anchor: 0, focus: 3, want: [0, 3, "forward"] },
    { anchor: 3, focus: 1, want: [1, 3, "backward"] },
  ])(
    "a click selecting $anchor to $focus hands the cell to the full editor with that selection",
    async ({ anchor, focus, want }) => {
      const onDataUpdate = mount();
      const cell = screen.getByLabelText("Row 1 user");
      expect(cell.querySelector("input")).toBeNull();
      const text = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT).nextNode()!;
      fireEvent.mouseDown(cell, { button: 0 });
      document.getSelection()!.setBaseAndExtent(text, anchor, text, focus);
      fireEvent.mouseUp(document.body, { button: 0 });
      const live = await waitFor(() => {
        const input = screen.getByLabelText("Row 1 user") as HTMLInputElement;
        expect(input.tagName).toBe("INPUT");
        expect(document.activeElement).toBe(input);
        return input;
      });
      expect([live.selectionStart, live.selectionEnd, live.selectionDirection]).toEqual(want);
      fireEvent.change(live, { target: { value: "bob" } });
      fireEvent.keyDown(live, { key: "Enter" });
      expect(onDataUpdate).toHaveBeenLastCalledWith({ ...table, rows: [["bob", "31"], table.rows[1]] });
    },
  );

  it("focus from the keyboard selects the whole value, as Tab into an input does", async () => {
    mount();
    fireEvent.focus(screen.getByLabelText("Row 1 user"));
    const live = await waitFor(() => {
      const input = screen.getByLabelText("Row 1 user") as HTMLInputElement;
      expect(document.activeElement).toBe(input);
      return input;
    });
    expect([live.selectionStart, live.selectionEnd]).toEqual([0, 3]);
  });

  it("a right click leaves the cell drawn and its menu deletes the row", async () => {
    const onDataUpdate = mount();
    const cell = screen.getByLabelText("Row 1 user");
    fireEvent.mouseDown(cell, { button: 2 });
    fireEvent.mouseUp(document.body, { button: 2 });
    fireEvent.contextMenu(cell);
    fireEvent.click(await screen.findByText("Delete row"));
    expect(screen.getAllByLabelText(/^Row \d user$/).every((c) => c.tagName !== "INPUT")).toBe(true);
    expect(onDataUpdate).toHaveBeenLastCalledWith({ ...table, rows: [table.rows[1]] });
  });

  it("keeps the column's check: a number column refuses text", async () => {
    const onDataUpdate = mount();
    fireEvent.focus(screen.getByLabelText("Row 2 age"));
    const live = await waitFor(() => {
      const input = screen.getByLabelText("Row 2 age");
      expect(document.activeElement).toBe(input);
      return input;
    });
    fireEvent.change(live, { target: { value: "forty" } });
    fireEvent.blur(live);
    await screen.findByTestId("cell-error");
    expect(onDataUpdate).not.toHaveBeenCalled();
  });

  it("shows a reference by its name and changes a column's type from the header", async () => {
    const onDataUpdate = mount();
    expect(screen.getByLabelText("Row 2 user").textContent).toBe("who");
    fireEvent.click(screen.getByRole("button", { name: "type: Text" }));
    fireEvent.click(await screen.findByText("Url"));
    expect(onDataUpdate).toHaveBeenLastCalledWith({
      ...table,
      columns: [{ name: "user", type: "url" }, table.columns[1]],
    });
  });

  it("read-only cells stay plain and the type button is off", () => {
    mount(true);
    const plain = screen.getByLabelText("Row 1 user");
    expect(plain.getAttribute("aria-readonly")).toBe("true");
    fireEvent.focus(plain);
    fireEvent.mouseDown(plain, { button: 0 });
    fireEvent.mouseUp(document.body, { button: 0 });
    expect(screen.getByLabelText("Row 1 user")).toBe(plain);
    expect(plain.querySelector("input")).toBeNull();
    expect((screen.getByRole("button", { name: "type: Text" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
