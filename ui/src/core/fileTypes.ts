// Kinds of project entries and how each is recognised.

export const FileType = {
  DIR: "DIR",
  WEB_TEST_CASE: "WEB_TEST_CASE",
  API_TEST_CASE: "API_TEST_CASE",
  MOBILE_TEST_CASE: "MOBILE_TEST_CASE",
  TEST_CASE: "TEST_CASE",
  MOBILE_PAGE: "MOBILE_PAGE",
  MOBILE_COMPONENT: "MOBILE_COMPONENT",
  PAGE: "PAGE",
  COMPONENT: "COMPONENT",
  WHITE_BOARD: "WHITE_BOARD",
  TEST_SUITE: "TEST_SUITE",
  RUN_PROFILE: "RUN_PROFILE",
  TEST_DATA: "TEST_DATA",
  TEST_DATA_GROUP: "TEST_DATA_GROUP",
  DATABASE: "DATABASE",
  DATABASE_QUERY: "DATABASE_QUERY",
  CSV_DATA: "CSV_DATA",
  EXCEL_DATA: "EXCEL_DATA",
  ENVIRONMENT: "ENVIRONMENT",
  MOBILE_APPS: "MOBILE_APPS",
  DEVICE_CLOUD: "DEVICE_CLOUD",
  CONSTANTS: "CONSTANTS",
  URL_CONSTANTS: "URL_CONSTANTS",
  SECRETS: "SECRETS",
  APIS: "APIS",
  FEATURE: "FEATURE",
  MANAGE_LOCATOR: "MANAGE_LOCATOR",
  ENV_SCRIPT: "ENV_SCRIPT",
  COOKIES: "COOKIES",
  API_AUTH: "API_AUTH",
  IMPORT_CONFIG: "IMPORT_CONFIG",
  CSV_IMPORT_CONFIG: "CSV_IMPORT_CONFIG",
  GIT_DIFF: "GIT_DIFF",
  FUNCTION: "FUNCTION",
  HOOKS: "HOOKS",
  RESOURCES: "RESOURCES",
  PNG: "PNG",
  JSON: "JSON",
  CSV: "CSV",
  UNKNOWN: "UNKNOWN",
} as const;
export type FileType = (typeof FileType)[keyof typeof FileType];

/** The kinds in their defined order (the order `fileTypeByExtension` tests them). */
export const FILE_TYPES: readonly FileType[] = Object.values(FileType);

export type FileTypeRowKey = FileType | "PREFERENCE";

export interface FileTypeRow {
  extension: string;
  icon: string;
  iconColor: string;
  label: string;
  key: string;
  navItem?: string;
}

const row = (
  extension: string,
  icon: string,
  iconColor: string,
  label: string,
  key: string,
  navItem?: string,
): FileTypeRow =>
  navItem === undefined
    ? { extension, icon, iconColor, label, key }
    : { extension, icon, iconColor, label, key, navItem };

/**
 * One row per kind plus preference files, in the table's own order. The comment above a kind's
 * row names its format code (the module under ui/src that reads and writes it) and its editor,
 * so either is one hop from the kind; comments, so the start chunk does not carry them.
 */
