// WebKit keeps every script's source for as long as the page lives, at one byte a character only
// while the whole script stays within Latin-1: one arrow in a raw template doubled the start
// script's share of the web process.
import path from "node:path";
import { build, type Rolldown } from "vite";
import { expect, test } from "vitest";

const ui = path.resolve(__dirname, "..");

test("every script chunk of the app's build stays within Latin-1", async () => {
  const result = (await build({
    root: ui,
    configFile: path.join(ui, "vite.config.ts"),
    logLevel: "silent",
    build: { write: false },
  })) as Rolldown.RolldownOutput | Rolldown.RolldownOutput[];
  const chunks = [result]
    .flat()
    .flatMap((r) => r.output)
    .filter((o): o is Rolldown.OutputChunk => o.type === "chunk");
  expect(chunks.length).toBeGreaterThan(10);
  const wide = chunks
    .map((c) => ({ file: c.fileName, first: [...c.code].find((ch) => ch.codePointAt(0)! > 0xff) }))
    .filter((c) => c.first !== undefined);
  expect(wide).toEqual([]);
});
