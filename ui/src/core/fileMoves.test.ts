import { expect, test } from "vitest";
import { companionsOf, planRenameCompanions, renamedPath } from "./fileMoves";
import type { FileType } from "./fileTypes";

test.each([
  [
    "/p/test/a.web.tc.vqmx",
    "WEB_TEST_CASE",
    "b",
    "/p/test/b.web.tc.vqmx",
    [
      ["/p/test/a.web.td.vqmx", "/p/test/b.web.td.vqmx"],
      ["/p/test/snapshots/a.web", "/p/test/snapshots/b.web"],
    ],
  ],
  [
    "/p/test/x/a.api.tc.vqmx",
    "API_TEST_CASE",
    "c",
    "/p/test/x/c.api.tc.vqmx",
    [
      ["/p/test/x/a.api.td.vqmx", "/p/test/x/c.api.td.vqmx"],
      ["/p/test/x/snapshots/a.api", "/p/test/x/snapshots/c.api"],
    ],
  ],
  [
    "/p/page/Login.page.vqmx",
    "PAGE",
    "SignIn",
    "/p/page/SignIn.page.vqmx",
    [["/p/page/ke__autoheal/Login", "/p/page/ke__autoheal/SignIn"]],
  ],
  [
    "/p/feature/f.feature.vqmx",
    "FEATURE",
    "g",
    "/p/feature/g.feature.vqmx",
    [
      ["/p/feature/__images_f", "/p/feature/__images_g"],
      ["/p/feature/__attachments_f", "/p/feature/__attachments_g"],
    ],
  ],
  ["/p/api/a.api.vqmx", "APIS", "b", "/p/api/b.api.vqmx", []],
  ["/p/x/notes.txt", "UNKNOWN", "n.md", "/p/x/n.md", []],
] as [string, FileType, string, string, [string, string][]][])(
  "rename %s to %s",
  (path, type, name, newPath, moves) => {
    expect(renamedPath(path, type, name)).toBe(newPath);
    expect(planRenameCompanions(path, type, newPath).map((m) => [m.from, m.to])).toEqual(moves);
  },
);

test("a suite has no companions", () => expect(companionsOf("/p/test-suite/s.suite.vqmx", "TEST_SUITE")).toEqual([]));
