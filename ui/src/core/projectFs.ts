import type { Commands, FileNode } from "./commands";
import { FileErrorKind, fileErrorKindOf } from "./fileErrors";
import { type FileSystem, joinPath, lastComponent, parentDir } from "./fileSystem";
import {
  type FileEntry,
  FileType,
  type FileTypeRowKey,
  FileTypeTable,
  emptyFileContent,
  extensionOf,
  fileTypeOfPath,
} from "./fileTypes";
import { companionsOf, shortDataFileOf } from "./fileMoves";
import { jsonShapeOf, jsonShapeProblem, textShapeProblem } from "./fileShape";
import { noteOwnWrite } from "./ownWrites";
import { splitAtFirstDot } from "./names";
import { track } from "./pendingEdits";
import type { Result } from "./result";

export const FILE_NOT_PRESENT = "File not present";

export type ReadResult<T> = Result<T>;

export const FileWriteError = { USED_BY_OTHER_PROCESS: "USED_BY_OTHER_PROCESS", UNKNOWN: "UNKNOWN" } as const;
export type FileWriteError = (typeof FileWriteError)[keyof typeof FileWriteError];

export type WriteResult =
  { success: true; path: string } | { success: false; path: string; errorCode: FileWriteError; error?: unknown };

export function fileWriteErrorOf(error: unknown): FileWriteError {
  return fileErrorKindOf(error) === FileErrorKind.BUSY ? FileWriteError.USED_BY_OTHER_PROCESS : FileWriteError.UNKNOWN;
}

/** How the editor host shows a write failure. */
export function fileWriteErrorMessage(
  code: FileWriteError,
  path: string,
): { severity: "error" | "severeWarning"; message: string } {
  if (code === FileWriteError.USED_BY_OTHER_PROCESS) {
    return {
      severity: "error",
      message: `Error writing to file! File ${path} is being used by other process. Close the file opened in other applications to continue editing it.`,
    };
  }
  return {
    severity: "severeWarning",
    message: `Error writing to file! Check if file ${path} is corrupt or being used by other process.`,
  };
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : (JSON.stringify(error) ?? String(error));
}

export type { FileNode };

export interface ProjectFsEnv {
  fs: FileSystem;
  commands: Commands;
  /** The shell's application data directory (it contains the application identifier). */
  appDataDir: string;
  openPath?: (path: string) => Promise<void>;
  /** Watches a folder (with its subfolders when recursive) and reports the paths that changed. */
  watch?: (
    path: string,
    onChange: (event: { paths: string[] }) => void,
    options: { recursive: boolean; debounceMs: number },
  ) => Promise<() => Promise<void>>;
}

const PAGE_KINDS: readonly FileType[] = [
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
];

/**
 * Runs operations on one path in the order they were asked for. The shell answers calls from a
 * pool of threads, so two writes of one file sent back to back can land in either order.
 */
class PathQueue {
  private readonly tails = new Map<string, Promise<unknown>>();

  run<T>(path: string, op: () => Promise<T>): Promise<T> {
    const key = joinPath(path);
    const result = (this.tails.get(key) ?? Promise.resolve()).then(op);
    // The tail only orders later operations on the path; the caller sees this failure in `result`.
    const tail = result.catch(() => undefined);
    this.tails.set(key, tail);
    void tail.then(() => {
      if (this.tails.get(key) === tail) this.tails.delete(key);
    });
    return result;
  }
}

/** Counts a write as pending until it lands; a failed result counts as a failed write. */
function tracked<T extends { success: boolean }>(write: Promise<T>): Promise<T> {
  void track(
    write.then((r) => {
      if (!r.success) throw new Error("the write failed");
    }),
  );
  return write;
}

/** How many file operations are on their way to the native side at once. */
export const IO_LIMIT = 64;

/** Runs `task` for 0..count-1, at most `limit` at a time. */
export async function eachLimited(count: number, limit: number, task: (index: number) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < count) await task(next++);
  };
  await Promise.all(Array.from({ length: Math.min(limit, count) }, worker));
}

/** Every file access of the interface, as result records. */
export class ProjectFs {
  private readonly queue = new PathQueue();

  constructor(readonly env: ProjectFsEnv) {}

  get fs(): FileSystem {
    return this.env.fs;
  }

  private resolve(path: string, baseParts?: readonly string[]): string {
    return baseParts && baseParts.length > 0 ? joinPath(...baseParts, path) : path;
  }

