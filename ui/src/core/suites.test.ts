import { describe, expect, test } from "vitest";
import { commandsOver } from "./commands";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectFs } from "./projectFs";
import {
  addToGroup,
  changeSuiteType,
  checkboxDisabled,
  hooksFromSelection,
  hooksSelection,
  moveInGroup,
  newGroupNameError,
  pruneGroups,
  removeFromGroups,
  renameGroupError,
  renameInSuite,
  renameTestInSuites,
  saveSuite,
  type Suite,
  suiteCsvText,
  suiteListItems,
  suiteTests,
  testDisplayName,
} from "./suites";

test.each([
  ["/p/test/Login.web.tc.vqmx", "Login.web"],
  ["/p/test/checkout/Cart.api.tc.vqmx", "checkout > Cart.api"],
])("display name of %s", (path, name) => expect(testDisplayName(path, "/p/test")).toBe(name));

describe("renameInSuite", () => {
  const suite = {
    additionalTests: ["Login.web", "Login.web2", "old > Login.web"],
    groups: [{ name: "g", files: ["Login.web", "checkout > Cart.web", "checkoutX > A.web"] }],
  };
  test.each([
    {
      what: "a test: equal entries only",
      old: "Login.web",
      next: "SignIn.web",
      folder: false,
      extra: ["SignIn.web", "Login.web2", "old > Login.web"],
      group: ["SignIn.web", "checkout > Cart.web", "checkoutX > A.web"],
    },
    {
      what: "a folder: entries below it, not a sibling with the same prefix",
      old: "checkout",
      next: "cart",
      folder: true,
      extra: suite.additionalTests,
      group: ["Login.web", "cart > Cart.web", "checkoutX > A.web"],
    },
    {
      what: "a name with $& stays literal",
      old: "Login.web",
      next: "$&x.web",
      folder: false,
      extra: ["$&x.web", "Login.web2", "old > Login.web"],
      group: ["$&x.web", "checkout > Cart.web", "checkoutX > A.web"],
    },
  ])("$what", ({ old, next, folder, extra, group }) => {
    const out = renameInSuite(suite, old, next, folder);
    expect(out?.additionalTests).toEqual(extra);
    expect(out?.groups?.[0].files).toEqual(group);
  });
  test("nothing to change answers undefined", () =>
    expect(renameInSuite(suite, "Nope.web", "X.web", false)).toBeUndefined());
});

test("renameTestInSuites rewrites the suites that name the test", async () => {
  const fs = new MemoryFileSystem({
    "/p/test-suite/a.suite.vqmx": JSON.stringify({ additionalTests: ["Login.web"], groups: [] }),
    "/p/test-suite/b.suite.vqmx": JSON.stringify({ additionalTests: ["Other.web"] }),
  });
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/app",
    commands: commandsOver(async (cmd, args) =>
      cmd === "search_text_in_files" && (args as { text: string }).text === "Login.web"
        ? ["/p/test-suite/a.suite.vqmx", "/p/test-suite/b.suite.vqmx"]
        : [],
    ),
  });
  const r = await renameTestInSuites(pfs, "/p", "/p/test/Login.web.tc.vqmx", "/p/test/SignIn.web.tc.vqmx", false);
  expect(r).toEqual({ written: ["/p/test-suite/a.suite.vqmx"], failed: [] });
  expect(JSON.parse(await fs.readTextFile("/p/test-suite/a.suite.vqmx")).additionalTests).toEqual(["SignIn.web"]);
  expect(await fs.readTextFile("/p/test-suite/a.suite.vqmx")).toContain('\n    "additionalTests"');
});

// ---------------------------------------------------------------- suite helpers

const meta = (m: Record<string, string>) =>
  Object.entries(m)
    .map(([k, v]) => `>>${k}: ${v}\n`)
    .join("");

/** A project whose search command lists files by ending, as the native side does. */
function project(files: Record<string, string>) {
  const fs = new MemoryFileSystem(files);
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/app",
    commands: commandsOver(async (cmd, args) => {
      if (cmd !== "search_text_in_files") return null;
      const { basePath, fileExtensions } = args as { basePath: string; fileExtensions: string[] };
      return [...fs.files.keys()]
        .filter((p) => p.startsWith(basePath + "/") && fileExtensions.some((e) => p.endsWith(e)))
        .sort();
    }),
  });
  return { fs, pfs };
}

