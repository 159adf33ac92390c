// @vitest-environment jsdom
// Files that are not what their kind expects (a merge's conflict markers, JSON of another shape)
// open in the error state through the real editors and are never written; the same kinds in
// their right shape open as usual.
import { cleanup, configure, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { CONFLICT_MARKERS_ERROR } from "../../core/fileShape";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { defaultUserPreferences } from "../../core/preferences";
import { emptyProjectConfig } from "../../core/project";
import { LOGIN_PAGE, PROJECT, UTILS_FN, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { fillSlots } from "../slots";
import "./functions/register";
import "./data/register";
import "./env/register";
import "./page/register";
import "./suites/register";
import "./testCase/register";
import { EditorHost } from "./EditorHost";

vi.mock("../../platform/fileWatch", () => ({ watch: async () => async () => {} }));

afterEach(cleanup);
registerKitIcons();
configure({ asyncUtilTimeout: 15000 });

// The git side fills this where git lists the file as conflicted; here it names the path it got.
fillSlots({ MergeConflictOffer: ({ path }) => <span data-testid="conflict-offer">{path}</span> });

const conflicted = (ours: string, theirs: string, before = "", after = "") =>
  `${before}<<<<<<< HEAD\n${ours}\n=======\n${theirs}\n>>>>>>> feature\n${after}`;

const TEST_META = ">>testDataType: \n>>summary: s\n>>tags: \n>>feature: \n>>priority: \n\n";
const GOOD_TEST = TEST_META + "--Reload page-- \n\n";

const rows: { kind: string; path: string; type: FileType; bad: string; good: string; reason: string }[] = [
  {
    kind: "web test, conflict in its steps",
    path: `${PROJECT}/test/login.web.tc.vqmx`,
    type: FileType.WEB_TEST_CASE,
    bad: conflicted("--Open URL-- [[https://a]] ", "--Open URL-- [[https://b]] ", TEST_META),
    good: GOOD_TEST,
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "api test, CRLF conflict",
    path: `${PROJECT}/test/get.api.tc.vqmx`,
    type: FileType.API_TEST_CASE,
    bad: conflicted("--Reload page-- ", "--Go back-- ", TEST_META).replaceAll("\n", "\r\n"),
    good: GOOD_TEST,
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "page, conflict in its elements",
    path: `${PROJECT}/page/Other.page.vqmx`,
    type: FileType.PAGE,
    bad: conflicted("==user;CSS;#user;Input;[];[];[];;==", "==user;CSS;#login;Input;[];[];[];;==", ">>summary: p\n\n"),
    good: LOGIN_PAGE,
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "API collection, conflict around its functions",
    path: `${PROJECT}/api/Orders.api.vqmx`,
    type: FileType.APIS,
    bad: conflicted('^^ping()\n{ "path": "/a" }\n^^', '^^ping()\n{ "path": "/b" }\n^^', ">>summary: o\n\n"),
    good: '>>summary: o\n\n^^ping()\n{ "path": "/a" }\n^^\n',
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "custom functions, conflict in a body",
    path: `${PROJECT}/custom-functions/functions/more.fn.vqmx`,
    type: FileType.FUNCTION,
    bad: conflicted(
      "\t--Print log-- ::n:: ",
      "\t--Print log-- [[n]] ",
      "\n\n^^Common::add(n:number) -> number\n",
      "\n^^\n",
    ),
    good: UTILS_FN,
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "suite holding a JSON list",
    path: `${PROJECT}/test-suite/smoke.suite.vqmx`,
    type: FileType.TEST_SUITE,
    bad: JSON.stringify([{ testType: "web", tags: [["smoke"]] }], null, 4),
    good: JSON.stringify({ testType: "web", tags: [["smoke"]] }, null, 4),
    reason: "The file does not hold a JSON object.",
  },
  {
    kind: "suite with conflict markers",
    path: `${PROJECT}/test-suite/merged.suite.vqmx`,
    type: FileType.TEST_SUITE,
    bad: conflicted('{"testType": "web"}', '{"testType": "api"}'),
    good: "{}",
    reason: CONFLICT_MARKERS_ERROR,
  },
  {
    kind: "test data holding an object",
    path: `${PROJECT}/test-data/users.td.vqmx`,
    type: FileType.TEST_DATA,
    bad: JSON.stringify({ environments: ["default"], isDefault: true, type: "TABLE", dataConfig: {} }),
    good: "[]",
    reason: "The file does not hold a JSON list.",
  },
  {
    kind: "test data holding a text",
    path: `${PROJECT}/test-data/text.td.vqmx`,
    type: FileType.TEST_DATA,
    bad: '"rows"',
    good: "",
    reason: "The file does not hold a JSON list.",
  },
  {
    kind: "test-data group holding an object",
    path: `${PROJECT}/test-data/sets.tdg.vqmx`,
    type: FileType.TEST_DATA_GROUP,
    bad: JSON.stringify({ label: "data1", type: "NONE", dataConfig: {} }),
    good: "[]",
    reason: "The file does not hold a JSON list.",
  },
  {
    kind: "CSV data store holding a list",
    path: `${PROJECT}/data-store/users.csv.vqmx`,
    type: FileType.CSV_DATA,
    bad: JSON.stringify([{ file: "users.csv", separator: "," }]),
    good: JSON.stringify({ file: "users.csv", separator: "," }),
    reason: "The file does not hold a JSON object.",
  },
  {
    kind: "API authorisation holding a list",
    path: `${PROJECT}/api/auth/token.auth.vqmx`,
    type: FileType.API_AUTH,
    bad: JSON.stringify([{ authType: "BEARER", token: "t" }]),
    good: JSON.stringify({ authType: "NONE" }),
    reason: "An API authorisation file holds a JSON object",
  },
  {
    kind: "constants with conflict markers",
    path: `${PROJECT}/constants/site.const.vqmx`,
    type: FileType.CONSTANTS,
    bad: conflicted('[{"environments": ["a"]}]', '[{"environments": ["b"]}]'),
    good: "[]",
    reason: CONFLICT_MARKERS_ERROR,
  },
];

/** What each editor shows once it has read its file. */
const READY: Partial<Record<FileType, string>> = {
  [FileType.WEB_TEST_CASE]: "step-list",
  [FileType.API_TEST_CASE]: "step-list",
  [FileType.PAGE]: "page-editor",
  [FileType.APIS]: "api-collection-editor",
  [FileType.FUNCTION]: "custom-functions-editor",
  [FileType.TEST_SUITE]: "suite-editor",
  [FileType.TEST_DATA]: "test-data-editor",
  [FileType.TEST_DATA_GROUP]: "test-data-group-editor",
  [FileType.CSV_DATA]: "csv-data-editor",
  [FileType.API_AUTH]: "api-auth-editor",
  [FileType.CONSTANTS]: "constants-editor-CONSTANTS",
};

function mount(file: FileEntry, text: string) {
  const fx = fixtureProject({ [file.path]: text });
  const writes: string[] = [];
  const write = fx.fs.writeTextFile.bind(fx.fs);
  fx.fs.writeTextFile = async (path: string, contents: string) => {
    writes.push(path);
    return write(path, contents);
  };
  render(
    <KitThemeProvider mode="dark">
      <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT, automationTypes: ["web", "api"] }}>
        <UserPreferenceContext.Provider
          value={{ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined }}
        >
          <ProjectFsContext.Provider value={fx.pfs}>
            <EditorHost file={file} />
          </ProjectFsContext.Provider>
        </UserPreferenceContext.Provider>
      </ProjectContext.Provider>
    </KitThemeProvider>,
  );
  return { writes, disk: () => fx.fs.text(file.path) };
}

const entryOf = (path: string, type: FileType): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  type,
});

describe("a file that is not what its kind expects", { timeout: 60000 }, () => {
  test.each(rows)("$kind: the error with its reason, nothing written", async ({ path, type, bad, reason }) => {
    const { writes, disk } = mount(entryOf(path, type), bad);
    const error = await screen.findByTestId("editor-read-error");
    await waitFor(() => expect(error.textContent).toContain(reason));
    // The conflict editor is offered for conflict markers only.
    const offer = screen.queryByTestId("conflict-offer");
    expect(offer?.textContent).toBe(reason === CONFLICT_MARKERS_ERROR ? path : undefined);
    expect(disk()).toBe(bad);
    expect(writes.filter((p) => p === path)).toEqual([]);
  });

  test.each(rows)("$kind: its right shape opens the editor", async ({ path, type, good }) => {
    mount(entryOf(path, type), good);
    await waitFor(() =>
      expect(screen.queryByTestId(READY[type] ?? ""), document.body.textContent ?? "").not.toBeNull(),
    );
    expect(screen.queryByTestId("editor-read-error")).toBeNull();
  });
});
