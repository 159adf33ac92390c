import { describe, expect, test } from "vitest";
import { commandsOver } from "./commands";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectFs } from "./projectFs";
import {
  READ_PROFILE_ERROR,
  RunProfiles,
  defaultRunProfile,
  readRunProfile,
  readStartingProfile,
  saveAsDefaultRunProfile,
  saveRunProfile,
  tempRunProfile,
} from "./runProfiles";

const setup = (files: Record<string, string | undefined> = {}) => {
  const fs = new MemoryFileSystem(files as Record<string, string>);
  const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) });
  return { fs, pfs };
};

test("profile file names", () => {
  expect(RunProfiles.userDefault("/app", "p1", "web")).toBe("/app/run-profile/p1/default-web.profile.vqmx");
  expect(RunProfiles.projectDefault("/proj", "api")).toBe("/proj/run-profile/default-api.profile.vqmx");
  expect(RunProfiles.temp("/app", "p1", "mobile")).toBe("/app/run-profile/p1/temp-mobile.profile.vqmx");
});

describe("readRunProfile", () => {
  test.each([
    { what: "missing", files: {}, result: { success: false, error: "File not present" } },
    {
      what: "empty text is a local profile",
      files: { "/x.profile.vqmx": "  \n" },
      result: { success: true, data: { runLocation: "LOCAL" } },
    },
    {
      what: "a cloud profile keeps its location",
      files: { "/x.profile.vqmx": '{"runLocation":"CLOUD","headless":true}' },
      result: { success: true, data: { runLocation: "CLOUD", headless: true } },
    },
    {
      what: "a list is not a profile",
      files: { "/x.profile.vqmx": "[]" },
      result: { success: false, error: READ_PROFILE_ERROR },
    },
  ])("$what", async ({ files, result }) => {
    const { pfs } = setup(files);
    expect(await readRunProfile(pfs, "/x.profile.vqmx")).toEqual(result);
  });
  test("unparsable text gives the parser's message", async () => {
    const { pfs } = setup({ "/x.profile.vqmx": "{oops" });
    const r = await readRunProfile(pfs, "/x.profile.vqmx");
    expect(r.success).toBe(false);
    if (!r.success) expect(r.error).not.toBe("");
  });
});

test("saveRunProfile writes 4-space JSON and creates the folder", async () => {
  const { fs, pfs } = setup();
  const r = await saveRunProfile(pfs, { testType: "web", headless: true }, "/app/run-profile/p1/x.profile.vqmx");
  expect(r).toEqual({ success: true, data: "/app/run-profile/p1/x.profile.vqmx" });
  expect(fs.text("/app/run-profile/p1/x.profile.vqmx")).toBe('{\n    "testType": "web",\n    "headless": true\n}');
});

test("saveRunProfile reports a failed write", async () => {
  const { fs, pfs } = setup();
  fs.failWrites.set("/app/x.profile.vqmx", "disk full");
  const r = await saveRunProfile(pfs, {}, "/app/x.profile.vqmx");
  expect(r.success).toBe(false);
});

describe("defaultRunProfile", () => {
  test.each([
    {
      what: "the user's default first",
      files: {
        "/app/run-profile/p1/default-web.profile.vqmx": "{}",
        "/proj/run-profile/default-web.profile.vqmx": "{}",
      },
      name: "default",
      path: "/app/run-profile/p1/default-web.profile.vqmx",
    },
    {
      what: "then the project's",
      files: { "/proj/run-profile/default-web.profile.vqmx": "{}" },
      name: "project default",
      path: "/proj/run-profile/default-web.profile.vqmx",
    },
    {
      what: "else a new temporary one",
      files: {},
      name: "*unsaved",
      path: "/app/run-profile/p1/temp-web.profile.vqmx",
    },
  ])("$what", async ({ files, name, path }) => {
    const { fs, pfs } = setup(files);
    const before = new Map(fs.files);
    expect(await defaultRunProfile(pfs, "/proj", "p1", "web")).toEqual({ success: true, data: { name, path } });
    if (name !== "*unsaved") expect(fs.files).toEqual(before);
    else expect(JSON.parse(fs.text(path) ?? "")).toEqual({ testType: "web", runLocation: "LOCAL" });
  });
  test("a failed temporary write is a failure", async () => {
    const { fs, pfs } = setup();
    fs.failWrites.set("/app/run-profile/p1/temp-web.profile.vqmx", "read-only");
    expect((await defaultRunProfile(pfs, "/proj", "p1", "web")).success).toBe(false);
  });
});

describe("the user's default and the project id", () => {
  test("saveAsDefaultRunProfile copies the file bytes to the user's default", async () => {
    const text = '{\n    "testType": "web",\n    "headless": true\n}';
    const { fs, pfs } = setup({ "/app/run-profile/p1/temp-web.profile.vqmx": text });
    const r = await saveAsDefaultRunProfile(pfs, "/app/run-profile/p1/temp-web.profile.vqmx", "p1", "web");
    expect(r).toEqual({ success: true, data: "/app/run-profile/p1/default-web.profile.vqmx" });
    expect(await fs.readTextFile("/app/run-profile/p1/default-web.profile.vqmx")).toBe(text);
  });
  test.each(["", ".", "..", "../x", "a/b"])("project id %j is refused", async (id) => {
    const { pfs } = setup({ "/p.profile.vqmx": "{}" });
    expect((await defaultRunProfile(pfs, "/proj", id, "web")).success).toBe(false);
    expect((await tempRunProfile(pfs, {}, id, "web")).success).toBe(false);
    expect((await saveAsDefaultRunProfile(pfs, "/p.profile.vqmx", id, "web")).success).toBe(false);
  });
});

describe("the run dialog's starting profile", () => {
  const mine = "/app/run-profile/p1/default-mobile.profile.vqmx";
  const shared = "/proj/run-profile/default-mobile.profile.vqmx";
  test.each([
    {
      what: "the user's default wins",
      files: { [mine]: '{"retryCount":2}', [shared]: "{}" },
      want: { name: "default", profile: { retryCount: 2, runLocation: "LOCAL" } },
    },
    {
      what: "then the project's",
      files: { [shared]: '{"headless":true}' },
      want: { name: "project default", profile: { headless: true, runLocation: "LOCAL" } },
    },
    { what: "none: a fresh one", files: {}, want: { name: "*unsaved" } },
    {
      what: "an unreadable user default is not passed over",
      files: { [mine]: "{oops", [shared]: "{}" },
      want: { name: "default", error: expect.any(String) },
    },
  ])("$what", async ({ files, want }) => {
    const { pfs } = setup(files);
    expect(await readStartingProfile(pfs, "/proj", "p1", "mobile")).toEqual(want);
  });
  test("a project id that is no plain folder name is refused", async () => {
    expect((await readStartingProfile(setup().pfs, "/proj", "../x", "web")).error).toBe(
      "The project id cannot name a folder",
    );
  });
});