const tests = project({
  "/p/test/Login.web.tc.vqmx": meta({ priority: "1", tags: "smoke, login", feature: "auth > Login" }),
  "/p/test/Cart.web.tc.vqmx": meta({ priority: "2", tags: "cart" }),
  "/p/test/shop/Pay.web.tc.vqmx": meta({ priority: "1", tags: "smoke" }),
  "/p/test/shop/deep/Refund.web.tc.vqmx": meta({ tags: "" }),
  "/p/test/Api.api.tc.vqmx": meta({ priority: "1" }),
  "/p/test/Droid.mobile.tc.vqmx": meta({ mobileOs: "android" }),
  "/p/test/Both.mobile.tc.vqmx": meta({}),
  "/p/test/Ios.mobile.tc.vqmx": meta({ mobileOs: "ios" }),
});

describe("suiteTests", () => {
  test.each<{ what: string; suite: Suite; names: string[] }>([
    {
      what: "no filters: every test of the type",
      suite: { testType: "web" },
      names: ["Cart.web", "Login.web", "shop > Pay.web", "shop > deep > Refund.web"],
    },
    { what: "api type", suite: { testType: "api" }, names: ["Api.api"] },
    {
      what: "folders with sub-folders, missing folders skipped, in folder order",
      suite: { testFolders: ["shop > deep", "nope", "shop"] },
      names: ["shop > deep > Refund.web", "shop > Pay.web"],
    },
    { what: "a folder outside test is ignored", suite: { testFolders: ["../elsewhere"] }, names: [] },
    {
      what: "mobile OS keeps tests without OS",
      suite: { testType: "mobile", mobileOs: "ios" },
      names: ["Both.mobile", "Ios.mobile"],
    },
    { what: "features", suite: { features: ["auth > Login"] }, names: ["Login.web"] },
    {
      what: "priorities without their P; tests without priority dropped",
      suite: { priority: ["P1"] },
      names: ["Login.web", "shop > Pay.web"],
    },
    {
      what: "an empty tag list keeps every test",
      suite: { tags: [[]] },
      names: ["Cart.web", "Login.web", "shop > Pay.web", "shop > deep > Refund.web"],
    },
    {
      what: "[] and [smoke] keep smoke tests",
      suite: { tags: [[], ["smoke"]] },
      names: ["Login.web", "shop > Pay.web"],
    },
    { what: "every list must share a tag", suite: { tags: [["smoke"], ["login", "cart"]] }, names: ["Login.web"] },
    {
      what: "additional tests first, not repeated",
      suite: { priority: ["P2"], additionalTests: ["shop > Pay.web", "Cart.web"] },
      names: ["shop > Pay.web", "Cart.web"],
    },
  ])("$what", async ({ suite, names }) => {
    expect(await suiteTests(tests.pfs, suite, "/p")).toEqual(names);
  });
});

test("saveSuite fills the defaults", async () => {
  const { fs, pfs } = project({});
  expect((await saveSuite(pfs, { description: "d", hooks: "none" }, "/p/test-suite/s.suite.vqmx")).success).toBe(false);
  fs.put("/p/test-suite/s.suite.vqmx", "{}");
  expect((await saveSuite(pfs, { description: "d", hooks: "none" }, "/p/test-suite/s.suite.vqmx")).success).toBe(true);
  expect(JSON.parse(fs.text("/p/test-suite/s.suite.vqmx") ?? "")).toEqual({
    description: "d",
    hooks: "none",
    testType: "web",
    priority: [],
    testFolders: [],
    tags: [],
    additionalTests: [],
    groups: [],
  });
});

test("changing the type drops additional tests of other types", () => {
  expect(changeSuiteType({ additionalTests: ["a.web", "b.api", "c > d.api"] }, "api").additionalTests).toEqual([
    "b.api",
    "c > d.api",
  ]);
});

test.each<[string, string[], string[], Suite["hooks"]]>([
  ["removing every choice", ["h1"], [], "all"],
  ["picking all", ["h1", "h2"], ["h1", "h2", "all"], "all"],
  ["picking none", ["all"], ["all", "none"], "none"],
  ["picking a hook drops all", ["all"], ["all", "h1"], ["h1"]],
  ["picking a hook drops none", ["none"], ["none", "h1"], ["h1"]],
  ["removing one hook", ["h1", "h2"], ["h2"], ["h2"]],
])("hooks: %s", (_, prev, next, stored) => expect(hooksFromSelection(prev, next)).toEqual(stored));

test.each<[Suite["hooks"], string[]]>([
  [undefined, ["all"]],
  ["none", ["none"]],
  [["a > h"], ["a > h"]],
])("hooks %j are shown as %j", (hooks, shown) => expect(hooksSelection(hooks)).toEqual(shown));