  async exists(path: string): Promise<boolean> {
    try {
      return await this.fs.exists(path);
    } catch {
      return false;
    }
  }

  async ensureDir(path: string): Promise<void> {
    if (!(await this.exists(path))) await this.fs.mkdir(path);
  }

  async readJsonFile<T = unknown>(
    path: string,
    baseParts?: readonly string[],
    missingIsEmpty = false,
    asList = false,
  ): Promise<ReadResult<T>> {
    const full = this.resolve(path, baseParts);
    const read = await this.readText(full, undefined, missingIsEmpty);
    if (!read.success) return read;
    try {
      const source = read.data.trim() === "" ? (asList ? "[]" : "{}") : read.data;
      return { success: true, data: JSON.parse(source) as T };
    } catch (e) {
      return { success: false, error: errorText(e) };
    }
  }

  async readText(path: string, baseParts?: readonly string[], missingIsEmpty = false): Promise<ReadResult<string>> {
    const full = this.resolve(path, baseParts);
    try {
      return { success: true, data: await this.queue.run(full, () => this.fs.readTextFile(full)) };
    } catch (e) {
      // A missing file is named by its kind; any other failure asks, and every question is a
      // round trip to the native side.
      if (fileErrorKindOf(e) !== FileErrorKind.NOT_FOUND && (await this.exists(full)))
        return { success: false, error: errorText(e) };
      return missingIsEmpty ? { success: true, data: "" } : { success: false, error: FILE_NOT_PRESENT };
    }
  }

  /**
   * The text an editor (or a write-back) may take as its kind's: a file with conflict markers
   * fails, with the reason, so nothing built from it is written over it.
   */
  async readKindText(path: string, missingIsEmpty = false): Promise<ReadResult<string>> {
    const read = await this.readText(path, undefined, missingIsEmpty);
    if (!read.success) return read;
    const problem = textShapeProblem(read.data);
    return problem ? { success: false, error: problem } : read;
  }

  /** `readKindText` parsed as JSON of the kind's shape; empty text is the shape's empty value. */
  async readKindJson<T = unknown>(path: string, type: FileType, missingIsEmpty = false): Promise<ReadResult<T>> {
    const read = await this.readKindText(path, missingIsEmpty);
    if (!read.success) return read;
    const shape = jsonShapeOf(type);
    let value: unknown;
    try {
      value = read.data.trim() === "" ? (shape === "list" ? [] : {}) : JSON.parse(read.data);
    } catch (e) {
      return { success: false, error: errorText(e) };
    }
    const problem = shape && jsonShapeProblem(value, shape);
    return problem ? { success: false, error: problem } : { success: true, data: value as T };
  }

  /** `readText` of every path, in order, all asked for at once: the shell may answer them in one call. */
  readTexts(paths: readonly string[]): Promise<ReadResult<string>[]> {
    return Promise.all(paths.map((p) => this.readText(p)));
  }

  async writeText(path: string, text: string): Promise<WriteResult> {
    try {
      // Noted before the write: a watcher may see the file before the write's answer is back.
      noteOwnWrite(path, text);
      await track(this.queue.run(path, () => this.fs.writeTextFile(path, text)));
      return { success: true, path };
    } catch (e) {
      return { success: false, path, errorCode: fileWriteErrorOf(e), error: e };
    }
  }

  /**
   * Reads, changes and writes one file as one step of its path's queue, so no other read or
   * write of the path lands in between. `change` gets the text (undefined when the file is
   * missing) and answers the new text, or undefined to leave the file alone; it may throw.
   */
  async updateText(
    path: string,
    change: (old: string | undefined) => string | undefined,
  ): Promise<{ success: true; changed: boolean } | { success: false; error: string }> {
    try {
      return await track(
        this.queue.run(path, async () => {
          const old = (await this.exists(path)) ? await this.fs.readTextFile(path) : undefined;
          const next = change(old);
          if (next === undefined) return { success: true as const, changed: false };
          const parent = parentDir(path);
          if (!(await this.exists(parent))) await this.fs.mkdir(parent);
          noteOwnWrite(path, next);
          await this.fs.writeTextFile(path, next);
          return { success: true as const, changed: true };
        }),
      );
    } catch (e) {
      return { success: false, error: errorText(e) };
    }
  }

