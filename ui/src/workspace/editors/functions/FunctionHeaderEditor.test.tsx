// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { FunctionHeaderEditor } from "./FunctionHeaderEditor";

afterEach(cleanup);
registerKitIcons();

const EMPTY = "API name should not be empty";

function show(name: string) {
  const onNameEdit = vi.fn();
  const header = (n: string) => (
    <KitThemeProvider mode="dark">
      <FunctionHeaderEditor
        functionKey="f1"
        name={n}
        params={[]}
        source="api"
        onNameEdit={onNameEdit}
        onCommentEdit={vi.fn()}
        onParamsEdit={vi.fn()}
      />
    </KitThemeProvider>
  );
  const view = render(header(name));
  const field = screen.getByPlaceholderText("API name");
  return { field, onNameEdit, rerender: (n: string) => view.rerender(header(n)) };
}

test.each([
  ["left without typing", (f: HTMLElement) => fireEvent.blur(f)],
  ["Enter without typing", (f: HTMLElement) => fireEvent.keyDown(f, { key: "Enter" })],
])("a new API's empty name is refused only once the field was %s", async (_, touch) => {
  const { field } = show("");
  // The field marks itself invalid as it renders; its message follows a moment later.
  expect(field.getAttribute("aria-invalid")).toBe("false");
  fireEvent.focus(field);
  expect(field.getAttribute("aria-invalid")).toBe("false");
  touch(field);
  expect(await screen.findByText(EMPTY)).toBeTruthy();
});

test("a stored name that breaks the rule shows its message at once; a name emptied by typing shows it once committed", async () => {
  const { field, onNameEdit, rerender } = show("9lives");
  expect(await screen.findByText("API name should start with alphabets OR _")).toBeTruthy();
  rerender("getUser");
  expect(field.getAttribute("aria-invalid")).toBe("false");
  fireEvent.change(field, { target: { value: "" } });
  fireEvent.blur(field);
  expect(onNameEdit).toHaveBeenCalledWith("");
  rerender("");
  expect(await screen.findByText(EMPTY)).toBeTruthy();
});
