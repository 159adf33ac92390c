// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import type { MobileRunnerPort } from "../../core/mobile/runner";
import type { MobileDependencies } from "../../core/mobile/vocabulary";
import { ok } from "../../core/result";
import { emptyProjectConfig } from "../../core/project";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { setHostFacts } from "../host";
import { MobileRunnerOverride } from "../runnerPort";
import { ProjectContext, ProjectFsContext } from "../../workspace";
import DeviceManager from "./DeviceManager";

afterEach(cleanup);
registerKitIcons();

const base: MobileDependencies = { appium: true, java: true, appium_drivers: { android: true, ios: true } };

function show(host: string, os: string[], deps: MobileDependencies, arch = "arm64") {
  setHostFacts(async () => ({ platform: host, arch }));
  const { pfs } = fixtureProject({
    [`${PROJECT}/project-preferences/mobile-app.preference.vqmx`]: JSON.stringify({ os }),
  });
  const calls: unknown[] = [];
  const runner: MobileRunnerPort = {
    execute: async (name, options) => {
      calls.push([name, options]);
      return ok({ code: 0, stdout: `[[QZP-Mobile-Dependencies]] ${JSON.stringify(deps)}`, stderr: "" });
    },
    stream: async (name, options) => {
      calls.push([name, options]);
      return ok({ code: 0, stdout: "", stderr: "" });
    },
    start: async (name, options) => {
      calls.push([name, options]);
      return ok(undefined);
    },
    debug: false,
    appendDebugLog: () => undefined,
  };
  render(
    <KitThemeProvider mode="dark">
      <ProjectFsContext.Provider value={pfs}>
        <ProjectContext.Provider
          value={{ ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["mobile"] }}
        >
          <MobileRunnerOverride.Provider value={runner}>
            <DeviceManager />
          </MobileRunnerOverride.Provider>
        </ProjectContext.Provider>
      </ProjectFsContext.Provider>
    </KitThemeProvider>,
  );
  return calls;
}

describe("the iOS panel on a macOS host", () => {
  test("without Xcode: the setup steps and no simulator list", async () => {
    const calls = show("darwin", ["ios"], { ...base, ios: { xcode: { xcode: false, license: false } } });
    await screen.findByTestId("ios-panel");
    expect(calls).toEqual([["setup-mobile-check", { os: "ios" }]]);
    expect(screen.getByText("Setup Xcode to run test on your iOS devices and simulators!")).toBeTruthy();
    expect(screen.getByText("- Install Xcode from App Store", { exact: false })).toBeTruthy();
    expect(screen.getByText("Install at least one iOS runtime from Xcode to create simulators")).toBeTruthy();
    expect(screen.queryByText("Simulators:")).toBeNull();
  });

  test("with Xcode and runtimes: running devices attached, simulators listed", async () => {
    const calls = show("darwin", ["android", "ios"], {
      ...base,
      android: { sdk: { sdkmanager: "ok", android: [34] } },
      ios: {
        xcode: { xcode: true, license: true },
        runtimes: [{ id: "r18", name: "iOS 18.1", version: "18.1" }],
        models: [{ id: "m16", name: "iPhone 16 Pro" }],
        devices: [
          {
            name: "Sim One",
            id: "S-1",
            simulator: true,
            os_version: "18.1",
            running: true,
            model_name: "iPhone 16 Pro",
          },
          { name: "Sim Two", id: "S-2", simulator: true, os_version: "18.1", running: false },
          { name: "My phone", id: "D-1", simulator: false, os_version: "17.5", running: true },
        ],
      },
    });
    await screen.findByTestId("android-panel");
    expect(calls).toEqual([["setup-mobile-check", { os: "all" }]]);
    fireEvent.click(screen.getByRole("tab", { name: /iOS/ }));
    await screen.findByTestId("ios-panel");
    expect(screen.getByText("Installed iOS runtimes 18.1")).toBeTruthy();
    const attached = screen.getAllByTestId("device-table-row").map((r) => r.textContent);
    expect(attached).toEqual([expect.stringContaining("Sim One"), expect.stringContaining("My phone")]);
    const sims = screen.getAllByTestId("emulator-table-row").map((r) => r.textContent);
    expect(sims).toHaveLength(2);
    expect(sims[0]).toContain("Running");
    expect(sims[1]).toContain("Stopped");
  });
});

