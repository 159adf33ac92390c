// The encrypted debug log: one OpenSSL "enc" line (AES-256-CBC, EVP_BytesToKey with MD5, "Salted__"
// and an 8-byte salt, Base64) per log text, appended while debug mode is on, and the debug report
// that "Share Debug Logs" attaches.
import { cbc, unsafe as aes } from "@noble/ciphers/aes.js";
import { randomBytes } from "@noble/hashes/utils.js";
import { joinPath } from "./fileSystem";

const SALTED = new TextEncoder().encode("Salted__");
const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

export const DEBUG_LOG_FILE = ".debug-logs";
export const REDACTED = "[redacted]";

const B64 = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const ascii = new TextDecoder();

/** Base64 (with padding) written as ASCII bytes and read back as text: no string per byte. */
function bytesToBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = B64[v >>> 18];
    out[o++] = B64[(v >>> 12) & 63];
    out[o++] = B64[(v >>> 6) & 63];
    out[o++] = B64[v & 63];
  }
  if (i < n) {
    const v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    out[o++] = B64[v >>> 18];
    out[o++] = B64[(v >>> 12) & 63];
    out[o++] = i + 1 < n ? B64[(v >>> 6) & 63] : 61;
    out[o++] = 61;
  }
  return ascii.decode(out);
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

// MD5 over reused scratch buffers. Every log line derives its own key from a fresh salt (three
// MD5 blocks); hash objects and typed-array views per call cost more than the line's cipher.
const MD5_K = Int32Array.from({ length: 64 }, (_, i) => Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32) | 0);
const MD5_S = Int32Array.of(7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21);
const md5Words = new Int32Array(16);
let md5Scratch = new Uint8Array(128);

const scratchFor = (len: number): Uint8Array => {
  const padded = Math.ceil((len + 9) / 64) * 64;
  if (md5Scratch.length < padded) md5Scratch = new Uint8Array(padded);
  return md5Scratch;
};

/** MD5 of the first `len` bytes of `buf` into `out` at `at`; `buf` (from `scratchFor`) is padded in place. */
function md5Scratched(buf: Uint8Array, len: number, out: Uint8Array, at: number): void {
  const padded = Math.ceil((len + 9) / 64) * 64;
  buf[len] = 0x80;
  buf.fill(0, len + 1, padded);
  const lo = (len * 8) >>> 0;
  const hi = Math.floor(len / 2 ** 29) >>> 0;
  for (let k = 0; k < 4; k++) {
    buf[padded - 8 + k] = (lo >>> (8 * k)) & 0xff;
    buf[padded - 4 + k] = (hi >>> (8 * k)) & 0xff;
  }
  const W = md5Words;
  let a0 = 0x67452301 | 0;
  let b0 = 0xefcdab89 | 0;
  let c0 = 0x98badcfe | 0;
  let d0 = 0x10325476 | 0;
  for (let off = 0; off < padded; off += 64) {
    for (let j = 0; j < 16; j++) {
      const p = off + j * 4;
      W[j] = buf[p] | (buf[p + 1] << 8) | (buf[p + 2] << 16) | (buf[p + 3] << 24);
    }
    let A = a0;
    let B = b0;
    let C = c0;
    let D = d0;
    for (let i = 0; i < 64; i++) {
      let F: number;
      let g: number;
      if (i < 16) {
        F = (B & C) | (~B & D);
        g = i;
      } else if (i < 32) {
        F = (D & B) | (~D & C);
        g = (5 * i + 1) & 15;
      } else if (i < 48) {
        F = B ^ C ^ D;
        g = (3 * i + 5) & 15;
      } else {
        F = C ^ (B | ~D);
        g = (7 * i) & 15;
      }
      F = (F + A + MD5_K[i] + W[g]) | 0;
      A = D;
      D = C;
      C = B;
      const r = MD5_S[((i >> 4) << 2) | (i & 3)];
      B = (B + ((F << r) | (F >>> (32 - r)))) | 0;
    }
    a0 = (a0 + A) | 0;
    b0 = (b0 + B) | 0;
    c0 = (c0 + C) | 0;
    d0 = (d0 + D) | 0;
  }
  for (let k = 0; k < 4; k++) {
    out[at + k] = (a0 >>> (8 * k)) & 0xff;
    out[at + 4 + k] = (b0 >>> (8 * k)) & 0xff;
    out[at + 8 + k] = (c0 >>> (8 * k)) & 0xff;
    out[at + 12 + k] = (d0 >>> (8 * k)) & 0xff;
  }
}

