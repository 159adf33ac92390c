// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { FileType } from "../../core/fileTypes";
import type { MobileRunnerPort } from "../../core/mobile/runner";
import { IosDefaults } from "../../core/mobile/vocabulary";
import { ok } from "../../core/result";
import { emptyProjectConfig } from "../../core/project";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { setHostFacts } from "../host";
import { MobileRunnerOverride } from "../runnerPort";
import { ProjectContext, ProjectFsContext } from "../../workspace";
import RunProfileEditor from "./RunProfileEditor";

afterEach(cleanup);
registerKitIcons();

test("a mobile profile without an allowed OS gets the first allowed one, and saves it with the next edit", async () => {
  const path = `${PROJECT}/run-profile/n.profile.vqmx`;
  const { pfs, fs } = fixtureProject({
    [path]: '{"testType":"mobile","mobileOs":"android","parallelism":1}',
    [`${PROJECT}/project-preferences/mobile-app.preference.vqmx`]: '{"os":["ios"]}',
  });
  render(
    <KitThemeProvider mode="dark">
      <ProjectFsContext.Provider value={pfs}>
        <ProjectContext.Provider
          value={{ ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["mobile"] }}
        >
          <RunProfileEditor file={{ name: "n", path, type: FileType.RUN_PROFILE }} />
        </ProjectContext.Provider>
      </ProjectFsContext.Provider>
    </KitThemeProvider>,
  );
  await screen.findByText("Any available Devices / Simulators");
  expect(await fs.readTextFile(path)).toContain('"android"');
  fireEvent.click(screen.getByTestId("profile-retry").querySelector("button[role=switch]")!);
  await waitFor(async () =>
    expect(JSON.parse(await fs.readTextFile(path))).toMatchObject({ mobileOs: "ios", retryCount: 1 }),
  );
});

const IOS_REPORT = {
  appium: true,
  java: true,
  appium_drivers: { ios: true },
  ios: {
    xcode: { xcode: true, license: true },
    runtimes: [{ id: IosDefaults.runtime, name: "iOS 18.1", version: "18.1" }],
    models: [{ id: IosDefaults.simulator, name: "iPhone 16 Pro" }],
  },
};

test.each([
  ["darwin", ["setup-mobile-check"], "iPhone 16 Pro"],
  ["linux", [], undefined],
])(
  "on %s a selected simulator slot takes the defaults, and the setup check's models when there are any",
  async (host, checks, modelShown) => {
    setHostFacts(async () => ({ platform: host, arch: "arm64" }));
    const path = `${PROJECT}/run-profile/ios.profile.vqmx`;
    const { pfs, fs } = fixtureProject({
      [path]: JSON.stringify({
        testType: "mobile",
        mobileOs: "ios",
        parallelism: 2,
        mobileDevices: { type: "SELECTED_DEVICES", devices: [{ name: "" }] },
      }),
      [`${PROJECT}/project-preferences/mobile-app.preference.vqmx`]: '{"os":["ios"]}',
    });
    const calls: string[] = [];
    const runner: MobileRunnerPort = {
      execute: async (name) => {
        calls.push(name);
        return ok({ code: 0, stdout: `[[QZP-Mobile-Dependencies]] ${JSON.stringify(IOS_REPORT)}`, stderr: "" });
      },
      stream: async () => ok({ code: 0, stdout: "", stderr: "" }),
      start: async () => ok(undefined),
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
              <RunProfileEditor file={{ name: "ios", path, type: FileType.RUN_PROFILE }} />
            </MobileRunnerOverride.Provider>
          </ProjectContext.Provider>
        </ProjectFsContext.Provider>
      </KitThemeProvider>,
    );
    await screen.findByText("Simulator model");
    // One slot per parallel run, the missing one shown empty.
    const types = screen.getAllByRole("combobox");
    expect(types).toHaveLength(2);
    fireEvent.click(types[0]);
    fireEvent.click(await screen.findByRole("option", { name: "Simulator" }));
    await waitFor(async () =>
      expect(JSON.parse(await fs.readTextFile(path)).mobileDevices.devices[0]).toEqual({
        name: "",
        simulator: true,
        model: IosDefaults.simulator,
        iosVersion: IosDefaults.runtime,
      }),
    );
    if (modelShown) expect(await screen.findByText(modelShown)).toBeTruthy();
    else expect(screen.queryByText("iPhone 16 Pro")).toBeNull();
    expect(calls).toEqual(checks);
  },
);
