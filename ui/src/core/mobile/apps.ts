// The project's mobile apps, the per-computer cache of their build folders and cloud versions,
// the app dialog's checks and the rename of an app in the tests that name it.
import { isPathSegment } from "../pathSegment";
import { joinPath } from "../fileSystem";
import { FileType, extensionOf } from "../fileTypes";
import { ProjectLayout } from "../project";
import { type ProjectFs, errorText } from "../projectFs";
import { type Result, fail, ok } from "../result";
import { mobileCloudAppVersions } from "../runner/commandLines";
import { validateName } from "../nameCheck";
import { isRecord } from "../guards";

export interface MobileApp {
  name: string;
  platforms: string[];
  android?: { apkFileName?: string; package?: string; activity?: string };
  ios?: { ipaFileName?: string; appFileName?: string; bundleId?: string };
}

export interface MobileAppsFile {
  default?: string;
  apps: MobileApp[];
}

export const mobileAppsPath = (projectDir: string) => joinPath(projectDir, ProjectLayout.mobileAppsFile);

/** A missing file reads as no apps; entries without a name are dropped. */
export async function readMobileApps(pfs: ProjectFs, path: string): Promise<Result<MobileAppsFile>> {
  const r = await pfs.readJsonFile<unknown>(path, undefined, true);
  if (!r.success) return r;
  if (!isRecord(r.data)) return fail("The mobile apps file is not an object");
  const apps = Array.isArray(r.data.apps)
    ? (r.data.apps.filter((a) => isRecord(a) && typeof a.name === "string") as unknown as MobileApp[]).map((a) => ({
        ...a,
        platforms: Array.isArray(a.platforms) ? a.platforms.filter((p) => typeof p === "string") : [],
      }))
    : [];
  return ok({ ...(typeof r.data.default === "string" ? { default: r.data.default } : {}), apps });
}

/** The default app's name: the file's `default`, else the first app's. */
export const defaultAppName = (file: MobileAppsFile): string | undefined =>
  file.default && file.apps.some((a) => a.name === file.default) ? file.default : file.apps[0]?.name;

/** Saving names the first app the default when none is set. */
export function withDefaultRule(file: MobileAppsFile): MobileAppsFile {
  if (file.default || file.apps.length === 0) return file;
  return { ...file, default: file.apps[0].name };
}

export async function saveMobileApps(
  pfs: ProjectFs,
  path: string,
  file: MobileAppsFile,
): Promise<Result<MobileAppsFile>> {
  const next = withDefaultRule(file);
  const w = await pfs.writeJsonFile(next, path, true);
  return w.success ? ok(next) : fail(w.error !== undefined ? errorText(w.error) : `Error writing to file ${path}`);
}

/** Renames an app in the list; the default moves with it. */
export function renameApp(file: MobileAppsFile, index: number, app: MobileApp): MobileAppsFile {
  const old = file.apps[index];
  const apps = file.apps.map((a, i) => (i === index ? app : a));
  const moves = old !== undefined && defaultAppName(file) === old.name && old.name !== app.name;
  return { ...file, apps, ...(moves ? { default: app.name } : {}) };
}

// ---------------------------------------------------------------- the app path cache

export interface AppVersionChoice {
  appName: string;
  version: string;
}

export interface AppPathCache {
  apkPath?: string;
  iosAppPath?: string;
  useLocalApp?: boolean;
  androidAppVersions?: AppVersionChoice[];
  iosAppVersions?: AppVersionChoice[];
}

export const INVALID_PROJECT_ID = "The project id cannot name a folder";

/** `app-cache/<project id>/app-paths-cache.apps.vqmx`; the id must be one plain folder name. */
export function appPathCacheFile(appDataDir: string, projectId: string): Result<string> {
  if (!isPathSegment(projectId)) return fail(INVALID_PROJECT_ID);
  return ok(joinPath(appDataDir, "app-cache", projectId, `app-paths-cache${extensionOf(FileType.MOBILE_APPS)}`));
}

export const AppPathCacheStore = {
  async read(pfs: ProjectFs, projectId: string): Promise<Result<AppPathCache>> {
    const path = appPathCacheFile(pfs.env.appDataDir, projectId);
    if (!path.success) return path;
    const r = await pfs.readJsonFile<unknown>(path.data, undefined, true);
    if (!r.success) return r;
    return ok(isRecord(r.data) ? (r.data as AppPathCache) : {});
  },
  /** Merges `update` into the stored cache as one step of the file's queue; answers the result. */
  async update(pfs: ProjectFs, projectId: string, update: Partial<AppPathCache>): Promise<Result<AppPathCache>> {
    const path = appPathCacheFile(pfs.env.appDataDir, projectId);
    if (!path.success) return path;
    let merged: AppPathCache = {};
    const w = await pfs.updateText(path.data, (old) => {
      let current: unknown = {};
      try {
        current = old && old.trim() !== "" ? JSON.parse(old) : {};
      } catch {
        current = {};
      }
      merged = { ...(isRecord(current) ? current : {}), ...update };
      return JSON.stringify(merged, null, 4);
    });
    return w.success ? ok(merged) : fail(w.error);
  },
};

/** The build folder of the OS, if set. */
export const buildFolderOf = (cache: AppPathCache, os: string): string | undefined =>
  (os === "ios" ? cache.iosAppPath : cache.apkPath) || undefined;

