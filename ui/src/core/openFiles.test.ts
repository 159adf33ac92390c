import { describe, expect, test } from "vitest";
import type { FileEntry } from "./fileTypes";
import {
  applyTabMenu,
  closeFile,
  moveExpandedPaths,
  openFile,
  removeOpenPaths,
  renameOpenPaths,
  setActiveFile,
  tabLabel,
} from "./openFiles";
import type { ProjectSessionPreferences } from "./preferences";

const f = (name: string, type: FileEntry["type"] = "WEB_TEST_CASE", dir = "/p/test"): FileEntry => ({
  name,
  path: `${dir}/${name}`,
  type,
});
const A = f("a.web.tc.vqmx");
const B = f("b.web.tc.vqmx");
const C = f("c.page.vqmx", "PAGE", "/p/page");
const D = f("d.web.tc.vqmx", "WEB_TEST_CASE", "/p/test/sub");
const names = (p: ProjectSessionPreferences) => (p.openFiles ?? []).map((e) => e.name);

describe("open and close", () => {
  test.each([
    {
      what: "new file gets a tab and becomes active",
      prefs: { openFiles: [A], lastActiveFile: A },
      entry: B,
      open: ["a.web.tc.vqmx", "b.web.tc.vqmx"],
      active: B.path,
      nav: "test_case",
      changed: true,
    },
    {
      what: "open file only activates",
      prefs: { openFiles: [A, B], lastActiveFile: B, activeNavTab: "test_case" },
      entry: A,
      open: ["a.web.tc.vqmx", "b.web.tc.vqmx"],
      active: A.path,
      nav: "test_case",
      changed: true,
    },
    {
      what: "the active file again changes nothing",
      prefs: { openFiles: [A], lastActiveFile: A, activeNavTab: "test_case" },
      entry: A,
      open: ["a.web.tc.vqmx"],
      active: A.path,
      nav: "test_case",
      changed: false,
    },
    {
      what: "a page selects its navigation item",
      prefs: { openFiles: [A], lastActiveFile: A, activeNavTab: "test_case" },
      entry: C,
      open: ["a.web.tc.vqmx", "c.page.vqmx"],
      active: C.path,
      nav: "test_page",
      changed: true,
    },
  ])("$what", ({ prefs, entry, open, active, nav, changed }) => {
    const r = openFile(prefs, entry);
    expect(names(r.next)).toEqual(open);
    expect(r.next.lastActiveFile?.path).toBe(active);
    expect(r.next.activeNavTab).toBe(nav);
    expect(r.changed).toBe(changed);
    expect(r.scrollTo).toBe(entry.path);
  });

  test("diff tabs are told apart by name", () => {
    const d1: FileEntry = { name: "a.txt", path: "GIT_DIFF", type: "GIT_DIFF" };
    const d2: FileEntry = { name: "b.txt", path: "GIT_DIFF", type: "GIT_DIFF" };
    const r = openFile(openFile({}, d1).next, d2);
    expect(names(r.next)).toEqual(["a.txt", "b.txt"]);
    expect(names(openFile(r.next, d1).next)).toEqual(["a.txt", "b.txt"]);
  });

  test.each([
    {
      what: "closing the active tab activates the last remaining",
      prefs: { openFiles: [A, B, C], lastActiveFile: B },
      entry: B,
      open: ["a.web.tc.vqmx", "c.page.vqmx"],
      active: C.path,
    },
    {
      what: "closing another tab keeps the active one",
      prefs: { openFiles: [A, B, C], lastActiveFile: B },
      entry: A,
      open: ["b.web.tc.vqmx", "c.page.vqmx"],
      active: B.path,
    },
    {
      what: "closing the last tab leaves none active",
      prefs: { openFiles: [A], lastActiveFile: A },
      entry: A,
      open: [],
      active: undefined,
    },
  ])("$what", ({ prefs, entry, open, active }) => {
    const r = closeFile(prefs, entry);
    expect(names(r.next)).toEqual(open);
    expect(r.next.lastActiveFile?.path).toBe(active);
  });

  test("closing a whiteboard selects the test cases", () => {
    const wb = f("x.wb.vqmx", "WHITE_BOARD", "/p/wb");
    expect(closeFile({ openFiles: [wb], lastActiveFile: wb, activeNavTab: "whiteboard" }, wb).next.activeNavTab).toBe(
      "test_case",
    );
  });

  test("setActiveFile writes the entry and its navigation item", () => {
    const r = setActiveFile({ activeNavTab: "test_case" }, C);
    expect(r.next.lastActiveFile).toBe(C);
    expect(r.next.activeNavTab).toBe("test_page");
  });
});

describe("tab options menu over four tabs, the second selected", () => {
  const prefs = { openFiles: [A, B, C, D], lastActiveFile: D };
  test.each([
    { action: "closeAll" as const, open: [], active: undefined },
    { action: "closeOthers" as const, open: ["b.web.tc.vqmx"], active: B.path },
    { action: "closeToRight" as const, open: ["a.web.tc.vqmx", "b.web.tc.vqmx"], active: B.path },
  ])("$action", ({ action, open, active }) => {
    const next = applyTabMenu(prefs, action, B);
    expect(names(next)).toEqual(open);
    expect(next.lastActiveFile?.path).toBe(active);
  });
});

describe("renames and deletes below a folder", () => {
  const move = (e: FileEntry, path: string): FileEntry => ({ ...e, path, name: path.slice(path.lastIndexOf("/") + 1) });
  test("a folder rename moves every tab inside it and no sibling with the same prefix", () => {
    const sibling = f("e.web.tc.vqmx", "WEB_TEST_CASE", "/p/test/subway");
    const next = renameOpenPaths(
      { openFiles: [A, D, sibling], lastActiveFile: D },
      "/p/test/sub",
      "/p/test/renamed",
      move,
    );
    expect(next.openFiles?.map((e) => e.path)).toEqual([A.path, "/p/test/renamed/d.web.tc.vqmx", sibling.path]);
    expect(next.lastActiveFile?.path).toBe("/p/test/renamed/d.web.tc.vqmx");
  });
  test("a folder delete closes its tabs and activates the first left", () => {
    const next = removeOpenPaths({ openFiles: [A, D, C], lastActiveFile: D }, "/p/test/sub");
    expect(names(next)).toEqual(["a.web.tc.vqmx", "c.page.vqmx"]);
    expect(next.lastActiveFile?.path).toBe(A.path);
  });
});

test.each([
  ["a.web.tc.vqmx", "a.web.tc"],
  ["", "Untitled"],
  ["notes.txt", "notes.txt"],
])("tab label of %j", (name, label) => expect(tabLabel({ name, path: "/x", type: "UNKNOWN" })).toBe(label));

test.each([
  ["/p/test/a", "/p/test/z", ["/p/test/z", "/p/test/z/b", "/p/test/ab"]],
  ["/p/test/a", undefined, ["/p/test/ab"]],
])("expanded folders below %s move to %s", (from, to, paths) => {
  const prefs = { expandPreferences: { SIDENAV_EXPLORER: { default: ["/p/test/a", "/p/test/a/b", "/p/test/ab"] } } };
  expect(moveExpandedPaths(prefs, from, to).expandPreferences?.SIDENAV_EXPLORER.default).toEqual(paths);
});
