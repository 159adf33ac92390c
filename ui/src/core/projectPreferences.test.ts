import { expect, test } from "vitest";
import {
  invalidRegexes,
  locatorPreferenceError,
  mobileAppPreference,
  optionsWithCurrent,
  projectPreferenceCategories,
  settingsCategories,
  slowDownOf,
} from "./projectPreferences";

test.each([
  [["^btn-", "[a-z]+"], []],
  [
    ["(unclosed", "ok", "*bad"],
    ["(unclosed", "*bad"],
  ],
  [[], []],
])("invalid regexes of %j", (list, bad) => expect(invalidRegexes(list)).toEqual(bad));

test.each([
  [{ ignoreLocators: { cssRegex: ["a+"] }, preferredLocators: { cssRegex: ["b"] } }, undefined],
  [
    { ignoreLocators: { cssRegex: ["("] }, preferredLocators: { cssRegex: ["[x"] } },
    "Invalid regular expressions: ( , [x",
  ],
  [{}, undefined],
])("locator preference %j", (pref, error) => expect(locatorPreferenceError(pref)).toBe(error));

test.each([
  [{ mode: "agent", automationTypes: ["web"] }, ["General", "Project Rules"], "General"],
  [
    { mode: "native", automationTypes: ["web"] },
    ["General", "Recorder", "Web App Settings", "API Settings", "Libraries", "Project Rules"],
    "Recorder",
  ],
  [{ mode: "native", automationTypes: ["api"] }, ["General", "Recorder", "API Settings", "Libraries"], "General"],
  [
    { mode: "native", automationTypes: ["mobile", "web"] },
    ["General", "Recorder", "Web App Settings", "Mobile App Settings", "API Settings", "Libraries", "Project Rules"],
    "Recorder",
  ],
])("project preference pages of %j", (project, categories, first) => {
  expect(projectPreferenceCategories(project)).toEqual({ categories, first });
});

test("settings pages", () => {
  expect(settingsCategories(true)).toEqual(["Appearance", "Tracking"]);
  expect(settingsCategories(false)).toEqual(["Appearance", "Test Execution", "Editor", "Tracking"]);
  expect([slowDownOf(true), slowDownOf(false)]).toEqual([100, 0]);
});

test.each([
  [
    {},
    { os: ["android", "ios"], resetData: true, min: "11", sim: "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro" },
  ],
  [
    {
      os: ["ios", "windows"],
      executionConfig: { resetData: false },
      android: { minVersion: "13" },
      ios: { defaultSimulator: "" },
    },
    { os: ["ios"], resetData: false, min: "13", sim: "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro" },
  ],
  [
    { os: [], executionConfig: {} },
    { os: ["android", "ios"], resetData: true, min: "11", sim: "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro" },
  ],
])("the mobile page over %j", (raw, want) => {
  const v = mobileAppPreference(raw);
  expect({ os: v.os, resetData: v.resetData, min: v.android.minVersion, sim: v.ios.defaultSimulator }).toEqual(want);
});

test("a stored choice the lists lack is still offered, under its fallback name", () => {
  const listed = [{ key: "a", text: "A" }];
  expect(optionsWithCurrent(listed, "a", "iOS")).toEqual(listed);
  expect(optionsWithCurrent(listed, "gone", "iOS")).toEqual([{ key: "gone", text: "iOS" }, ...listed]);
  expect(optionsWithCurrent([], "14")).toEqual([{ key: "14", text: "14" }]);
});