describe("groups", () => {
  const groups = [
    { name: "first", files: ["a", "b"] },
    { name: "second", files: ["c"] },
  ];
  test.each([
    { what: "nothing removed", list: ["a", "b", "c", "d"], out: undefined },
    { what: "a test removed", list: ["a", "c"], out: [{ name: "first", files: ["a"] }, groups[1]] },
    { what: "an emptied group dropped", list: ["a", "b"], out: [groups[0]] },
  ])("pruning: $what", ({ list, out }) => expect(pruneGroups(groups, list)).toEqual(out));

  test.each<[string, string[], string, boolean]>([
    ["nothing selected", [], "c", false],
    ["selection in one group: other group disabled", ["a", "b"], "c", true],
    ["selection in one group: outside tests disabled", ["a"], "x", true],
    ["selection in one group: own group enabled", ["a"], "b", false],
    ["ungrouped selection: grouped disabled", ["x"], "a", true],
    ["ungrouped selection: ungrouped enabled", ["x"], "y", false],
  ])("check box: %s", (_, selected, testName, disabled) =>
    expect(checkboxDisabled(groups, selected, testName)).toBe(disabled),
  );

  test.each<[string, string | undefined]>([
    ["", "Group name cannot be empty"],
    ["  ", "Group name cannot be empty"],
    ["FIRST", "Group with this name already exists"],
    ["1st", "Name should start with alphabets OR _"],
    ["third", undefined],
  ])("new group %j", (name, error) => expect(newGroupNameError(name, groups)).toBe(error));

  test.each<[string, number, string | undefined]>([
    ["Second", 0, 'A group named "Second" already exists.'],
    ["First", 0, undefined],
    ["my group", 1, "Name should not contain special characters / spaces"],
  ])("renaming to %j", (name, index, error) => expect(renameGroupError(name, groups, index)).toBe(error));

  test("adding to a group by name ignoring case, or creating it", () => {
    expect(addToGroup(groups, "SECOND", ["x", "c"])).toEqual([groups[0], { name: "second", files: ["c", "x"] }]);
    expect(addToGroup(groups, "new", ["x"])).toEqual([...groups, { name: "new", files: ["x"] }]);
  });
  test("removing from groups drops emptied ones", () =>
    expect(removeFromGroups(groups, ["c", "a"])).toEqual([{ name: "first", files: ["b"] }]));
  test.each<[string, -1 | 1, string[]]>([
    ["b", -1, ["b", "a"]],
    ["a", 1, ["b", "a"]],
    ["a", -1, ["a", "b"]],
    ["b", 1, ["a", "b"]],
  ])("moving %s by %i", (name, delta, files) => expect(moveInGroup(groups, 0, name, delta)[0].files).toEqual(files));

  const head = (index: number) => ({ kind: "group", group: groups[index], index });
  const line = (name: string, n: number, groupIndex?: number, first?: boolean, last?: boolean) =>
    groupIndex === undefined ? { kind: "test", name, n } : { kind: "test", name, n, groupIndex, first, last };
  test.each([
    { what: "no groups: tests in order", tests: ["x", "a"], groups: [], out: [line("x", 1), line("a", 2)] },
    {
      what: "groups first in their own order, numbering runs on",
      tests: ["x", "c", "b", "a"],
      groups,
      out: [
        head(0),
        line("a", 1, 0, true, false),
        line("b", 2, 0, false, true),
        head(1),
        line("c", 3, 1, true, true),
        line("x", 4),
      ],
    },
    {
      what: "a group none of whose tests is listed is left out",
      tests: ["c", "y"],
      groups,
      out: [head(1), line("c", 1, 1, true, true), line("y", 2)],
    },
    {
      what: "a group's unlisted tests neither shown nor counted",
      tests: ["b"],
      groups: [groups[0]],
      out: [head(0), line("b", 1, 0, true, true)],
    },
  ])("list lines: $what", ({ tests, groups: gs, out }) => expect(suiteListItems(tests, gs)).toEqual(out));
});

test("CSV export: header sized by the longest test, cells cleaned", () => {
  expect(
    suiteCsvText([
      {
        name: "a > Login.web",
        type: "web",
        summary: 'Log in, "quickly"',
        priority: 1,
        automated: true,
        tags: ["smoke", "login"],
        detailedSteps: [{ action: "Open" }, { action: "Sign in", expectedResult: "Home, shown" }],
      },
      { name: "Cart.web", automated: false, detailedSteps: [] },
    ]),
  ).toBe(
    [
      "Test File,Test Type,Summary,Priority,Automated,Tags,Action,Action",
      "a > Login.web,web,Log in quickly,P1,true,smoke login,Open,Sign in -> Home shown",
      "Cart.web,Unknown,,,false,",
    ].join("\n"),
  );
});
