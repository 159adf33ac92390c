import { expect, test } from "vitest";
import {
  invalidRegexes,
  locatorPreferenceError,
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
