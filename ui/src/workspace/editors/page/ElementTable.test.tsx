// @vitest-environment jsdom
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageElement } from "../../../core/page";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { ElementTable } from "./ElementTable";

afterEach(cleanup);
configure({ asyncUtilTimeout: 8000 });
registerKitIcons();

const el = (name: string, locator: string): PageElement => ({
  name,
  locatorType: "CSS",
  locator,
  elementType: "Input",
  backupLocators: [],
  recorderLabels: [],
  pageLabels: [],
  params: [],
});
const ELEMENTS = [el("user", "#user"), el("password", "#password"), el("banner", ".banner")];

function mount(elements: PageElement[] = ELEMENTS) {
  const onSave = vi.fn();
  render(
    <KitThemeProvider mode="dark">
      <ElementTable elements={elements} filePath="/p/page/Login.page.vqmx" onSave={onSave} />
    </KitThemeProvider>,
  );
  const row = (name: string) => document.querySelector<HTMLElement>(`[data-testid=element-row][data-name="${name}"]`)!;
  return { onSave, row };
}

describe("ElementTable rows", () => {
  it.each([
    { typed: "#login > input", saved: "#login > input" },
    { typed: "#password", saved: undefined },
    { typed: "div[", saved: undefined, error: "Not a valid locator" },
    { typed: "[style='a;b']", saved: "[style='a;b']" },
    { typed: "#a\\;b", saved: undefined, error: 'Locator cannot contain "\\;"' },
    { typed: "#a\\", saved: undefined, error: 'Locator cannot end with "\\"' },
  ])("a locator edit of $typed", async ({ typed, saved, error }) => {
    const { onSave, row } = mount();
    fireEvent.click(within(row("password")).getByText("#password"));
    const input = within(row("password")).getByRole("textbox") as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(input));
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: "Enter" });
    if (error) await screen.findByText(error);
    else await waitFor(() => expect(row("password").querySelector("input")).toBeNull());
    if (saved === undefined) expect(onSave).not.toHaveBeenCalled();
    else {
      await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
      const elements = onSave.mock.calls[0][0] as PageElement[];
      expect(elements.map((e) => e.locator)).toEqual(["#user", saved, ".banner"]);
    }
  });

  it("removes the row the options belong to when the list is filtered", async () => {
    const { onSave, row } = mount();
    fireEvent.input(screen.getByPlaceholderText("Enter keyword to search..."), { target: { value: "ban" } });
    await waitFor(() => expect(row("user")).toBeNull());
    fireEvent.click(within(row("banner")).getByRole("button", { name: "Element options" }));
    fireEvent.click(await screen.findByText("Remove element"));
    fireEvent.click(await screen.findByRole("button", { name: "Remove Element" }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect((onSave.mock.calls[0][0] as PageElement[]).map((e) => e.name)).toEqual(["user", "password"]);
  });
});
