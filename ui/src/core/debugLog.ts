// The encrypted debug log: one OpenSSL "enc" line (AES-256-CBC, EVP_BytesToKey with MD5, "Salted__"
// and an 8-byte salt, Base64) per log text, appended while debug mode is on, and the debug report
// that "Share Debug Logs" attaches.
import { cbc } from "@noble/ciphers/aes.js";
import { md5 } from "@noble/hashes/legacy.js";
import { randomBytes } from "@noble/hashes/utils.js";
import { joinPath } from "./fileSystem";

const SALTED = new TextEncoder().encode("Salted__");
const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

export const DEBUG_LOG_FILE = ".debug-logs";
export const REDACTED = "[redacted]";

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]);
  return btoa(binary);
}

// One call to the random source per 1,024 salts: a call per line costs more than the line's cipher.
let saltPool = new Uint8Array(0);
let saltAt = 0;
function freshSalt(): Uint8Array {
  if (saltAt + 8 > saltPool.length) {
    saltPool = randomBytes(8192);
    saltAt = 0;
  }
  const salt = saltPool.slice(saltAt, saltAt + 8);
  saltPool.fill(0, saltAt, saltAt + 8);
  saltAt += 8;
  return salt;
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** OpenSSL's EVP_BytesToKey with MD5 and one round: 32 key bytes, then 16 IV bytes. */
export function evpBytesToKey(passphrase: Uint8Array, salt: Uint8Array): { key: Uint8Array; iv: Uint8Array } {
  const out = new Uint8Array(48);
  let filled = 0;
  let prev = new Uint8Array(0);
  while (filled < 48) {
    const input = new Uint8Array(prev.length + passphrase.length + salt.length);
    input.set(prev, 0);
    input.set(passphrase, prev.length);
    input.set(salt, prev.length + passphrase.length);
    prev = md5(input);
    out.set(prev.subarray(0, Math.min(prev.length, 48 - filled)), filled);
    filled += prev.length;
  }
  return { key: out.subarray(0, 32), iv: out.subarray(32, 48) };
}

/** The "enc" form of `text`; the salt is random unless given (tests). Throws when encryption fails. */
export function encryptLogLine(text: string, passphrase: string, salt: Uint8Array = freshSalt()): string {
  if (salt.length !== 8) throw new Error("The salt must be 8 bytes");
  const { key, iv } = evpBytesToKey(encoder.encode(passphrase), salt);
  const sealed = cbc(key, iv).encrypt(encoder.encode(text));
  const out = new Uint8Array(16 + sealed.length);
  out.set(SALTED, 0);
  out.set(salt, 8);
  out.set(sealed, 16);
  return bytesToBase64(out);
}

/**
 * `encryptLogLine` for a large text, in CBC pieces with a yield to the event loop between them, so a
 * report of many megabytes never blocks the page for long. The result is the same "enc" form.
 */
export async function encryptLargeText(
  text: string,
  passphrase: string,
  yieldToLoop: () => Promise<void>,
  pieceBytes = 1 << 18,
): Promise<string> {
  const salt = freshSalt();
  const { key, iv } = evpBytesToKey(encoder.encode(passphrase), salt);
  const plain = encoder.encode(text);
  const padded = 16 - (plain.length % 16);
  const out = new Uint8Array(16 + plain.length + padded);
  out.set(SALTED, 0);
  out.set(salt, 8);
  let chain = iv;
  let at = 0;
  const whole = plain.length - (plain.length % 16);
  for (; at + pieceBytes <= whole; at += pieceBytes) {
    const sealed = cbc(key, chain, { disablePadding: true }).encrypt(plain.subarray(at, at + pieceBytes));
    out.set(sealed, 16 + at);
    chain = sealed.slice(sealed.length - 16);
    await yieldToLoop();
  }
  out.set(cbc(key, chain).encrypt(plain.subarray(at)), 16 + at);
  // Base64 in pieces of a multiple of 3 bytes joins without padding in between.
  let b64 = "";
  const step = 3 * (1 << 16);
  for (let i = 0; i < out.length; i += step) {
    b64 += bytesToBase64(out.subarray(i, i + step));
    if (i + step < out.length) await yieldToLoop();
  }
  return b64;
}

/** The text inside an "enc" line; a line that does not decrypt comes back as it is. */
export function decryptLogLine(line: string, passphrase: string): string {
  try {
    const raw = base64ToBytes(line.trim());
    if (raw.length < 32 || (raw.length - 16) % 16 !== 0) return line;
    for (let i = 0; i < 8; i++) if (raw[i] !== SALTED[i]) return line;
    const { key, iv } = evpBytesToKey(encoder.encode(passphrase), raw.subarray(8, 16));
    return decoder.decode(cbc(key, iv).decrypt(raw.subarray(16)));
  } catch {
    return line;
  }
}

// Credentials that companion programs print must not reach a shared report, even encrypted.
const REDACTIONS: [RegExp, string][] = [
  [/(authorization["']?\s*[:=]\s*["']?)[^"'\r\n]*/gi, `$1${REDACTED}`],
  [/((?:access|refresh|id)[_-]?token["']?\s*[:=]\s*["']?)[^"'\s,;&}\]]+/gi, `$1${REDACTED}`],
  [/(--token=)(?:"[^"]*"|'[^']*'|\S+)/g, `$1${REDACTED}`],
  [/\b(Basic|Bearer)\s+[A-Za-z0-9._~+/=-]+/g, `$1 ${REDACTED}`],
];

export function redactLogText(text: string): string {
  let out = text;
  for (const [pattern, replacement] of REDACTIONS) out = out.replace(pattern, replacement);
  return out;
}

/** The file access the debug log needs; `appendTextFile` creates the file when missing. */
export interface DebugLogFiles {
  exists(path: string): Promise<boolean>;
  readTextFile(path: string): Promise<string>;
  appendTextFile(path: string, text: string): Promise<void>;
  mkdir(path: string): Promise<void>;
  remove(path: string): Promise<void>;
  /** The paths of the folder's entries. */
  listDir(path: string): Promise<string[]>;
}

export interface DebugLogOptions {
  files: DebugLogFiles;
  appDataDir: string;
  appCacheDir: string;
  passphrase: () => string;
  /** Lines encrypted between two yields to the event loop. */
  chunkSize?: number;
  yieldToLoop?: () => Promise<void>;
}

/** A folder name made of an outside id: one path segment, or nothing. */
export function isPathSegment(name: string): boolean {
  return name !== "" && name !== "." && name !== ".." && !/[/\\\0]/.test(name);
}

const SEPARATOR = "\n" + "=".repeat(62) + "\n";
const section = (title: string, content: string) => SEPARATOR + title + SEPARATOR + "\n" + content + "\n";

export class DebugLog {
  private queue: Promise<unknown> = Promise.resolve();
  private readonly chunkSize: number;
  private readonly yieldToLoop: () => Promise<void>;

  constructor(private readonly options: DebugLogOptions) {
    this.chunkSize = options.chunkSize ?? 250;
    this.yieldToLoop = options.yieldToLoop ?? (() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  get path(): string {
    return joinPath(this.options.appDataDir, DEBUG_LOG_FILE);
  }

  get targetDir(): string {
    return joinPath(this.options.appDataDir, ".target");
  }

  /** Whole operations run one after another, so appends keep their order and a clear is never overtaken. */
  private serial<T>(work: () => Promise<T>): Promise<T> {
    const next = this.queue.then(work, work);
    this.queue = next.catch(() => undefined);
    return next;
  }

  /** Encrypts each text (redacted) into one line and appends them in one write; lines that fail to encrypt are dropped. */
  async append(texts: readonly string[]): Promise<{ success: true } | { success: false; error: string }> {
    if (texts.length === 0) return { success: true };
    const passphrase = this.options.passphrase();
    let block = "";
    for (let i = 0; i < texts.length; i++) {
      if (i > 0 && i % this.chunkSize === 0) await this.yieldToLoop();
      const text = String(texts[i] ?? "");
      if (text.trim() === "") {
        block += "\n";
        continue;
      }
      try {
        block += encryptLogLine(redactLogText(text), passphrase) + "\n";
      } catch {
        // Never written in clear.
      }
    }
    if (block === "") return { success: true };
    return this.serial(async () => {
      try {
        await this.options.files.mkdir(this.options.appDataDir);
        await this.options.files.appendTextFile(this.path, block);
        return { success: true as const };
      } catch (e) {
        return { success: false as const, error: e instanceof Error ? e.message : String(e) };
      }
    });
  }

  clear(): Promise<void> {
    return this.serial(async () => {
      try {
        if (await this.options.files.exists(this.path)) await this.options.files.remove(this.path);
      } catch (e) {
        console.error("Clearing the debug log failed:", e);
      }
    });
  }

  /** Every line of the log decrypted; undefined when there is no log file. */
  async readLines(): Promise<string[] | undefined> {
    return this.serial(async () => {
      if (!(await this.options.files.exists(this.path))) return undefined;
      const text = await this.options.files.readTextFile(this.path);
      const lines = text.split("\n");
      if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
      const passphrase = this.options.passphrase();
      const out: string[] = [];
      for (let i = 0; i < lines.length; i++) {
        if (i > 0 && i % (this.chunkSize * 4) === 0) await this.yieldToLoop();
        out.push(lines[i] === "" ? "" : decryptLogLine(lines[i], passphrase));
      }
      return out;
    });
  }

  private async folderPart(path: string | undefined, shown: string): Promise<string> {
    let listing = "Folder not present!";
    if (path !== undefined) {
      try {
        const entries = await this.options.files.listDir(path);
        listing = entries.join("\n");
      } catch {
        listing = "Folder not present!";
      }
    }
    return "\n" + `::::: ${shown} :::::` + "\n" + listing + "\n";
  }

  /** The debug report: system facts, the four folders and the decrypted log; empty text without a log file. */
  async collect(systemInfo: string, projectId: string): Promise<string> {
    const lines = await this.readLines().catch(() => undefined);
    if (lines === undefined) return "";
    const { appDataDir, appCacheDir } = this.options;
    const projectDir = isPathSegment(projectId) ? joinPath(this.targetDir, projectId) : undefined;
    const folders = await Promise.all([
      this.folderPart(joinPath(appDataDir, ".dependencies"), joinPath(appDataDir, ".dependencies")),
      this.folderPart(this.targetDir, this.targetDir),
      this.folderPart(projectDir, projectDir ?? this.targetDir + "/" + projectId),
      this.folderPart(appCacheDir || undefined, appCacheDir),
    ]);
    return (
      section("SYSTEM INFO", systemInfo) +
      section("FOLDER INFO", folders.join("\n")) +
      section("LOGS", lines.join("\n"))
    );
  }

  /** The report as one encrypted text, as "Share Debug Logs" attaches it; empty without a log file. */
  async collectEncrypted(systemInfo: string, projectId: string): Promise<string> {
    const report = await this.collect(systemInfo, projectId);
    if (report === "") return "";
    return encryptLargeText(report, this.options.passphrase(), this.yieldToLoop);
  }
}
