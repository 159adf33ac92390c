// A test's data file is named with the test's kind; data kept under the short name of earlier
// versions is found, and follows the test on first use, rename, delete and duplicate.
import { describe, expect, it } from "vitest";
import { FileType } from "../../core/fileTypes";
import { testDataFileOf } from "../../core/testData";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { deleteEntry, duplicateEntry, renameEntry } from "./treeOps";

describe("a test's data file keeps the test's kind in its name", () => {
  it.each([
    ["/p/test/login.web.tc.vqmx", undefined, "/p/test/login.web.td.vqmx"],
    ["/p/test/a/b.api.tc.vqmx", undefined, "/p/test/a/b.api.td.vqmx"],
    ["/p/test/m.mobile.tc.vqmx", "set1", "/p/test/m.mobile.set1.td.vqmx"],
    ["/p/test/t.tc.vqmx", undefined, "/p/test/t.td.vqmx"],
  ])("testDataFileOf %s %s", (file, label, expected) => {
    expect(testDataFileOf(file, label)).toBe(expected);
  });

  const T = `${PROJECT}/test`;
  const web = { name: "login.web.tc.vqmx", path: `${T}/login.web.tc.vqmx`, type: FileType.WEB_TEST_CASE };
  const DATA = '{"rows": 1}';
  // Each row: what is on disk besides the web test, the step, and what is there afterwards.
  it.each([
    {
      what: "short-name data takes the test's name on first use",
      files: { "login.td.vqmx": DATA },
      act: "use",
      after: { "login.td.vqmx": undefined, "login.web.td.vqmx": DATA },
    },
    {
      what: "short-name data is copied while an api test of the stem names it too",
      files: { "login.td.vqmx": DATA, "login.api.tc.vqmx": "" },
      act: "use",
      after: { "login.td.vqmx": DATA, "login.web.td.vqmx": DATA },
    },
    {
      what: "data under the right name wins; the short one is left alone",
      files: { "login.td.vqmx": DATA, "login.web.td.vqmx": "[]" },
      act: "use",
      after: { "login.td.vqmx": DATA, "login.web.td.vqmx": "[]" },
    },
    {
      what: "a rename takes short-name data along",
      files: { "login.td.vqmx": DATA },
      act: "rename",
      after: { "login.td.vqmx": undefined, "login.web.td.vqmx": undefined, "signin.web.td.vqmx": DATA },
    },
    {
      what: "a delete removes short-name data",
      files: { "login.td.vqmx": DATA },
      act: "delete",
      after: { "login.td.vqmx": undefined, "login.web.td.vqmx": undefined },
    },
    {
      what: "a delete keeps short-name data another kind names",
      files: { "login.td.vqmx": DATA, "login.mobile.tc.vqmx": "" },
      act: "delete",
      after: { "login.td.vqmx": DATA, "login.web.td.vqmx": undefined },
    },
    {
      what: "a duplicate copies short-name data to both tests",
      files: { "login.td.vqmx": DATA },
      act: "duplicate",
      after: { "login.td.vqmx": undefined, "login.web.td.vqmx": DATA, "login_copy.web.td.vqmx": DATA },
    },
  ])("$what", async ({ files, act, after }) => {
    const fx = fixtureProject({
      [web.path]: ">>type: web\n",
      ...Object.fromEntries(Object.entries(files).map(([name, text]) => [`${T}/${name}`, text])),
    });
    if (act === "use") await fx.pfs.adoptShortNameData(web.path);
    if (act === "rename") expect((await renameEntry(fx.pfs, web, "signin")).success).toBe(true);
    if (act === "delete") expect((await deleteEntry(fx.pfs, web)).success).toBe(true);
    if (act === "duplicate") expect((await duplicateEntry(fx.pfs, web)).success).toBe(true);
    for (const [name, text] of Object.entries(after)) expect(fx.fs.text(`${T}/${name}`), name).toBe(text);
  });
});
