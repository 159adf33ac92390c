import { describe, expect, test } from "vitest";
import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";
import { fail, ok } from "../result";
import {
  checkDeviceCloudConfig,
  cloudVersionsOf,
  listDeviceCloudApps,
  mapBrowserStackApps,
  mapBrowserStackDevices,
  mapPCloudyApps,
  mapPCloudyDevices,
  uploadAppToDeviceCloud,
} from "./deviceCloud";

const bsApp = (custom_id: string, app_name = "shop.apk") => ({ custom_id, app_name, app_version: "3", app_id: "id9" });

describe("BrowserStack apps", () => {
  test.each([
    {
      what: "query without OS splits at the last __",
      raw: [bsApp("shop__ios", "shop.ipa")],
      os: "",
      name: "",
      want: { name: "shop", os: "ios" },
    },
    {
      what: "a name holding __",
      raw: [bsApp("my__shop__android")],
      os: "",
      name: "",
      want: { name: "my__shop", os: "android" },
    },
    {
      what: "no __: OS from the file",
      raw: [bsApp("shop", "shop.ipa")],
      os: "",
      name: "",
      want: { name: "shop", os: "ios" },
    },
    { what: "no __, an apk", raw: [bsApp("shop")], os: "", name: "", want: { name: "shop", os: "android" } },
    {
      what: "query with OS and name keeps them",
      raw: [bsApp("x__ios")],
      os: "android",
      name: "cart",
      want: { name: "cart", os: "android" },
    },
    { what: "empty id", raw: [bsApp("")], os: "", name: "", want: { name: "default", os: "android" } },
  ])("$what", ({ raw, os, name, want }) => {
    const [app] = mapBrowserStackApps(raw, os, name);
    expect(app).toMatchObject({ ...want, fileName: raw[0].app_name, version: "3", vendorData: { id: "id9" } });
  });
  test("anything but a list is no apps", () => expect(mapBrowserStackApps({ error: "x" }, "", "")).toEqual([]));
});

describe("pCloudy apps", () => {
  const drive = (...files: string[]) => ({
    result: { files: files.map((file) => ({ file, extension: file.split(".").pop() })) },
  });
  test.each([
    { file: "shop__v__2.1.apk", want: { name: "shop", version: "2.1", os: "android" } },
    { file: "shop.ipa", want: { name: "shop", version: "-", os: "ios" } },
    { file: "shop.tar.app", want: { name: "shop.tar", version: "-", os: "ios" } },
  ])("$file", ({ file, want }) => {
    expect(mapPCloudyApps(drive(file), "", "")).toEqual([{ ...want, fileName: file }]);
  });
  test("filtered by OS and name; files not a list is no apps", () => {
    const raw = drive("shop__v__1.apk", "shop__v__2.ipa", "cart__v__1.apk");
    expect(mapPCloudyApps(raw, "android", "shop").map((a) => a.fileName)).toEqual(["shop__v__1.apk"]);
    expect(mapPCloudyApps({ result: { files: "none" } }, "", "")).toEqual([]);
  });
});

describe("devices", () => {
  test("BrowserStack devices of the OS", () => {
    const raw = [
      { device: "Pixel 7", os: "android", os_version: "13.0" },
      { device: "iPhone 15", os: "ios", os_version: "17" },
    ];
    expect(mapBrowserStackDevices(raw, "android")).toEqual([
      { id: "Pixel 7----13.0", name: "Pixel 7", androidVersion: "13.0" },
    ]);
    expect(mapBrowserStackDevices(raw, "ios")).toEqual([
      { id: "iPhone 15----17", name: "iPhone 15", iosVersion: "17" },
    ]);
  });
  test("pCloudy models: Android names carry the maker", () => {
    const raw = {
      result: {
        models: [
          {
            platform: "android",
            full_name: "Samsung_S21",
            display_name: "Galaxy S21",
            manufacturer: "Samsung",
            version: "12",
          },
          {
            platform: "ios",
            full_name: "Apple_iPhone13",
            display_name: "iPhone 13",
            manufacturer: "Apple",
            version: "16",
          },
        ],
      },
    };
    expect(mapPCloudyDevices(raw, "android")).toEqual([
      { id: "Samsung_S21", name: "Samsung Galaxy S21", androidVersion: "12" },
    ]);
    expect(mapPCloudyDevices(raw, "ios")).toEqual([{ id: "Apple_iPhone13", name: "iPhone 13", iosVersion: "16" }]);
  });
});

describe("commands", () => {
  test.each([
    ["BrowserStack", { userName: "", accessKey: "k" }, fail("User Name is Empty!")],
    ["BrowserStack", { userName: "u", accessKey: " " }, fail("Access Key is Empty!")],
    ["PCloudy", { userName: "", accessKey: "" }, ok(undefined)],
  ])("%s config check", (provider, config, want) => expect(checkDeviceCloudConfig(provider, config)).toEqual(want));

  test.each([
    { reply: { error: "401 Unauthorized" }, want: fail("401 Unauthorized") },
    { reply: { data: "not json" }, want: ok([]) },
    {
      reply: { data: JSON.stringify([bsApp("shop__android")]) },
      want: ok([{ name: "shop", os: "android", fileName: "shop.apk", version: "3", vendorData: { id: "id9" } }]),
    },
  ])("listing answers $reply", async ({ reply, want }) => {
    const commands = commandsOver(async () => reply);
    expect(await listDeviceCloudApps(commands, "BrowserStack", { userName: "u", accessKey: "k" })).toEqual(want);
  });

  test("an upload of a missing file fails before any call", async () => {
    let called = false;
    const pfs = new ProjectFs({
      fs: new MemoryFileSystem({}),
      appDataDir: "/app",
      commands: commandsOver(async () => (called = true)),
    });
    expect(
      await uploadAppToDeviceCloud(pfs, "/b/x.apk", "android", "x", "", "PCloudy", { userName: "", accessKey: "" }),
    ).toEqual(fail("File /b/x.apk not found!"));
    expect(called).toBe(false);
  });

  test("versions offered per OS and name", () => {
    const apps = mapPCloudyApps(
      { result: { files: [{ file: "shop__v__1.apk" }, { file: "shop__v__2.apk" }, { file: "shop__v__9.ipa" }] } },
      "",
      "",
    );
    expect(cloudVersionsOf(apps, "android", "shop")).toEqual(["1", "2"]);
  });
});
