// Run-profile files: where the user's, the project's and the temporary profiles live, and
// reading and writing them. The profile form and dialogs build on this.
import { isPathSegment } from "./pathSegment";
import { joinPath } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import { FILE_NOT_PRESENT, type ProjectFs, errorText } from "./projectFs";
import type { Result } from "./result";

export const ExecutionLocation = { LOCAL: "LOCAL", CLOUD: "CLOUD" } as const;
export type ExecutionLocation = (typeof ExecutionLocation)[keyof typeof ExecutionLocation];

export interface RunProfile {
  testType?: string;
  runLocation?: ExecutionLocation;
  description?: string;
  headless?: boolean;
  parallelism?: number;
  retryCount?: number;
  desktopOsProfiles?: unknown[];
  mobileOs?: string;
  mobileDevices?: Record<string, unknown>;
  timeouts?: { testTimeout?: number; actionTimeout?: number; urlLoadTimeout?: number; inactivityTimeout?: number };
  advancedRunConfig?: { recordVideo?: "OFF" | "ON_FAILURE" | "ALWAYS" };
  [member: string]: unknown;
}

export const RUN_PROFILE_DIR = "run-profile";
/** The user's profiles live in a folder named by the project id, so only a plain name is taken. */
export const INVALID_PROJECT_ID = "The project id cannot name a folder";
export const READ_PROFILE_ERROR = "Error reading test execution profile!";

/** "default-web.profile.vqmx" */
export const defaultProfileFileName = (testType: string) => `default-${testType}${extensionOf(FileType.RUN_PROFILE)}`;
/** "temp-web.profile.vqmx" */
export const tempProfileFileName = (testType: string) => `temp-${testType}${extensionOf(FileType.RUN_PROFILE)}`;

/** `run-profile/<project id>` in the application data folder: the user's own profiles of the project. */
export const userProfileDir = (appDataDir: string, projectId: string) =>
  joinPath(appDataDir, RUN_PROFILE_DIR, projectId);
export const projectProfileDir = (projectDir: string) => joinPath(projectDir, RUN_PROFILE_DIR);

export const RunProfiles = {
  userDefault: (appDataDir: string, projectId: string, testType: string) =>
    joinPath(userProfileDir(appDataDir, projectId), defaultProfileFileName(testType)),
  projectDefault: (projectDir: string, testType: string) =>
    joinPath(projectProfileDir(projectDir), defaultProfileFileName(testType)),
  temp: (appDataDir: string, projectId: string, testType: string) =>
    joinPath(userProfileDir(appDataDir, projectId), tempProfileFileName(testType)),
};

/** A profile file and the name shown for it ("default", "project default", "*unsaved"). */
export interface RunProfileFile {
  name: string;
  path: string;
}

export async function readRunProfile(pfs: ProjectFs, path: string): Promise<Result<RunProfile>> {
  const read = await pfs.readKindText(path);
  if (!read.success) return { success: false, error: read.error === FILE_NOT_PRESENT ? FILE_NOT_PRESENT : read.error };
  return runProfileOf(read.data);
}

/** A profile file's text as a profile: empty text is an empty (local) profile. */
export function runProfileOf(text: string): Result<RunProfile> {
  let profile: RunProfile;
  try {
    const parsed: unknown = text.trim() === "" ? {} : JSON.parse(text);
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
      return { success: false, error: READ_PROFILE_ERROR };
    profile = parsed as RunProfile;
  } catch (e) {
    const text = errorText(e);
    return { success: false, error: text !== "" ? text : READ_PROFILE_ERROR };
  }
  if (profile.runLocation === undefined) profile.runLocation = ExecutionLocation.LOCAL;
  return { success: true, data: profile };
}

/** Writes the profile with 4-space indentation, creating its folder. */
export async function saveRunProfile(pfs: ProjectFs, profile: RunProfile, path: string): Promise<Result<string>> {
  const written = await pfs.writeJsonFile(profile, path, true);
  return written.success
    ? { success: true, data: path }
    : { success: false, error: written.error !== undefined ? errorText(written.error) : written.errorCode };
}