/** MD5 of `input` (RFC 1321) into `out` at `at`. */
export function md5Into(input: Uint8Array, out: Uint8Array, at = 0): void {
  const buf = scratchFor(input.length);
  buf.set(input, 0);
  md5Scratched(buf, input.length, out, at);
}

// The derived key and IV of the line at hand; only the synchronous line functions use them.
const derived = new Uint8Array(48);
const derivedKey = derived.subarray(0, 32);
const derivedIv = derived.subarray(32, 48);

/** EVP_BytesToKey into `derived`. */
function deriveInto(passphrase: Uint8Array, salt: Uint8Array): void {
  const n = passphrase.length + salt.length;
  for (let at = 0; at < 48; at += 16) {
    const prev = at === 0 ? 0 : 16;
    const buf = scratchFor(prev + n);
    if (prev) buf.set(derived.subarray(at - 16, at), 0);
    buf.set(passphrase, prev);
    buf.set(salt, prev + passphrase.length);
    md5Scratched(buf, prev + n, derived, at);
  }
}

/** OpenSSL's EVP_BytesToKey with MD5 and one round: 32 key bytes, then 16 IV bytes. */
export function evpBytesToKey(passphrase: Uint8Array, salt: Uint8Array): { key: Uint8Array; iv: Uint8Array } {
  deriveInto(passphrase, salt);
  const out = derived.slice();
  derived.fill(0);
  return { key: out.subarray(0, 32), iv: out.subarray(32, 48) };
}

// CBC over noble's block functions: `cbc()` validates, copies and wipes per call, which for
// lines of a hundred bytes costs several times the cipher itself. Word views need a
// little-endian host; elsewhere the plain `cbc()` is used.
const LITTLE_ENDIAN = new Uint8Array(Uint32Array.of(1).buffer)[0] === 1;

