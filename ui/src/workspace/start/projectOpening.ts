// Opening a project from the welcome screen: the checks and their texts.
import { lastComponent, parentDir } from "../../core/fileSystem";
import type { UserPreferences } from "../../core/preferences";
import { type ProjectConfig, createProjectFolders, readProjectConfig, validateProjectFile } from "../../core/project";
import type { ProjectFs } from "../../core/projectFs";

export interface OpenDeps {
  pfs: ProjectFs;
  fetchWebProjects: () => Promise<ProjectConfig[]>;
  preferences: UserPreferences;
  update: (record: UserPreferences, reload: boolean) => Promise<void>;
}

const trimSep = (p: string) => (p.length > 1 && p.endsWith("/") ? p.slice(0, -1) : p);

/** Undefined when the project opened, else the error to show. */
export async function openProjectAt(path: string, deps: OpenDeps): Promise<string | undefined> {
  const dropFromRecent = () =>
    deps.update({ ...deps.preferences, projects: deps.preferences.projects.filter((p) => p !== path) }, true);
  if (!(await deps.pfs.exists(path))) {
    await dropFromRecent();
    return `Project ${path} does not exist!`;
  }
  const config = await readProjectConfig(deps.pfs, path);
  if (!config?.id) {
    await dropFromRecent();
    return `No or Invalid config at ${path}`;
  }
  const web = await deps.fetchWebProjects();
  if (!web.some((p) => p.id === config.id)) return `You do not have access to the project with id: ${config.id}`;
  await createProjectFolders(deps.pfs, path);
  const projects = deps.preferences.projects.includes(path)
    ? deps.preferences.projects
    : [path, ...deps.preferences.projects];
  await deps.update({ ...deps.preferences, projects, lastOpenProject: path }, true);
  return undefined;
}

/** The picked project file, checked; the folder to open or the error. */
export async function checkPickedFile(pfs: ProjectFs, file: string): Promise<{ dir: string } | { error: string }> {
  const r = await validateProjectFile(pfs, file);
  if (!r.success)
    return { error: r.error || 'Error reading project! Choose the file "qzp.json" from your project folder.' };
  return { dir: trimSep(parentDir(file)) };
}

export const folderName = (path: string) => lastComponent(trimSep(path)) || path;
