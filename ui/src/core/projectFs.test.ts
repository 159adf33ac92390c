import { describe, expect, it } from "vitest";
import { FileError, FileErrorKind } from "./fileErrors";
import { FileType } from "./fileTypes";
import { FileWriteError, fileWriteErrorMessage } from "./projectFs";
import {
  PreferenceStore,
  clearExpandPreference,
  defaultUserPreferences,
  expandPreferencesOf,
  setExpandPreference,
} from "./preferences";
import { createProject, readProjectRules, validateProjectFile, writeProjectRules } from "./project";
import { APP_DATA, PROJECT, fixtureProject } from "./testing/fixtureProject";

describe("ProjectFs reads and writes", () => {
  it("reads JSON with empty and missing defaults", async () => {
    const { pfs } = fixtureProject({ "/x/empty.json": "", "/x/a.json": '{"a":1}' });
    expect(await pfs.readJsonFile("/x/empty.json")).toEqual({ success: true, data: {} });
    expect(await pfs.readJsonFile("empty.json", ["/x"], false, true)).toEqual({ success: true, data: [] });
    expect(await pfs.readJsonFile("/x/a.json")).toEqual({ success: true, data: { a: 1 } });
    expect(await pfs.readJsonFile("/x/none.json")).toEqual({ success: false, error: "File not present" });
    expect(await pfs.readJsonFile("/x/none.json", undefined, true, true)).toEqual({ success: true, data: [] });
    expect(await pfs.readText("/x/none.json", undefined, true)).toEqual({ success: true, data: "" });
  });

  it("reads many files in order, telling a missing file from one that cannot be read", async () => {
    const { pfs, fs } = fixtureProject({ "/x/a.txt": "a", "/x/d/b.txt": "b", "/x/d/b.odd": "b" });
    const calls: string[] = [];
    const asked: string[] = [];
    const read = fs.readTextFile.bind(fs);
    fs.readTextFile = (path) => {
      calls.push(path);
      // A failure without a kind: only asking tells a missing file, whatever its text says.
      if (path.endsWith(".odd")) return Promise.reject(new Error("device went away"));
      if (path.endsWith(".said")) return Promise.reject(new Error("No such file or directory (os error 2)"));
      return read(path);
    };
    const exists = fs.exists.bind(fs);
    fs.exists = (path) => {
      asked.push(path);
      return exists(path);
    };
    const reads = await pfs.readTexts([
      "/x/d/b.txt",
      "/x/none.txt",
      "/x/d",
      "/x/a.txt",
      "/x/gone.odd",
      "/x/d/b.odd",
      "/x/gone.said",
    ]);
    expect(reads.map((r) => (r.success ? r.data : r.error === "File not present" ? "missing" : "error"))).toEqual([
      "b",
      "missing",
      "error",
      "a",
      "missing",
      "error",
      "missing",
    ]);
    // One call per file: each is a round trip to the native side. A file the read says is missing costs no question.
    expect(calls).toHaveLength(7);
    expect(asked).toEqual(["/x/d", "/x/gone.odd", "/x/d/b.odd", "/x/gone.said"]);
  });

  it("writes JSON with 4 spaces and refuses a missing folder unless asked to create it", async () => {
    const { pfs, fs } = fixtureProject();
    expect(await pfs.writeJsonFile({ a: 1 }, "/new/dir/a.json")).toEqual({
      success: false,
      path: "/new/dir/a.json",
      errorCode: "UNKNOWN",
    });
    expect(await pfs.writeJsonFile({ a: 1 }, "/new/dir/a.json", true)).toEqual({
      success: true,
      path: "/new/dir/a.json",
    });
    expect(fs.text("/new/dir/a.json")).toBe('{\n    "a": 1\n}');
  });

  it("lands back-to-back writes of one file in call order, and reads after them", async () => {
    const { pfs, fs } = fixtureProject({ "/x/p.json": "{}" });
    // The first write is the slow one, as when the shell answers from two threads.
    const write = fs.writeTextFile.bind(fs);
    let delay = 30;
    fs.writeTextFile = async (path, text) => {
      const wait = delay;
      delay = 0;
      await new Promise((r) => setTimeout(r, wait));
      return write(path, text);
    };
    const [a, b, read] = await Promise.all([
      pfs.writeJsonFile({ zoom: 100 }, "/x/p.json"),
      pfs.writeJsonFile({ zoom: 95 }, "/x/p.json"),
      pfs.readJsonFile("/x/p.json"),
    ]);
    expect([a.success, b.success]).toEqual([true, true]);
    expect(read).toEqual({ success: true, data: { zoom: 95 } });
    expect(fs.text("/x/p.json")).toBe('{\n    "zoom": 95\n}');
  });

  it("keeps going after a failed write of the same file", async () => {
    const { pfs, fs } = fixtureProject({ "/x/f.txt": "" });
    const write = fs.writeTextFile.bind(fs);
    let failures = 1;
    fs.writeTextFile = async (path, text) => {
      if (failures-- > 0) throw new Error("disk full");
      return write(path, text);
    };
    const [first, second] = await Promise.all([pfs.writeText("/x/f.txt", "a"), pfs.writeText("/x/f.txt", "b")]);
    expect([first.success, second.success]).toEqual([false, true]);
    expect(fs.text("/x/f.txt")).toBe("b");
  });

  it.each([
    {
      name: "busy",
      error: new FileError("Text file busy (os error 26)", FileErrorKind.BUSY),
      code: FileWriteError.USED_BY_OTHER_PROCESS,
    },
    {
      name: "a busy device",
      error: new FileError("Device or resource busy (os error 16)", FileErrorKind.BUSY),
      code: FileWriteError.USED_BY_OTHER_PROCESS,
    },
    // Number 32 is a broken pipe here; the other system's sharing text has no kind either.
    { name: "broken pipe", error: "Broken pipe (os error 32)", code: FileWriteError.UNKNOWN },
    { name: "text only", error: "The process cannot access the file (OS error 32)", code: FileWriteError.UNKNOWN },
    {
      name: "no space",
      error: new FileError("No space left on device (os error 28)", FileErrorKind.NO_SPACE),
      code: FileWriteError.UNKNOWN,
    },
    {
      name: "permission",
      error: new FileError("Permission denied (os error 13)", FileErrorKind.PERMISSION),
      code: FileWriteError.UNKNOWN,
    },
    { name: "no kind", error: "disk full", code: FileWriteError.UNKNOWN },
  ])("maps a write error ($name) by its kind", async ({ error, code }) => {
    const { pfs, fs } = fixtureProject({ "/x/locked.txt": "" });
    fs.failWrites.set("/x/locked.txt", error);
    expect(await pfs.writeText("/x/locked.txt", "a")).toMatchObject({ success: false, errorCode: code });
    expect(fs.text("/x/locked.txt")).toBe("");
  });

  it("words write errors", () => {
    expect(fileWriteErrorMessage("UNKNOWN", "/f").message).toBe(
      "Error writing to file! Check if file /f is corrupt or being used by other process.",
    );
  });

  it("deletes, copies bytes and duplicates", async () => {
    const bytes = new Uint8Array([0, 255, 254, 10, 0]);
    const { pfs, fs } = fixtureProject({
      [`${PROJECT}/test/a.web.tc.vqmx`]: "tc",
      [`${PROJECT}/test/a.web.td.vqmx`]: "td",
      [`${PROJECT}/test/snapshots/a.web/s.png`]: "png",
      [`${PROJECT}/test/a_copy.web.tc.vqmx`]: "taken",
    });
    fs.put("/img/a.png", bytes);
    expect(await pfs.deletePath({ path: "/nothing", type: FileType.DIR })).toEqual({ success: true });
    expect(await pfs.copyPath("/img/a.png", "/img/b.png")).toEqual({ success: true });
    expect(fs.files.get("/img/b.png")).toEqual(bytes);
    expect(await pfs.copyPath("/img/none.png", "/img/c.png")).toEqual({ success: false, error: "File not present" });
    expect(await pfs.duplicateFile(`${PROJECT}/test/a.web.tc.vqmx`)).toEqual({
      name: "a_copy_1.web.tc.vqmx",
      path: `${PROJECT}/test/a_copy_1.web.tc.vqmx`,
    });
    expect(fs.text(`${PROJECT}/test/a_copy_1.web.td.vqmx`)).toBe("td");
    expect(fs.text(`${PROJECT}/test/snapshots/a_copy_1.web/s.png`)).toBe("png");
  });

  it("creates files with their empty content and finds page names across kinds", async () => {
    const { pfs, fs } = fixtureProject();
    expect(await pfs.createFile("checkout", FileType.WEB_TEST_CASE, [PROJECT, "test", "shop"])).toEqual({
      success: true,
      name: "checkout.web.tc.vqmx",
      path: `${PROJECT}/test/shop/checkout.web.tc.vqmx`,
    });
    expect(fs.text(`${PROJECT}/test/shop/checkout.web.tc.vqmx`)).toBe(">>type: web_test\n");
    expect(await pfs.fileNameExists("Login", FileType.MOBILE_COMPONENT, [PROJECT, "page"])).toBe(true);
    expect(await pfs.fileNameExists("Login", FileType.TEST_SUITE, [PROJECT, "page"])).toBe(false);
  });

  it("types listed files by the requested kinds", async () => {
    const { pfs, calls } = fixtureProject({
      [`${PROJECT}/test-suite/s.suite.vqmx`]: "{}",
      [`${PROJECT}/run-profile/r.profile.vqmx`]: "{}",
    });
    const files = await pfs.listFilesOfTypes([FileType.TEST_SUITE, FileType.RUN_PROFILE], [PROJECT]);
    expect(files.map((f) => [f.name, f.type])).toEqual([
      ["r.profile.vqmx", "RUN_PROFILE"],
      ["s.suite.vqmx", "TEST_SUITE"],
    ]);
    expect(calls[0]).toEqual({
      cmd: "search_text_in_files",
      args: { text: "", basePath: PROJECT, fileExtensions: [".suite.vqmx", ".profile.vqmx"], matchContent: false },
    });
  });

  it("loads trees under the application data folder", async () => {
    const { pfs, calls, fs } = fixtureProject();
    expect(
      await pfs.loadTree([FileType.RUN_PROFILE], [], false, false, false, ["APP_DIR", "run-profile", "p1"]),
    ).toEqual({ success: false, files: [], root: `${APP_DATA}/run-profile/p1` });
    await fs.mkdir(`${APP_DATA}/run-profile/p1`);
    expect(
      (await pfs.loadTree([FileType.RUN_PROFILE], ["/a"], false, true, false, ["APP_DIR", "run-profile", "p1"]))
        .success,
    ).toBe(true);
    expect(calls.at(-1)?.args).toEqual({
      dirPath: `${APP_DATA}/run-profile/p1`,
      fileTypes: { RUN_PROFILE: ".profile.vqmx" },
      expandPreferences: ["/a"],
      allowAllFiles: false,
      hideEmptyDir: true,
      expandAll: false,
    });
  });
});

