import { SEP, joinPath, parentDir } from "./fileSystem";
import { FileType } from "./fileTypes";
import type { ProjectAutomationType } from "./fileTypes";
import type { ProjectFs, WriteResult } from "./projectFs";
import type { Result } from "./result";
import { isRecord } from "./guards";

export interface ProjectConfig {
  id: string;
  path: string;
  name: string;
  automationTypes: ProjectAutomationType[];
  testCaseManagementConfig: Record<string, unknown> & { qzp_config_url?: string };
  mode: "native" | "agent";
  setupComplete?: boolean;
}

export const emptyProjectConfig = (): ProjectConfig => ({
  id: "",
  path: "",
  name: "",
  automationTypes: [],
  testCaseManagementConfig: {},
  mode: "native",
});

export const PROJECT_FILE = "qzp.json";

export const ProjectLayout = {
  environmentsFile: "environment/environment.env.vqmx",
  mobileAppsFile: "environment/mobile-apps.apps.vqmx",
  deviceCloudFile: "environment/device-cloud.dc.config.vqmx",
  urlConstantsFile: "global-data/urls.const.vqmx",
  constantsFolder: "global-data/constants",
  secretsFolder: "global-data/secrets",
  customFunctionsFolder: "custom-functions/functions",
  hooksFolder: "custom-functions/hooks",
  storageState: (environment: string, name: string) => `global-data/storage-states/${environment}/${name}.json`,
  projectPreference: (kind: string) => `project-preferences/${kind}.preference.vqmx`,
  projectRulesFile: "project-preferences/project-rules.preferences.vqmx",
  flowGraphDatabase: "database.db",
} as const;

export const NavSectionKind = {
  GROUP_HEADER: "group_header",
  APP_DIR: "APP_DIR",
  MODAL: "modal",
  SINGLE_FILE: "single_file",
} as const;

export interface NavSection {
  id: string;
  label: string;
  type?: string;
  directory?: string;
  file?: string;
  fileTypes: FileType[];
  supportedTypes?: ProjectAutomationType[];
}

export interface NavItem {
  id: string;
  icon: string;
  label: string;
  fileTypes: FileType[];
  directory?: string;
  sections?: NavSection[];
  actions?: { id: string; label: string; type: FileType }[];
  supportedTypes?: ProjectAutomationType[];
  hideForAgentMode?: boolean;
}

export const NavigationActions = {
  MANAGE_LOCATOR: { id: "MANAGE_LOCATOR", label: "Manage Locators", type: FileType.MANAGE_LOCATOR },
} as const;

