import { describe, expect, test } from "vitest";
import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";
import { fail, ok } from "../result";
import {
  type AppPathCache,
  AppPathCacheStore,
  type MobileApp,
  appPathCacheFile,
  chooseCloudAppVersion,
  mobileAppError,
  renameApp,
  renameAppInText,
  hasRunnableApp,
  renameMobileAppInTests,
  runAppCache,
  saveMobileApps,
} from "./apps";
import {
  type MobileRunnerPort,
  androidPlatformChoice,
  checkMobileDependencies,
  checkMobilePorts,
  checkWebLibraries,
  emulatorArgument,
  getMobileAppDetails,
  readAndroidManifest,
} from "./runner";
import { androidVersionLabel, androidVersionsFrom, dependencyCheckScope, splitMobilePorts } from "./vocabulary";

const pfsOver = (files: Record<string, string> = {}, search: string[] = []) => {
  const fs = new MemoryFileSystem(files);
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/app",
    commands: commandsOver(async (name) => (name === "search_text_in_files" ? search : null)),
  });
  return { fs, pfs };
};

describe("vocabulary", () => {
  test.each([
    ["darwin", ["android", "ios"], "all"],
    ["darwin", ["ios"], "ios"],
    ["darwin", ["android"], "android"],
    ["linux", ["android", "ios"], "android"],
    ["linux", ["ios"], "none"],
    ["win32", ["android"], "android"],
  ])("check scope on %s with %j is %s", (host, allowed, scope) => {
    expect(dependencyCheckScope(host, allowed)).toBe(scope);
  });

  test("versions are offered newest first from the minimum, betas marked", () => {
    expect(androidVersionsFrom("13").map((v) => v.version)).toEqual(["16", "15", "14", "13"]);
    expect(androidVersionsFrom(undefined).map((v) => v.version)).toEqual(["16", "15", "14", "13", "12L", "12", "11"]);
    expect(androidVersionsFrom("12L").map(androidVersionLabel).slice(-2)).toEqual(["13 (Tiramisu)", "12L (Snow Cone)"]);
    expect(androidVersionLabel(androidVersionsFrom("16")[0])).toBe("16 (Baklava) BETA");
  });

  test("two busy ports leave eight free", () => {
    const s = splitMobilePorts([4723, 4725]);
    expect(s.busy).toEqual([4723, 4725]);
    expect(s.free).toHaveLength(8);
    expect(s.free[0]).toBe(4724);
  });
});

const MANIFEST = `<?xml version="1.0" encoding="utf-8"?>
<!-- <activity android:name="Commented"/> -->
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.shop.app">
  <application android:label="Shop &amp; Go">
    <activity android:name=".Splash">
      <intent-filter>
        <action android:name="android.intent.action.MAIN" />
      </intent-filter>
    </activity>
    <activity android:name="com.shop.app.Settings" android:exported="false"/>
    <activity android:name='com.shop.app.Home'>
      <intent-filter><category android:name="android.intent.category.LAUNCHER"/></intent-filter>
    </activity>
  </application>
</manifest>`;

describe("manifest reading", () => {
  test("package and launcher activities, comments ignored", () => {
    expect(readAndroidManifest(MANIFEST)).toEqual(
      ok({ package_id: "com.shop.app", activities: [".Splash", "com.shop.app.Home"] }),
    );
  });
  test.each(["", "not xml at all", "<manifest><application/></manifest>", "<<<!DOCTYPE x [<!ENTITY a 'b'>]>"])(
    "unreadable manifest %j fails with the command's text",
    (xml) => expect(readAndroidManifest(xml)).toEqual(fail("Error getting mobile app details")),
  );
});

const portOf = (stdout: string, code = 0, calls: unknown[][] = []): MobileRunnerPort => ({
  execute: async (name, options) => {
    calls.push([name, options]);
    return ok({ code, stdout, stderr: "" });
  },
  stream: async () => ok({ code, stdout, stderr: "" }),
  start: async () => ok(undefined),
  debug: false,
  appendDebugLog: () => undefined,
});

