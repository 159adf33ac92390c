// What the suite editor needs from other editors' files, gathered in one place.
import { joinPath } from "../../../core/fileSystem";
import { FileType } from "../../../core/fileTypes";
import { ProjectPreferenceKind, readProjectPreference } from "../../../core/project";
import type { ProjectFs } from "../../../core/projectFs";
import { featureDisplayName, folderDisplayName, suiteTestKind, testDisplayName } from "../../../core/suites";

/**
 * Display names of the optional hooks of a test type. The hooks editor provides the reader;
 * until it is installed no optional hook is offered.
 */
export const suiteHooks: {
  listOptionalHooks: (pfs: ProjectFs, projectPath: string, testType: string) => Promise<string[]>;
} = { listOptionalHooks: async () => [] };

export async function featureNames(pfs: ProjectFs, projectPath: string): Promise<string[]> {
  const folder = joinPath(projectPath, "feature");
  const files = await pfs.listFilesOfTypes([FileType.FEATURE], [folder]);
  return files.map((f) => featureDisplayName(f.path, folder)).sort();
}

export async function testNamesOfType(pfs: ProjectFs, projectPath: string, testType: string): Promise<string[]> {
  const folder = joinPath(projectPath, "test");
  const files = await pfs.listFilesOfTypes([suiteTestKind(testType)], [folder]);
  return files.map((f) => testDisplayName(f.path, folder)).sort();
}

/** Every folder below `test`, as display names. */
export async function testFolderNames(pfs: ProjectFs, projectPath: string): Promise<string[]> {
  const folder = joinPath(projectPath, "test");
  const tree = await pfs.readFileTree(folder, [FileType.DIR], [], false, false, false);
  const out: string[] = [];
  const walk = (nodes: readonly { path: string; type?: string; links?: unknown[] }[] | undefined) => {
    for (const n of nodes ?? []) {
      if (n.type !== FileType.DIR) continue;
      out.push(folderDisplayName(n.path, folder));
      walk(n.links as typeof nodes);
    }
  };
  walk(tree?.links);
  return out;
}

/** The mobile systems the project allows (its `mobile-app` preference), android and ios by default. */
export async function allowedMobileOs(pfs: ProjectFs, projectPath: string): Promise<string[]> {
  const pref = await readProjectPreference(pfs, ProjectPreferenceKind.MOBILEAPP, projectPath);
  const os = Array.isArray(pref.os) ? pref.os.filter((o): o is string => o === "android" || o === "ios") : [];
  return os.length > 0 ? os : ["android", "ios"];
}