  async writeTextInDir(
    text: string,
    path: string,
    baseParts?: readonly string[],
    createParent = false,
  ): Promise<WriteResult> {
    const full = this.resolve(path, baseParts);
    const parent = parentDir(full);
    // Write first and look at the folder only when that failed: one round trip on the common
    // path. It is all one step of the path's queue, so reads and writes of the path keep order.
    return tracked(
      this.queue.run(full, async (): Promise<WriteResult> => {
        try {
          noteOwnWrite(full, text);
          await this.fs.writeTextFile(full, text);
          return { success: true, path: full };
        } catch (first) {
          try {
            if (await this.exists(parent))
              return { success: false, path: full, errorCode: fileWriteErrorOf(first), error: first };
            if (!createParent) return { success: false, path: full, errorCode: FileWriteError.UNKNOWN };
            await this.fs.mkdir(parent);
            await this.fs.writeTextFile(full, text);
            return { success: true, path: full };
          } catch (e) {
            return { success: false, path: full, errorCode: fileWriteErrorOf(e), error: e };
          }
        }
      }),
    );
  }

  async writeJsonFile(
    value: unknown,
    path: string,
    createParent = false,
    baseParts?: readonly string[],
  ): Promise<WriteResult> {
    return this.writeTextInDir(JSON.stringify(value ?? {}, null, 4), path, baseParts, createParent);
  }

  async renamePath(
    fromParts: readonly string[],
    toParts: readonly string[],
  ): Promise<{ success: true; newPath: string } | { success: false }> {
    const to = joinPath(...toParts);
    try {
      await this.fs.rename(joinPath(...fromParts), to);
      return { success: true, newPath: to };
    } catch {
      return { success: false };
    }
  }

  async deletePath(entry: { path: string; type?: string }): Promise<{ success: boolean }> {
    try {
      if (!(await this.fs.exists(entry.path))) return { success: true };
      if (entry.type === FileType.DIR) await this.fs.removeDir(entry.path);
      else await this.fs.remove(entry.path);
      return { success: true };
    } catch {
      return { success: false };
    }
  }

  /**
   * Data a test kept under the short name of earlier versions ("a.td.vqmx" for "a.web.tc.vqmx")
   * takes the test's own name, while that one is free: moved, or copied while a test of another
   * kind names the same short file. A failure leaves it where it was.
   */
  async adoptShortNameData(testFile: string): Promise<void> {
    const short = shortDataFileOf(testFile);
    if (!short) return;
    const own = companionsOf(testFile, fileTypeOfPath(testFile))[0].path;
    const [hasShort, hasOwn] = await Promise.all([this.exists(short.path), this.exists(own)]);
    if (!hasShort || hasOwn) return;
    const shared = await Promise.all(short.sharedWith.map((p) => this.exists(p)));
    try {
      await this.queue.run(own, () =>
        shared.includes(true) ? this.fs.copyFile(short.path, own) : this.fs.rename(short.path, own),
      );
    } catch (e) {
      console.error(`The data ${short.path} could not take the name ${own}:`, errorText(e));
    }
  }

  /** Copies bytes, so binary files survive. */
  async copyPath(from: string, to: string): Promise<{ success: boolean; error?: string }> {
    if (!(await this.exists(from))) return { success: false, error: FILE_NOT_PRESENT };
    try {
      await this.fs.copyFile(from, to);
      return { success: true };
    } catch (e) {
      return { success: false, error: errorText(e) };
    }
  }

  async copyFolder(from: string, to: string): Promise<void> {
    await this.fs.mkdir(to);
    for (const entry of await this.fs.readDir(from, false)) {
      const target = joinPath(to, entry.name);
      if (entry.isDir) await this.copyFolder(entry.path, target);
      else await this.fs.copyFile(entry.path, target);
    }
  }

  /** "<stem>_copy.<rest>", then "<stem>_copy_<n>.<rest>", beside the original. */
  async copyNameFor(path: string): Promise<string> {
    const dir = parentDir(path);
    const [stem, rest] = splitAtFirstDot(lastComponent(path));
    let candidate = joinPath(dir, `${stem}_copy${rest}`);
    for (let n = 1; await this.exists(candidate); n++) candidate = joinPath(dir, `${stem}_copy_${n}${rest}`);
    return candidate;
  }