export const FileTypeTable: Readonly<Record<FileTypeRowKey, FileTypeRow>> = {
  DIR: row("", "file-folder", "iconActive", "Folder", "dir"),
  // format core/testCase.ts, editor workspace/editors/testCase/TestCaseEditor.tsx
  WEB_TEST_CASE: row(".web.tc.vqmx", "file-web", "iconTcFile", "Web Test Case", "web_test", "TEST_CASE"),
  // format core/testCase.ts, editor workspace/editors/testCase/TestCaseEditor.tsx
  API_TEST_CASE: row(".api.tc.vqmx", "file-api", "iconTcFile", "API Test Case", "api_test", "TEST_CASE"),
  // format core/testCase.ts, editor workspace/editors/testCase/TestCaseEditor.tsx
  MOBILE_TEST_CASE: row(".mobile.tc.vqmx", "file-mobile", "iconTcFile", "Mobile Test Case", "mobile_test", "TEST_CASE"),
  // format core/testCase.ts
  TEST_CASE: row(".tc.vqmx", "file-tc", "iconTcFile", "Test Case", "test", "TEST_CASE"),
  // format core/page.ts, editor workspace/editors/page/PageEditor.tsx
  MOBILE_PAGE: row(".mpage.vqmx", "file-mobile-page", "iconPageFile", "Mobile Page", "mobile_page", "PAGE"),
  // format core/page.ts, editor workspace/editors/page/PageEditor.tsx
  MOBILE_COMPONENT: row(
    ".mcomponent.vqmx",
    "file-mobile-page",
    "iconComponentFile",
    "Mobile Component",
    "mobile_component",
    "PAGE",
  ),
  // format core/page.ts, editor workspace/editors/page/PageEditor.tsx
  PAGE: row(".page.vqmx", "file-page", "iconPageFile", "Page", "page", "PAGE"),
  // format core/page.ts, editor workspace/editors/page/PageEditor.tsx
  COMPONENT: row(".component.vqmx", "file-page", "iconComponentFile", "Component", "component", "PAGE"),
  // format core/suites.ts, editor workspace/editors/suites/SuiteEditor.tsx
  TEST_SUITE: row(".suite.vqmx", "file-suite", "iconSuiteFile", "Test Suites", "test_suite", "PROFILES"),
  // format core/runProfiles.ts, editor devices/profiles/RunProfileEditor.tsx
  RUN_PROFILE: row(
    ".profile.vqmx",
    "file-run-profile",
    "iconRunProfileFile",
    "Run Profiles",
    "run_profile",
    "PROFILES",
  ),
  // format core/testData.ts, editor workspace/editors/data/TestDataEditors.tsx
  TEST_DATA: row(".td.vqmx", "file-test-data", "iconTestDataFile", "Test Data", "test_data", "TEST_DATA"),
  // format core/testData.ts, editor workspace/editors/data/TestDataEditors.tsx
  TEST_DATA_GROUP: row(
    ".tdg.vqmx",
    "file-test-data-group",
    "codeTurquoise",
    "Test Data Group",
    "test_data_group",
    "TEST_DATA",
  ),
  // format core/dbConfig.ts, editor workspace/editors/db/DbConnectionEditor.tsx
  DATABASE: row(".db.vqmx", "file-database", "iconComponentFile", "DB Connection", "database", "TEST_DATA"),
  // format core/dbConfig.ts, editor workspace/editors/db/DbQueryEditor.tsx
  DATABASE_QUERY: row(
    ".db.query.vqmx",
    "file-database",
    "iconComponentFile",
    "Database Query",
    "database_query",
    "TEST_DATA",
  ),
  // format core/testData.ts, editor workspace/editors/data/CsvEditors.tsx
  CSV_DATA: row(".csv.vqmx", "file-csv", "iconSuiteFile", "CSV", "csv_data", "TEST_DATA"),
  EXCEL_DATA: row(".xls.vqmx", "brand-excel", "iconSuiteFile", "Excel", "excel_data", "TEST_DATA"),
  // format core/constants.ts, editor workspace/editors/env/EnvironmentsEditor.tsx
  ENVIRONMENT: row(
    ".env.vqmx",
    "object-cloud",
    "iconComponentFile",
    "Environment config",
    "environment",
    "ENVIRONMENT",
  ),
  // format core/whiteboard.ts, editor workspace/editors/whiteboard/Whiteboard.tsx
  WHITE_BOARD: row(".wb.vqmx", "nav-white-board", "iconSuiteFile", "Test Orvane", "whiteboard", "WHITE_BOARD"),
  // format core/mobile/apps.ts, editor devices/mobile/MobileAppsEditor.tsx
  MOBILE_APPS: row(".apps.vqmx", "object-apps", "iconTcFile", "Mobile Apps", "mobile_apps", "ENVIRONMENT"),
  // format core/mobile/deviceCloud.ts, editor devices/mobile/DeviceCloudEditor.tsx
  DEVICE_CLOUD: row(
    ".dc.config.vqmx",
    "object-device-cloud",
    "iconSuiteFile",
    "Device Cloud",
    "device_cloud",
    "ENVIRONMENT",
  ),
  // format core/constants.ts, editor workspace/editors/env/ConstantsEditors.tsx
  CONSTANTS: row(".const.vqmx", "file-database", "iconComponentFile", "Constants", "constants", "ENVIRONMENT"),
  // format core/recording/recorderIo.ts
  COOKIES: row(".json", "object-cookie", "iconComponentFile", "Storage states", "cookies", "ENVIRONMENT"),
  // format core/constants.ts, editor workspace/editors/env/ConstantsEditors.tsx
  URL_CONSTANTS: row(".const.vqmx", "action-hash", "iconComponentFile", "URLs", "url_constants", "ENVIRONMENT"),
  // format core/constants.ts, editor workspace/editors/env/ConstantsEditors.tsx
  SECRETS: row(".secrets.vqmx", "file-secrets", "iconComponentFile", "Secrets", "secrets", "ENVIRONMENT"),
  // format core/apiCollection.ts, editor workspace/editors/apis/ApiCollectionEditor.tsx
  APIS: row(".api.vqmx", "file-apis", "iconPageFile", "APIs", "apis", "API"),
  // format core/feature/featureFile.ts, editor ai/feature/FeatureEditor.tsx
  FEATURE: row(".feature.vqmx", "file-feature", "iconFeatureFile", "Feature", "feature", "FEATURE"),
  // editor workspace/editors/page/ManageLocatorsScreen.tsx
  MANAGE_LOCATOR: row("", "file-manage-locator", "iconActive", "Manage Locators", "manage_locator"),
  // editor workspace/editors/env/EnvScriptEditor.tsx
  ENV_SCRIPT: row("", "action-code", "codePurple", "Scripts", "script"),
  // format core/project.ts, editor workspace/settings/ProjectPreferencesDialog.tsx
  PREFERENCE: row(
    ".preference.vqmx",
    "nav-project-pref",
    "codePurple",
    "Pereference",
    "pereference",
    "PROJECT_PREFERENCES",
  ),
  // format core/apiCollection.ts, editor workspace/editors/apis/AuthEditor.tsx
  API_AUTH: row(".auth.vqmx", "file-auth", "iconAuth", "Authorization", "authorization"),
  // format core/jira.ts, editor workspace/editors/jiraImport/JiraImportEditor.tsx
  IMPORT_CONFIG: row(
    ".jira.import.vqmx",
    "brand-jira",
    "codePurple",
    "Jira Import",
    "importconfig",
    "IMPORT_TEST_CASES",
  ),
  // format core/csvImport.ts, editor workspace/editors/csvImport/CsvImportEditor.tsx
  CSV_IMPORT_CONFIG: row(
    ".csv.import.vqmx",
    "object-import",
    "codePurple",
    "Csv Import",
    "csvconfig",
    "IMPORT_TEST_CASES",
  ),
  // editor git/GitDiffView.tsx
  GIT_DIFF: row("", "nav-diff", "codePurple", "Git Diff", "gitDiff", "GIT"),
  // format core/customFunctions.ts, editor workspace/editors/functions/CustomFunctionsEditor.tsx
  FUNCTION: row(".fn.vqmx", "file-fns", "codeTurquoise", "Custom Functions", "custom_functions"),
  // format core/customFunctions.ts, editor workspace/editors/functions/HooksEditor.tsx
  HOOKS: row(".hook.vqmx", "file-hook", "codeYellow", "Hooks", "hooks"),
  // format core/resourceFiles.ts
  RESOURCES: row(".json", "file-folder", "codeTurquoise", "Resource files", "resources", "TEST_DATA"),
  PNG: row(".png", "file-image", "codePink", "PNG", "png", "TEST_DATA"),
  JSON: row(".json", "type-commons", "codeYellow", "JSON", "json", "TEST_DATA"),
  CSV: row(".csv", "file-csv", "codeYellow", "CSV", "csv", "TEST_DATA"),
  UNKNOWN: row(".temp.dummy", "file-default", "codeNeutral", "unknown", "unknown", ""),
};

