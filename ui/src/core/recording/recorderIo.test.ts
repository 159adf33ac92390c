import { describe, expect, it } from "vitest";

const textOf = (b: Uint8Array | undefined) => new TextDecoder().decode(b);
import { APP_DATA, PROJECT, fixtureProject } from "../testing/fixtureProject";
import {
  agentVideoPath,
  commandFileAllowed,
  mobileErrorOf,
  readRecorderPreferences,
  readStorageState,
  recorderArgs,
  recorderCommandText,
  resolveStorageStateEvent,
  saveStorageState,
  storageStatePath,
  writeRecorderPreferences,
} from "./recorderIo";

const base = {
  type: "steps" as const,
  dependenciesDir: "/d/.dependencies",
  targetDir: "/d/.target",
  saveHtml: false,
  prefs: { browser: "CHROMIUM" },
  replayPort: false,
};

describe("recorderArgs", () => {
  it.each<[string, Partial<Parameters<typeof recorderArgs>[0]>, string[]]>([
    [
      "plain",
      {},
      ["", '"chromiumDir=/d/.dependencies"', "targetPath=/d/.target", "position=500x0", "browser=chromium"],
    ],
    [
      "everything set",
      {
        url: "https://a.test",
        type: "element",
        projectId: "p1",
        saveHtml: true,
        prefs: { browser: "EDGE", resolution: { x: 1200, y: 800 }, urlLoadTimeout: 45 },
        locatorPreference: "/p/lp.json",
        webAppPreference: { path: "/p/wa.json", flutterApp: true, enableWebSecurity: true },
        replayPort: true,
      },
      [
        "url=https://a.test",
        "pickElement",
        '"chromiumDir=/d/.dependencies"',
        "targetPath=/d/.target",
        "projId=p1",
        "saveHtml",
        "size=1200x800",
        "browser=edge",
        "pageLoadTimeout=45000",
        "locatorPreference=/p/lp.json",
        "webAppPreference=/p/wa.json",
        "unlockFlutter=true",
        "browserOpts=enableWebSecurity:true",
        "port=9222",
      ],
    ],
  ])("%s", (_n, extra, args) => expect(recorderArgs({ ...base, ...extra })).toEqual(args));
});

describe("recorderCommandText", () => {
  it.each<[unknown, unknown, string | undefined]>([
    [undefined, undefined, "pick_element::_::\n"],
    ["verify_element_text", "1__2", "pick_element::verify_element_text::1__2\n"],
    [{ a: [1, 2] }, undefined, 'pick_element::{"a":[1,2]}::\n'],
    ["x\nstop_recording", undefined, undefined],
    ["ok", "1\r2", undefined],
    [{ text: "a\nb" }, undefined, 'pick_element::{"text":"a\\nb"}::\n'],
  ])("%j %j", (first, second, line) => {
    const r = recorderCommandText("pick_element", first, second);
    expect(r.success ? r.data : undefined).toBe(line);
  });
});

describe("storage states", () => {
  it.each([
    ["default", "admin", `${PROJECT}/global-data/storage-states/default/admin.json`],
    ["staging", "../../qzp", undefined],
    ["../x", "admin", undefined],
    ["default", "", undefined],
  ])("environment %j name %j", (env, name, path) => {
    const r = storageStatePath(PROJECT, env, name);
    expect(r.success ? r.data : undefined).toBe(path);
  });

  it("reads the environment's state, else the default one; writes 4-space JSON", async () => {
    const { pfs, fs } = fixtureProject();
    await saveStorageState(pfs, PROJECT, "default", "admin", { cookies: [1] });
    expect(textOf(fs.files.get(`${PROJECT}/global-data/storage-states/default/admin.json`))).toBe(
      '{\n    "cookies": [\n        1\n    ]\n}',
    );
    expect(await readStorageState(pfs, PROJECT, "staging", "admin")).toEqual({ success: true, data: { cookies: [1] } });
    expect((await readStorageState(pfs, PROJECT, "staging", "other")).success).toBe(false);
  });

  const waiting = { action: "get_storage_state", payload: { returnData: { fileName: "asked" } } };
  it.each<[string, unknown, { success: boolean; error?: string }, string | undefined]>([
    [
      "saved under the recorder's name",
      { storageState: { a: 1 }, customData: { fileName: "given" } },
      { success: true },
      "given",
    ],
    ["saved under the asked name", { storageState: { a: 1 } }, { success: true }, "asked"],
    ["no state", { customData: { fileName: "given" } }, { success: false, error: "No storage state found" }, undefined],
    [
      "a name that is no file name",
      { storageState: {}, customData: { fileName: "../up" } },
      { success: false, error: "Storage state name must start with an alphabet" },
      undefined,
    ],
  ])("get_storage_state: %s", async (_n, payload, status, savedAs) => {
    const saved: string[] = [];
    const r = await resolveStorageStateEvent({ action: "get_storage_state", payload }, waiting, async (name, state) => {
      const path = storageStatePath(PROJECT, "default", name);
      if (path.success) saved.push(name);
      return path.success ? { success: true, data: path.data } : path;
      void state;
    });
    expect(r).toEqual(status);
    expect(saved[0]).toBe(savedAs);
  });

  it.each([
    [{ success: true }, { success: true }],
    [
      { success: false, error: "bad url" },
      { success: false, error: "bad url" },
    ],
  ])("add_cookie answers %j", async (payload, status) => {
    expect(
      await resolveStorageStateEvent({ action: "add_cookie", payload }, waiting, async () => ({
        success: false,
        error: "",
      })),
    ).toEqual(status);
  });
});

describe("preferences and paths", () => {
  it("a missing preference file reads as the defaults; writing fills the browser", async () => {
    const { pfs, fs } = fixtureProject();
    expect(await readRecorderPreferences(pfs)).toEqual({ browser: "CHROMIUM" });
    await writeRecorderPreferences(pfs, { runHooks: true });
    expect(JSON.parse(textOf(fs.files.get(`${APP_DATA}/.preferences/recorder.preference`)))).toEqual({
      runHooks: true,
      browser: "CHROMIUM",
    });
  });

  it.each([
    ["/data/app.kestrion/appium-picker-session/cmd.txt", true],
    ["/tmp/cmd.txt", true],
    ["/data/app.kestrion/../../etc/passwd", false],
    ["/home/user/.bashrc", false],
  ])("command file %s allowed: %s", (path, allowed) =>
    expect(commandFileAllowed(path, APP_DATA, "/tmp")).toBe(allowed),
  );

  it.each([
    ["p1", "t1", "/d/.target/p1/tavik-ai-screen-recordings/t1-5-u.webm"],
    ["../p", "t1", undefined],
    ["p1", "a/b", undefined],
  ])("video path of %s %s", (project, test, path) => {
    const r = agentVideoPath("/d/.target", project, test, 5, "u");
    expect(r.success ? r.data : undefined).toBe(path);
  });

  it.each([
    ["[[10:00]] [RECORDER-ERROR] first [RECORDER-ERROR] Device not found ", "Device not found"],
    ["[[10:00]] [[x]] No available port 4723:: [ERROR] more", "No available port 4723"],
    ["[[10:00]] all fine", undefined],
  ])("mobile error of %j", (line, error) => expect(mobileErrorOf(line)).toBe(error));
});
