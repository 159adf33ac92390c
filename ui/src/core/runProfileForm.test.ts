import { describe, expect, test } from "vitest";
import {
  DeviceSelection,
  EmulatedDevices,
  addBrowser,
  addView,
  canAddBrowser,
  canAddOs,
  deviceSlotError,
  filterEmulatedDevices,
  newOsRow,
  osRowsOf,
  profileChange,
  setDeviceCloud,
  setDeviceSelection,
  setParallelism,
  switchTestType,
  totalProfiles,
  withAllowedMobileOs,
} from "./runProfileForm";
import type { RunProfile } from "./runProfiles";

const local = { agent: false, cloud: false };
const cloud = { agent: false, cloud: true };
const agent = { agent: true, cloud: false };

describe("test type switch", () => {
  test("web with 4 parallel runs to mobile and back", () => {
    const mobile = switchTestType({ testType: "web", parallelism: 4 }, "mobile");
    expect(mobile).toEqual({
      testType: "mobile",
      parallelism: 1,
      mobileDevices: { type: "ANY", fallback: { startEmulators: true, createEmulators: true } },
    });
    expect(switchTestType(mobile, "web").parallelism).toBe(0);
  });
});

describe("devices follow the parallel runs", () => {
  const selected: RunProfile = {
    testType: "mobile",
    parallelism: 2,
    mobileDevices: { type: "SELECTED_DEVICES", devices: [{ name: "a" }, { name: "b" }] },
  };
  test.each([
    [3, ["a", "b", ""]],
    [1, ["a"]],
    [0, ["a"]],
  ])("to %i runs", (n, names) => {
    const next = setParallelism(selected, n);
    expect((next.mobileDevices?.devices as { name: string }[]).map((d) => d.name)).toEqual(names);
  });
  test("switching to selected devices cuts a longer list", () => {
    const p: RunProfile = {
      testType: "mobile",
      parallelism: 1,
      mobileDevices: { type: "ANY", devices: [{ name: "a" }, { name: "b" }] },
    };
    expect(setDeviceSelection(p, DeviceSelection.SELECTED_DEVICES).mobileDevices?.devices).toEqual([{ name: "a" }]);
  });
  test("choosing a device cloud resets the slots", () => {
    expect(setDeviceCloud({ ...selected, parallelism: 3 }, "bs").mobileDevices).toMatchObject({
      deviceCloud: "bs",
      devices: [{ name: "" }, { name: "" }, { name: "" }],
    });
  });
  test.each([
    [{ testType: "api" }, 900, 500],
    [{ testType: "web" }, 900, 100],
    [{ testType: "web" }, 0, 0],
    [{ testType: "mobile" }, 0, 1],
  ])("%j limit for %i is %i", (p, n, want) => expect(setParallelism(p as RunProfile, n).parallelism).toBe(want));
});

describe("browser matrix limits", () => {
  test("a local profile never offers a third browser or a third resolution", () => {
    let row = newOsRow("LOCAL");
    row = addBrowser(row, local);
    expect(row.browserProfiles).toHaveLength(2);
    expect(canAddBrowser(row, local)).toBe(false);
    expect(addBrowser(row, local)).toBe(row);
    let b = addView(row.browserProfiles[0], local);
    expect(b.viewProfiles).toHaveLength(2);
    b = addView(b, local);
    expect(b.viewProfiles).toHaveLength(2);
  });
  test("agent projects: one browser of three", () => {
    const row = newOsRow("LOCAL");
    expect(canAddBrowser(row, agent)).toBe(false);
    expect(addView(row.browserProfiles[0], agent).viewProfiles).toHaveLength(1);
  });
  test("cloud profiles take every browser once and three OS rows", () => {
    let row = newOsRow("WINDOWS");
    for (let i = 0; i < 8; i++) row = addBrowser(row, cloud);
    expect(row.browserProfiles.map((b) => b.browser).sort()).toEqual([
      "CHROME",
      "CHROMIUM",
      "EDGE",
      "FIREFOX",
      "PLAYWRIGHT_EMULATOR",
      "SAFARI",
    ]);
    expect(row.browserProfiles.find((b) => b.browser === "PLAYWRIGHT_EMULATOR")?.viewProfiles).toEqual([
      { device: "" },
    ]);
    expect(canAddOs([newOsRow("WINDOWS"), newOsRow("MAC")], cloud)).toBe(true);
    expect(canAddOs([newOsRow("WINDOWS"), newOsRow("MAC"), newOsRow("UBUNTU")], cloud)).toBe(false);
    expect(canAddOs([newOsRow("LOCAL")], local)).toBe(false);
  });
  test("total counts views of rows with an OS and a browser", () => {
    const rows = [
      {
        os: "MAC",
        browserProfiles: [
          { browser: "CHROME", viewProfiles: [{}, {}] },
          { browser: "", viewProfiles: [{}] },
        ],
      },
      { os: "", browserProfiles: [{ browser: "EDGE", viewProfiles: [{}] }] },
    ];
    expect(totalProfiles(rows)).toBe(2);
  });
  test("a local profile without rows shows one LOCAL row", () => {
    expect(osRowsOf({ runLocation: "LOCAL" }).map((r) => r.os)).toEqual(["LOCAL"]);
    expect(osRowsOf({ runLocation: "CLOUD" })).toEqual([]);
  });
});

describe("form rules", () => {
  test("equal edits are dropped; the test type is filled in", () => {
    expect(profileChange({ testType: "web", headless: true }, { headless: true }, "web")).toBeUndefined();
    expect(profileChange({ testType: "web" }, { headless: true }, "web")).toEqual({ testType: "web", headless: true });
  });
  test.each([
    [{ testType: "mobile" }, ["ios"], "ios"],
    [{ testType: "mobile", mobileOs: "android" }, ["ios"], "ios"],
    [{ testType: "mobile", mobileOs: "ios" }, ["android", "ios"], "ios"],
    [{ testType: "web" }, ["ios"], undefined],
  ])("%j with %j gets OS %s", (p, allowed, os) => expect(withAllowedMobileOs(p, allowed).mobileOs).toBe(os));
  test.each([
    [{ emulator: true, name: "" }, "android", "Emulator name is mandatory!"],
    [{ emulator: true, name: "e1" }, "android", undefined],
    [{ emulator: false, name: "x" }, "android", "Device id is mandatory!"],
    [{ simulator: true, name: "s" }, "ios", "Device id is mandatory!"],
  ])("slot %j on %s", (slot, os, error) => expect(deviceSlotError(slot, os)).toBe(error));
  test("emulated devices: 122 names, portrait then landscape; search ignores case", () => {
    expect(EmulatedDevices).toHaveLength(122);
    expect(EmulatedDevices.slice(0, 2)).toEqual(["Galaxy Note 3", "Galaxy Note 3 landscape"]);
    expect(filterEmulatedDevices("PIXEL 4A")).toEqual(["Pixel 4a (5G)", "Pixel 4a (5G) landscape"]);
  });
});
