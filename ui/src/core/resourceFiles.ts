// Files added to the project's resources: each is copied under a free name beside the others.
import { joinPath, lastComponent } from "./fileSystem";
import { uniquePath } from "./names";
import { FILE_NOT_PRESENT, type ProjectFs } from "./projectFs";
import type { Result } from "./result";

export interface AddedFiles {
  added: number;
  /** One warning per copy saved under another name, one error per copy that failed. */
  messages: { kind: "warning" | "error"; text: string }[];
}

export async function addResourceFiles(
  pfs: ProjectFs,
  sources: readonly string[],
  folder: string,
): Promise<AddedFiles> {
  const out: AddedFiles = { added: 0, messages: [] };
  await pfs.ensureDir(folder);
  for (const source of sources) {
    const name = lastComponent(source);
    const target = await uniquePath(pfs.fs, joinPath(folder, name));
    const r = await pfs.copyPath(source, target);
    if (!r.success) {
      out.messages.push({ kind: "error", text: `Error copying file ${source}` });
      continue;
    }
    out.added++;
    if (lastComponent(target) !== name)
      out.messages.push({ kind: "warning", text: `${name} already exists! saved as ${lastComponent(target)}` });
  }
  return out;
}

/** Copies a browser extension's .zip into `resources/extensions`; the result is its project-relative path. */
export async function copyChromeExtension(
  pfs: ProjectFs,
  source: string,
  projectPath: string,
): Promise<Result<string>> {
  const name = lastComponent(source);
  const relative = `resources/extensions/${name}`;
  try {
    await pfs.ensureDir(joinPath(projectPath, "resources", "extensions"));
  } catch (e) {
    return { success: false, error: e instanceof Error ? e.message : `Error copying file ${source}` };
  }
  const r = await pfs.copyPath(source, joinPath(projectPath, relative));
  if (r.success) return { success: true, data: relative };
  return { success: false, error: r.error && r.error !== FILE_NOT_PRESENT ? r.error : `Error copying file ${source}` };
}
