// Build-time adjustments for the code editor's library.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

// The range-set comparison reads the old side's open ranges at a position of the new side; after
// a deletion it then reports every colour boundary on screen as changed, and each key redraws them
// all. Mended here until the library does; the build fails once its text moves.
const FAULT = "(dEnd || a.openEnd(end) != b.openEnd(end))";
const MENDED = "(dEnd || a.openEnd(end - dPos) != b.openEnd(end))";

export function mendRange(code: string): string {
  const at = code.indexOf(FAULT);
  if (at < 0 || code.indexOf(FAULT, at + 1) >= 0)
    throw new Error("@codemirror/state changed: check whether RangeSet.compare still needs mending");
  return code.slice(0, at) + MENDED + code.slice(at + FAULT.length);
}

// The key-name table the editor shares with the rich-text editor would become a chunk of its own,
// named in the start chunk's preload map: the editor takes its own copy instead.
const OWN_COPY = "?code-editor";

export function codeMirrorBuild(): Plugin {
  return {
    name: "code-editor-library",
    enforce: "pre",
    async resolveId(source, importer) {
      if (source !== "w3c-keyname" || !importer || !/[\\/]@codemirror[\\/]view[\\/]/.test(importer)) return null;
      const found = await this.resolve(source, importer, { skipSelf: true });
      return found ? { ...found, id: found.id + OWN_COPY } : null;
    },
    load(id) {
      return id.endsWith(OWN_COPY) ? readFileSync(id.slice(0, -OWN_COPY.length), "utf8") : null;
    },
    transform(code, id) {
      if (!/[\\/]@codemirror[\\/]state[\\/]dist[\\/]index\.js$/.test(id)) return null;
      return { code: mendRange(code), map: null };
    },
  };
}
