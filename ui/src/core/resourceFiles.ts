// Files added to the project's resources: each is copied under a free name beside the others.
import { joinPath, lastComponent } from "./fileSystem";
import { uniquePath } from "./names";
import type { ProjectFs } from "./projectFs";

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
