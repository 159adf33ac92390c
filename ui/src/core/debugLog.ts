// The encrypted debug log: one OpenSSL "enc" line (AES-256-CBC, EVP_BytesToKey with MD5, "Salted__"
// and an 8-byte salt, Base64) per log text, appended while debug mode is on, and the debug report
// that "Share Debug Logs" attaches.
import { cbc, unsafe as aes } from "@noble/ciphers/aes.js";
import { randomBytes } from "@noble/hashes/utils.js";
import { expandDecKey256Into, expandKey256Into } from "./aesSchedule";
import { joinPath } from "./fileSystem";
import { isPathSegment } from "./pathSegment";
import { REDACTED, redactLogText } from "./redact";

export { REDACTED, isPathSegment, redactLogText };

const SALTED = new TextEncoder().encode("Salted__");
const encoder = new TextEncoder();
// A leading byte-order mark is part of a line's text.
const decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

export const DEBUG_LOG_FILE = ".debug-logs";

const B64 = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const ascii = new TextDecoder();

/** Base64 (with padding) of the first `n` bytes of `bytes` into `out` from `at`; the end in `out`. */
function base64Into(bytes: Uint8Array, n: number, out: Uint8Array, at: number): number {
  let o = at;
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
  return o;
}

/** Base64 written as ASCII bytes and read back as text: no string per byte. */
function bytesToBase64(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  base64Into(bytes, bytes.length, out, 0);
  return ascii.decode(out);
}

// One call to the random source per 1,024 salts: a call per line costs more than the line's cipher.
let saltPool = new Uint8Array(0);
let saltAt = 0;
/** Eight fresh salt bytes into `out` from `at`; the pool's copy is wiped. */
function takeSalt(out: Uint8Array, at: number): void {
  if (saltAt + 8 > saltPool.length) {
    saltPool = randomBytes(8192);
    saltAt = 0;
  }
  for (let i = 0; i < 8; i++) {
    out[at + i] = saltPool[saltAt + i];
    saltPool[saltAt + i] = 0;
  }
  saltAt += 8;
}

