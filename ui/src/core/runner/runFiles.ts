// Where files named by runner output may be read, copied, deleted or opened. Output is outside
// input: every path taken from it is checked against the folder it belongs to first.
import { joinPath, lastComponent, parentDir } from "../fileSystem";
import { FileType, extensionOf } from "../fileTypes";
import { isInside, safeSegment } from "./panel";

/** The folders the runner writes its own files to (breakpoint files, screenshots). */
export interface RunnerFolders {
  appDataDir: string;
  tempDir: string;
}

const inRunnerFolders = (path: string, f: RunnerFolders) => isInside(path, f.appDataDir) || isInside(path, f.tempDir);

/** A breakpoint file is read and deleted only where the runner keeps its files. */
export const breakpointFileAllowed = (path: string, f: RunnerFolders): boolean =>
  path.endsWith(".json") && inRunnerFolders(path, f) && !isInside(path, joinPath(f.appDataDir, ".preferences"));

const IMAGE_EXTENSIONS = [".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"];

export const isImagePath = (path: string): boolean => {
  const lower = path.toLowerCase();
  return IMAGE_EXTENSIONS.some((e) => lower.endsWith(e));
};

/** Images from output are copied into the project only from the runner's folders. */
export const imageSourceAllowed = (path: string, f: RunnerFolders): boolean =>
  isImagePath(path) && inRunnerFolders(path, f);

export const TEST_CASE_DIR = "test";

/** A file named by output is opened only when it lies inside the project. */
export const projectFileAllowed = (path: string, projectDir: string): boolean => isInside(path, projectDir);

/**
 * The test file of a run node: its name split at ">", walked below the test-case directory;
 * the first part holding a "." plus ".tc.vqmx" is the file. None when a part would leave it.
 */
export function testFileOfNode(name: string, projectDir: string): { path: string; type: FileType } | undefined {
  const parts = name.split(">").map((p) => p.trim());
  const at = parts.findIndex((p) => p.includes("."));
  if (at < 0) return undefined;
  const walk = parts.slice(0, at);
  const file = `${parts[at]}${extensionOf(FileType.TEST_CASE)}`;
  if (!walk.every(safeSegment) || !safeSegment(file)) return undefined;
  const testDir = joinPath(projectDir, TEST_CASE_DIR);
  const path = joinPath(testDir, ...walk, file);
  if (!isInside(path, testDir)) return undefined;
  const type = path.endsWith(extensionOf(FileType.API_TEST_CASE))
    ? FileType.API_TEST_CASE
    : path.endsWith(extensionOf(FileType.MOBILE_TEST_CASE))
      ? FileType.MOBILE_TEST_CASE
      : FileType.WEB_TEST_CASE;
  return { path, type };
}

/** A "[Compilation Error]" line: the message before the project path and the file after it. */
export function compilationErrorOf(
  line: string,
  projectDir: string,
): { message: string; file: string | undefined } | undefined {
  const t = line.trim();
  const marker = "[Compilation Error]";
  if (!t.startsWith(marker)) return undefined;
  const rest = t.slice(marker.length);
  const at = projectDir === "" ? -1 : rest.indexOf(projectDir);
  if (at < 0) return { message: rest.trim(), file: undefined };
  const file = (projectDir + rest.slice(at + projectDir.length)).trim();
  return { message: rest.slice(0, at).trim(), file: isInside(file, projectDir) ? file : undefined };
}

/**
 * Where "Accept as new Base Image" copies the actual image: `snapshots/<test name>` beside the
 * test file that `caller` (" > " path under the test-case directory) names. None when `caller`
 * or the name would leave the test-case directory.
 */
export function baseImageTarget(projectDir: string, caller: string, imageName: string): string | undefined {
  const parts = caller.split(" > ").map((p) => p.trim());
  if (parts.length === 0 || !parts.every(safeSegment) || !safeSegment(imageName)) return undefined;
  const testDir = joinPath(projectDir, TEST_CASE_DIR);
  const testFile = joinPath(testDir, ...parts);
  const ext = extensionOf(FileType.TEST_CASE);
  const base = lastComponent(testFile);
  const name = base.endsWith(ext) ? base.slice(0, -ext.length) : base;
  if (!safeSegment(name)) return undefined;
  const target = joinPath(parentDir(testFile), "snapshots", name, imageName);
  return isInside(target, testDir) ? target : undefined;
}
