import { bench, describe } from "vitest";
import { type CsvTest, GenerationRun, testsCsv, writePlannedTests } from "../src/core/ai/generation";
import { MemoryFileSystem } from "../src/core/memoryFileSystem";
import { ProjectFs } from "../src/core/projectFs";

const steps = Array.from({ length: 8 }, (_, i) => ({
  action: `Step ${i}, with "quotes"`,
  expectedResult: `Result\n${i}`,
}));
const tests: CsvTest[] = Array.from({ length: 2000 }, (_, i) => ({
  path: `/p/test/login/t${i}.web.tc.vqmx`,
  type: i % 5 === 0 ? "api" : "web",
  summary: `Summary ${i}, long enough to matter`,
  priority: i % 4,
  tags: ["smoke", "login"],
  detailedSteps: steps,
}));
const byType = { web: tests.filter((t) => t.type === "web"), api: tests.filter((t) => t.type === "api") };

describe("feature tests", () => {
  bench("CSV of 2,000 tests (budget 500 ms)", () => {
    testsCsv(byType, ["web", "api"], "/p/test");
  });

  const descriptions = Array.from({ length: 100 }, (_, i) => ({
    summary: `Test ${i}`,
    label: `Login case ${i % 50}`,
    detailedSteps: steps,
    tags: ["smoke"],
    priority: 1,
    type: "web",
  }));
  bench("an answer of 100 descriptions written and recorded, in memory (budget 1000 ms with the view)", async () => {
    const pfs = new ProjectFs({ fs: new MemoryFileSystem(), appDataDir: "/app", commands: {} as never });
    const run = new GenerationRun(
      {
        generationId: "g",
        requestId: "r",
        projectPath: "/p",
        featureName: "login",
        startIndex: 0,
        startedAt: 0,
        reRunPriority: false,
      },
      {
        appendHistory: async () => undefined,
        writeTests: (planned) => writePlannedTests(pfs, "login", planned),
        updateFeature: async () => true,
        addGenerated: () => undefined,
        now: () => Date.now(),
      },
    );
    await run.handle({ success: true, error: "", data: descriptions, questions: [], last_chunk: true });
  });
});
