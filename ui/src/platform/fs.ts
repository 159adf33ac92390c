// The file-system service. Paths are absolute; errors reject with the native text
// "<message> (os error N)". The token file and the git credential files are refused.
import { base64ToBytes, bytesToBase64 } from "./bytes";
import { callService } from "./shellServices";

export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** Present for folders when read recursively (linked folders are not entered). */
  children?: DirEntry[];
}

export function exists(path: string): Promise<boolean> {
  return callService("fs.exists", { path });
}

/** Rejects when the file is not valid UTF-8. */
export function readTextFile(path: string): Promise<string> {
  return callService("fs.readTextFile", { path });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await callService("fs.readFile", { path }));
}

export async function writeTextFile(path: string, contents: string, options: { append?: boolean } = {}): Promise<void> {
  await callService("fs.writeTextFile", { path, contents, append: options.append ?? false });
}

export async function writeFile(path: string, data: Uint8Array, options: { append?: boolean } = {}): Promise<void> {
  await callService("fs.writeFile", { path, data: bytesToBase64(data), append: options.append ?? false });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await callService("fs.mkdir", { path, recursive: options.recursive ?? false });
}

export function readDir(path: string, options: { recursive?: boolean } = {}): Promise<DirEntry[]> {
  return callService("fs.readDir", { path, recursive: options.recursive ?? false });
}

export async function removeFile(path: string): Promise<void> {
  await callService("fs.removeFile", { path });
}

export async function removeDir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await callService("fs.removeDir", { path, recursive: options.recursive ?? false });
}

export async function rename(from: string, to: string): Promise<void> {
  await callService("fs.rename", { from, to });
}

/** Overwrites the target when it exists. */
export async function copyFile(from: string, to: string): Promise<void> {
  await callService("fs.copyFile", { from, to });
}
