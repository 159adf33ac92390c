// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import type { FileEntry } from "../../core/fileTypes";
import { type UserPreferences, defaultUserPreferences } from "../../core/preferences";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { UserPreferenceContext } from "../contexts";
import { TabOptionsMenu } from "./TabOptionsMenu";

afterEach(cleanup);
registerKitIcons();

const tab = (n: string): FileEntry => ({
  name: `${n}.web.tc.vqmx`,
  path: `/p/test/${n}.web.tc.vqmx`,
  type: "WEB_TEST_CASE",
});
const TABS = [tab("a"), tab("b"), tab("c"), tab("d")];

test.each([
  ["Close all tabs", [], undefined],
  ["Close other tabs", ["b"], "b"],
  ["Close tabs to right", ["a", "b"], "b"],
])("%s over four tabs with the second selected", async (text, open, active) => {
  const writes: UserPreferences[] = [];
  const onDismiss = vi.fn();
  const prefs = { ...defaultUserPreferences(), openFiles: TABS, lastActiveFile: TABS[3] };
  const anchor = document.createElement("div");
  document.body.appendChild(anchor);
  render(
    <KitThemeProvider mode="dark">
      <UserPreferenceContext.Provider
        value={{
          userPreference: prefs,
          updateUserPreference: async (r, reload) =>
            void (expect(reload).toBe(false), writes.push(typeof r === "function" ? r(prefs) : r)),
        }}
      >
        <TabOptionsMenu target={anchor} selectedFile={TABS[1]} onDismiss={onDismiss} />
      </UserPreferenceContext.Provider>
    </KitThemeProvider>,
  );
  expect((await screen.findAllByRole("button")).map((b) => b.textContent)).toEqual([
    "Close all tabs",
    "Close other tabs",
    "Close tabs to right",
  ]);
  fireEvent.click(screen.getByText(text));
  await waitFor(() => expect(onDismiss).toHaveBeenCalled());
  expect(writes).toHaveLength(1);
  expect(writes[0].openFiles?.map((f) => f.name.split(".")[0])).toEqual(open);
  expect(writes[0].lastActiveFile?.name.split(".")[0]).toBe(active);
});
