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
  it("edits a cell through the full editor, which takes the focus and selection of the plain cell", async () => {
    const onDataUpdate = mount();
    const plain = screen.getByLabelText("Row 1 user") as HTMLInputElement;
    plain.setSelectionRange(0, 3);
    fireEvent.focus(plain);
    const live = await waitFor(() => {
      const input = screen.getByLabelText("Row 1 user") as HTMLInputElement;
      expect(input).not.toBe(plain);
      expect(document.activeElement).toBe(input);
      return input;
    });
    expect([live.selectionStart, live.selectionEnd]).toEqual([0, 3]);
    fireEvent.change(live, { target: { value: "bob" } });
    fireEvent.keyDown(live, { key: "Enter" });
    expect(onDataUpdate).toHaveBeenLastCalledWith({ ...table, rows: [["bob", "31"], table.rows[1]] });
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
    expect((screen.getByLabelText("Row 2 user") as HTMLInputElement).value).toBe("who");
    fireEvent.click(screen.getByRole("button", { name: "type: Text" }));
    fireEvent.click(await screen.findByText("Url"));
    expect(onDataUpdate).toHaveBeenLastCalledWith({
      ...table,
      columns: [{ name: "user", type: "url" }, table.columns[1]],
    });
  });

  it("read-only cells stay plain and the type button is off", () => {
    mount(true);
    const plain = screen.getByLabelText("Row 1 user") as HTMLInputElement;
    fireEvent.focus(plain);
    expect(plain.readOnly).toBe(true);
    expect(screen.getByLabelText("Row 1 user")).toBe(plain);
    expect((screen.getByRole("button", { name: "type: Text" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
