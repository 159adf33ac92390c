// AES-256 key schedules in the word layout of noble's `unsafe` block functions (little-endian words,
// decryption keys reversed and InvMixColumns-adjusted), written into arrays the caller reuses: every
// debug-log line has a key of its own, and noble's expansion allocates and validates on each call.

const SBOX = new Uint8Array(256);
const xtime = (b: number): number => ((b << 1) ^ (b & 0x80 ? 0x1b : 0)) & 0xff;

function gfMul(a: number, b: number): number {
  let r = 0;
  for (; b > 0; b >>= 1, a = xtime(a)) if (b & 1) r ^= a;
  return r;
}

{
  // Walks the field by powers of 3 and their inverses; the affine map of each inverse gives the box.
  let p = 1;
  let q = 1;
  do {
    p = p ^ xtime(p);
    q ^= q << 1;
    q ^= q << 2;
    q ^= q << 4;
    q &= 0xff;
    if (q & 0x80) q ^= 0x09;
    const rot = (x: number, s: number) => ((x << s) | (x >> (8 - s))) & 0xff;
    SBOX[p] = q ^ rot(q, 1) ^ rot(q, 2) ^ rot(q, 3) ^ rot(q, 4) ^ 0x63;
  } while (p !== 1);
  SBOX[0] = 0x63;
}

// InvMixColumns of one byte lane, for each of the four lanes of a word.
const IM = Array.from({ length: 4 }, () => new Uint32Array(256));
for (let b = 0; b < 256; b++) {
  const w = ((gfMul(b, 11) << 24) | (gfMul(b, 13) << 16) | (gfMul(b, 9) << 8) | gfMul(b, 14)) >>> 0;
  for (let lane = 0; lane < 4; lane++)
    IM[lane][b] = lane === 0 ? w : ((w << (8 * lane)) | (w >>> (32 - 8 * lane))) >>> 0;
}
const [IM0, IM1, IM2, IM3] = IM;

const subWord = (t: number): number =>
  SBOX[t & 0xff] | (SBOX[(t >>> 8) & 0xff] << 8) | (SBOX[(t >>> 16) & 0xff] << 16) | (SBOX[t >>> 24] << 24);

/** The 60 round-key words of the 32-byte `key` into `xk`. */
export function expandKey256Into(key: Uint8Array, xk: Uint32Array): void {
  for (let i = 0; i < 8; i++) {
    const p = i * 4;
    xk[i] = key[p] | (key[p + 1] << 8) | (key[p + 2] << 16) | (key[p + 3] << 24);
  }
  let rcon = 1;
  for (let i = 8; i < 60; i++) {
    let t = xk[i - 1];
    if ((i & 7) === 0) {
      t = subWord((t << 24) | (t >>> 8)) ^ rcon;
      rcon = xtime(rcon);
    } else if ((i & 7) === 4) {
      t = subWord(t);
    }
    xk[i] = xk[i - 8] ^ t;
  }
}

/** The decryption schedule of `key` into `xk`; `scratch` (60 words) holds the forward one meanwhile. */
export function expandDecKey256Into(key: Uint8Array, xk: Uint32Array, scratch: Uint32Array): void {
  expandKey256Into(key, scratch);
  for (let i = 0; i < 60; i += 4) for (let j = 0; j < 4; j++) xk[i + j] = scratch[56 - i + j];
  scratch.fill(0);
  for (let i = 4; i < 56; i++) {
    const x = xk[i];
    xk[i] = IM0[x & 0xff] ^ IM1[(x >>> 8) & 0xff] ^ IM2[(x >>> 16) & 0xff] ^ IM3[x >>> 24];
  }
}
