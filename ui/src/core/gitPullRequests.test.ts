import { describe, expect, test } from "vitest";
import {
  type PrFile,
  buildPrTree,
  filterPrTree,
  flattenPrTree,
  parsePrFiles,
  parsePullRequests,
  prFileIcon,
  prFileTooltip,
  remoteBranchNames,
} from "./gitPullRequests";

const file = (filename: string, status = "modified"): PrFile => ({
  filename,
  status,
  additions: 3,
  deletions: 1,
  blobUrl: "",
});
const rows = (nodes: ReturnType<typeof buildPrTree>) =>
  flattenPrTree(nodes).map(
    ({ node, depth }) => `${"  ".repeat(depth)}${node.isFolder ? node.path + "/" : node.shownName}`,
  );

describe("pull-request files", () => {
  test("folders from path segments, files under them", () => {
    expect(rows(buildPrTree([file("a/b/c.tc"), file("a/d.page"), file("top.txt")]))).toEqual([
      "a/",
      "  a/b/",
      "    c.tc",
      "  d.page",
      "top.txt",
    ]);
  });

  test.each([
    ["", ["a/", "  a/b/", "    Login.web.tc.vqmx", "  home.page.vqmx"]],
    ["LOGIN", ["a/", "  a/b/", "    Login.web.tc.vqmx"]],
    ["page", ["a/", "  home.page.vqmx"]],
    ["a/b", []],
    ["zzz", []],
  ])("filter %j", (text, expected) => {
    const tree = buildPrTree([file("a/b/Login.web.tc.vqmx"), file("a/home.page.vqmx")]);
    expect(rows(filterPrTree(tree, text))).toEqual(expected);
  });

  test.each([
    ["twenty-chars-exactly", "twenty-chars-exactly"],
    ["twenty-one-characters", "twenty-one-character..."],
  ])("shown name of %s", (name, shown) => expect(buildPrTree([file(name)])[0].shownName).toBe(shown));

  test.each([
    ["added", "added"],
    ["removed", "removed"],
    ["renamed", "modified"],
  ])("icon for %s", (status, icon) => expect(prFileIcon(status)).toBe(icon));

  test("tooltip", () => expect(prFileTooltip(file("x", "added"))).toBe("added: +3, -1"));

  test("records keep only what they can read", () => {
    expect(parsePrFiles([{ filename: "a", status: "added", additions: 2 }, { status: "x" }, null])).toEqual([
      { filename: "a", status: "added", additions: 2, deletions: 0, blobUrl: "" },
    ]);
    expect(parsePullRequests("nope")).toEqual([]);
    expect(parsePullRequests([{ number: 4, title: "<b>t</b>", user: "octo" }])[0]).toMatchObject({
      number: 4,
      title: "<b>t</b>",
      user: "octo",
      head: "",
    });
  });

  test("remote branches without origin/", () =>
    expect(remoteBranchNames(["origin/HEAD", "origin/main", "origin/feature/x", "up/main"])).toEqual([
      "main",
      "feature/x",
      "up/main",
    ]));

  // Their time is reported by bench/git.bench.tsx, not asserted here.
  test("3,000 files build and filter", () => {
    const files = Array.from({ length: 3000 }, (_, i) => file(`dir${i % 30}/sub${i % 7}/file-${i}.web.tc.vqmx`));
    const kept = flattenPrTree(filterPrTree(buildPrTree(files), "file-12"));
    expect(kept.filter((r) => !r.node.isFolder).length).toBe(111);
  });
});