  /**
   * Copies a file; a test case takes its data file and snapshot folder along, a page its
   * snapshot store. The autoheal entries of web tests are the page editor's to duplicate.
   */
  async duplicateFile(path: string): Promise<{ name: string; path: string }> {
    await this.adoptShortNameData(path);
    const copy = await this.copyNameFor(path);
    await this.fs.copyFile(path, copy);
    // The same companions a rename moves: "a.web.td.vqmx", "snapshots/a.web", "ke__autoheal/a".
    const type = fileTypeOfPath(path);
    const from = companionsOf(path, type);
    const to = companionsOf(copy, type);
    for (let i = 0; i < from.length; i++) {
      if (type === FileType.FEATURE || !(await this.exists(from[i].path))) continue;
      if (from[i].isDir) await this.copyFolder(from[i].path, to[i].path);
      else await this.fs.copyFile(from[i].path, to[i].path);
    }
    return { name: lastComponent(copy), path: copy };
  }

  async createFile(
    name: string,
    type: FileType,
    folderParts: readonly string[],
  ): Promise<{ success: true; name: string; path: string } | { success: false; error: string }> {
    const fileName = name + extensionOf(type);
    const folder = joinPath(...folderParts);
    const path = joinPath(folder, fileName);
    try {
      if (type === FileType.DIR) {
        await this.fs.mkdir(path);
        return { success: true, name: fileName, path };
      }
      await this.ensureDir(folder);
      const written = await this.writeText(path, emptyFileContent(type));
      if (!written.success)
        return { success: false, error: written.error !== undefined ? errorText(written.error) : "Error adding file" };
      return { success: true, name: fileName, path };
    } catch (e) {
      const text = errorText(e);
      return { success: false, error: text !== "" ? text : "Error adding file" };
    }
  }

  /** Files of the given kinds below the folder, each typed by the requested kinds. */
  async listFilesOfTypes(types: readonly FileType[], folderParts: readonly string[]): Promise<FileEntry[]> {
    const extensions = [...new Set(types.map((t) => extensionOf(t)).filter((e) => e !== ""))];
    const paths = await this.searchTextInFiles("", joinPath(...folderParts), extensions, false);
    const out: FileEntry[] = [];
    for (const path of paths) {
      const name = lastComponent(path);
      const type = types.find((t) => extensionOf(t) !== "" && name.endsWith(extensionOf(t))) ?? fileTypeOfPath(path);
      out.push({ name, path, type });
    }
    return out;
  }

  async loadTree(
    types: readonly FileType[],
    expandPreferences: readonly string[],
    allowAllFiles: boolean,
    hideEmptyDir: boolean,
    expandAll: boolean,
    folderParts: readonly string[],
  ): Promise<{ success: boolean; files: FileNode[]; root: string }> {
    const parts = folderParts[0] === "APP_DIR" ? [this.env.appDataDir, ...folderParts.slice(1)] : [...folderParts];
    const root = joinPath(...parts);
    if (!(await this.exists(root))) return { success: false, files: [], root };
    const tree = await this.readFileTree(root, types, expandPreferences, allowAllFiles, hideEmptyDir, expandAll);
    return { success: true, files: tree?.links ?? [], root };
  }

  async fileNameExists(name: string, type: FileType, folderParts: readonly string[]): Promise<boolean> {
    const folder = joinPath(...folderParts);
    if (await this.exists(joinPath(folder, name + extensionOf(type)))) return true;
    if (!PAGE_KINDS.includes(type)) return false;
    for (const other of PAGE_KINDS)
      if (other !== type && (await this.exists(joinPath(folder, name + extensionOf(other))))) return true;
    return false;
  }

  async revealInFileManager(path: string): Promise<void> {
    await this.env.openPath?.(parentDir(path));
  }

  /** Empty when the search fails (a file that cannot be read fails the whole search). */
  async searchTextInFiles(
    text: string,
    basePath: string,
    fileExtensions: readonly string[],
    matchContent: boolean,
  ): Promise<string[]> {
    const reply = await this.env.commands.call("search_text_in_files", {
      text,
      basePath,
      fileExtensions,
      matchContent,
    });
    return reply.success && Array.isArray(reply.data) ? reply.data : [];
  }

  async readFileTree(
    dirPath: string,
    types: readonly FileType[],
    expandPreferences: readonly string[],
    allowAllFiles: boolean,
    hideEmptyDir: boolean,
    expandAll: boolean,
  ): Promise<FileNode | undefined> {
    const fileTypes: Record<string, string> = {};
    for (const t of types) fileTypes[t] = FileTypeTable[t as FileTypeRowKey].extension;
    const reply = await this.env.commands.call("get_file_tree", {
      dirPath,
      fileTypes,
      expandPreferences: [...expandPreferences],
      allowAllFiles,
      hideEmptyDir,
      expandAll,
    });
    return reply.success ? reply.data : undefined;
  }
}
