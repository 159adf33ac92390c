import { type FileSystem, SEP, joinPath, lastComponent } from "./fileSystem";

export const ReservedNames = {
  SNAPSHOTS: "snapshots",
  IMAGES_PREFIX: "__images_",
  ATTACHMENTS_PREFIX: "__attachments_",
  AUTOHEAL_STORE: "ke__autoheal",
  AUTOHEAL_FILE: "ke__snaps.json",
  AUTOHEAL_SNAPS: "autoheal_snaps",
  SYSTEM_PREFIX: "__",
} as const;

/** The last component; a trailing separator is ignored. */
export const baseName = lastComponent;

/** Everything up to and including the last separator. */
export function dirName(path: string): string {
  return path.slice(0, path.lastIndexOf(SEP) + 1);
}

const ID_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

export function randomId(length = 6): string {
  const bytes = new Uint32Array(length);
  crypto.getRandomValues(bytes);
  let out = "";
  // 2^32 is not a multiple of 62; the bias is below 1e-8 and ids only need to differ.
  for (const b of bytes) out += ID_CHARS[b % ID_CHARS.length];
  return out;
}

/** Splits a file name at its first dot: ["a", ".page.vqmx"]. */
export function splitAtFirstDot(name: string): [string, string] {
  const at = name.indexOf(".");
  return at < 0 ? [name, ""] : [name.slice(0, at), name.slice(at)];
}

/** The joined path, or "<stem>_<n>.<rest>" beside it while the path exists. */
export async function uniquePath(fs: FileSystem, ...parts: string[]): Promise<string> {
  const path = joinPath(...parts);
  if (!(await fs.exists(path))) return path;
  const dir = dirName(path);
  const [stem, rest] = splitAtFirstDot(baseName(path));
  for (let n = 1; ; n++) {
    const candidate = dir + `${stem}_${n}${rest}`;
    if (!(await fs.exists(candidate))) return candidate;
  }
}

export function validateFileName(name: string): { valid: true } | { valid: false; error: string } {
  if (!/^[A-Za-z]/.test(name)) return { valid: false, error: "must start with an alphabet" };
  if (!/^[A-Za-z0-9_-]+$/.test(name)) return { valid: false, error: "can only contain alphabets, numbers, _, -" };
  return { valid: true };
}

export function sanitizeFileName(name: string): string {
  if (name.trim() === "") return "file_" + randomId();
  const out = name.replace(/[^A-Za-z0-9_-]/g, "_").replace(/_+/g, "_");
  return out === "" ? "file_" + randomId() : out;
}

export function isDataFileOfTestType(path: string): boolean {
  return /\.(web|api|mobile)\.td\.vqmx$/.test(path);
}
