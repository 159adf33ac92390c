// The start page is the one file the build takes as it is written: a name in it that no longer
// exists is left as it stands and fails in the window (the boot screen's logo did).
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { expect, test } from "vitest";

const ui = path.resolve(__dirname, "..");

test("every file the start page names exists in the sources or the public folder", () => {
  const html = readFileSync(path.join(ui, "index.html"), "utf8");
  const named = [...html.matchAll(/\b(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
  expect(named.length).toBeGreaterThan(2);
  const missing = named.filter((ref) => {
    const rel = ref.replace(/^\.?\//, "");
    return !existsSync(path.join(ui, rel)) && !existsSync(path.join(ui, "public", rel));
  });
  expect(missing).toEqual([]);
});
