import { describe, expect, it, test } from "vitest";
import {
  keepTypedFiles,
  adaptNavItem,
  expandedPathsOf,
  navigationItems,
  quickOpenIndex,
  quickOpenMatches,
  rowLabel,
  visibleRows,
} from "./explorer";
import { type FileEntry, FileType } from "./fileTypes";
import { NavigationModel } from "./project";
import type { FileNode } from "./projectFs";

const file = (path: string, type = ""): FileNode => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  key: path,
  links: [],
  type,
  isExpanded: false,
});
const dir = (path: string, links: FileNode[], isExpanded = false): FileNode => ({
  ...file(path, "DIR"),
  links,
  isExpanded,
});

const tree = [
  dir(
    "/p/test/a",
    [file("/p/test/a/x.web.tc.vqmx", "WEB_TEST_CASE"), dir("/p/test/a/deep", [file("/p/test/a/deep/y.api.tc.vqmx")])],
    true,
  ),
  dir("/p/test/b", [file("/p/test/b/z.web.tc.vqmx", "WEB_TEST_CASE")]),
  file("/p/test/top.web.tc.vqmx", "WEB_TEST_CASE"),
  file("/p/test/notes.txt"),
];

describe("visible rows", () => {
  test.each([
    {
      what: "the tree's own flags",
      expanded: undefined,
      all: false,
      rows: ["a", "x.web.tc.vqmx", "deep", "b", "top.web.tc.vqmx"],
    },
    {
      what: "a toggled set",
      expanded: new Set(["/p/test/b", "/p/test/a/deep"]),
      all: false,
      rows: ["a", "b", "z.web.tc.vqmx", "top.web.tc.vqmx"],
    },
    {
      what: "nested folders below an expanded one",
      expanded: new Set(["/p/test/a", "/p/test/a/deep"]),
      all: false,
      rows: ["a", "x.web.tc.vqmx", "deep", "y.api.tc.vqmx", "b", "top.web.tc.vqmx"],
    },
    {
      what: "unmatched files when all files are allowed",
      expanded: new Set<string>(),
      all: true,
      rows: ["a", "b", "top.web.tc.vqmx", "notes.txt"],
    },
  ])("$what", ({ expanded, all, rows }) => {
    expect(visibleRows(tree, expanded, all).map((r) => r.node.name)).toEqual(rows);
  });

  test("depths and kinds", () => {
    const rows = visibleRows(tree, new Set(["/p/test/a", "/p/test/a/deep"]));
    expect(rows.map((r) => [r.depth, r.type])).toEqual([
      [0, "DIR"],
      [1, "WEB_TEST_CASE"],
      [1, "DIR"],
      [2, "API_TEST_CASE"],
      [0, "DIR"],
      [0, "WEB_TEST_CASE"],
    ]);
    expect([...expandedPathsOf(tree)]).toEqual(["/p/test/a"]);
  });

  test("40,000 files flatten quickly enough to do on each toggle", () => {
    const big = [
      dir(
        "/p/t",
        Array.from({ length: 40000 }, (_, i) => file(`/p/t/f${i}.web.tc.vqmx`, "WEB_TEST_CASE")),
        true,
      ),
    ];
    expect(visibleRows(big, undefined).length).toBe(40001);
  });
});

test.each([
  ["a.web.tc.vqmx", "a.web.tc"],
  ["b.vqmx.vqmx", "b.vqmx"],
  ["notes.txt", "notes.txt"],
])("row label %s", (name, label) => expect(rowLabel(name)).toBe(label));

