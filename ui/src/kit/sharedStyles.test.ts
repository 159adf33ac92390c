import { describe, expect, it } from "vitest";
import { sharedStyles } from "./sharedStyles";

describe("sharedStyles", () => {
  it.each([
    ["equal content made apart", { root: { width: 10, color: "#fff" } }, { root: { width: 10, color: "#fff" } }, true],
    ["a value that differs", { root: { width: 10 } }, { root: { width: 11 } }, false],
    [
      "a nested selector that differs",
      { field: { selectors: { ":hover": { color: "red" } } } },
      { field: { selectors: { ":hover": { color: "blue" } } } },
      false,
    ],
    ["a style slot that differs", { root: {} }, { title: {} }, false],
  ])("%s", (_, a, b, same) => {
    const first = sharedStyles(a);
    expect(first).toBe(a);
    expect(sharedStyles(b) === first).toBe(same);
  });
});
