// What the app's build puts in the scripts the page keeps for as long as it lives.
import path from "node:path";
import { build, type Rolldown } from "vite";
import { beforeAll, expect, test } from "vitest";

const ui = path.resolve(__dirname, "..");
let chunks: Rolldown.OutputChunk[] = [];
let page = "";

beforeAll(async () => {
  const result = (await build({
    root: ui,
    configFile: path.join(ui, "vite.config.ts"),
    logLevel: "silent",
    build: { write: false },
  })) as Rolldown.RolldownOutput | Rolldown.RolldownOutput[];
  const output = [result].flat().flatMap((r) => r.output);
  chunks = output.filter((o): o is Rolldown.OutputChunk => o.type === "chunk");
  const html = output.find((o) => o.type === "asset" && o.fileName === "index.html") as Rolldown.OutputAsset;
  page = String(html.source);
});

// WebKit holds a script's source at one byte a character only while all of it is within
// Latin-1: one arrow in a raw template doubled the start script's share of the web process.
test("every script chunk stays within Latin-1", () => {
  expect(chunks.length).toBeGreaterThan(10);
  const wide = chunks
    .map((c) => ({ file: c.fileName, first: [...c.code].find((ch) => ch.codePointAt(0)! > 0xff) }))
    .filter((c) => c.first !== undefined);
  expect(wide).toEqual([]);
});

// The cipher builds its lookup tables (1.3 MB) when its module loads; only writing the debug
// log needs them.
test("the start script and what it imports leave out the debug log's cipher", () => {
  const byName = new Map(chunks.map((c) => [c.fileName, c]));
  const start = chunks.filter((c) => c.isEntry);
  expect(start.length).toBe(1);
  const loaded = new Set<Rolldown.OutputChunk>();
  const visit = (c: Rolldown.OutputChunk) => {
    if (loaded.has(c)) return;
    loaded.add(c);
    for (const name of c.imports) visit(byName.get(name)!);
  };
  start.forEach(visit);
  const modules = [...loaded].flatMap((c) => c.moduleIds);
  expect(modules.some((id) => id.includes("/src/workspace/"))).toBe(true);
  expect(modules.filter((id) => id.includes("@noble/ciphers"))).toEqual([]);
});

// The native side answers one request at a time: a stylesheet named after the start script waits
// for all of it, and the loading screen paints only then.
test("the page asks for its stylesheets before its start script", () => {
  const firstScript = page.search(/<script\b/);
  const sheets = [...page.matchAll(/<link rel="stylesheet"/g)].map((m) => m.index);
  expect(firstScript).toBeGreaterThan(0);
  expect(sheets.length).toBeGreaterThan(0);
  expect(sheets.filter((at) => at > firstScript)).toEqual([]);
});