describe("navigation filtering", () => {
  test.each([
    { types: ["web"], mode: "native", has: ["test_page", "api", "environments"], not: [] },
    { types: ["api"], mode: "native", has: ["api"], not: ["test_page"] },
    { types: ["web"], mode: "agent", has: ["feature", "test_case"], not: ["test_page", "api", "library_functions"] },
  ] as const)("$types $mode", ({ types, mode, has, not }) => {
    const ids = navigationItems({ automationTypes: [...types], mode }).map((i) => i.id);
    for (const id of has) expect(ids).toContain(id);
    for (const id of not) expect(ids).not.toContain(id);
  });

  test.each([
    { types: ["web", "mobile"], kinds: ["WEB_TEST_CASE", "MOBILE_TEST_CASE"] },
    { types: ["api"], kinds: ["API_TEST_CASE"] },
  ] as const)("test kinds of $types", ({ types, kinds }) => {
    expect(adaptNavItem(NavigationModel.TEST_CASE, { automationTypes: [...types], mode: "native" }).fileTypes).toEqual(
      kinds,
    );
  });

  test("sections follow the project", () => {
    const web = adaptNavItem(NavigationModel.ENVIRONMENTS, { automationTypes: ["web"], mode: "native" }).sections?.map(
      (s) => s.id,
    );
    expect(web).not.toContain("device_manager");
    expect(web).toContain("storage_states");
    const agent = adaptNavItem(NavigationModel.ENVIRONMENTS, { automationTypes: ["web"], mode: "agent" }).sections?.map(
      (s) => s.id,
    );
    expect(agent).not.toContain("storage_states");
    expect(
      adaptNavItem(NavigationModel.TEST_DATA, { automationTypes: ["web"], mode: "agent" }).sections?.map((s) => s.id),
    ).toEqual(["test_data"]);
  });
});

describe("quick open", () => {
  const files: FileEntry[] = [
    { name: "Login.web.tc.vqmx", path: "/p/test/Login.web.tc.vqmx", type: "WEB_TEST_CASE" },
    { name: "Login.web.td.vqmx", path: "/p/test/Login.web.td.vqmx", type: "TEST_DATA" },
    { name: "login.page.vqmx", path: "/p/page/login.page.vqmx", type: "PAGE" },
    { name: "cart.page.vqmx", path: "/p/page/cart.page.vqmx", type: "PAGE" },
  ];
  test.each([
    ["LOGIN", ["Login.web.tc.vqmx", "login.page.vqmx"]],
    ["page/", ["login.page.vqmx", "cart.page.vqmx"]],
    ["td.vqmx", []],
    ["nothing", []],
  ])("%s", (text, names) => expect(quickOpenMatches(files, text).map((f) => f.name)).toEqual(names));

  // Typing on searches among the last matches: each answer must be the one a fresh search gives.
  const many: FileEntry[] = Array.from({ length: 300 }, (_, i) => ({
    name: `case${i}.web.tc.vqmx`,
    path: `/p/test/${i % 2 ? "odd" : "even"}/case${i}.web.tc.vqmx`,
    type: "WEB_TEST_CASE",
  }));
  const steps = (limit: number, ...texts: string[]) => texts.map((t) => [t, limit] as const);
  test.each([
    ["typing on, past the limit", steps(5, "c", "ca", "case", "case1", "case12", "case123")],
    ["typing on, within the limit", steps(200, "case2", "case29", "case299")],
    ["backspace and new texts", steps(7, "case1", "case", "odd", "odd/case1", "even/case1", "case11")],
    ["a text inside the last one's matches, not its extension", steps(4, "se1", "case1", "ase1")],
    ["a smaller limit, then typing on", [...steps(60, "case"), ...steps(5, "case1"), ...steps(60, "case1", "case10")]],
  ])("%s", (_, texts) => {
    const search = quickOpenIndex(many);
    for (const [text, limit] of texts) expect(search(text, limit)).toEqual(quickOpenMatches(many, text, limit));
  });
});

describe("trees of one kind", () => {
  it("keeps typed files and the folders that hold them", () => {
    const n = (path: string, type?: string, links: FileNode[] = []): FileNode => ({
      name: path.split("/").pop() ?? "",
      path,
      key: path,
      type,
      links,
      isExpanded: false,
    });
    const tree = [
      n("/t/snapshots", "DIR", [
        n("/t/snapshots/a.web", "DIR", [n("/t/snapshots/a.web/1.png", "PNG"), n("/t/snapshots/a.web/x.txt")]),
      ]),
      n("/t/empty", "DIR", [n("/t/empty/a.web.tc.vqmx")]),
      n("/t/top.png", "PNG"),
    ];
    const paths = (nodes: FileNode[]): string[] => nodes.flatMap((x) => [x.path, ...paths(x.links)]);
    expect(paths(keepTypedFiles(tree, [FileType.PNG]))).toEqual([
      "/t/snapshots",
      "/t/snapshots/a.web",
      "/t/snapshots/a.web/1.png",
      "/t/top.png",
    ]);
  });
});