describe("runner answers", () => {
  test.each([
    { what: "report", out: 'x\n[[QZP-Mobile-Dependencies]] {"appium":true}\n', want: ok({ appium: true }) },
    { what: "no marker", out: "nothing\n", want: ok({}) },
    {
      what: "broken JSON",
      out: "[[QZP-Mobile-Dependencies]] {appium",
      want: fail("Error getting mobile dependency details"),
    },
    { what: "a list", out: "[[QZP-Mobile-Dependencies]] []", want: fail("Error getting mobile dependency details") },
  ])("dependencies: $what", async ({ out, want }) => {
    expect(await checkMobileDependencies(portOf(out), "android")).toEqual(want);
  });

  test.each([
    { debug: true, logged: [["[[APPIUM_FREE_PORTS]] oops", "lsof: not found"]] },
    { debug: false, logged: [] },
  ])("debug mode $debug: both output streams of an answer, unreadable or not, go to the debug log", async (c) => {
    const logged: (readonly string[])[] = [];
    const port: MobileRunnerPort = {
      execute: async () => ok({ code: 1, stdout: "[[APPIUM_FREE_PORTS]] oops", stderr: "lsof: not found" }),
      stream: async () => ok({ code: 0, stdout: "", stderr: "" }),
      start: async () => ok(undefined),
      debug: c.debug,
      appendDebugLog: (texts) => logged.push(texts),
    };
    expect(await checkMobilePorts(port)).toEqual(fail("Error checking mobile ports"));
    expect(logged).toEqual(c.logged);
  });

  test("the check passes its scope", async () => {
    const calls: unknown[][] = [];
    await checkMobileDependencies(portOf("", 0, calls), "none");
    expect(calls).toEqual([["setup-mobile-check", { os: "none" }]]);
  });

  test.each([
    { out: "[[APPIUM_FREE_PORTS]] [4723, 4730]", want: ok([4723, 4730]) },
    { out: "[[APPIUM_FREE_PORTS]] oops", want: fail("Error checking mobile ports") },
    { out: "", want: fail("Error checking mobile ports") },
  ])("ports from $out", async ({ out, want }) => {
    expect(await checkMobilePorts(portOf(out))).toEqual(want);
  });

  test("web check gives the commands after its marker", async () => {
    expect(await checkWebLibraries(portOf("[[QZP-Web-Check]]\nsudo apt install libnss3\n"))).toEqual(
      ok("sudo apt install libnss3"),
    );
    expect(await checkWebLibraries(portOf("[[QZP-Web-Check]]"))).toEqual(ok(""));
  });

  test("app details: iOS bundle id and Android manifest", async () => {
    expect(await getMobileAppDetails(portOf("[[QZP-Mobile-App-Details]] com.shop.ios \n"), "/b/a.app", "ios")).toEqual(
      ok({ bundleId: "com.shop.ios" }),
    );
    expect(await getMobileAppDetails(portOf(`[[QZP-Mobile-App-Details]]${MANIFEST}`), "/b/a.apk", "android")).toEqual(
      ok({ package_id: "com.shop.app", activities: [".Splash", "com.shop.app.Home"] }),
    );
  });

  test.each([
    ["android", { name: "e1", version: "13", model: "pixel_5" }, "emulator:33:pixel_5:e1"],
    ["android", { name: "e2" }, "emulator:34:pixel_7:e2"],
    [
      "ios",
      { name: "s1" },
      "simulator:com.apple.CoreSimulator.SimRuntime.iOS-18-1:com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro:s1",
    ],
  ])("emulator argument %s %j", (os, e, wanted) => expect(emulatorArgument(os, e)).toBe(wanted));

  test("platform installs", () => {
    expect(androidPlatformChoice([34, 35], true)).toEqual({ os: "android", platforms: "android:34:35" });
    expect(androidPlatformChoice([], true)).toEqual({ os: "android", platforms: "android" });
    expect(androidPlatformChoice([34], false)).toEqual({ os: "none", platforms: "all" });
  });
});

