// The first step's work: the project folder made for a web project, its web-app preference, and
// for agent projects the finished setup told to the web service.
import { isPathSegment } from "../core/pathSegment";
import { joinPath } from "../core/fileSystem";
import { OnboardingText, folderTakenText } from "../core/onboarding";
import { type ProjectConfig, ProjectPreferenceKind, createProject, writeProjectPreference } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import { type Result, fail, ok } from "../core/result";
import { errorText } from "../core/projectFs";

/** The refusal text when the chosen folder already holds one named like the project. */
export async function folderRefusal(pfs: ProjectFs, parent: string, name: string): Promise<string | undefined> {
  if (!parent || !name) return undefined;
  return (await pfs.exists(joinPath(parent, name))) ? folderTakenText(name) : undefined;
}

export async function setupProject(
  pfs: ProjectFs,
  web: ProjectConfig,
  parent: string,
  updateWebProject: (config: ProjectConfig) => Promise<Result<ProjectConfig>>,
): Promise<Result<ProjectConfig>> {
  // The name becomes a folder under the chosen one: it may not climb out or nest.
  if (!isPathSegment(web.name)) return fail(`The project name "${web.name}" cannot name a folder`);
  const refused = await folderRefusal(pfs, parent, web.name);
  if (refused) return fail(refused);
  const config: ProjectConfig = { ...web };
  let created: { success: boolean; error?: unknown };
  try {
    created = await createProject(pfs, config, parent, false, false);
  } catch (e) {
    created = { success: false, error: e };
  }
  if (!created.success) return fail(created.error ? errorText(created.error) : OnboardingText.initFailed);
  const pref = await writeProjectPreference(pfs, ProjectPreferenceKind.WEBAPP, { autoheal: true }, config.path);
  if (!pref.success) return fail(OnboardingText.initFailed);
  if (config.mode === "agent") {
    config.setupComplete = true;
    const updated = await updateWebProject(config);
    if (!updated.success) console.error("The finished setup was not saved on the web service:", updated.error);
  }
  return ok(config);
}

/** The user's project list with the new project (once), which becomes the last open one. */
export const withOpenedProject = <P extends { projects: string[]; lastOpenProject: string }>(
  prefs: P,
  dir: string,
): P => {
  const path = dir.length > 1 && dir.endsWith("/") ? dir.slice(0, -1) : dir;
  return {
    ...prefs,
    projects: prefs.projects.includes(path) ? prefs.projects : [path, ...prefs.projects],
    lastOpenProject: path,
  };
};