function freshSalt(): Uint8Array {
  const salt = new Uint8Array(8);
  takeSalt(salt, 0);
  return salt;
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

/** EVP_BytesToKey into `derived`, over `saltLen` salt bytes of `salt` from `saltAt`. */
function deriveInto(passphrase: Uint8Array, salt: Uint8Array, saltAt = 0, saltLen = salt.length - saltAt): void {
  const n = passphrase.length + saltLen;
  for (let at = 0; at < 48; at += 16) {
    const prev = at === 0 ? 0 : 16;
    const buf = scratchFor(prev + n);
    for (let i = 0; i < prev; i++) buf[i] = derived[at - 16 + i];
    buf.set(passphrase, prev);
    const s = prev + passphrase.length;
    for (let i = 0; i < saltLen; i++) buf[s + i] = salt[saltAt + i];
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

// CBC over noble's block functions with key schedules of our own, in place in one reused line
// buffer: `cbc()` and noble's expansion validate, copy and allocate per call, which for lines of a
// hundred bytes costs several times the cipher itself. Word access needs a little-endian host;
// elsewhere the plain `cbc()` is used.
const LITTLE_ENDIAN = new Uint8Array(Uint32Array.of(1).buffer)[0] === 1;

const le32 = (b: Uint8Array, at: number): number =>
  (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

// "Salted__", the salt and the cipher text of the line at hand.
let lineBuf = new Uint8Array(4096);
let lineWords = new Uint32Array(lineBuf.buffer);
let lineBody = lineBuf.subarray(16);
const lineKeys = new Uint32Array(60);
const keyScratch = new Uint32Array(60);

function lineFor(bytes: number): void {
  if (lineBuf.length >= bytes) return;
  lineBuf = new Uint8Array(Math.max(bytes + 15 - ((bytes + 15) % 16), 2 * lineBuf.length));
  lineWords = new Uint32Array(lineBuf.buffer);
  lineBody = lineBuf.subarray(16);
}

/** Seals `text` into `lineBuf` in the "enc" form; the byte length. */
function sealLine(text: string, passphrase: Uint8Array, salt: Uint8Array | undefined): number {
  lineFor(32 + 3 * text.length);
  lineBuf.set(SALTED, 0);
  if (salt) lineBuf.set(salt, 8);
  else takeSalt(lineBuf, 8);
  deriveInto(passphrase, lineBuf, 8, 8);
  try {
    if (!LITTLE_ENDIAN) {
      const sealed = cbc(derivedKey, derivedIv).encrypt(encoder.encode(text));
      lineFor(16 + sealed.length);
      lineBuf.set(sealed, 16);
      return 16 + sealed.length;
    }
    const { written } = encoder.encodeInto(text, lineBody);
    const padded = written - (written % 16) + 16;
    lineBuf.fill(padded - written, 16 + written, 16 + padded);
    expandKey256Into(derivedKey, lineKeys);
    const w = lineWords;
    let s0 = le32(derivedIv, 0);
    let s1 = le32(derivedIv, 4);
    let s2 = le32(derivedIv, 8);
    let s3 = le32(derivedIv, 12);
    for (let i = 4, end = 4 + padded / 4; i < end; i += 4) {
      const r = aes.encrypt(lineKeys, s0 ^ w[i], s1 ^ w[i + 1], s2 ^ w[i + 2], s3 ^ w[i + 3]);
      w[i] = s0 = r.s0;
      w[i + 1] = s1 = r.s1;
      w[i + 2] = s2 = r.s2;
      w[i + 3] = s3 = r.s3;
    }
    return 16 + padded;
  } finally {
    derived.fill(0);
    lineKeys.fill(0);
  }
}

const B64_INDEX = new Int8Array(128).fill(-1);
B64.forEach((c, i) => (B64_INDEX[c] = i));

/** The bytes of Base64 `text` (or its part `[from, to)`) into `lineBuf`; -1 when it is not Base64. ASCII white space is skipped, as `atob` does. */
function unbase64Line(text: string, from = 0, to = text.length): number {
  lineFor(16 + Math.ceil(((to - from) * 3) / 4));
  let acc = 0;
  let bits = 0;
  let n = 0;
  let padding = false;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c === 32 || c === 9 || c === 10 || c === 12 || c === 13) continue;
    if (c === 61) {
      padding = true;
      continue;
    }
    const v = c < 128 ? B64_INDEX[c] : -1;
    if (v < 0 || padding) return -1;
    acc = ((acc << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      lineBuf[n++] = (acc >>> bits) & 0xff;
    }
  }
  return n;
}

/** Whether `b[from, to)` is well-formed UTF-8, as a fatal `TextDecoder` would take it. */
function isUtf8(b: Uint8Array, from: number, to: number): boolean {
  let i = from;
  while (i < to) {
    const c = b[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    let need: number;
    let lo = 0x80;
    let hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) need = 1;
    else if (c >= 0xe0 && c <= 0xef) {
      need = 2;
      if (c === 0xe0) lo = 0xa0;
      else if (c === 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      need = 3;
      if (c === 0xf0) lo = 0x90;
      else if (c === 0xf4) hi = 0x8f;
    } else return false;
    if (i + need >= to) return false;
    if (b[i + 1] < lo || b[i + 1] > hi) return false;
    for (let k = 2; k <= need; k++) if (b[i + k] < 0x80 || b[i + k] > 0xbf) return false;
    i += need + 1;
  }
  return true;
}

/**
 * Opens the "enc" bytes in `lineBuf` (`n` of them) in place: the length of the plain UTF-8 text,
 * which starts at byte 16, or -1 when they do not decrypt to UTF-8.
 */
function openLineBytes(n: number, passphrase: Uint8Array): number {
  if (n < 32 || (n - 16) % 16 !== 0) return -1;
  for (let i = 0; i < 8; i++) if (lineBuf[i] !== SALTED[i]) return -1;
  deriveInto(passphrase, lineBuf, 8, 8);
  try {
    if (!LITTLE_ENDIAN) {
      lineBuf.set(cbc(derivedKey, derivedIv, { disablePadding: true }).decrypt(lineBuf.subarray(16, n)), 16);
    } else {
      expandDecKey256Into(derivedKey, lineKeys, keyScratch);
      const w = lineWords;
      let c0 = le32(derivedIv, 0);
      let c1 = le32(derivedIv, 4);
      let c2 = le32(derivedIv, 8);
      let c3 = le32(derivedIv, 12);
      for (let i = 4, end = n / 4; i < end; i += 4) {
        const x0 = w[i];
        const x1 = w[i + 1];
        const x2 = w[i + 2];
        const x3 = w[i + 3];
        const r = aes.decrypt(lineKeys, x0, x1, x2, x3);
        w[i] = r.s0 ^ c0;
        w[i + 1] = r.s1 ^ c1;
        w[i + 2] = r.s2 ^ c2;
        w[i + 3] = r.s3 ^ c3;
        c0 = x0;
        c1 = x1;
        c2 = x2;
        c3 = x3;
      }
    }
  } finally {
    derived.fill(0);
    lineKeys.fill(0);
  }
  const pad = lineBuf[n - 1];
  let bad = pad < 1 || pad > 16;
  for (let i = n - pad; !bad && i < n; i++) bad = lineBuf[i] !== pad;
  if (bad || !isUtf8(lineBuf, 16, n - pad)) {
    lineBuf.fill(0, 16, n);
    return -1;
  }
  return n - pad - 16;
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
export function encryptLogLine(text: string, passphrase: string, salt?: Uint8Array): string {
  if (salt !== undefined && salt.length !== 8) throw new Error("The salt must be 8 bytes");
  const n = sealLine(text, passphraseOf(passphrase), salt); // may grow `lineBuf`
  return bytesToBase64(lineBuf.subarray(0, n));
}

// The log lines of one append, as Base64 bytes and line breaks, turned into text once.
let blockBuf = new Uint8Array(1 << 16);

/**
 * The log lines of `texts` (each redacted and encrypted, then "\n"; a blank text is a blank line),
 * as the file receives them. A text that fails to encrypt is dropped, never written in clear.
 */
export function encryptLogBlock(texts: readonly string[], passphrase: string): string {
  let pass: Uint8Array;
  try {
    pass = passphraseOf(passphrase);
  } catch {
    return "";
  }
  let at = 0;
  for (const item of texts) {
    const text = String(item ?? "");
    let line = -1;
    if (text.trim() !== "") {
      try {
        line = sealLine(redactLogText(text), pass, undefined);
      } catch {
        continue;
      }
    }
    const need = at + (line < 0 ? 1 : Math.ceil(line / 3) * 4 + 1);
    if (blockBuf.length < need) {
      const grown = new Uint8Array(Math.max(need, 2 * blockBuf.length));
      grown.set(blockBuf.subarray(0, at));
      blockBuf = grown;
    }
    if (line >= 0) at = base64Into(lineBuf, line, blockBuf, at);
    blockBuf[at++] = 10;
  }
  return ascii.decode(blockBuf.subarray(0, at));
}

// Long work yields to the event loop once this much time has passed, so the page never waits long
// on a slow machine and a fast one does not yield more often than it needs.
const SLICE_MS = 8;

/**
 * `encryptLogLine` for a large text, in CBC pieces with a yield to the event loop between them, so a
 * report of many megabytes never blocks the page for long. The result is the same "enc" form.
 */
export function encryptLargeText(
  text: string,
  passphrase: string,
  yieldToLoop: () => Promise<void>,
  pieceBytes = 1 << 16,
): Promise<string> {
  return encryptTextParts([text], passphrase, yieldToLoop, pieceBytes);
}

/**
 * One "enc" text written a piece at a time: bytes and texts go in, whole CBC blocks are sealed in
 * place and turned into Base64 once a piece is full, so no copy of the whole plain text is ever held
 * and the buffers are reused (large short-lived buffers per piece keep the collector busy).
 */
class EncStream {
  private buf: Uint8Array;
  private words: Uint32Array;
  private n = 0;
  private readonly key: Uint8Array;
  private readonly xk = new Uint32Array(60);
  private chain: Uint8Array;
  private c0: number;
  private c1: number;
  private c2: number;
  private c3: number;
  // The Base64 text as bytes, turned into one string at the end: a string per piece would be
  // copied by the collector until the end, and one beyond the size of a large object is slow to make.
  private out: Uint8Array;
  private outN = 0;
  // Sealed bytes that do not yet fill a Base64 group of three.
  private carry: number[] = [];

  constructor(
    passphrase: Uint8Array,
    private readonly piece: number,
  ) {
    const salt = freshSalt();
    const { key, iv } = evpBytesToKey(passphrase, salt);
    this.key = key;
    this.chain = iv;
    expandKey256Into(key, this.xk);
    this.c0 = le32(iv, 0);
    this.c1 = le32(iv, 4);
    this.c2 = le32(iv, 8);
    this.c3 = le32(iv, 12);
    this.buf = new Uint8Array(2 * piece + 64);
    this.words = new Uint32Array(this.buf.buffer);
    this.out = new Uint8Array(Math.ceil((2 * piece + 64) / 3) * 4 + 32);
    const head = new Uint8Array(16);
    head.set(SALTED, 0);
    head.set(salt, 8);
    this.outN = base64Into(head, 15, this.out, 0);
    this.carry = [head[15]];
  }

  private room(len: number): void {
    if (this.n + len + 16 <= this.buf.length) return;
    const grown = new Uint8Array(Math.max(2 * this.buf.length, this.n + len + 16 + 15) & ~15);
    grown.set(this.buf.subarray(0, this.n));
    this.buf.fill(0);
    this.buf = grown;
    this.words = new Uint32Array(grown.buffer);
  }

  /** Appends `text` (of `cutText`) as UTF-8. */
  text(text: string): void {
    this.room(3 * text.length);
    this.n += encoder.encodeInto(text, this.buf.subarray(this.n)).written;
  }

  bytes(src: Uint8Array, from: number, to: number): void {
    this.room(to - from);
    const buf = this.buf;
    let o = this.n;
    for (let i = from; i < to; i++) buf[o++] = src[i];
    this.n = o;
  }

  byte(b: number): void {
    this.room(1);
    this.buf[this.n++] = b;
  }

  /** Seals `buf[0, len)` (whole blocks) in place, continuing the chain. */
  private sealInPlace(len: number): void {
    if (!LITTLE_ENDIAN) {
      const sealed = cbc(this.key, this.chain, { disablePadding: true }).encrypt(this.buf.subarray(0, len));
      this.buf.set(sealed, 0);
      this.chain = sealed.slice(len - 16);
      return;
    }
    const w = this.words;
    const xk = this.xk;
    let { c0, c1, c2, c3 } = this;
    for (let i = 0, end = len / 4; i < end; i += 4) {
      const r = aes.encrypt(xk, c0 ^ w[i], c1 ^ w[i + 1], c2 ^ w[i + 2], c3 ^ w[i + 3]);
      w[i] = c0 = r.s0;
      w[i + 1] = c1 = r.s1;
      w[i + 2] = c2 = r.s2;
      w[i + 3] = c3 = r.s3;
    }
    this.c0 = c0;
    this.c1 = c1;
    this.c2 = c2;
    this.c3 = c3;
  }

  /** Base64 of the carried bytes and `buf[0, len)` into `out`, but for a last group short of three. */
  private emit(len: number): void {
    const need = this.outN + Math.ceil((len + 3) / 3) * 4 + 8;
    if (this.out.length < need) {
      const grown = new Uint8Array(Math.max(need, 2 * this.out.length));
      grown.set(this.out.subarray(0, this.outN));
      this.out = grown;
    }
    let from = 0;
    if (this.carry.length > 0) {
      while (this.carry.length < 3 && from < len) this.carry.push(this.buf[from++]);
      if (this.carry.length < 3) return;
      this.outN = base64Into(Uint8Array.from(this.carry), 3, this.out, this.outN);
      this.carry = [];
    }
    const whole = from + Math.floor((len - from) / 3) * 3;
    this.outN = base64Into(this.buf.subarray(from, whole), whole - from, this.out, this.outN);
    for (let i = whole; i < len; i++) this.carry.push(this.buf[i]);
  }

  /** Seals the whole blocks held once a piece is full; whether it did. */
  flush(): boolean {
    if (this.n < this.piece) return false;
    const whole = this.n - (this.n % 16);
    this.sealInPlace(whole);
    this.emit(whole);
    this.buf.copyWithin(0, whole, this.n);
    this.n -= whole;
    this.buf.fill(0, this.n, whole + this.n);
    return true;
  }

  /** The whole "enc" text, padded; the stream is spent. */
  finish(): string {
    const pad = 16 - (this.n % 16);
    this.buf.fill(pad, this.n, this.n + pad);
    this.n += pad;
    this.sealInPlace(this.n);
    this.emit(this.n);
    this.buf.fill(0);
    this.key.fill(0);
    this.xk.fill(0);
    if (this.carry.length > 0)
      this.outN = base64Into(Uint8Array.from(this.carry), this.carry.length, this.out, this.outN);
    return ascii.decode(this.out.subarray(0, this.outN));
  }
}

/** `text` in slices of at most 16,384 UTF-16 units, never between the two halves of a pair. */
function* cutText(text: string): Generator<string> {
  if (text.length <= 1 << 14) {
    yield text;
    return;
  }
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + (1 << 14));
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
    yield text.slice(at, end);
    at = end;
  }
}

/** Yields to the event loop when `SLICE_MS` has passed since it last did. */
function slicer(yieldToLoop: () => Promise<void>): () => Promise<void> | undefined {
  let last = performance.now();
  return () => {
    if (performance.now() - last < SLICE_MS) return undefined;
    return yieldToLoop().then(() => {
      last = performance.now();
    });
  };
}

/**
 * `encryptLargeText` of the parts joined, without ever holding the joined text: the parts are
 * encoded, sealed and turned into Base64 a piece at a time.
 */
export async function encryptTextParts(
  parts: Iterable<string>,
  passphrase: string,
  yieldToLoop: () => Promise<void>,
  pieceBytes = 1 << 16,
): Promise<string> {
  const stream = new EncStream(passphraseOf(passphrase), pieceBytes);
  const pause = slicer(yieldToLoop);
  for (const part of parts) {
    for (const piece of cutText(part)) {
      stream.text(piece);
      if (stream.flush()) await pause();
    }
  }
  return stream.finish();
}

/** The text inside an "enc" line; a line that does not decrypt comes back as it is. */
export function decryptLogLine(line: string, passphrase: string): string {
  try {
    const n = unbase64Line(line);
    const len = n < 0 ? -1 : openLineBytes(n, passphraseOf(passphrase));
    if (len < 0) return line;
    const text = decoder.decode(lineBuf.subarray(16, 16 + len));
    lineBuf.fill(0, 16, 16 + len);
    return text;
  } catch {
    return line;
  }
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

type AppendResult = { success: true } | { success: false; error: string };
interface AppendBatch {
  blocks: string[];
  done: Promise<AppendResult>;
}

const SEPARATOR = "\n" + "=".repeat(62) + "\n";
const section = (title: string, content: string) => SEPARATOR + title + SEPARATOR + "\n" + content + "\n";

export class DebugLog {
  private queue: Promise<unknown> = Promise.resolve();
  private folderMade = false;
  private openBatch: AppendBatch | null = null;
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
    // Later appends must not join a batch queued before this work.
    this.openBatch = null;
    const next = this.queue.then(work, work);
    this.queue = next.catch(() => undefined);
    return next;
  }

  /** Encrypts each text (redacted) into one line and appends them in one write; lines that fail to encrypt are dropped. */
  async append(texts: readonly string[]): Promise<AppendResult> {
    if (texts.length === 0) return { success: true };
    const passphrase = this.options.passphrase();
    let block = "";
    for (let i = 0; i < texts.length; i += this.chunkSize) {
      if (i > 0) await this.yieldToLoop();
      block += encryptLogBlock(texts.length <= this.chunkSize ? texts : texts.slice(i, i + this.chunkSize), passphrase);
    }
    if (block === "") return { success: true };
    // Appends that arrive while a write is under way go out together in the next one.
    if (this.openBatch) {
      this.openBatch.blocks.push(block);
      return this.openBatch.done;
    }
    const batch: AppendBatch = { blocks: [block], done: Promise.resolve({ success: true }) };
    batch.done = this.serial(async () => {
      if (this.openBatch === batch) this.openBatch = null;
      const text = batch.blocks.length === 1 ? batch.blocks[0] : batch.blocks.join("");
      batch.blocks = [];
      const { files, appDataDir } = this.options;
      try {
        if (this.folderMade) {
          // The folder once made may have gone since: one more try after making it again.
          await files.appendTextFile(this.path, text).catch(async () => {
            await files.mkdir(appDataDir);
            await files.appendTextFile(this.path, text);
          });
        } else {
          await files.mkdir(appDataDir);
          this.folderMade = true;
          await files.appendTextFile(this.path, text);
        }
        return { success: true as const };
      } catch (e) {
        return { success: false as const, error: e instanceof Error ? e.message : String(e) };
      }
    });
    this.openBatch = batch;
    return batch.done;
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
      let last = performance.now();
      // Line by line rather than one split of the whole file, which blocks on a large log.
      for (let at = 0, i = 1; at < text.length; i++) {
        let end = text.indexOf("\n", at);
        if (end < 0) end = text.length;
        out.push(end === at ? "" : decryptLogLine(text.slice(at, end), passphrase));
        at = end + 1;
        if ((i & 63) === 0 && performance.now() - last >= SLICE_MS) {
          await this.yieldToLoop();
          last = performance.now();
        }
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
    return (await this.reportHead(systemInfo, projectId)) + lines.join("\n") + "\n";
  }

  /** The report up to its log lines. */
  private async reportHead(systemInfo: string, projectId: string): Promise<string> {
    const { appDataDir, appCacheDir } = this.options;
    const projectDir = isPathSegment(projectId) ? joinPath(this.targetDir, projectId) : undefined;
    const folders = await Promise.all([
      this.folderPart(joinPath(appDataDir, ".dependencies"), joinPath(appDataDir, ".dependencies")),
      this.folderPart(this.targetDir, this.targetDir),
      this.folderPart(projectDir, projectDir ?? this.targetDir + "/" + projectId),
      this.folderPart(appCacheDir || undefined, appCacheDir),
    ]);
    // section("LOGS", the lines joined by "\n") without its content and final line break.
    return (
      section("SYSTEM INFO", systemInfo) +
      section("FOLDER INFO", folders.join("\n")) +
      SEPARATOR +
      "LOGS" +
      SEPARATOR +
      "\n"
    );
  }

  /**
   * The report (as `collect` builds it) as one encrypted text, as "Share Debug Logs" attaches it;
   * empty without a log file. Each line is decrypted straight into the report's cipher stream, so
   * no text per line is made.
   */
  async collectEncrypted(systemInfo: string, projectId: string): Promise<string> {
    const text = await this.serial(async () =>
      (await this.options.files.exists(this.path)) ? this.options.files.readTextFile(this.path) : undefined,
    ).catch(() => undefined);
    if (text === undefined) return "";
    const passphrase = passphraseOf(this.options.passphrase());
    const stream = new EncStream(passphrase, 1 << 16);
    const pause = slicer(this.yieldToLoop);
    stream.text(await this.reportHead(systemInfo, projectId));
    for (let at = 0, i = 0; at < text.length; i++) {
      let end = text.indexOf("\n", at);
      if (end < 0) end = text.length;
      if (i > 0) stream.byte(10);
      if (end > at) {
        const n = unbase64Line(text, at, end);
        const len = n < 0 ? -1 : openLineBytes(n, passphrase);
        if (len >= 0) {
          stream.bytes(lineBuf, 16, 16 + len);
          lineBuf.fill(0, 16, 16 + len);
        } else {
          for (const piece of cutText(text.slice(at, end))) stream.text(piece);
        }
      }
      at = end + 1;
      if (stream.flush()) await pause();
    }
    stream.byte(10);
    return stream.finish();
  }
}
