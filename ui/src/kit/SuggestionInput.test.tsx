// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { KitThemeProvider } from "./theme";
import { SuggestionInput } from "./widgets";

afterEach(cleanup);
// jsdom has no CSS.escape; the input ids need none.
globalThis.CSS ??= { escape: (s: string) => s } as unknown as typeof CSS;

test("typing brings back a list that the window dismissed under a focused input", async () => {
  const picked = vi.fn();
  render(
    <KitThemeProvider mode="dark">
      <SuggestionInput
        suggestions={[
          { name: "Login > signIn", kind: "function" },
          { name: "Cart > addItem", kind: "function" },
        ]}
        suggestionType="function"
        onItemPicked={picked}
      />
    </KitThemeProvider>,
  );
  const input = screen.getByRole("textbox");
  fireEvent.focus(input);
  expect(await screen.findAllByRole("option")).toHaveLength(2);
  // A resize, or a canvas scrolling the focused input into view, dismisses the callout.
  act(() => void window.dispatchEvent(new Event("resize")));
  await waitFor(() => expect(screen.queryAllByRole("option")).toHaveLength(0));
  fireEvent.change(input, { target: { value: "addItem" } });
  const options = await screen.findAllByRole("option");
  expect(options.map((o) => o.textContent)).toEqual(["Cart > addItem"]);
  fireEvent.mouseDown(options[0]);
  expect(picked).toHaveBeenCalledWith("Cart > addItem");
});
