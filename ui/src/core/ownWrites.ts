// The texts this app wrote lately, by path: a watcher that sees one of them on disk knows the
// change came from the app itself (a saved recording, the reuse suggestions, a generation), not
// from another program. Kept as length and hash: a large file costs no memory here.
const LIMIT = 64;
const written: string[] = [];

function fingerprint(path: string, text: string): string {
  // FNV-1a over the UTF-16 units, two seeds: 64 bits with the length.
  let a = 0x811c9dc5;
  let b = 0x01000193;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995);
  }
  return `${path}\u0000${text.length}:${(a >>> 0).toString(36)}:${(b >>> 0).toString(36)}`;
}

export function noteOwnWrite(path: string, text: string): void {
  const key = fingerprint(path, text);
  const at = written.indexOf(key);
  if (at >= 0) written.splice(at, 1);
  written.push(key);
  if (written.length > LIMIT) written.shift();
}

export const isOwnWrite = (path: string, text: string): boolean => written.includes(fingerprint(path, text));