const F = FileType;
export const NavigationModel: Readonly<Record<string, NavItem>> = {
  FEATURE: { id: "feature", icon: "file-feature", label: "Feature", directory: "feature", fileTypes: [F.FEATURE] },
  TEST_CASE: {
    id: "test_case",
    icon: "nav-test-case",
    label: "Test Cases",
    directory: "test",
    fileTypes: [F.WEB_TEST_CASE, F.API_TEST_CASE, F.MOBILE_TEST_CASE],
  },
  PAGE: {
    id: "test_page",
    icon: "nav-page",
    label: "Pages, Components",
    directory: "page",
    fileTypes: [F.PAGE, F.COMPONENT, F.MOBILE_PAGE, F.MOBILE_COMPONENT],
    actions: [NavigationActions.MANAGE_LOCATOR],
    supportedTypes: ["web", "mobile"],
    hideForAgentMode: true,
  },
  API: {
    id: "api",
    icon: "file-api",
    label: "APIs",
    fileTypes: [F.APIS, F.API_AUTH],
    sections: [
      { id: "api", label: "APIs", directory: "api", fileTypes: [F.APIS] },
      { id: "api_auth", label: "Authorization", directory: "api-auth", fileTypes: [F.API_AUTH] },
    ],
    hideForAgentMode: true,
  },
  LIBRARY_FUNCTIONS: {
    id: "library_functions",
    icon: "file-fns",
    label: "Custom Functions",
    fileTypes: [F.FUNCTION, F.HOOKS],
    sections: [
      { id: "hooks", label: "Hooks", directory: ProjectLayout.hooksFolder, fileTypes: [F.HOOKS] },
      { id: "functions", label: "Functions", directory: ProjectLayout.customFunctionsFolder, fileTypes: [F.FUNCTION] },
    ],
    hideForAgentMode: true,
  },
  PROFILES: {
    id: "test_profiles",
    icon: "nav-test-profile",
    label: "Test Profiles",
    fileTypes: [F.TEST_SUITE, F.RUN_PROFILE],
    sections: [
      { id: "test_suite_header", label: "Test Suites", type: "group_header", fileTypes: [] },
      { id: "test_suite", label: "Test Suites", directory: "test-suite", fileTypes: [F.TEST_SUITE] },
      { id: "run_profile_header", label: "Run Profiles", type: "group_header", fileTypes: [] },
      { id: "run_profile", label: "Shared Profiles", directory: "run-profile", fileTypes: [F.RUN_PROFILE] },
      {
        id: "local_run_profile",
        label: "My Profiles(visible only to you)",
        type: "APP_DIR",
        directory: "run-profile",
        fileTypes: [F.RUN_PROFILE],
      },
    ],
  },
  TEST_DATA: {
    id: "test_data",
    icon: "nav-test-data",
    label: "Test Data",
    fileTypes: [F.TEST_DATA, F.CSV_DATA, F.DATABASE, F.DATABASE_QUERY],
    sections: [
      {
        id: "resources",
        label: "Manage Resource Files",
        type: "modal",
        file: "resources_temp.temp.vqmx",
        fileTypes: [F.RESOURCES],
      },
      { id: "db_config", label: "DB Configuration", directory: "db-config", fileTypes: [F.DATABASE] },
      { id: "data_store", label: "Data Store", directory: "data-store", fileTypes: [F.CSV_DATA, F.DATABASE_QUERY] },
      { id: "test_data", label: "Test Data", directory: "test-data", fileTypes: [F.TEST_DATA, F.TEST_DATA_GROUP] },
    ],
  },
  ENVIRONMENTS: {
    id: "environments",
    icon: "object-cloud",
    label: "Environments",
    fileTypes: [F.ENVIRONMENT, F.CONSTANTS, F.URL_CONSTANTS],
    sections: [
      {
        id: "environments",
        label: "Environments",
        type: "single_file",
        file: ProjectLayout.environmentsFile,
        fileTypes: [F.ENVIRONMENT],
      },
      {
        id: "device_manager",
        label: "Device Manager",
        type: "modal",
        file: "device_manager_temp.temp.vqmx",
        fileTypes: [],
        supportedTypes: ["mobile"],
      },
      {
        id: "device_cloud",
        label: "Device Cloud",
        type: "single_file",
        file: ProjectLayout.deviceCloudFile,
        fileTypes: [F.DEVICE_CLOUD],
        supportedTypes: ["mobile"],
      },
      {
        id: "mobile_apps",
        label: "Mobile Apps",
        type: "single_file",
        file: ProjectLayout.mobileAppsFile,
        fileTypes: [F.MOBILE_APPS],
        supportedTypes: ["mobile"],
      },
      {
        id: "urls",
        label: "URLs",
        type: "single_file",
        file: ProjectLayout.urlConstantsFile,
        fileTypes: [F.URL_CONSTANTS],
      },
      {
        id: "storage_states",
        label: "Manage Storage States",
        type: "modal",
        file: "cookies_temp.temp.vqmx",
        fileTypes: [F.COOKIES],
        supportedTypes: ["web"],
      },
      { id: "constants", label: "Constants", directory: ProjectLayout.constantsFolder, fileTypes: [F.CONSTANTS] },
      { id: "secrets", label: "Secrets", directory: ProjectLayout.secretsFolder, fileTypes: [F.SECRETS] },
    ],
  },
  IMPORT_TEST_CASES: {
    id: "import_test_cases",
    icon: "object-import",
    label: "Import Test Cases",
    fileTypes: [F.IMPORT_CONFIG, F.CSV_IMPORT_CONFIG],
    sections: [
      {
        id: "csv_config",
        label: "CSV Import Configuration",
        directory: "csv-config",
        fileTypes: [F.CSV_IMPORT_CONFIG],
      },
      { id: "jira_config", label: "Import from Jira", directory: "jira-config", fileTypes: [F.IMPORT_CONFIG] },
    ],
  },
  GIT: { id: "git", icon: "nav-git", label: "Git", fileTypes: [] },
};

export const NavigationFooterItems = {
  PROJECT_PREFERENCES: {
    id: "project-preferences",
    icon: "nav-project-pref",
    label: "Project Preferences",
    needProject: true,
  },
  SETTINGS: { id: "settings", icon: "nav-settings", label: "Settings" },
  ACCOUNT: { id: "account", icon: "nav-user", label: "Account" },
} as const;

export const ProjectPreferenceKind = {
  LOCATOR: "locator",
  WEBAPP: "web-app",
  MOBILEAPP: "mobile-app",
  API: "api",
  LIBRARY: "library",
} as const;
export type ProjectPreferenceKind = (typeof ProjectPreferenceKind)[keyof typeof ProjectPreferenceKind];

export interface ProjectRules {
  appDetails?: string;
  personas?: string;
  agentInstructions?: string;
  appRules?: string;
}
const RULE_MEMBERS = ["appDetails", "personas", "agentInstructions", "appRules"] as const;

const withSep = (dir: string) => (dir.endsWith(SEP) ? dir : dir + SEP);

export async function readProjectConfig(pfs: ProjectFs, dir: string): Promise<ProjectConfig | undefined> {
  const r = await pfs.readJsonFile<Partial<ProjectConfig>>(joinPath(dir, PROJECT_FILE));
  if (!r.success || typeof r.data !== "object" || r.data === null) return undefined;
  return { ...emptyProjectConfig(), ...r.data, path: dir };
}

export async function projectIdOf(pfs: ProjectFs, dir: string): Promise<string | undefined> {
  return (await readProjectConfig(pfs, dir))?.id;
}