test("elsewhere the check is of Android only and iOS says so", async () => {
  const calls = show("linux", ["android", "ios"], {
    ...base,
    android: {
      sdk: { sdkmanager: "ok", android: [34] },
      emulators: [{ name: "pixel_a", sdk_version: "34", device_name: "pixel_7", running: false }],
      devices: [{ name: "Phone", id: "R58", emulator: false, authorised: false, sdk_version: 33 }],
    },
  });
  await screen.findByTestId("android-panel");
  expect(calls).toEqual([["setup-mobile-check", { os: "android" }]]);
  expect(screen.getByTestId("device-table-row").textContent).toContain("Unauthorised");
  expect(screen.getByTestId("emulator-table-row").textContent).toMatch(/pixel_a.*Pixel 7.*14.*Stopped/);
  fireEvent.click(screen.getByRole("tab", { name: /iOS/ }));
  await waitFor(() => expect(screen.getByText("iOS devices and emulators are available in macOS only!")).toBeTruthy());
});

test("macOS: simulators are started by id and created from the preference's defaults; WebDriverAgent opens", async () => {
  const calls = show(
    "darwin",
    ["android", "ios"],
    {
      ...base,
      android: { sdk: { sdkmanager: "ok", android: [34] } },
      ios: {
        xcode: { xcode: true, license: true },
        runtimes: [{ id: "r18", name: "iOS 18.1", version: "18.1" }],
        models: [{ id: "m16", name: "iPhone 16 Pro" }],
        devices: [{ name: "sim_two", id: "S-2", simulator: true, os_version: "18.1", running: false }],
      },
    },
    "x86_64",
  );
  await screen.findByTestId("android-panel");
  expect(
    screen.getByText("Android emulators might not work properly on x86_64 MacOS systems", { exact: false }),
  ).toBeTruthy();
  fireEvent.click(screen.getByRole("tab", { name: /iOS/ }));
  await screen.findByTestId("ios-panel");

  fireEvent.click(screen.getByRole("button", { name: "Start" }));
  await waitFor(() => expect(calls).toContainEqual(["start-emulator", { os: "ios", name: "S-2" }]));

  await screen.findByTestId("ios-panel");
  fireEvent.click(screen.getByRole("button", { name: "+ Add Simulator" }));
  const dialog = await screen.findByTestId("add-emulator-dialog");
  const name = dialog.querySelector("input") as HTMLInputElement;
  fireEvent.change(name, { target: { value: "sim_two" } });
  fireEvent.click(screen.getByRole("button", { name: "Add Simulator" }));
  await screen.findByText("Simulator with name sim_two exists!");
  fireEvent.change(name, { target: { value: "sim_three" } });
  fireEvent.click(screen.getByRole("button", { name: "Add Simulator" }));
  await waitFor(() =>
    expect(calls).toContainEqual([
      "setup-mobile-setup",
      {
        os: "ios",
        dependencies:
          "simulator:com.apple.CoreSimulator.SimRuntime.iOS-18-1:com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro:sim_three",
      },
    ]),
  );

  await waitFor(() => expect(screen.queryByTestId("add-emulator-dialog")).toBeNull());
  fireEvent.click(await screen.findByRole("tab", { name: /iOS/ }));
  fireEvent.click(await screen.findByRole("button", { name: "Setup WebDriverAgent for iOS real device automation" }));
  await screen.findByText("Setup WebDriverAgent for iOS device automation");
  fireEvent.click(screen.getByRole("button", { name: "Open" }));
  await waitFor(() => expect(calls).toContainEqual(["open-appium-wda-project", {}]));
});
