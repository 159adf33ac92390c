import type { DirEntry, FileSystem } from "../core/fileSystem";
import * as fs from "./fs";

function flatten(entries: fs.DirEntry[]): DirEntry[] {
  const out: DirEntry[] = [];
  for (const e of entries) {
    out.push({ name: e.name, path: e.path, isDir: e.isDir });
    if (e.children) out.push(...flatten(e.children));
  }
  return out;
}

/** The core's `FileSystem` over the shell's fs service. */
export class ShellFileSystem implements FileSystem {
  exists(path: string): Promise<boolean> {
    return fs.exists(path);
  }
  async isDir(path: string): Promise<boolean> {
    if (!(await fs.exists(path))) return false;
    try {
      await fs.readDir(path);
      return true;
    } catch {
      return false;
    }
  }
  readTextFile(path: string): Promise<string> {
    return fs.readTextFile(path);
  }
  readFile(path: string): Promise<Uint8Array> {
    return fs.readFile(path);
  }
  writeTextFile(path: string, contents: string): Promise<void> {
    return fs.writeTextFile(path, contents);
  }
  writeFile(path: string, contents: Uint8Array): Promise<void> {
    return fs.writeFile(path, contents);
  }
  mkdir(path: string): Promise<void> {
    return fs.mkdir(path, { recursive: true });
  }
  async readDir(path: string, recursive = false): Promise<DirEntry[]> {
    return flatten(await fs.readDir(path, { recursive }));
  }
  remove(path: string): Promise<void> {
    return fs.removeFile(path);
  }
  removeDir(path: string): Promise<void> {
    return fs.removeDir(path, { recursive: true });
  }
  rename(from: string, to: string): Promise<void> {
    return fs.rename(from, to);
  }
  copyFile(from: string, to: string): Promise<void> {
    return fs.copyFile(from, to);
  }
}