export const extensionOf = (type: FileTypeRowKey): string => FileTypeTable[type].extension;

/** Kinds edited as data in the environment and test-data editors. */
export const PreferenceFileTypes: readonly FileType[] = [
  FileType.TEST_DATA,
  FileType.TEST_DATA_GROUP,
  FileType.DATABASE,
  FileType.DATABASE_QUERY,
  FileType.CSV_DATA,
  FileType.EXCEL_DATA,
  FileType.ENVIRONMENT,
  FileType.CONSTANTS,
  FileType.URL_CONSTANTS,
  FileType.SECRETS,
  FileType.MOBILE_APPS,
  FileType.DEVICE_CLOUD,
];

/** A file entry as passed between explorer, tabs and editors. */
export interface FileEntry {
  name: string;
  path: string;
  type: FileType;
  key?: string;
}

export const AutomationType = { WEB: "web", API: "api", MOBILE: "mobile" } as const;
export type AutomationType = (typeof AutomationType)[keyof typeof AutomationType];

export interface AutomationTypeRow {
  key: AutomationType;
  label: string;
  iconProps: { iconName: string };
  typeExtension: string;
  disabled: false;
}
export const AutomationTypeTable: readonly AutomationTypeRow[] = [
  { key: "web", label: "Web", iconProps: { iconName: "file-web" }, typeExtension: ".web", disabled: false },
  { key: "api", label: "API", iconProps: { iconName: "file-api" }, typeExtension: ".api", disabled: false },
  { key: "mobile", label: "Mobile", iconProps: { iconName: "file-mobile" }, typeExtension: ".mobile", disabled: false },
];

