// The file-system service. Paths are absolute; errors reject with the native text
// "<message> (os error N)", as a `FileError` with its kind when it has one. The token file and
// the git credential files are refused.
import { withKind } from "../core/fileErrors";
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

/**
 * Calls asked for in one turn of the event loop travel together in one call of the list form of
 * the service (each call is a round trip to the native side), answered one by one. A shell
 * without the list form is asked one by one. They leave once the turn's own work is done, not on
 * a timer: a timer would wait for the frame being drawn, and the trip would not overlap it.
 */
function batched<T, R>(
  listService: string,
  one: (item: T) => Promise<R>,
  many: (items: T[]) => Promise<({ ok: true; value?: R } | { ok: false; error: string; kind?: string })[]>,
): (item: T) => Promise<R> {
  type Pending = { item: T; resolve: (value: R) => void; reject: (error: unknown) => void };
  let pending: Pending[] = [];
  let listKnown = true;
  const oneByOne = (calls: readonly Pending[]) => {
    for (const c of calls) one(c.item).then(c.resolve, c.reject);
  };
  const flush = () => {
    const calls = pending;
    pending = [];
    for (let at = 0; at < calls.length; at += MAX_BATCH) {
      const batch = calls.slice(at, at + MAX_BATCH);
      if (batch.length === 1 || !listKnown) {
        oneByOne(batch);
        continue;
      }
      many(batch.map((c) => c.item)).then(
        (replies) =>
          batch.forEach((c, i) => {
            const reply = replies[i];
            if (reply?.ok) c.resolve(reply.value as R);
            else c.reject(reply ? withKind(reply.error, reply.kind) : "no reply for this file");
          }),
        (error: unknown) => {
          // Only a shell older than the list form answers this, and it names no kinds.
          if (!String(error).includes(`${listService} not found`)) return batch.forEach((c) => c.reject(error));
          listKnown = false;
          oneByOne(batch);
        },
      );
    }
  };
  return (item) => {
    if (!listKnown) return one(item);
    return new Promise<R>((resolve, reject) => {
      if (pending.length === 0) queueMicrotask(flush);
      pending.push({ item, resolve, reject });
    });
  };
}

// Bounded: a reply reaches the app's window as one script, so it must not grow with the project.
const MAX_BATCH = 100;

const readText = batched<string, string>(
  "fs.readTextFiles",
  (path) => callService("fs.readTextFile", { path }),
  (paths) => callService("fs.readTextFiles", { paths }),
);

const writeText = batched<{ path: string; contents: string }, null>(
  "fs.writeTextFiles",
  (file) => callService("fs.writeTextFile", { ...file, append: false }),
  (files) => callService("fs.writeTextFiles", { files }),
);

/** Rejects when the file is not valid UTF-8. */
export function readTextFile(path: string): Promise<string> {
  return readText(path);
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await callService("fs.readFile", { path }));
}

export async function writeTextFile(path: string, contents: string, options: { append?: boolean } = {}): Promise<void> {
  if (options.append) await callService("fs.writeTextFile", { path, contents, append: true });
  else await writeText({ path, contents });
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
