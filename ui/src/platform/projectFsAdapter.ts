import type { DirEntry, FileSystem } from "../core/fileSystem";
import { invokeService } from "./invoke";

/** The core's `FileSystem` over the shell's fs service. */
export class ShellFileSystem implements FileSystem {
  exists(path: string): Promise<boolean> {
    return invokeService<boolean>("fs.exists", { path });
  }
  async isDir(path: string): Promise<boolean> {
    if (!(await this.exists(path))) return false;
    try {
      await invokeService("fs.readDir", { path, recursive: false });
      return true;
    } catch {
      return false;
    }
  }
  readTextFile(path: string): Promise<string> {
    return invokeService<string>("fs.readTextFile", { path });
  }
  async readFile(path: string): Promise<Uint8Array> {
    return Uint8Array.from(await invokeService<number[]>("fs.readFile", { path }));
  }
  async writeTextFile(path: string, contents: string): Promise<void> {
    await invokeService("fs.writeTextFile", { path, contents });
  }
  async writeFile(path: string, contents: Uint8Array): Promise<void> {
    await invokeService("fs.writeFile", { path, contents: Array.from(contents) });
  }
  async mkdir(path: string): Promise<void> {
    await invokeService("fs.mkdir", { path, recursive: true });
  }
  async readDir(path: string, recursive = false): Promise<DirEntry[]> {
    return invokeService<DirEntry[]>("fs.readDir", { path, recursive });
  }
  async remove(path: string): Promise<void> {
    await invokeService("fs.remove", { path });
  }
  async removeDir(path: string): Promise<void> {
    await invokeService("fs.removeDir", { path, recursive: true });
  }
  async rename(from: string, to: string): Promise<void> {
    await invokeService("fs.rename", { from, to });
  }
  async copyFile(from: string, to: string): Promise<void> {
    await invokeService("fs.copyFile", { from, to });
  }
}