describe("user preferences", () => {
  const userFile = `${APP_DATA}/.preferences/user.preference`;

  it("writes defaults when missing and keeps an unreadable file as .bak", async () => {
    const { pfs, fs } = fixtureProject();
    const store = new PreferenceStore(pfs);
    expect(await store.readUserPreferences()).toEqual(defaultUserPreferences());
    expect(JSON.parse(fs.text(userFile) ?? "")).toEqual(defaultUserPreferences());
    fs.put(userFile, "{broken");
    expect(await store.readUserPreferences()).toEqual(defaultUserPreferences());
    expect(fs.text(userFile + ".bak")).toBe("{broken");
  });

  it("reads the open project's session over the record and writes exactly the members", async () => {
    const { pfs, fs } = fixtureProject();
    const store = new PreferenceStore(pfs);
    const session = `${APP_DATA}/.preferences/_work_proj.preference`;
    const prefs = { ...defaultUserPreferences(), lastOpenProject: PROJECT, environment: "qa", extra: 1 } as never;
    const r = await store.writeUserPreferences(prefs, false);
    expect(r).toEqual({ success: true, data: prefs });
    expect(Object.keys(JSON.parse(fs.text(userFile) ?? ""))).toEqual([
      "theme",
      "lastOpenProject",
      "projects",
      "disableHealthCheck",
      "disableTrackEvents",
      "behaviourTracking",
    ]);
    expect(JSON.parse(fs.text(session) ?? "")).toEqual({ environment: "qa" });
    expect((await store.readUserPreferences()).environment).toBe("qa");
  });

  it("with reload creates a missing session file but never overwrites one", async () => {
    const { pfs, fs } = fixtureProject();
    const store = new PreferenceStore(pfs);
    const other = "/work/other";
    const session = `${APP_DATA}/.preferences/_work_other.preference`;
    const r1 = await store.writeUserPreferences(
      { ...defaultUserPreferences(), lastOpenProject: other, environment: "stale" },
      true,
    );
    expect(fs.text(session)).toBe("{}");
    expect(r1.success && "data" in r1 && r1.data.environment).toBeUndefined();
    fs.put(session, '{"environment":"prod"}');
    const r2 = await store.writeUserPreferences(
      { ...defaultUserPreferences(), lastOpenProject: other, environment: "stale" },
      true,
    );
    expect(fs.text(session)).toBe('{"environment":"prod"}');
    expect(r2.success && "data" in r2 && r2.data.environment).toBe("prod");
  });

  it("keeps expand preferences per explorer and tree with a limit", () => {
    const rec = {};
    for (const p of ["/a", "/b", "/c", "/a", "/d"]) setExpandPreference(rec, "test", p, undefined, 3);
    expect(expandPreferencesOf(rec, "test")).toEqual({ default: ["/b", "/c", "/d"] });
    clearExpandPreference(rec, "test", "/c");
    expect(expandPreferencesOf(rec, "test")).toEqual({ default: ["/b", "/d"] });
    expect(expandPreferencesOf(rec, "page")).toEqual([]);
  });

  it("writes test-execution preferences with slowDown at least 0", async () => {
    const { pfs } = fixtureProject();
    const store = new PreferenceStore(pfs);
    await store.writeTestExecutionPreferences({ slowDown: -5, keepBrowserOpen: true });
    expect(await store.readTestExecutionPreferences()).toEqual({ slowDown: 0, keepBrowserOpen: true });
    expect(await store.readEditorPreferences()).toEqual({});
  });

  it("keeps breakpoint files under the preferences folder, never at the test file", async () => {
    const { pfs, fs } = fixtureProject({ "C:/proj/a.web.tc.vqmx": "x" });
    const store = new PreferenceStore(pfs);
    const tc = `${PROJECT}/test/a.web.tc.vqmx`;
    fs.put(tc, "keep me");
    expect(store.breakpointFile(tc)).toBe(`${APP_DATA}/.preferences/breakpoints/work/proj/test/a.web.tc.vqmx`);
    expect(store.breakpointFile("C:\\proj\\a.page.vqmx", "login")).toBe(
      `${APP_DATA}/.preferences/breakpoints/C_/proj/a.page.vqmx.fn__login`,
    );
    await store.saveBreakpoints(tc, [{ key: "k", name: "k", parts: [], index: 1, breakpoint: true }]);
    await store.saveBreakpoints(tc, []);
    expect(fs.text(tc)).toBe("keep me");
    expect(await pfs.exists(store.breakpointFile(tc))).toBe(false);
  });
});