export const ProjectAutomationType = { WEB: "web", MOBILE: "mobile", API: "api", DESKTOP: "desktop" } as const;
export type ProjectAutomationType = (typeof ProjectAutomationType)[keyof typeof ProjectAutomationType];

export const TestPriority = ["P0", "P1", "P2", "P3", "P4"] as const;
export type TestPriority = (typeof TestPriority)[number];
export const IssueTrackerKind = { JIRA: "jira" } as const;

export const OsKind = { LOCAL: "LOCAL", WINDOWS: "WINDOWS", MAC: "MAC", UBUNTU: "UBUNTU" } as const;
export type OsKind = (typeof OsKind)[keyof typeof OsKind];

/** Maps the shell's platform text. */
export function currentOs(platform: string): OsKind {
  if (platform === "win32") return OsKind.WINDOWS;
  if (platform === "darwin") return OsKind.MAC;
  return OsKind.UBUNTU;
}

export const DownloadOs = { WINDOWS: "windows", MACOS: "macos", MACOS_INTEL: "macos_intel", LINUX: "linux" } as const;
export type DownloadOs = (typeof DownloadOs)[keyof typeof DownloadOs];

export function downloadOs(platform: string, arch: string): DownloadOs {
  if (platform === "win32") return DownloadOs.WINDOWS;
  if (platform === "darwin") return arch.includes("x86") ? DownloadOs.MACOS_INTEL : DownloadOs.MACOS;
  return DownloadOs.LINUX;
}

export const Browser = {
  CHROME: "CHROME",
  EDGE: "EDGE",
  SAFARI: "SAFARI",
  FIREFOX: "FIREFOX",
  CHROMIUM: "CHROMIUM",
  PLAYWRIGHT_EMULATOR: "PLAYWRIGHT_EMULATOR",
} as const;
export type Browser = (typeof Browser)[keyof typeof Browser];
export const BrowserDisplayName: Readonly<Record<Browser, string>> = {
  CHROME: "Chrome",
  EDGE: "Edge",
  SAFARI: "Safari",
  FIREFOX: "Firefox",
  CHROMIUM: "Chromium",
  PLAYWRIGHT_EMULATOR: "Emulated Browser",
};

