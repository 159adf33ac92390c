import { describe, expect, test } from "vitest";
import { commandsOver } from "../../core/commands";
import { compareFileNodes, treeEntersFolder, treeFileKind } from "../../core/explorer";
import { lastComponent } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import { MemoryFileSystem } from "../../core/memoryFileSystem";
import { type FileNode, ProjectFs } from "../../core/projectFs";
import { ExplorerTreeCache, type TreeRequest } from "./treeCache";

const ROOT = "/p/test";

// The folder walk as the native side does it, over the in-memory files: the oracle a kept tree
// must match after changes.
function walk(fs: MemoryFileSystem, dir: string, types: FileType[], allowAllFiles: boolean): FileNode {
  const links: FileNode[] = [];
  const prefix = dir + "/";
  const names = new Set<string>();
  for (const p of [...fs.dirs, ...fs.files.keys()])
    if (p.startsWith(prefix)) names.add(p.slice(prefix.length).split("/")[0]);
  for (const name of names) {
    const path = prefix + name;
    if (fs.dirs.has(path)) {
      if (treeEntersFolder(name, allowAllFiles)) links.push(walk(fs, path, types, allowAllFiles));
    } else if (!name.startsWith("'~$'")) {
      const type = treeFileKind(path, types);
      if (type !== undefined) links.push({ name, path, key: path, links: [], type, isExpanded: false });
    }
  }
  links.sort(compareFileNodes);
  return { name: lastComponent(dir), path: dir, key: dir, links, type: FileType.DIR, isExpanded: false };
}

function setUp(files: string[]) {
  const fs = new MemoryFileSystem(Object.fromEntries(files.map((f) => [`${ROOT}/${f}`, "x"])));
  const reads: string[] = [];
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/data",
    commands: commandsOver(async (cmd, args) => {
      if (cmd !== "get_file_tree") return null;
      reads.push(String(args.dirPath));
      const types = Object.keys(args.fileTypes as object) as FileType[];
      return walk(fs, String(args.dirPath), types, args.allowAllFiles === true);
    }),
  });
  let report: (e: { paths: string[] }) => void = () => undefined;
  let watching = 0;
  const cache = new ExplorerTreeCache(pfs, async (_path, onChange) => {
    report = onChange;
    watching++;
    return async () => void watching--;
  });
  return { fs, cache, reads, report: (paths: string[]) => report({ paths }), watching: () => watching };
}

const request: TreeRequest = {
  folderParts: [ROOT],
  types: [FileType.DIR, FileType.WEB_TEST_CASE, FileType.API_TEST_CASE],
  expandPreferences: [],
  allowAllFiles: false,
  hideEmptyDir: false,
  expandAll: false,
};
const start = ["a/one.web.tc.vqmx", "a/two.api.tc.vqmx", "b/x.web.tc.vqmx", "top.web.tc.vqmx"];

describe("kept explorer trees", () => {
  test.each([
    {
      what: "a new file",
      change: (fs: MemoryFileSystem) => fs.put(`${ROOT}/a/Alpha.web.tc.vqmx`, ""),
      paths: ["a/Alpha.web.tc.vqmx"],
    },
    {
      what: "a removed file",
      change: (fs: MemoryFileSystem) => fs.files.delete(`${ROOT}/a/one.web.tc.vqmx`),
      paths: ["a/one.web.tc.vqmx"],
    },
    {
      what: "a new folder with files, reported with its entries",
      change: (fs: MemoryFileSystem) => (
        fs.put(`${ROOT}/c/d/y.web.tc.vqmx`, ""),
        fs.put(`${ROOT}/c/z.api.tc.vqmx`, "")
      ),
      paths: ["c/d/y.web.tc.vqmx", "c", "c/d", "c/z.api.tc.vqmx"],
    },
    {
      what: "a removed folder",
      change: (fs: MemoryFileSystem) => (fs.dirs.delete(`${ROOT}/b`), fs.files.delete(`${ROOT}/b/x.web.tc.vqmx`)),
      paths: ["b/x.web.tc.vqmx", "b"],
    },
    {
      what: "a moved file",
      change: (fs: MemoryFileSystem) => (
        fs.files.delete(`${ROOT}/top.web.tc.vqmx`),
        fs.put(`${ROOT}/b/top.web.tc.vqmx`, "")
      ),
      paths: ["top.web.tc.vqmx", "b/top.web.tc.vqmx"],
    },
    {
      what: "files the tree leaves out",
      change: (fs: MemoryFileSystem) => (
        fs.put(`${ROOT}/a/notes.txt`, ""),
        fs.put(`${ROOT}/a/snapshots/s.web.tc.vqmx`, ""),
        fs.put(`${ROOT}/a/'~$'x.web.tc.vqmx`, "")
      ),
      paths: ["a/notes.txt", "a/snapshots", "a/snapshots/s.web.tc.vqmx", "a/'~$'x.web.tc.vqmx"],
    },
  ])("$what: the tree equals a fresh read, with no folder walked again", async ({ change, paths }) => {
    const { fs, cache, reads, report } = setUp(start);
    await cache.load(request, 0);
    change(fs);
    reads.length = 0;
    report(paths.map((p) => `${ROOT}/${p}`));
    await cache.settled();
    const kept = cache.get(request, 0);
    expect(kept?.tree.files).toEqual(walk(fs, ROOT, [...request.types], false).links);
    expect(reads.filter((r) => r === ROOT)).toEqual([]);
  });

  test("a write to a listed file keeps the same tree; listeners hear only real changes", async () => {
    const { fs, cache, report } = setUp(start);
    const first = await cache.load(request, 0);
    const heard: unknown[] = [];
    cache.subscribe(request, (t) => heard.push(t));
    fs.put(`${ROOT}/a/one.web.tc.vqmx`, "changed");
    report([`${ROOT}/a/one.web.tc.vqmx`]);
    await cache.settled();
    expect(cache.get(request, 0)?.tree).toBe(first);
    fs.put(`${ROOT}/a/new.web.tc.vqmx`, "");
    report([`${ROOT}/a/new.web.tc.vqmx`]);
    await cache.settled();
    expect(heard).toHaveLength(1);
  });

  test("a tree of an older file-tree version is not shown; dispose stops the watches", async () => {
    const { cache, watching } = setUp(start);
    await cache.load(request, 0);
    expect(cache.get(request, 1)).toBeUndefined();
    await cache.load(request, 1);
    await cache.settled();
    expect(cache.get(request, 1)).toBeDefined();
    cache.dispose();
    await new Promise((r) => setTimeout(r, 0));
    expect(watching()).toBe(0);
  });
});

describe("the walk's rules for entries taken in", () => {
  test.each([
    ["a.web.tc.vqmx", [FileType.WEB_TEST_CASE], FileType.WEB_TEST_CASE],
    ["A.WEB.TC.VQMX", [FileType.WEB_TEST_CASE], ""],
    ["a.web.tc.vqmx", [FileType.TEST_CASE, FileType.WEB_TEST_CASE], FileType.WEB_TEST_CASE],
    ["a.txt", [FileType.WEB_TEST_CASE], undefined],
    ["a.txt", [FileType.DIR], undefined],
    ["a.txt", [], ""],
  ])("%s among %j is %j", (name, types, kind) => expect(treeFileKind(`/p/${name}`, types)).toBe(kind));
});
