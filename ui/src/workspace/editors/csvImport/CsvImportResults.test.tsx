// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { KitThemeProvider } from "../../../kit";
import { FailedRowsTable } from "./CsvImportEditor";

afterEach(cleanup);
// jsdom lays nothing out: give the virtual list a viewport.
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 600 });

describe("the failed rows of a CSV import", () => {
  it("mounts only the visible rows, in row order", async () => {
    const reasons: Record<number, string[]> = {};
    for (let row = 5001; row > 1; row--) reasons[row] = ["Invalid priority", "Invalid test type"];
    const rows = Object.keys(reasons)
      .map(Number)
      .sort((a, b) => a - b);
    render(
      <KitThemeProvider mode="dark">
        <FailedRowsTable rows={rows} reasons={reasons} />
      </KitThemeProvider>,
    );
    const shown = await screen.findAllByTestId("csv-failed-row");
    expect(shown.length).toBeGreaterThan(5);
    expect(shown.length).toBeLessThan(100);
    expect(shown[0].textContent).toBe("2Invalid priority, Invalid test type");
    expect(shown[1].textContent).toBe("3Invalid priority, Invalid test type");
  });
});