describe("project file", () => {
  it.each([
    ["", "No file is picked! Pick the qzp.json inside your project"],
    ["/x/other.json", "/x/other.json is wrong file! Pick the qzp.json inside your project"],
    ["/x/qzp.json", "/x/qzp.json is not a valid qzp.json file!!"],
  ])("refuses %j", async (path, error) => {
    const { pfs } = fixtureProject({ "/x/qzp.json": '{"name":"n"}' });
    expect(await validateProjectFile(pfs, path)).toEqual({ success: false, error });
  });

  it("creates a local project with its folders", async () => {
    const { pfs, fs } = fixtureProject();
    const config = {
      id: "i1",
      path: "",
      name: "demo",
      automationTypes: ["web" as const],
      testCaseManagementConfig: {},
      mode: "native" as const,
    };
    expect(await createProject(pfs, config, "/home/u", true, false)).toEqual({ success: true });
    expect(config.path).toBe("/home/u/demo/");
    expect(fs.text("/home/u/demo/qzp.json")).toBe(
      '{\n    "id": "i1",\n    "name": "demo",\n    "automationTypes": [\n        "web"\n    ]\n}',
    );
    for (const f of ["test", "page", "api", "global-data/storage-states", "resources"])
      expect(await fs.isDir(`/home/u/demo/${f}`)).toBe(true);
    const v = await validateProjectFile(pfs, "/home/u/demo/qzp.json");
    expect(v.success && v.data.path).toBe("/home/u/demo");
  });

  it("reads and writes project rules", async () => {
    const { pfs, fs } = fixtureProject();
    expect(await readProjectRules(pfs, PROJECT)).toEqual({});
    fs.put(`${PROJECT}/project-preferences/project-rules.preferences.vqmx`, "be careful");
    expect(await readProjectRules(pfs, PROJECT)).toEqual({ agentInstructions: "be careful" });
    await writeProjectRules(pfs, { appDetails: " ", personas: "admin", appRules: 3 as never }, PROJECT);
    expect(await readProjectRules(pfs, PROJECT)).toEqual({ personas: "admin" });
  });
});