/** The temporary profile of the test type; name "*unsaved". */
export async function tempRunProfile(
  pfs: ProjectFs,
  profile: RunProfile,
  projectId: string,
  testType: string,
): Promise<Result<RunProfileFile>> {
  if (!isPathSegment(projectId)) return { success: false, error: INVALID_PROJECT_ID };
  const path = RunProfiles.temp(pfs.env.appDataDir, projectId, testType);
  const saved = await saveRunProfile(pfs, profile, path);
  return saved.success ? { success: true, data: { name: "*unsaved", path } } : saved;
}

/**
 * The user's default profile, else the project's, else a fresh temporary one. Only the last
 * writes anything.
 */
export async function defaultRunProfile(
  pfs: ProjectFs,
  projectDir: string,
  projectId: string,
  testType: string,
): Promise<Result<RunProfileFile>> {
  if (!isPathSegment(projectId)) return { success: false, error: INVALID_PROJECT_ID };
  const user = RunProfiles.userDefault(pfs.env.appDataDir, projectId, testType);
  if (await pfs.exists(user)) return { success: true, data: { name: "default", path: user } };
  const shared = RunProfiles.projectDefault(projectDir, testType);
  if (await pfs.exists(shared)) return { success: true, data: { name: "project default", path: shared } };
  return tempRunProfile(pfs, { testType, runLocation: ExecutionLocation.LOCAL }, projectId, testType);
}

/** Copies the profile file to the user's default of the test type. */
export async function saveAsDefaultRunProfile(
  pfs: ProjectFs,
  profileFile: string,
  projectId: string,
  testType: string,
): Promise<Result<string>> {
  if (!isPathSegment(projectId)) return { success: false, error: INVALID_PROJECT_ID };
  const target = RunProfiles.userDefault(pfs.env.appDataDir, projectId, testType);
  if (joinPath(profileFile) === joinPath(target)) return { success: true, data: target };
  const read = await pfs.readText(profileFile);
  if (!read.success) return read;
  const w = await pfs.writeTextInDir(read.data, target, undefined, true);
  return w.success
    ? { success: true, data: target }
    : { success: false, error: w.error !== undefined ? errorText(w.error) : w.errorCode };
}

/**
 * The profile the configure-and-run dialog starts from: the user's default, else the project's,
 * else none (`name` "*unsaved"). Both files and whether they exist are asked for at once, so a
 * missing default costs no second round trip to the native side. Nothing is written. The reads
 * skip the per-path write queue: the dialog that writes the user's default waits for that write
 * before it closes, so none is pending when it opens again.
 */
export async function readStartingProfile(
  pfs: ProjectFs,
  projectDir: string,
  projectId: string,
  testType: string,
): Promise<{ name: string; profile?: RunProfile; error?: string }> {
  if (!isPathSegment(projectId)) return { name: "*unsaved", error: INVALID_PROJECT_ID };
  const paths = [
    RunProfiles.userDefault(pfs.env.appDataDir, projectId, testType),
    RunProfiles.projectDefault(projectDir, testType),
  ];
  const names = ["default", "project default"];
  const [texts, present] = await Promise.all([
    Promise.all(
      paths.map((p) =>
        pfs.fs.readTextFile(p).then(
          (t) => ({ text: t }),
          (e: unknown) => ({ error: e }),
        ),
      ),
    ),
    Promise.all(paths.map((p) => pfs.exists(p))),
  ]);
  for (let i = 0; i < paths.length; i++) {
    const t = texts[i];
    if ("text" in t) {
      const r = runProfileOf(t.text);
      return r.success ? { name: names[i], profile: r.data } : { name: names[i], error: r.error };
    }
    if (present[i]) return { name: names[i], error: errorText(t.error) || READ_PROFILE_ERROR };
  }
  return { name: "*unsaved" };
}
