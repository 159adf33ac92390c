import { describe, expect, it } from "vitest";
import {
  FILE_TYPES,
  FileType,
  FileTypeTable,
  automationTypeOfFileType,
  creationDirectoryOf,
  currentOs,
  downloadOs,
  emptyFileContent,
  fileTypeByExtension,
  fileTypeOfEntry,
  fileTypeOfPath,
  testTypeOfFileType,
} from "./fileTypes";
import { MemoryFileSystem } from "./memoryFileSystem";
import {
  baseName,
  dirName,
  isDataFileOfTestType,
  randomId,
  sanitizeFileName,
  uniquePath,
  validateFileName,
} from "./names";

describe("file types", () => {
  it("has 40 kinds in order and a table row for each plus preferences", () => {
    expect(FILE_TYPES.length).toBe(40);
    expect(FILE_TYPES[0]).toBe("DIR");
    expect(FILE_TYPES[39]).toBe("UNKNOWN");
    const rows = Object.keys(FileTypeTable);
    expect(rows.length).toBe(41);
    expect(rows.indexOf("WHITE_BOARD")).toBe(rows.indexOf("ENVIRONMENT") + 1);
    expect(rows.indexOf("COOKIES")).toBe(rows.indexOf("CONSTANTS") + 1);
    expect(rows.indexOf("PREFERENCE")).toBe(rows.indexOf("ENV_SCRIPT") + 1);
  });

  it.each([
    ["x.api.tc.vqmx", "API_TEST_CASE", "API_TEST_CASE"],
    ["x.web.tc.vqmx", "WEB_TEST_CASE", "WEB_TEST_CASE"],
    ["x.tc.vqmx", "TEST_CASE", "TEST_CASE"],
    ["x.mcomponent.vqmx", "MOBILE_COMPONENT", "MOBILE_COMPONENT"],
    ["a.const.vqmx", "CONSTANTS", "CONSTANTS"],
    ["storage.json", "GIT_DIFF", "COOKIES"],
    ["s.suite.vqmx", "GIT_DIFF", "TEST_SUITE"],
    ["q.db.query.vqmx", "GIT_DIFF", "DATABASE_QUERY"],
    ["x.hook.vqmx", "HOOKS", "HOOKS"],
    ["readme.md", "GIT_DIFF", "UNKNOWN"],
  ])("%s: by path %s, by extension %s", (name, byPath, byExt) => {
    expect(fileTypeOfPath("/p/" + name)).toBe(byPath);
    expect(fileTypeByExtension(name)).toBe(byExt);
  });

  it.each([
    ["data.json", [FileType.RESOURCES, FileType.JSON], FileType.JSON],
    ["data.json", [FileType.RESOURCES], undefined],
    ["a.page.vqmx", [FileType.COMPONENT, FileType.PAGE], FileType.PAGE],
    ["a.tc.vqmx", [FileType.PAGE], undefined],
  ] as const)("entry %s of %j is %s", (name, allowed, expected) => {
    expect(fileTypeOfEntry({ name }, allowed)).toBe(expected);
  });

  it.each([
    [FileType.ENV_SCRIPT, ""],
    [FileType.SECRETS, "[]"],
    [FileType.DEVICE_CLOUD, "[]"],
    [FileType.WEB_TEST_CASE, ">>type: web_test\n"],
    [FileType.FUNCTION, ">>type: custom_functions\n"],
    [FileType.ENVIRONMENT, "{}"],
    [FileType.TEST_SUITE, "{}"],
  ])("new %s file holds %j", (type, content) => {
    expect(emptyFileContent(type)).toBe(content);
  });

  it("maps kinds to test types and creation folders", () => {
    expect(automationTypeOfFileType(FileType.MOBILE_COMPONENT)).toBe("mobile");
    expect(automationTypeOfFileType(FileType.API_TEST_CASE)).toBe("web");
    expect(testTypeOfFileType(FileType.API_TEST_CASE)).toBe("api");
    expect(
      [FileType.APIS, FileType.MOBILE_TEST_CASE, FileType.COMPONENT, FileType.FEATURE, FileType.HOOKS].map(
        creationDirectoryOf,
      ),
    ).toEqual(["api", "test", "page", "feature", ""]);
  });

  it("maps the shell's platform", () => {
    expect([currentOs("win32"), currentOs("darwin"), currentOs("linux")]).toEqual(["WINDOWS", "MAC", "UBUNTU"]);
    expect([
      downloadOs("win32", ""),
      downloadOs("darwin", "x86_64"),
      downloadOs("darwin", "aarch64"),
      downloadOs("linux", "x86"),
    ]).toEqual(["windows", "macos_intel", "macos", "linux"]);
  });
});

describe("names", () => {
  it("finds a free path", async () => {
    const fs = new MemoryFileSystem({ "/p/a.page.vqmx": "", "/p/a_1.page.vqmx": "" });
    expect(await uniquePath(fs, "/p", "a.page.vqmx")).toBe("/p/a_2.page.vqmx");
    expect(await uniquePath(fs, "/p", "b.page.vqmx")).toBe("/p/b.page.vqmx");
  });

  it.each([
    ["login", undefined],
    ["Login_2-b", undefined],
    ["1login", "must start with an alphabet"],
    ["_x", "must start with an alphabet"],
    ["log in", "can only contain alphabets, numbers, _, -"],
    ["a.b", "can only contain alphabets, numbers, _, -"],
  ])("validates %j", (name, error) => {
    const r = validateFileName(name);
    expect(r.valid ? undefined : r.error).toBe(error);
  });

  it("sanitizes names", () => {
    expect(sanitizeFileName("my  file.txt")).toBe("my_file_txt");
    expect(sanitizeFileName("a__b")).toBe("a_b");
    expect(sanitizeFileName("   ")).toMatch(/^file_[A-Za-z0-9]{6}$/);
    expect(randomId(10)).toMatch(/^[A-Za-z0-9]{10}$/);
  });

  it("splits paths and recognises data files", () => {
    expect(baseName("/a/b/")).toBe("b");
    expect(dirName("/a/b/c.txt")).toBe("/a/b/");
    expect(isDataFileOfTestType("/t/login.web.td.vqmx")).toBe(true);
    expect(isDataFileOfTestType("/t/login.td.vqmx")).toBe(false);
  });
});
