// @vitest-environment jsdom
// The feature editor reads its file again on every history change (a generation of any feature):
// a save asked for while such a read is under way is written once the read is in, not dropped.
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { parseFeature, serializeFeature } from "../../core/feature/featureFile";
import { unavailableFeatureHistory } from "../../core/feature/history";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { defaultUserPreferences } from "../../core/preferences";
import { emptyProjectConfig } from "../../core/project";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { FeatureHistoryContext, ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../workspace";
import FeatureEditor from "./FeatureEditor";

registerKitIcons();
configure({ asyncUtilTimeout: 15000 });
afterEach(cleanup);

const PATH = `${PROJECT}/feature/checkout.feature.vqmx`;
const FILE: FileEntry = { name: "checkout.feature.vqmx", path: PATH, type: FileType.FEATURE };
const TEXT = serializeFeature({
  summary: "Checkout",
  scope: ["cart"],
  notes: "",
  attachments: [],
  unsavedAttachments: [],
  testType: "web",
});

test("a details save during a read of the file is written once the read is in", async () => {
  const fx = fixtureProject({ [PATH]: TEXT });
  // Reads of the feature file wait while `gate.held` is set; `reading` tells that one has started.
  const gate: { held?: Promise<void> } = {};
  let release = () => undefined as void;
  let reading = () => undefined as void;
  const started = new Promise<void>((resolve) => (reading = resolve));
  const readText = fx.pfs.readText.bind(fx.pfs);
  fx.pfs.readText = async (path, ...rest) => {
    if (path === PATH && gate.held) {
      reading();
      await gate.held;
    }
    return readText(path, ...rest);
  };
  const history = { ...unavailableFeatureHistory(), historyEvent: 0 };
  const tree = (event: number) => (
    <KitThemeProvider mode="dark">
      <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT, id: "p1", automationTypes: ["web"] }}>
        <UserPreferenceContext.Provider
          value={{ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined }}
        >
          <ProjectFsContext.Provider value={fx.pfs}>
            <FeatureHistoryContext.Provider value={{ ...history, historyEvent: event }}>
              <FeatureEditor file={FILE} />
            </FeatureHistoryContext.Provider>
          </ProjectFsContext.Provider>
        </UserPreferenceContext.Provider>
      </ProjectContext.Provider>
    </KitThemeProvider>
  );
  const view = render(tree(0));

  fireEvent.click(await screen.findByTestId("feature-header"));
  const input = await waitFor(() => {
    const el = screen.getByPlaceholderText("Enter summary (optional)") as HTMLInputElement;
    expect(el.value).toBe("Checkout");
    return el;
  });
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: "Guest checkout" } });
  fireEvent.mouseDown(document.body);
  fireEvent.blur(input);

  // Another feature's generation notes its history: this editor reads its file again, held here.
  gate.held = new Promise<void>((resolve) => (release = resolve));
  view.rerender(tree(1));
  await started;
  fireEvent.click(screen.getByRole("button", { name: "Save" }));
  expect(fx.fs.text(PATH)).toBe(TEXT);

  await act(async () => release());
  const parsed = parseFeature(TEXT);
  if (!parsed.success) throw new Error(parsed.error);
  await waitFor(() => expect(fx.fs.text(PATH)).toBe(serializeFeature({ ...parsed.data, summary: "Guest checkout" })));
});
