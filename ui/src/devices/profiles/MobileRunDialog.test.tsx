// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { commandsOver } from "../../core/commands";
import { MemoryFileSystem } from "../../core/memoryFileSystem";
import { defaultUserPreferences } from "../../core/preferences";
import { emptyProjectConfig } from "../../core/project";
import { ProjectFs } from "../../core/projectFs";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../workspace";
import MobileRunDialog from "./MobileRunDialog";

afterEach(cleanup);
registerKitIcons();

const PROJECT = "/proj";
const CACHE = "/data/app-cache/p1/app-paths-cache.apps.vqmx";

function show(failCache: boolean) {
  const fs = new MemoryFileSystem({
    [`${PROJECT}/run-profile/default-mobile.profile.vqmx`]: JSON.stringify({
      testType: "mobile",
      mobileOs: "android",
      parallelism: 1,
      mobileDevices: { type: "DEVICE_CLOUD", deviceCloud: "pc", devices: [{ name: "" }] },
    }),
    [`${PROJECT}/environment/device-cloud.dc.config.vqmx`]: JSON.stringify([
      { name: "pc", type: "PCloudy", config: { userName: "u", accessKey: "k", dataCenter: "India" } },
    ]),
    [`${PROJECT}/environment/mobile-apps.apps.vqmx`]: JSON.stringify({
      default: "shop",
      apps: [{ name: "shop", platforms: ["android"], android: { apkFileName: "shop.apk" } }],
    }),
    [`${PROJECT}/project-preferences/mobile-app.preference.vqmx`]: '{"os":["android"]}',
  });
  if (failCache) fs.failWrites.set(CACHE, "disk full");
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/data",
    commands: commandsOver(async (cmd) => {
      if (cmd === "get_apps_from_device_cloud")
        return {
          data: JSON.stringify({ result: { files: [{ file: "shop__v__2.1.apk" }, { file: "shop__v__3.apk" }] } }),
        };
      if (cmd === "get_devices_from_device_cloud") return { data: JSON.stringify({ result: { models: [] } }) };
      return null;
    }),
  });
  const runs: unknown[] = [];
  render(
    <KitThemeProvider mode="dark">
      <ProjectFsContext.Provider value={pfs}>
        <ProjectContext.Provider
          value={{ ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["mobile"] }}
        >
          <UserPreferenceContext.Provider
            value={{ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined }}
          >
            <MobileRunDialog testType="mobile" app="shop" onDismiss={() => undefined} onRun={(...a) => runs.push(a)} />
          </UserPreferenceContext.Provider>
        </ProjectContext.Provider>
      </ProjectFsContext.Provider>
    </KitThemeProvider>,
  );
  return { fs, runs };
}

const pickVersion = async (version: string) => {
  const picker = await screen.findByTestId("cloud-app-picker");
  fireEvent.click(picker.querySelector("[role=combobox]")!);
  fireEvent.click(await screen.findByRole("option", { name: version }));
};
const runButton = () => screen.getByTestId("run-dialog-run") as HTMLButtonElement;

test("a chosen cloud version is kept in the app path cache and lets the device-cloud profile run", async () => {
  const { fs, runs } = show(false);
  await pickVersion("2.1");
  await waitFor(async () =>
    expect(JSON.parse(await fs.readTextFile(CACHE))).toEqual({
      androidAppVersions: [{ appName: "shop", version: "2.1" }],
    }),
  );
  await waitFor(() => expect(runButton().disabled).toBe(false));
  fireEvent.click(runButton());
  await waitFor(() => expect(runs).toEqual([["/data/run-profile/p1/temp-mobile.profile.vqmx", "android"]]));
});

test("a cloud version that cannot be saved is taken back: the bar says why and the run stays off", async () => {
  show(true);
  await pickVersion("3");
  await screen.findByText("Error writing to file!", { exact: false });
  expect(runButton().disabled).toBe(true);
  expect(screen.getByTestId("cloud-app-picker").textContent).not.toContain("3");
});
