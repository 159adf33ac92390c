import { FileError, FileErrorKind } from "./fileErrors";
import { type DirEntry, type FileSystem, joinPath, lastComponent, parentDir } from "./fileSystem";

const notFound = (path: string) =>
  new FileError(`No such file or directory (os error 2): ${path}`, FileErrorKind.NOT_FOUND);

/** An in-memory `FileSystem` for tests and benchmarks; paths are absolute. */
export class MemoryFileSystem implements FileSystem {
  readonly files = new Map<string, Uint8Array>();
  readonly dirs = new Set<string>(["/"]);
  /** Paths whose writes fail with the given error text, or throw the given error (a `FileError` has a kind). */
  readonly failWrites = new Map<string, string | Error>();

  constructor(initial: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(initial)) this.put(path, text);
  }

  put(path: string, text: string | Uint8Array): void {
    const p = joinPath(path);
    this.ensureParents(p);
    this.files.set(p, typeof text === "string" ? new TextEncoder().encode(text) : text);
  }

  text(path: string): string | undefined {
    const data = this.files.get(joinPath(path));
    return data === undefined ? undefined : new TextDecoder().decode(data);
  }

  private ensureParents(p: string): void {
    let dir = parentDir(p);
    while (!this.dirs.has(dir)) {
      this.dirs.add(dir);
      dir = parentDir(dir);
    }
  }

  async exists(path: string): Promise<boolean> {
    const p = joinPath(path);
    return this.files.has(p) || this.dirs.has(p);
  }
  async isDir(path: string): Promise<boolean> {
    return this.dirs.has(joinPath(path));
  }
  async readTextFile(path: string): Promise<string> {
    return new TextDecoder().decode(this.contents(path));
  }
  async readFile(path: string): Promise<Uint8Array> {
    return this.contents(path).slice();
  }
  private contents(path: string): Uint8Array {
    const p = joinPath(path);
    const data = this.files.get(p);
    if (data !== undefined) return data;
    // As the system says it.
    throw this.dirs.has(p) ? new Error(`Is a directory (os error 21): ${path}`) : notFound(path);
  }
  private checkWrite(p: string): void {
    const failure = this.failWrites.get(p);
    if (failure !== undefined) throw typeof failure === "string" ? new Error(failure) : failure;
    if (!this.dirs.has(parentDir(p))) throw notFound(p);
  }
  async writeTextFile(path: string, contents: string): Promise<void> {
    const p = joinPath(path);
    this.checkWrite(p);
    this.files.set(p, new TextEncoder().encode(contents));
  }
  async writeFile(path: string, contents: Uint8Array): Promise<void> {
    const p = joinPath(path);
    this.checkWrite(p);
    this.files.set(p, contents.slice());
  }
  async mkdir(path: string): Promise<void> {
    const p = joinPath(path);
    this.ensureParents(p);
    this.dirs.add(p);
  }
  async readDir(path: string, recursive = false): Promise<DirEntry[]> {
    const p = joinPath(path);
    if (!this.dirs.has(p)) throw notFound(path);
    const prefix = p === "/" ? "/" : p + "/";
    const out: DirEntry[] = [];
    const take = (q: string, isDir: boolean) => {
      if (!q.startsWith(prefix) || q === p) return;
      const rest = q.slice(prefix.length);
      if (!recursive && rest.includes("/")) return;
      out.push({ name: lastComponent(q), path: q, isDir });
    };
    for (const d of this.dirs) take(d, true);
    for (const f of this.files.keys()) take(f, false);
    return out.sort((a, b) => a.path.localeCompare(b.path));
  }
  async remove(path: string): Promise<void> {
    if (!this.files.delete(joinPath(path))) throw notFound(path);
  }
  async removeDir(path: string): Promise<void> {
    const p = joinPath(path);
    if (!this.dirs.has(p)) throw notFound(path);
    const prefix = p + "/";
    for (const d of [...this.dirs]) if (d === p || d.startsWith(prefix)) this.dirs.delete(d);
    for (const f of [...this.files.keys()]) if (f.startsWith(prefix)) this.files.delete(f);
  }
  async rename(from: string, to: string): Promise<void> {
    const f = joinPath(from);
    const t = joinPath(to);
    const data = this.files.get(f);
    if (data !== undefined) {
      this.checkWrite(t);
      this.files.delete(f);
      this.files.set(t, data);
      return;
    }
    if (!this.dirs.has(f)) throw notFound(from);
    const prefix = f + "/";
    for (const d of [...this.dirs]) {
      if (d === f || d.startsWith(prefix)) {
        this.dirs.delete(d);
        this.dirs.add(t + d.slice(f.length));
      }
    }
    for (const [k, v] of [...this.files]) {
      if (k.startsWith(prefix)) {
        this.files.delete(k);
        this.files.set(t + k.slice(f.length), v);
      }
    }
  }
  async copyFile(from: string, to: string): Promise<void> {
    const data = this.files.get(joinPath(from));
    if (data === undefined) throw notFound(from);
    await this.writeFile(to, data);
  }
}
