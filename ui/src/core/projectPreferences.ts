// Checks and defaults of the project preference pages.

/** The regular expressions that do not compile, in their order. */
export function invalidRegexes(patterns: readonly string[]): string[] {
  const bad: string[] = [];
  for (const p of patterns) {
    try {
      new RegExp(p);
    } catch {
      bad.push(p);
    }
  }
  return bad;
}

export interface LocatorRule {
  id?: boolean;
  tagName?: boolean;
  innerText?: boolean;
  attributes?: string[];
  cssRegex?: string[];
}
export interface LocatorPreference {
  ignoreLocators?: LocatorRule;
  preferredLocators?: LocatorRule;
  useExactLocator?: boolean;
  disableTableIndex?: boolean;
}

/** The message that stops a locator write, or undefined when every pattern compiles. */
export function locatorPreferenceError(pref: LocatorPreference): string | undefined {
  const bad = invalidRegexes([...(pref.ignoreLocators?.cssRegex ?? []), ...(pref.preferredLocators?.cssRegex ?? [])]);
  return bad.length > 0 ? "Invalid regular expressions: " + bad.join(" , ") : undefined;
}

/** Slow-down toggles: on gives 100 ms, off 0. */
export const slowDownOf = (on: boolean) => (on ? 100 : 0);

export const SettingsCategory = {
  APPEARANCE: "Appearance",
  TEST_EXECUTION: "Test Execution",
  EDITOR: "Editor",
  TRACKING: "Tracking",
} as const;
export const ProjectPreferenceCategory = {
  GENERAL: "General",
  RECORDER: "Recorder",
  WEBAPP: "Web App Settings",
  MOBILEAPP: "Mobile App Settings",
  API: "API Settings",
  LIBRARIES: "Libraries",
  PROJECT_RULES: "Project Rules",
} as const;
export type ProjectPreferenceCategory = (typeof ProjectPreferenceCategory)[keyof typeof ProjectPreferenceCategory];

/** The settings categories: agent projects see appearance and tracking only. */
export function settingsCategories(agent: boolean): string[] {
  const all = Object.values(SettingsCategory) as string[];
  return agent ? [SettingsCategory.APPEARANCE, SettingsCategory.TRACKING] : all;
}

/** The project preference categories and the first page shown. */
export function projectPreferenceCategories(project: { mode?: string; automationTypes: readonly string[] }): {
  categories: ProjectPreferenceCategory[];
  first: ProjectPreferenceCategory;
} {
  const C = ProjectPreferenceCategory;
  if (project.mode === "agent") return { categories: [C.GENERAL, C.PROJECT_RULES], first: C.GENERAL };
  const web = project.automationTypes.includes("web");
  const mobile = project.automationTypes.includes("mobile");
  const categories = Object.values(C).filter(
    (c) => !((c === C.WEBAPP || c === C.PROJECT_RULES) && !web) && !(c === C.MOBILEAPP && !mobile),
  );
  return { categories, first: web ? C.RECORDER : C.GENERAL };
}

export interface ChoiceOption {
  key: string;
  text: string;
}

/** What the mobile page offers: Android versions and models, and the iOS runtimes and models. */
export interface MobileChoices {
  androidVersions: ChoiceOption[];
  androidModels: ChoiceOption[];
  /** Undefined while the mobile setup check has not answered. */
  iosRuntimes?: ChoiceOption[];
  iosModels?: ChoiceOption[];
}

export { type MobileAppPreference, mobileAppPreference } from "./mobile/vocabulary";

/** The options with the current value always among them: an unknown one under `unknownText` or its key. */
export function optionsWithCurrent(options: readonly ChoiceOption[], current: string, unknownText?: string) {
  if (current === "" || options.some((o) => o.key === current)) return [...options];
  return [{ key: current, text: unknownText ?? current }, ...options];
}