describe("mobile app checks", () => {
  const android = (a: MobileApp["android"]): MobileApp => ({ name: "shop", platforms: ["android"], android: a });
  test.each([
    { app: { name: "", platforms: ["android"] }, error: "App name should not be empty" },
    { app: { name: "1shop", platforms: ["android"] }, error: "App name should start with alphabets OR _" },
    { app: { name: "Shop", platforms: ["android"] }, others: ["shop"], error: "App with name Shop already exists!" },
    { app: { name: "shop", platforms: [] }, error: "Select at least one OS!" },
    { app: android({ apkFileName: "shop.zip" }), error: "Enter valid APK file name!" },
    { app: android({ apkFileName: "shop.apk", package: "shop" }), error: "Enter Valid Package Name" },
    { app: android({ apkFileName: "shop.apk", package: "1com.shop" }), error: "Enter Valid Package Name" },
    {
      app: android({ apkFileName: "shop.apk", package: "com.shop", activity: "a-b" }),
      error: "Activity name is invalid",
    },
    { app: android({ apkFileName: "shop.apk", package: "com.shop", activity: "_Main.Home" }), error: undefined },
    { app: android({ apkFileName: "shop.apk" }), error: undefined },
    {
      app: { name: "shop", platforms: ["ios"], ios: { ipaFileName: "shop.zip", bundleId: "com.shop" } },
      error: "Enter a valid IPA or App file name! App is needed for Simulators and ipa is needed for real devices!",
    },
    {
      app: { name: "shop", platforms: ["ios"], ios: { appFileName: "shop.app", bundleId: "shop" } },
      error: "Enter valid bundle id!",
    },
    {
      app: { name: "shop", platforms: ["ios"], ios: { ipaFileName: "shop.ipa", bundleId: "com.shop" } },
      error: undefined,
    },
  ])("$error", ({ app, others, error }) => {
    expect(mobileAppError(app as MobileApp, others ?? [])).toBe(error);
  });
});

describe("mobile apps file and cache", () => {
  test("saving names the first app the default; renaming the default moves it", async () => {
    const { fs, pfs } = pfsOver();
    const file = {
      apps: [
        { name: "a", platforms: ["android"] },
        { name: "b", platforms: ["ios"] },
      ],
    };
    const saved = await saveMobileApps(pfs, "/p/environment/mobile-apps.apps.vqmx", file);
    expect(saved.success && saved.data.default).toBe("a");
    expect(JSON.parse(await fs.readTextFile("/p/environment/mobile-apps.apps.vqmx")).default).toBe("a");
    const renamed = renameApp({ default: "a", ...file }, 0, { name: "c", platforms: ["android"] });
    expect(renamed.default).toBe("c");
    expect(renameApp({ default: "a", ...file }, 1, { name: "d", platforms: ["ios"] }).default).toBe("a");
  });

  test.each(["", ".", "..", "a/b", "a\\b"])("project id %j names no folder", async (id) => {
    expect(appPathCacheFile("/app", id).success).toBe(false);
    const { pfs } = pfsOver();
    expect((await AppPathCacheStore.update(pfs, id, { apkPath: "/x" })).success).toBe(false);
  });

  test("updates merge into the stored cache", async () => {
    const { fs, pfs } = pfsOver({
      "/app/app-cache/p1/app-paths-cache.apps.vqmx": '{"apkPath":"/builds","useLocalApp":true}',
    });
    await AppPathCacheStore.update(pfs, "p1", { iosAppPath: "/ios" });
    await AppPathCacheStore.update(pfs, "p1", { useLocalApp: false });
    expect(JSON.parse(await fs.readTextFile("/app/app-cache/p1/app-paths-cache.apps.vqmx"))).toEqual({
      apkPath: "/builds",
      iosAppPath: "/ios",
      useLocalApp: false,
    });
  });

  test("a cloud version choice replaces the app's entry or appends one", () => {
    const cache = { androidAppVersions: [{ appName: "shop", version: "1" }] };
    expect(chooseCloudAppVersion(cache, "android", "shop", "2")).toEqual({
      androidAppVersions: [{ appName: "shop", version: "2" }],
    });
    expect(chooseCloudAppVersion(cache, "ios", "shop", "3")).toEqual({
      iosAppVersions: [{ appName: "shop", version: "3" }],
    });
    expect(chooseCloudAppVersion(cache, "android", "cart", "1").androidAppVersions).toHaveLength(2);
  });
});

