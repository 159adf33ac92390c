// The texts this app wrote lately, by path: a watcher that sees one of them on disk knows the
// change came from the app itself (a saved recording, the reuse suggestions, a generation), not
// from another program.
const LIMIT = 64;
const written: { path: string; text: string }[] = [];

export function noteOwnWrite(path: string, text: string): void {
  const at = written.findIndex((w) => w.path === path && w.text === text);
  if (at >= 0) written.splice(at, 1);
  written.push({ path, text });
  if (written.length > LIMIT) written.shift();
}

export const isOwnWrite = (path: string, text: string): boolean =>
  written.some((w) => w.path === path && w.text === text);