export async function validateProjectFile(pfs: ProjectFs, path: string): Promise<Result<ProjectConfig>> {
  if (path === "") return { success: false, error: "No file is picked! Pick the qzp.json inside your project" };
  if (!path.endsWith(PROJECT_FILE))
    return { success: false, error: `${path} is wrong file! Pick the qzp.json inside your project` };
  const r = await pfs.readJsonFile<Partial<ProjectConfig>>(path);
  if (!r.success || typeof r.data !== "object" || r.data === null || !r.data.id)
    return { success: false, error: `${path} is not a valid qzp.json file!!` };
  return { success: true, data: { ...emptyProjectConfig(), ...r.data, path: parentDir(path) } };
}

export type CreateWebProject = (config: ProjectConfig) => Promise<{ success: boolean; error?: unknown }>;

export async function createProject(
  pfs: ProjectFs,
  config: ProjectConfig,
  parent: string,
  localOnly: boolean,
  register: boolean,
  createWebProject?: CreateWebProject,
): Promise<{ success: boolean; error?: unknown }> {
  config.path = withSep(joinPath(parent, config.name));
  if (register && !localOnly && createWebProject) {
    const r = await createWebProject(config);
    if (!r.success) return r;
  }
  const record = localOnly
    ? { id: config.id, name: config.name, automationTypes: config.automationTypes }
    : { id: config.id };
  const written = await pfs.writeJsonFile(record, joinPath(config.path, PROJECT_FILE), true);
  if (!written.success) return { success: false, error: written.error };
  await createProjectFolders(pfs, config.path);
  return { success: true };
}

export function saveProjectConfig(pfs: ProjectFs, config: ProjectConfig, dir: string): Promise<WriteResult> {
  return pfs.writeJsonFile(
    { id: config.id, name: config.name, automationTypes: config.automationTypes },
    joinPath(dir, PROJECT_FILE),
    true,
  );
}

export const projectFolderExists = (pfs: ProjectFs, config: ProjectConfig, parent: string) =>
  pfs.exists(joinPath(parent, config.name));

export const PROJECT_FOLDERS = [
  [
    "test",
    "feature",
    "test-suite",
    "run-profile",
    "test-data",
    "environment",
    "global-data",
    "data-store",
    "db-config",
    "resources",
  ],
  ["global-data/constants", "global-data/secrets", "global-data/storage-states"],
  ["page", "api"],
] as const;

export async function createProjectFolders(pfs: ProjectFs, dir: string): Promise<void> {
  for (const group of PROJECT_FOLDERS) await Promise.all(group.map((f) => pfs.ensureDir(joinPath(dir, f))));
}

export const projectPreferencePath = (kind: string, dir: string) =>
  joinPath(dir, ProjectLayout.projectPreference(kind));

export async function readProjectPreference(
  pfs: ProjectFs,
  kind: string,
  dir: string,
): Promise<Record<string, unknown>> {
  const r = await pfs.readJsonFile<Record<string, unknown>>(projectPreferencePath(kind, dir), undefined, true);
  return r.success && isRecord(r.data) ? r.data : {};
}

export const writeProjectPreference = (pfs: ProjectFs, kind: string, value: unknown, dir: string) =>
  pfs.writeJsonFile(value, projectPreferencePath(kind, dir), true);

export async function projectPreferencePathIfExists(
  pfs: ProjectFs,
  kind: string,
  dir: string,
): Promise<string | undefined> {
  const path = projectPreferencePath(kind, dir);
  return (await pfs.exists(path)) ? path : undefined;
}

export async function readProjectRules(pfs: ProjectFs, dir: string): Promise<ProjectRules> {
  const r = await pfs.readText(joinPath(dir, ProjectLayout.projectRulesFile), undefined, true);
  const text = r.success ? r.data : "";
  if (text.trim() === "") return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { agentInstructions: text };
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
  const out: ProjectRules = {};
  for (const k of RULE_MEMBERS) {
    const v = (parsed as Record<string, unknown>)[k];
    if (typeof v === "string") out[k] = v;
  }
  return out;
}

export function writeProjectRules(pfs: ProjectFs, rules: ProjectRules, dir: string): Promise<WriteResult> {
  const out: ProjectRules = {};
  for (const k of RULE_MEMBERS) {
    const v = rules[k];
    if (typeof v === "string" && v.trim() !== "") out[k] = v;
  }
  return pfs.writeJsonFile(out, joinPath(dir, ProjectLayout.projectRulesFile), true);
}

/** Run targets of a run profile: view profiles of browser profiles that name a browser, within OS profiles that name an OS. */
export function countRunTargets(
  profile:
    | { desktopOsProfiles?: { os?: string; browserProfiles?: { browser?: string; viewProfiles?: unknown[] }[] }[] }
    | undefined,
): number {
  if (!profile) return 0;
  let n = 0;
  for (const os of profile.desktopOsProfiles ?? []) {
    if (!os.os) continue;
    for (const b of os.browserProfiles ?? []) if (b.browser) n += b.viewProfiles?.length ?? 0;
  }
  return n;
}
