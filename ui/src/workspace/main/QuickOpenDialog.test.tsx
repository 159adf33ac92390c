// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { FileEntry } from "../../core/fileTypes";
import { defaultUserPreferences } from "../../core/preferences";
import type { ProjectFs } from "../../core/projectFs";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { FileOpenContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { QuickOpenDialog } from "./QuickOpenDialog";

// jsdom lays nothing out: the virtual list needs heights to place rows.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(290);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(290);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
registerKitIcons();

const page = (n: string): FileEntry => ({ name: `${n}.page.vqmx`, path: `/p/page/${n}.page.vqmx`, type: "PAGE" });
const PAGES = [page("Login"), page("Logout"), page("Cart")];

function show(openFiles: FileEntry[] = []) {
  const onFileOpen = vi.fn();
  const onDismiss = vi.fn();
  const pfs = { listFilesOfTypes: async () => PAGES } as unknown as ProjectFs;
  render(
    <KitThemeProvider mode="dark">
      <UserPreferenceContext.Provider
        value={{ userPreference: { ...defaultUserPreferences(), openFiles }, updateUserPreference: async () => {} }}
      >
        <ProjectFsContext.Provider value={pfs}>
          <FileOpenContext.Provider value={{ setActiveFile: vi.fn(), onFileOpen, onFileClose: vi.fn() }}>
            <QuickOpenDialog projectPath="/p" onDismiss={onDismiss} />
          </FileOpenContext.Provider>
        </ProjectFsContext.Provider>
      </UserPreferenceContext.Provider>
    </KitThemeProvider>,
  );
  return { onFileOpen, onDismiss, field: screen.getByPlaceholderText("Enter text to search") };
}

const selected = () =>
  screen
    .getAllByTestId("quick-open-row")
    .filter((r) => r.getAttribute("aria-selected") === "true")
    .map((r) => r.textContent);

test.each([
  ["Enter opens the first match", "log", [], "Login.page.vqmx"],
  ["ArrowDown then Enter opens the second", "log", ["ArrowDown"], "Logout.page.vqmx"],
  ["ArrowDown stops at the last match", "log", ["ArrowDown", "ArrowDown", "ArrowDown"], "Logout.page.vqmx"],
  ["ArrowUp stops at the first", "log", ["ArrowDown", "ArrowUp", "ArrowUp"], "Login.page.vqmx"],
])("%s", async (_, text, keys, opened) => {
  const { onFileOpen, onDismiss, field } = show();
  fireEvent.change(field, { target: { value: text } });
  await waitFor(() => expect(screen.getAllByTestId("quick-open-row")).toHaveLength(2));
  expect(selected()).toEqual(["Login.page"]);
  for (const key of keys) fireEvent.keyDown(field, { key });
  fireEvent.keyDown(field, { key: "Enter" });
  expect(onFileOpen).toHaveBeenCalledWith(expect.objectContaining({ name: opened }));
  expect(onDismiss).toHaveBeenCalled();
});

test("without text the arrows move over the open files, newest first; a new text selects the first match", async () => {
  const { onFileOpen, field } = show([PAGES[2], PAGES[0]]);
  expect(selected()).toEqual(["Login.page"]);
  fireEvent.keyDown(field, { key: "ArrowDown" });
  expect(selected()).toEqual(["Cart.page"]);
  fireEvent.change(field, { target: { value: "o" } });
  await waitFor(() => expect(screen.getAllByTestId("quick-open-row")).toHaveLength(2));
  expect(selected()).toEqual(["Login.page"]);
  fireEvent.change(field, { target: { value: "nothing" } });
  await screen.findByText("No matching results!!");
  fireEvent.keyDown(field, { key: "Enter" });
  expect(onFileOpen).not.toHaveBeenCalled();
});