const le32 = (b: Uint8Array, at: number): number =>
  (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

/** AES-256-CBC with PKCS#7 padding of `plain` into `out` from byte 16 (`out` is 16 + padded bytes). */
function cbcEncryptInto(key: Uint8Array, iv: Uint8Array, plain: Uint8Array, out: Uint8Array): void {
  const padded = out.length - 16;
  if (!LITTLE_ENDIAN) {
    out.set(cbc(key, iv).encrypt(plain), 16);
    return;
  }
  const body = out.subarray(16);
  body.set(plain, 0);
  body.fill(padded - plain.length, plain.length);
  const w = new Uint32Array(out.buffer, out.byteOffset + 16, padded / 4);
  const xk = aes.expandKeyLE(key);
  let s0 = le32(iv, 0);
  let s1 = le32(iv, 4);
  let s2 = le32(iv, 8);
  let s3 = le32(iv, 12);
  for (let i = 0; i < w.length; i += 4) {
    const r = aes.encrypt(xk, s0 ^ w[i], s1 ^ w[i + 1], s2 ^ w[i + 2], s3 ^ w[i + 3]);
    w[i] = s0 = r.s0;
    w[i + 1] = s1 = r.s1;
    w[i + 2] = s2 = r.s2;
    w[i + 3] = s3 = r.s3;
  }
  xk.fill(0);
}

/** The plain bytes of AES-256-CBC `sealed` (whole blocks) with PKCS#7 padding; throws on bad padding. */
function cbcDecrypt(key: Uint8Array, iv: Uint8Array, sealed: Uint8Array): Uint8Array {
  if (!LITTLE_ENDIAN || sealed.byteOffset % 4 !== 0) return cbc(key, iv).decrypt(sealed);
  if (sealed.length === 0 || sealed.length % 16 !== 0) throw new Error("The cipher text is not whole blocks");
  const c = new Uint32Array(sealed.buffer, sealed.byteOffset, sealed.length / 4);
  const plain = new Uint8Array(sealed.length);
  const p = new Uint32Array(plain.buffer);
  const xk = aes.expandKeyDecLE(key);
  let c0 = le32(iv, 0);
  let c1 = le32(iv, 4);
  let c2 = le32(iv, 8);
  let c3 = le32(iv, 12);
  for (let i = 0; i < c.length; i += 4) {
    const r = aes.decrypt(xk, c[i], c[i + 1], c[i + 2], c[i + 3]);
    p[i] = r.s0 ^ c0;
    p[i + 1] = r.s1 ^ c1;
    p[i + 2] = r.s2 ^ c2;
    p[i + 3] = r.s3 ^ c3;
    c0 = c[i];
    c1 = c[i + 1];
    c2 = c[i + 2];
    c3 = c[i + 3];
  }
  xk.fill(0);
  const pad = plain[plain.length - 1];
  if (pad < 1 || pad > 16) throw new Error("Bad padding");
  for (let i = plain.length - pad; i < plain.length; i++) if (plain[i] !== pad) throw new Error("Bad padding");
  return plain.subarray(0, plain.length - pad);
}

let passphraseText = "";
let passphraseBytes = new Uint8Array(0);
const passphraseOf = (text: string): Uint8Array => {
  if (text !== passphraseText) {
    passphraseText = text;
    passphraseBytes = encoder.encode(text);
  }
  return passphraseBytes;
};

/** The "enc" form of `text`; the salt is random unless given (tests). Throws when encryption fails. */
export function encryptLogLine(text: string, passphrase: string, salt: Uint8Array = freshSalt()): string {
  if (salt.length !== 8) throw new Error("The salt must be 8 bytes");
  deriveInto(passphraseOf(passphrase), salt);
  const plain = encoder.encode(text);
  const out = new Uint8Array(16 + (plain.length - (plain.length % 16)) + 16);
  try {
    cbcEncryptInto(derivedKey, derivedIv, plain, out);
  } finally {
    derived.fill(0);
  }
  out.set(SALTED, 0);
  out.set(salt, 8);
  return bytesToBase64(out);
}

/**
 * `encryptLogLine` for a large text, in CBC pieces with a yield to the event loop between them, so a
 * report of many megabytes never blocks the page for long. The result is the same "enc" form.
 */
export function encryptLargeText(
  text: string,
  passphrase: string,
  yieldToLoop: () => Promise<void>,
  pieceBytes = 1 << 18,
): Promise<string> {
  return encryptTextParts([text], passphrase, yieldToLoop, pieceBytes);
}

/**
 * `encryptLargeText` of the parts joined, without ever holding the joined text: the parts are
 * encoded and sealed a piece at a time (a part is never split, so UTF-8 stays whole).
 */
export async function encryptTextParts(
  parts: Iterable<string>,
  passphrase: string,
  yieldToLoop: () => Promise<void>,
  pieceBytes = 1 << 18,
): Promise<string> {
  const salt = freshSalt();
  const { key, iv } = evpBytesToKey(passphraseOf(passphrase), salt);
  const sealed: Uint8Array[] = [];
  let chain = iv;
  let held: Uint8Array[] = [];
  let heldBytes = 0;
  const seal = async (last: boolean) => {
    const plain = new Uint8Array(heldBytes);
    let at = 0;
    for (const b of held) {
      plain.set(b, at);
      at += b.length;
    }
    if (last) {
      sealed.push(cbc(key, chain).encrypt(plain));
      return;
    }
    const whole = plain.length - (plain.length % 16);
    const piece = cbc(key, chain, { disablePadding: true }).encrypt(plain.subarray(0, whole));
    sealed.push(piece);
    chain = piece.slice(piece.length - 16);
    held = [plain.slice(whole)];
    heldBytes = held[0].length;
    await yieldToLoop();
  };
  let text = "";
  const hold = () => {
    const bytes = encoder.encode(text);
    text = "";
    held.push(bytes);
    heldBytes += bytes.length;
  };
  for (const part of parts) {
    text += part;
    if (text.length < 1 << 15) continue;
    hold();
    if (heldBytes >= pieceBytes) await seal(false);
  }
  hold();
  await seal(true);
  let total = 16;
  for (const b of sealed) total += b.length;
  const out = new Uint8Array(total);
  out.set(SALTED, 0);
  out.set(salt, 8);
  let at = 16;
  for (const b of sealed) {
    out.set(b, at);
    at += b.length;
  }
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
    deriveInto(passphraseOf(passphrase), raw.subarray(8, 16));
    try {
      return decoder.decode(cbcDecrypt(derivedKey, derivedIv, raw.subarray(16)));
    } finally {
      derived.fill(0);
    }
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

// Most lines hold none of the words the patterns need; one test spares them four replaces.
const MAY_HOLD_SECRET = /authorization|token|basic|bearer/i;

export function redactLogText(text: string): string {
  if (!MAY_HOLD_SECRET.test(text)) return text;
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
      const passphrase = this.options.passphrase();
      const out: string[] = [];
      // Line by line rather than one split of the whole file, which blocks on a large log.
      for (let at = 0, i = 1; at < text.length; i++) {
        let end = text.indexOf("\n", at);
        if (end < 0) end = text.length;
        out.push(end === at ? "" : decryptLogLine(text.slice(at, end), passphrase));
        at = end + 1;
        if (i % (this.chunkSize * 4) === 0) await this.yieldToLoop();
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
    const parts = await this.reportParts(systemInfo, projectId);
    return parts === undefined ? "" : [...parts].join("");
  }

  /** The report's text in parts (they join to `collect`); undefined without a log file. */
  private async reportParts(systemInfo: string, projectId: string): Promise<Iterable<string> | undefined> {
    const lines = await this.readLines().catch(() => undefined);
    if (lines === undefined) return undefined;
    const { appDataDir, appCacheDir } = this.options;
    const projectDir = isPathSegment(projectId) ? joinPath(this.targetDir, projectId) : undefined;
    const folders = await Promise.all([
      this.folderPart(joinPath(appDataDir, ".dependencies"), joinPath(appDataDir, ".dependencies")),
      this.folderPart(this.targetDir, this.targetDir),
      this.folderPart(projectDir, projectDir ?? this.targetDir + "/" + projectId),
      this.folderPart(appCacheDir || undefined, appCacheDir),
    ]);
    const head = section("SYSTEM INFO", systemInfo) + section("FOLDER INFO", folders.join("\n"));
    return (function* () {
      // section("LOGS", lines joined by "\n"), a line at a time.
      yield head + SEPARATOR + "LOGS" + SEPARATOR + "\n";
      for (let i = 0; i < lines.length; i++) yield i === 0 ? lines[i] : "\n" + lines[i];
      yield "\n";
    })();
  }

  /** The report as one encrypted text, as "Share Debug Logs" attaches it; empty without a log file. */
  async collectEncrypted(systemInfo: string, projectId: string): Promise<string> {
    const parts = await this.reportParts(systemInfo, projectId);
    if (parts === undefined) return "";
    return encryptTextParts(parts, this.options.passphrase(), this.yieldToLoop);
  }
}
