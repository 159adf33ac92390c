// Pure parts of the key-combination and description inputs.

export const ModifierKeys = ["Shift", "Alt", "Control", "Meta"] as const;
export type ModifierKey = (typeof ModifierKeys)[number];

/** The text of a key press: "<mod> + <key code>" with modifiers held, else the code alone. */
export function keyCombination(e: {
  code: string;
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}): string | undefined {
  if ((ModifierKeys as readonly string[]).includes(e.key)) return undefined;
  const mods: string[] = [];
  if (e.shiftKey) mods.push("Shift");
  if (e.altKey) mods.push("Alt");
  if (e.ctrlKey) mods.push("Control");
  if (e.metaKey) mods.push("Meta");
  return [...mods, e.code].join(" + ");
}

const SRC_TAG = /<[a-z][^>]*\ssrc\s*=/i;
export const DESCRIPTION_SRC_ERROR = "Summary cannot contain HTML tags with src attributes.";

export const descriptionError = (text: string): string | undefined =>
  SRC_TAG.test(text) ? DESCRIPTION_SRC_ERROR : undefined;

export type BadgeItem = string;

/** The label of a platform, browser, data source, type or database, "unknown" for anything else. */
export function badgeLabel(item: BadgeItem): string {
  const labels: Record<string, string> = {
    MAC: "macOS",
    WINDOWS: "Windows",
    UBUNTU: "Ubuntu",
    LOCAL: "This PC",
    CHROME: "Chrome",
    CHROMIUM: "Chromium",
    EDGE: "Edge",
    SAFARI: "Safari",
    FIREFOX: "Firefox",
    PLAYWRIGHT_EMULATOR: "Emulated Browser",
    CSV: "CSV",
    EXCEL: "Excel",
    DB: "Database",
    DATABASE_QUERY: "Database",
    TABLE: "Table",
    ADVANCED: "Advanced",
    GROUP: "GROUP",
    NONE: "None",
    JSON: "JSON",
    number: "Number",
    boolean: "Boolean",
    text: "Text",
    url: "Url",
    file: "File",
    MYSQL: "MySQL",
    POSTGRESQL: "PostgreSQL",
    NEO4J: "Neo4j",
    ORACLE: "Oracle",
    mysql: "MySQL",
    postgresql: "PostgreSQL",
    neo4j: "Neo4j",
    oracle: "Oracle",
    android: "Android",
    ios: "iOS",
  };
  return labels[item] ?? "unknown";
}

const BADGE_ICONS: Record<string, string> = {
  MAC: "brand-apple",
  WINDOWS: "brand-windows",
  UBUNTU: "object-computer",
  LOCAL: "object-computer",
  number: "type-number",
  boolean: "type-boolean",
  text: "type-text",
  url: "type-url",
  file: "file-page",
  android: "brand-android",
  ios: "brand-ios",
  CSV: "file-test-data",
  EXCEL: "file-test-data",
  TABLE: "file-test-data",
  mysql: "file-database",
  postgresql: "file-database",
  neo4j: "file-database",
  oracle: "file-database",
};
export const badgeIcon = (item: BadgeItem): string => BADGE_ICONS[item] ?? "object-question";
