// The file access that core logic needs; the platform implements it over the shell's fs
// service and tests use the in-memory one. Methods may throw: callers map failures to records.

export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
}

export interface FileSystem {
  exists(path: string): Promise<boolean>;
  isDir(path: string): Promise<boolean>;
  readTextFile(path: string): Promise<string>;
  readFile(path: string): Promise<Uint8Array>;
  writeTextFile(path: string, contents: string): Promise<void>;
  writeFile(path: string, contents: Uint8Array): Promise<void>;
  /** Creates the directory with its parents. */
  mkdir(path: string): Promise<void>;
  readDir(path: string, recursive?: boolean): Promise<DirEntry[]>;
  remove(path: string): Promise<void>;
  removeDir(path: string): Promise<void>;
  rename(from: string, to: string): Promise<void>;
  copyFile(from: string, to: string): Promise<void>;
}

export const SEP = "/";

/** Joins path parts like the shell's path join: one separator between parts, "." and ".." resolved. */
export function joinPath(...parts: string[]): string {
  const nonEmpty = parts.filter((p) => p !== "");
  if (nonEmpty.length === 0) return ".";
  const absolute = nonEmpty[0].startsWith(SEP);
  const out: string[] = [];
  for (const piece of nonEmpty.join(SEP).split(SEP)) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") {
      if (out.length > 0 && out[out.length - 1] !== "..") out.pop();
      else if (!absolute) out.push("..");
      continue;
    }
    out.push(piece);
  }
  const joined = out.join(SEP);
  if (absolute) return SEP + joined;
  return joined === "" ? "." : joined;
}

/** The folder of a path, without a trailing separator. */
export function parentDir(path: string): string {
  const trimmed = path.length > 1 && path.endsWith(SEP) ? path.slice(0, -1) : path;
  const at = trimmed.lastIndexOf(SEP);
  if (at < 0) return ".";
  if (at === 0) return SEP;
  return trimmed.slice(0, at);
}

export function lastComponent(path: string): string {
  const trimmed = path.endsWith(SEP) ? path.slice(0, -1) : path;
  return trimmed.slice(trimmed.lastIndexOf(SEP) + 1);
}

/** Folders and name as the interface shows them: "a > b > name". */
export const pathTrail = (path: string): string => path.split(SEP).join(" > ");

/** The path below base, or null when it does not lie below it. */
export function relativePath(path: string, base: string): string | null {
  const b = base.endsWith(SEP) ? base : base + SEP;
  return path.startsWith(b) ? path.slice(b.length) : null;
}
