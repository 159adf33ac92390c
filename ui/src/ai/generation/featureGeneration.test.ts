import { expect, test } from "vitest";
import { MemoryFileSystem } from "../../core/memoryFileSystem";
import { ProjectFs } from "../../core/projectFs";
import { historyDigests } from "./featureGeneration";

const testFile = (summary: string) =>
  `>>summary: ${summary}\n>>priority: 1\n\n^^detailed_steps\nOpen --> Opens\n^^\n\n`;

test("digests of the existing tests: read side by side, sorted by file name, unreadable files left out", async () => {
  const fs = new MemoryFileSystem();
  const names = Array.from({ length: 150 }, (_, i) => `t${String(149 - i).padStart(3, "0")}.web.tc.vqmx`);
  for (const name of names) fs.put(`/p/test/f/${name}`, testFile(`Summary of ${name}`));
  const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: {} as never });
  const digests = await historyDigests(pfs, [...names.map((n) => `/p/test/f/${n}`), "/p/test/f/gone.web.tc.vqmx"]);
  expect(digests).toHaveLength(150);
  expect(digests[0]).toContain("[[SUMMARY]]Summary of t000.web.tc.vqmx[[SUMMARY]]");
  expect(digests[149]).toContain("[[SUMMARY]]Summary of t149.web.tc.vqmx[[SUMMARY]]");
  expect(digests[0]).toContain("[[STEPS]]1. Open\nOpens[[STEPS]]");
});