/** Replaces or appends the version of `appName` in the OS's list. */
export function chooseCloudAppVersion(
  cache: AppPathCache,
  os: string,
  appName: string,
  version: string,
): Partial<AppPathCache> {
  const key = os === "ios" ? "iosAppVersions" : "androidAppVersions";
  const list = cache[key] ?? [];
  const next = list.some((v) => v.appName === appName)
    ? list.map((v) => (v.appName === appName ? { appName, version } : v))
    : [...list, { appName, version }];
  return { [key]: next };
}

// ---------------------------------------------------------------- the app dialog's checks

const PACKAGE = /^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$/;
const ACTIVITY = /^\.?[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)*$/;

/** The first failed check of an app about to be saved, in the order the dialog checks them. */
export function mobileAppError(app: MobileApp, otherNames: readonly string[]): string | undefined {
  const v = validateName(app.name, "App");
  if (v.error) return v.reason || "Name is invalid!";
  if (otherNames.some((n) => n.toLowerCase() === app.name.toLowerCase()))
    return `App with name ${app.name} already exists!`;
  if (app.platforms.length === 0) return "Select at least one OS!";
  if (app.platforms.includes("android")) {
    const a = app.android ?? {};
    if (!(a.apkFileName ?? "").trim().endsWith(".apk")) return "Enter valid APK file name!";
    if ((a.package ?? "").trim() !== "" && !PACKAGE.test(a.package!.trim())) return "Enter Valid Package Name";
    if ((a.activity ?? "").trim() !== "" && !ACTIVITY.test(a.activity!.trim())) return "Activity name is invalid";
  }
  if (app.platforms.includes("ios")) {
    const i = app.ios ?? {};
    if (!(i.ipaFileName ?? "").trim().endsWith(".ipa") && !(i.appFileName ?? "").trim().endsWith(".app"))
      return "Enter a valid IPA or App file name! App is needed for Simulators and ipa is needed for real devices!";
    if (!PACKAGE.test((i.bundleId ?? "").trim())) return "Enter valid bundle id!";
  }
  return undefined;
}

/** The app as saved: its name, OS and only the blocks of the chosen OS. */
export function appToSave(app: MobileApp): MobileApp {
  const out: MobileApp = { name: app.name.trim(), platforms: app.platforms };
  if (app.platforms.includes("android")) out.android = app.android ?? {};
  if (app.platforms.includes("ios")) out.ios = app.ios ?? {};
  return out;
}

// ---------------------------------------------------------------- rename in tests

export const mobileAppMetaLine = (name: string) => `>>mobileApp: ${name}`;

/**
 * The text with its first `mobileApp` line naming `oldName` rewritten; undefined when there is
 * none. Lines are compared whole (trimmed), so a name that merely starts the same is left alone.
 */
export function renameAppInText(text: string, oldName: string, newName: string): string | undefined {
  const want = mobileAppMetaLine(oldName);
  const parts = text.split("\n");
  const at = parts.findIndex((l) => l.trim() === want);
  if (at < 0) return undefined;
  const eol = parts[at].endsWith("\r") ? "\r" : "";
  parts[at] = mobileAppMetaLine(newName) + eol;
  return parts.join("\n");
}

/** Rewrites the app's name in the mobile tests under the test-case folder; answers the files changed. */
export async function renameMobileAppInTests(
  pfs: ProjectFs,
  projectDir: string,
  oldName: string,
  newName: string,
): Promise<Result<string[]>> {
  const testDir = joinPath(projectDir, "test");
  const found = await pfs.searchTextInFiles(
    mobileAppMetaLine(oldName),
    testDir,
    [extensionOf(FileType.MOBILE_TEST_CASE)],
    true,
  );
  const prefix = testDir.endsWith("/") ? testDir : testDir + "/";
  const changed: string[] = [];
  for (const file of found) {
    if (
      !joinPath(file).startsWith(prefix) ||
      file.split(/[\\/]/).includes("..") ||
      !file.endsWith(extensionOf(FileType.MOBILE_TEST_CASE))
    )
      continue;
    const w = await pfs.updateText(file, (old) =>
      old === undefined ? undefined : renameAppInText(old, oldName, newName),
    );
    if (!w.success) return fail(w.error);
    if (w.changed) changed.push(file);
  }
  return ok(changed);
}

/** What a run reads of the cache: the build folders, and the cloud versions as the runner's option text. */
export function runAppCache(cache: AppPathCache): {
  apkPath?: string;
  iosAppPath?: string;
  useLocalApp?: boolean;
  androidAppVersions?: string;
  iosAppVersions?: string;
} {
  const versions = (list: unknown) =>
    Array.isArray(list) && list.length > 0
      ? mobileCloudAppVersions(
          (list as AppVersionChoice[])
            .filter((v) => isRecord(v) && typeof v.appName === "string" && typeof v.version === "string")
            .map((v) => ({ name: v.appName, version: v.version })),
        ) || undefined
      : undefined;
  return {
    apkPath: cache.apkPath || undefined,
    iosAppPath: cache.iosAppPath || undefined,
    useLocalApp: cache.useLocalApp,
    androidAppVersions: versions(cache.androidAppVersions),
    iosAppVersions: versions(cache.iosAppVersions),
  };
}

/** Whether a mobile run on the OS finds an app: a build folder, or cloud versions unless the local build is asked for. */
export function hasRunnableApp(cache: AppPathCache, os: string): boolean {
  const run = runAppCache(cache);
  if (os === "ios" ? run.iosAppPath : run.apkPath) return true;
  return !run.useLocalApp && (os === "ios" ? run.iosAppVersions : run.androidAppVersions) !== undefined;
}