const OF_PATH_ORDER: readonly FileType[] = [
  FileType.API_TEST_CASE,
  FileType.WEB_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.APIS,
  FileType.FEATURE,
  FileType.MOBILE_TEST_CASE,
  FileType.WEB_TEST_CASE,
  FileType.TEST_DATA,
  FileType.TEST_CASE,
  FileType.FUNCTION,
  FileType.CONSTANTS,
  FileType.HOOKS,
];

/** The kind of a path among the authored kinds; anything else is a git-diff entry. */
export function fileTypeOfPath(path: string): FileType {
  for (const type of OF_PATH_ORDER) if (path.endsWith(extensionOf(type))) return type;
  return FileType.GIT_DIFF;
}

export function fileTypeByExtension(name: string): FileType {
  for (const type of FILE_TYPES) {
    const ext = extensionOf(type);
    if (ext !== "" && name.endsWith(ext)) return type;
  }
  return FileType.UNKNOWN;
}

export function fileTypeOfEntry(entry: { name: string }, allowed: readonly FileType[]): FileType | undefined {
  const isJson = entry.name.endsWith(".json");
  if (!isJson) {
    for (const type of allowed) {
      const ext = extensionOf(type);
      if (ext !== "" && entry.name.endsWith(ext)) return type;
    }
    return undefined;
  }
  return allowed.includes(FileType.JSON) ? FileType.JSON : undefined;
}

const MOBILE_KINDS: readonly FileType[] = [FileType.MOBILE_PAGE, FileType.MOBILE_COMPONENT, FileType.MOBILE_TEST_CASE];

export function automationTypeOfFileType(type: FileType | undefined): AutomationType {
  return type !== undefined && MOBILE_KINDS.includes(type) ? AutomationType.MOBILE : AutomationType.WEB;
}
export const automationTypeOfEntry = (entry: { type: FileType }): AutomationType =>
  automationTypeOfFileType(entry.type);
export const automationTypeOfPath = (path: string): AutomationType => automationTypeOfFileType(fileTypeOfPath(path));

export function testTypeOfFileType(type: FileType | undefined): AutomationType {
  if (type === FileType.API_TEST_CASE) return AutomationType.API;
  if (type === FileType.MOBILE_TEST_CASE) return AutomationType.MOBILE;
  return AutomationType.WEB;
}

export function creationDirectoryOf(type: FileType): string {
  switch (type) {
    case FileType.APIS:
      return "api";
    case FileType.TEST_CASE:
    case FileType.WEB_TEST_CASE:
    case FileType.API_TEST_CASE:
    case FileType.MOBILE_TEST_CASE:
      return "test";
    case FileType.PAGE:
    case FileType.COMPONENT:
    case FileType.MOBILE_PAGE:
    case FileType.MOBILE_COMPONENT:
      return "page";
    case FileType.FEATURE:
      return "feature";
    default:
      return "";
  }
}

const EMPTY_LIST_KINDS: readonly FileType[] = [
  FileType.CONSTANTS,
  FileType.SECRETS,
  FileType.URL_CONSTANTS,
  FileType.DATABASE,
  FileType.TEST_DATA,
  FileType.TEST_DATA_GROUP,
  FileType.DEVICE_CLOUD,
];
const TYPE_LINE_KINDS: readonly FileType[] = [
  FileType.TEST_CASE,
  FileType.WEB_TEST_CASE,
  FileType.API_TEST_CASE,
  FileType.MOBILE_TEST_CASE,
  FileType.COMPONENT,
  FileType.PAGE,
  FileType.APIS,
  FileType.HOOKS,
  FileType.FUNCTION,
];

/** What a new file of the kind holds. */
export function emptyFileContent(type: FileType): string {
  if (type === FileType.ENV_SCRIPT) return "";
  if (EMPTY_LIST_KINDS.includes(type)) return "[]";
  if (TYPE_LINE_KINDS.includes(type)) return ">>type: " + FileTypeTable[type].key + "\n";
  return "{}";
}
