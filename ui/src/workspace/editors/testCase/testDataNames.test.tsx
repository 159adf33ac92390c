// @vitest-environment jsdom
// The test-case editor's data tab on data kept under the short name of earlier versions: the data
// shows, and from then on lives under the test's own name; a file of that name wins.
import { cleanup, configure, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import { defaultUserPreferences } from "../../../core/preferences";
import { emptyProjectConfig } from "../../../core/project";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../contexts";
import { fillSlots } from "../../slots";
import TestCaseEditor from "./TestCaseEditor";

vi.mock("../../../platform/fileWatch", () => ({ watch: async () => async () => {} }));

afterEach(cleanup);
// The data tab's code editor loads on first use. Loaded before the tests, no load is still on its
// way when a test, done once the text shows, ends the file's environment.
beforeAll(() => import("../../../kit/CodeEditorImpl"), 60000);
fillSlots({ MergeConflictOffer: ({ path }) => <span data-testid="conflict-offer">{path}</span> });
registerKitIcons();
configure({ asyncUtilTimeout: 15000 });
(globalThis as { CSS?: { escape(s: string): string } }).CSS ??= {
  escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c),
};

const TEST = `${PROJECT}/test/login.web.tc.vqmx`;
const SHORT = `${PROJECT}/test/login.td.vqmx`;
const OWN = `${PROJECT}/test/login.web.td.vqmx`;
const entry: FileEntry = { name: "login.web.tc.vqmx", path: TEST, type: FileType.WEB_TEST_CASE };
const OLD_DATA = JSON.stringify([{ user: "ann-from-short-name" }]);
const OWN_DATA = JSON.stringify([{ user: "bob-from-own-name" }]);

function mount(files: Record<string, string>) {
  const fx = fixtureProject({ [TEST]: ">>testDataType: JSON\n>>summary: s\n\n--Reload page-- \n", ...files });
  const prefs = { ...defaultUserPreferences(), tabPreferences: { [TEST]: "test_data" } };
  render(
    <KitThemeProvider mode="dark">
      <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
        <UserPreferenceContext.Provider value={{ userPreference: prefs, updateUserPreference: async () => undefined }}>
          <ProjectFsContext.Provider value={fx.pfs}>
            <TestCaseEditor file={entry} />
          </ProjectFsContext.Provider>
        </UserPreferenceContext.Provider>
      </ProjectContext.Provider>
    </KitThemeProvider>,
  );
  return fx;
}

const rows: {
  what: string;
  files: Record<string, string>;
  shown: string;
  after: Record<string, string | undefined>;
}[] = [
  {
    what: "short-name data shows and takes the test's name",
    files: { [SHORT]: OLD_DATA },
    shown: "ann-from-short-name",
    after: { [SHORT]: undefined, [OWN]: OLD_DATA },
  },
  {
    what: "while an api test of the stem names it too, a copy takes the name",
    files: { [SHORT]: OLD_DATA, [`${PROJECT}/test/login.api.tc.vqmx`]: ">>type: api\n" },
    shown: "ann-from-short-name",
    after: { [SHORT]: OLD_DATA, [OWN]: OLD_DATA },
  },
  {
    what: "data under the test's own name wins",
    files: { [SHORT]: OLD_DATA, [OWN]: OWN_DATA },
    shown: "bob-from-own-name",
    after: { [SHORT]: OLD_DATA, [OWN]: OWN_DATA },
  },
];

describe("the data tab on short-name data", { timeout: 60000 }, () => {
  test.each(rows)("$what", async ({ files, shown, after }) => {
    const fx = mount(files);
    const editor = await screen.findByTestId("json-data-editor");
    await waitFor(() => expect(editor.textContent).toContain(shown));
    for (const [path, text] of Object.entries(after)) expect(fx.fs.text(path), path).toBe(text);
  });

  test("the test's data file left with conflict markers shows the error and offers the conflict editor", async () => {
    const conflicted = '<<<<<<< HEAD\n[{"user": "a"}]\n=======\n[{"user": "b"}]\n>>>>>>> x\n';
    const fx = mount({ [OWN]: conflicted });
    const error = await screen.findByTestId("editor-read-error");
    await waitFor(() => expect(error.textContent).toContain("git conflict markers"));
    expect(screen.getByTestId("conflict-offer").textContent).toBe(OWN);
    expect(screen.queryByTestId("json-data-editor")).toBeNull();
    expect(fx.fs.text(OWN)).toBe(conflicted);
  });
});