describe("renaming an app in tests", () => {
  test.each([
    { text: ">>mobileApp: shop\n>>tags: a\n", want: ">>mobileApp: store\n>>tags: a\n" },
    { text: ">>mobileApp: shopping\n", want: undefined },
    { text: "  >>mobileApp: shop  \r\nstep\r\n", want: ">>mobileApp: store\r\nstep\r\n" },
    { text: ">>mobileApp: shop\n>>mobileApp: shop\n", want: ">>mobileApp: store\n>>mobileApp: shop\n" },
  ])("$text", ({ text, want }) => expect(renameAppInText(text, "shop", "store")).toBe(want));

  test("the new name is written as it is, with no pattern expansion", () => {
    expect(renameAppInText(">>mobileApp: shop\n", "shop", "$&$&")).toBe(">>mobileApp: $&$&\n");
  });

  test("only mobile tests under the test folder change", async () => {
    const files = {
      "/p/test/a.mobile.tc.vqmx": ">>mobileApp: shop\n",
      "/p/other/b.mobile.tc.vqmx": ">>mobileApp: shop\n",
      "/p/test/c.web.tc.vqmx": ">>mobileApp: shop\n",
    };
    const { fs, pfs } = pfsOver(files, Object.keys(files));
    expect(await renameMobileAppInTests(pfs, "/p", "shop", "store")).toEqual(ok(["/p/test/a.mobile.tc.vqmx"]));
    expect(await fs.readTextFile("/p/other/b.mobile.tc.vqmx")).toBe(">>mobileApp: shop\n");
    expect(await fs.readTextFile("/p/test/c.web.tc.vqmx")).toBe(">>mobileApp: shop\n");
  });
});

describe("what a run takes of the app path cache", () => {
  const cloud = {
    androidAppVersions: [
      { appName: "shop", version: "2" },
      { appName: "pay", version: "1" },
    ],
  };
  test.each([
    { what: "nothing set", cache: {}, os: "android", runnable: false, run: {} },
    {
      what: "the Android build folder",
      cache: { apkPath: "/b" },
      os: "android",
      runnable: true,
      run: { apkPath: "/b" },
    },
    { what: "an Android folder on iOS", cache: { apkPath: "/b" }, os: "ios", runnable: false, run: { apkPath: "/b" } },
    {
      what: "cloud versions as the runner's text",
      cache: cloud,
      os: "android",
      runnable: true,
      run: { androidAppVersions: "shop:2,pay:1" },
    },
    {
      what: "cloud versions while the local build is asked for",
      cache: { ...cloud, useLocalApp: true },
      os: "android",
      runnable: false,
      run: { androidAppVersions: "shop:2,pay:1", useLocalApp: true },
    },
    {
      what: "an empty or broken list",
      cache: { iosAppVersions: [{ appName: 3 }] },
      os: "ios",
      runnable: false,
      run: {},
    },
  ])("$what", ({ cache, os, runnable, run }) => {
    const got = runAppCache(cache as AppPathCache);
    expect(Object.fromEntries(Object.entries(got).filter(([, v]) => v !== undefined))).toEqual(run);
    expect(hasRunnableApp(cache as AppPathCache, os)).toBe(runnable);
  });
});
