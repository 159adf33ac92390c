import { describe, expect, it } from "vitest";
import { emptyFeatureRecord, type FeatureRecord } from "../feature/featureFile";
import type { FeatureHistoryEntry } from "../feature/history";
import {
  GenerationRun,
  type RecordedTest,
  answeredRows,
  cachedTestsFolder,
  conversationItems,
  detailsHistoryItems,
  featureFigures,
  featureRelativeName,
  freeFeatureName,
  isOpenQuestion,
  isProjectTestPath,
  minutesSaved,
  questionRows,
  reRunPriorityOf,
  scopeSuggestions,
  testFilePathOf,
  testsCsv,
  withTestChange,
  withoutAnswered,
} from "./generation";
import type { GenerationResult } from "./testGeneration";

const P = "/p";
const feature = (over: Partial<FeatureRecord> = {}): FeatureRecord => ({ ...emptyFeatureRecord(), ...over });
const entry = (action: string, data: Record<string, unknown>): FeatureHistoryEntry => ({
  timestamp: "t",
  action,
  user: {},
  data,
});

describe("test-file paths", () => {
  it.each([
    ["auth > login", { label: "Valid login", type: "web" }, "/p/test/auth/login/Valid_login.web.tc.vqmx"],
    ["login", { label: "Token", type: "api" }, "/p/test/login/Token.api.tc.vqmx"],
    ["login", { label: "Tap", type: "mobile" }, "/p/test/login/Tap.mobile.tc.vqmx"],
    ["login", { label: "Odd", type: "desktop" }, "/p/test/login/Odd.web.tc.vqmx"],
    ["login", { label: "../../qzp", type: "web" }, "/p/test/login/_qzp.web.tc.vqmx"],
    ["login", { label: "a/b\\c", type: "web" }, "/p/test/login/a_b_c.web.tc.vqmx"],
    ["..", { label: "x", type: "web" }, undefined],
  ])("%s / %o", (name, test, expected) => {
    expect(testFilePathOf(P, name, test)).toBe(expected);
  });

  it("an empty label still gives a file in the feature's folder", () => {
    expect(testFilePathOf(P, "login", { label: "", type: "web" })).toMatch(
      /^\/p\/test\/login\/file_\w{6}\.web\.tc\.vqmx$/,
    );
  });

  it("feature names are relative to the feature folder", () => {
    expect(featureRelativeName("/p/feature/auth/login.feature.vqmx", P)).toBe("auth > login");
    expect(featureRelativeName("/p/feature/login.feature.vqmx", P)).toBe("login");
  });

  it.each([
    ["/p/test/login/a.web.tc.vqmx", true],
    ["/p/test/a.api.tc.vqmx", true],
    ["/p/test/../qzp.json", false],
    ["/p/test/login/../../x.web.tc.vqmx", false],
    ["/p/page/a.web.tc.vqmx", false],
    ["/p/test/login/notes.txt", false],
    ["", false],
    [undefined, false],
  ])("%s may be deleted: %s", (path, expected) => {
    expect(isProjectTestPath(P, path)).toBe(expected);
  });
});

describe("reRunPriority", () => {
  const none = { attachmentsAdded: 0, requestItems: 1, answersPending: false };
  it.each([
    ["a new feature never re-runs", feature(), { attachmentsAdded: 2, requestItems: 2, answersPending: true }, false],
    ["questions and a plain message", feature({ questions: ["q"] }), none, false],
    ["questions and an attachment", feature({ questions: ["q"] }), { ...none, attachmentsAdded: 1 }, true],
    ["a target and a scope change", feature({ maxTestCases: "12" }), { ...none, requestItems: 2 }, true],
    ["a zero target counts as none", feature({ maxTestCases: 0 }), { ...none, requestItems: 2 }, false],
    ["a breakdown and answers", feature({ priorityBreakdown: { P0: 1 } }), { ...none, answersPending: true }, true],
    [
      "answers before and answers now",
      feature({ answers: [{ question: "q", answer: "a" }] }),
      { ...none, answersPending: true },
      true,
    ],
  ])("%s", (_name, before, request, expected) => {
    expect(reRunPriorityOf(before, request)).toBe(expected);
  });
});

describe("figures", () => {
  const response = (n: number, duration: number) =>
    entry("RESPONSE", { aiResponse: { duration, testCases: Array.from({ length: n }, () => ({})) } });
  it.each([
    [
      "no history, no gaps",
      [],
      feature(),
      { generated: 0, durationMs: 0, gaps: 0, addressed: 0, estimated: undefined },
    ],
    [
      "durations only of answers with tests",
      [response(3, 1000), response(0, 5000), response(2, 500), entry("REQUEST", {})],
      feature({
        maxTestCases: "20",
        questions: ["a"],
        answers: [1, 2, 3].map((i) => ({ question: `${i}`, answer: "x" })),
      }),
      { generated: 5, durationMs: 1500, gaps: 4, addressed: 3, estimated: "20" },
    ],
  ])("%s", (_name, history, f, expected) => {
    expect(featureFigures(history as FeatureHistoryEntry[], f)).toEqual(expected);
  });

  it("minutes saved", () => {
    expect(minutesSaved(2, 10, 90_000)).toBe(Math.round(8 + 70 - 1.5));
  });
});

describe("questions", () => {
  it("rows match answers by trimmed, case-insensitive text and keep other answers", () => {
    const rows = questionRows(
      ["What roles exist? ", "Is SSO needed?"],
      [
        { question: "what roles exist?", answer: "admin" },
        { question: "Old one", answer: "", ignore: true },
      ],
    );
    expect(rows).toEqual([
      { question: "What roles exist? ", answer: "admin", ignore: false },
      { question: "Is SSO needed?", answer: "", ignore: false },
      { question: "Old one", answer: "", ignore: true },
    ]);
    expect(answeredRows(rows)).toEqual([
      { question: "What roles exist? ", answer: "admin" },
      { question: "Old one", answer: "", ignore: true },
    ]);
  });

  it("answered questions leave the list by trimmed text", () => {
    expect(withoutAnswered(["a ", "b", "c"], [{ question: " a", answer: "x" }])).toEqual(["b", "c"]);
  });

  it.each([
    ["still asked", "Q1", true],
    ["answered and no longer asked", "Q2", false],
    ["never answered", "Q3", true],
  ])("%s", (_n, q, open) => {
    const f = feature({ questions: ["q1"], answers: [{ question: "Q2 ", answer: "yes" }] });
    expect(isOpenQuestion(q, f)).toBe(open);
  });
});

describe("scope suggestions", () => {
  it.each([
    [[], 5],
    [["web app only ", "x"], 4],
    [["a", "b", "c"], 0],
  ])("%o → %i", (lines, n) => {
    expect(scopeSuggestions(lines)).toHaveLength(n);
  });
});

describe("details-dialog history items", () => {
  it("scope change, new answers only and marked attachments", () => {
    const before = feature({
      scope: ["a", "b"],
      answers: [{ question: "old", answer: "1" }],
    });
    const after = feature({
      scope: ["b", "c"],
      answers: [
        { question: "Old ", answer: "changed" },
        { question: "new", answer: "2" },
      ],
      attachments: [
        { type: "text", payload: { content: "x" } },
        { type: "file", link: "a.pdf", remove: true },
        { type: "text", payload: { content: "y" }, update: true },
      ],
    });
    expect(detailsHistoryItems(before, after)).toEqual([
      { type: "scope", payload: { added: ["c"], removed: ["a"] } },
      { type: "answers", payload: { answers: [{ question: "new", answer: "2" }] } },
      { type: "file", link: "a.pdf", remove: true },
      { type: "text", payload: { content: "y" }, update: true },
    ]);
    expect(detailsHistoryItems(before, before)).toEqual([]);
  });
});

describe("history items of the conversation", () => {
  it("shows the kinds it knows, requests with items, and hides empty generating entries", () => {
    const history = [
      entry("REQUEST", { attachments: [{ type: "message", payload: { message: "hi" } }] }),
      entry("REQUEST", { attachments: [{ type: "message" }], status: "generating", requestId: "r" }),
      entry("REQUEST", { attachments: [] }),
      entry("RESPONSE", { aiResponse: { testCases: [] } }),
      entry("GROUPED", {}),
      entry("AI_GENERATED_TEST_CASE", { status: "generating", numTestCases: 0 }),
      entry("AI_GENERATED_TEST_CASE", { status: "success", numTestCases: 2 }),
      entry("GENERATION_ERROR", {}),
    ];
    expect(conversationItems(history).map((i) => i.index)).toEqual([0, 3, 6, 7]);
  });

  it("delete marks, restore clears the mark and records the new path", () => {
    const e = entry("RESPONSE", { aiResponse: { testCases: [{ test: {}, index: 0, filePath: "/a", failed: true }] } });
    const deleted = withTestChange(e, 0, { archived: true });
    expect((deleted.data.aiResponse as { testCases: RecordedTest[] }).testCases[0]).toMatchObject({ archived: true });
    const restored = withTestChange(deleted, 0, { archived: false, filePath: "/a_1" });
    expect((restored.data.aiResponse as { testCases: RecordedTest[] }).testCases[0]).toEqual({
      test: {},
      index: 0,
      filePath: "/a_1",
    });
  });
});

describe("the result handler", () => {
  type Call = [string, unknown];
  const desc = (label: string) => ({ summary: label, label, detailedSteps: [], tags: [], priority: 1, type: "web" });

  function run(
    results: GenerationResult[],
    opts: { reRunPriority?: boolean; file?: FeatureRecord; failWrite?: string } = {},
  ) {
    const calls: Call[] = [];
    let file = opts.file ?? feature();
    const taken = new Set<string>();
    let t = 0;
    const r = new GenerationRun(
      {
        generationId: "g",
        requestId: "r",
        projectPath: P,
        featureName: "login",
        startIndex: 2,
        startedAt: 0,
        reRunPriority: !!opts.reRunPriority,
      },
      {
        appendHistory: async (action, data) => {
          calls.push([action, data]);
        },
        writeTests: async (planned) => {
          const out: RecordedTest[] = [];
          for (const p of planned) {
            // Slow writes: a later answer must still wait for this one.
            await new Promise((res) => setTimeout(res, 5));
            let path = p.filePath!;
            for (let n = 1; taken.has(path); n++) path = p.filePath!.replace(".web.", `_${n}.web.`);
            if (p.test.label === opts.failWrite) out.push({ ...p, filePath: p.filePath!, failed: true });
            else {
              taken.add(path);
              out.push({ test: p.test, index: p.index, filePath: path });
            }
          }
          calls.push(["write", out.map((o) => o.filePath)]);
          return out;
        },
        updateFeature: async (change) => {
          file = change(file);
          calls.push(["feature", { questions: file.questions, max: file.maxTestCases }]);
          return true;
        },
        addGenerated: () => undefined,
        onFinish: (f) => calls.push(["finish", f]),
        now: () => (t += 1000),
      },
    );
    results.forEach((res) => void r.handle(res));
    return r.idle().then(() => ({ calls, file }));
  }

  it("service messages and errors become entries and nothing else", async () => {
    const { calls } = await run([
      { success: true, error: "Feature too vague" },
      { success: false, error: ["Quota", "more"] as unknown as string },
    ]);
    expect(calls).toEqual([
      ["GENERATION_MESSAGE", { generationId: "g", message: "Feature too vague", requestId: "r" }],
      ["GENERATION_ERROR", { generationId: "g", message: "Quota", requestId: "r" }],
    ]);
  });

  it("answers are handled in order; files come before the entry that lists them, unique names included", async () => {
    const { calls, file } = await run([
      {
        success: true,
        error: "",
        data: [desc("A"), desc("A")],
        questions: ["q1"],
        max_test_cases: 9,
        last_chunk: false,
      },
      { success: true, error: "", data: [desc("A")], questions: ["q1", "q2"], max_test_cases: 4, last_chunk: true },
    ]);
    expect(calls.map((c) => c[0])).toEqual([
      "write",
      "RESPONSE",
      "feature",
      "finish",
      "write",
      "RESPONSE",
      "feature",
      "finish",
    ]);
    expect(calls[0][1]).toEqual(["/p/test/login/A.web.tc.vqmx", "/p/test/login/A_1.web.tc.vqmx"]);
    expect(calls[4][1]).toEqual(["/p/test/login/A_2.web.tc.vqmx"]);
    const first = calls[1][1] as { numTestCases: number; aiResponse: { testCases: RecordedTest[] }; status?: string };
    expect(first.numTestCases).toBe(2);
    expect(first.status).toBeUndefined();
    expect(first.aiResponse.testCases.map((t) => [t.index, t.filePath, t.test.aiRequestId])).toEqual([
      [2, "/p/test/login/A.web.tc.vqmx", "r"],
      [3, "/p/test/login/A_1.web.tc.vqmx", "r"],
    ]);
    expect((calls[5][1] as { status: string }).status).toBe("success");
    expect(calls[3][1]).toBeUndefined();
    expect(calls[7][1]).toEqual({ generatedTestCasesCount: 3, questionsCount: 3, totalDuration: 2000 });
    // First generation: the service's target is taken, then kept.
    expect(file).toMatchObject({ questions: ["q1", "q2"], maxTestCases: 9 });
  });

  it("an answer of questions only records a RESPONSE of 0 tests and adds the questions", async () => {
    const { calls, file } = await run([
      { success: true, error: "", data: [], questions: ["Which roles?"], last_chunk: true },
    ]);
    expect(calls.map((c) => c[0])).toEqual(["RESPONSE", "feature", "finish"]);
    expect(calls[0][1]).toMatchObject({ numTestCases: 0, aiResponse: { testCases: [], questions: ["Which roles?"] } });
    expect(file.questions).toEqual(["Which roles?"]);
  });

  it.each([
    ["without reRunPriority the stored target stays", false, "20"],
    ["with reRunPriority the service's target wins", true, 7],
  ])("%s", async (_n, reRunPriority, expected) => {
    const { file } = await run([{ success: true, error: "", data: [desc("B")], max_test_cases: 7, last_chunk: true }], {
      reRunPriority,
      file: feature({ maxTestCases: "20", summary: "edited meanwhile" }),
    });
    expect(file.maxTestCases).toBe(expected);
    expect(file.summary).toBe("edited meanwhile");
  });

  it("a failed write is marked in the entry", async () => {
    const { calls } = await run([{ success: true, error: "", data: [desc("A"), desc("B")], last_chunk: true }], {
      failWrite: "B",
    });
    const response = calls.find((c) => c[0] === "RESPONSE")![1] as { aiResponse: { testCases: RecordedTest[] } };
    expect(response.aiResponse.testCases.map((t) => t.failed ?? false)).toEqual([false, true]);
  });
});

describe("CSV", () => {
  const test = (over: Record<string, unknown>) => ({
    path: "/p/test/login/A.web.tc.vqmx",
    type: "web",
    detailedSteps: [],
    ...over,
  });
  it("builds columns, rows by type order, and clean cells", () => {
    const csv = testsCsv(
      {
        api: [
          test({ path: "/p/test/login/T.api.tc.vqmx", summary: 'Says "hi", twice', priority: 0, tags: ["a", "b"] }),
        ],
        web: [
          test({
            summary: "Line one\nline two",
            detailedSteps: [{ action: "Open, page", expectedResult: "It opens" }, { action: "Click" }],
            automated: true,
          }),
        ],
        mobile: [test({ path: "/p/test/m.mobile.tc.vqmx" })],
      },
      ["web", "api"],
      "/p/test",
    );
    expect(csv).toBe(
      [
        "Test File,Test Type,Summary,Priority,Automated,Tags,Action,Action",
        "login > A.web,Web,Line one line two,,true,,Open page -> It opens,Click",
        "login > T.api,API,Says hi twice,P0,false,a b",
        "",
      ].join("\n"),
    );
  });
});

describe("names and folders", () => {
  it("free feature names", async () => {
    const taken = new Set(["MyFeature", "MyFeature_1"]);
    expect(await freeFeatureName("", async (n) => taken.has(n))).toBe("MyFeature_2");
    expect(await freeFeatureName("Login", async (n) => taken.has(n))).toBe("Login");
  });

  it.each([
    ["p-1", "/p/feature/auth/login.feature.vqmx", "/app/.cache_data/p-1/test_cases/auth/login"],
    ["../x", "/p/feature/login.feature.vqmx", undefined],
    ["a/b", "/p/feature/login.feature.vqmx", undefined],
  ])("cached tests of %s", (id, path, expected) => {
    expect(cachedTestsFolder("/app", id, P, path)).toBe(expected);
  });
});

describe("writing planned tests", () => {
  it("writes in order under free names with the feature's metadata; an unplaceable test is marked", async () => {
    const { MemoryFileSystem } = await import("../memoryFileSystem");
    const { ProjectFs } = await import("../projectFs");
    const { writePlannedTests } = await import("./generation");
    const fs = new MemoryFileSystem({ "/p/test/login/A.web.tc.vqmx": "taken" });
    const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: {} as never });
    const t = {
      summary: "S",
      label: "A",
      detailedSteps: [{ action: "Go", expectedResult: "Gone" }],
      tags: ["x"],
      priority: 1,
      type: "web",
      aiRequestId: "r",
    };
    const out = await writePlannedTests(pfs, "login", [
      { test: t, filePath: "/p/test/login/A.web.tc.vqmx", index: 0 },
      { test: t, filePath: "/p/test/login/A.web.tc.vqmx", index: 1 },
      { test: t, filePath: undefined, index: 2 },
    ]);
    expect(out.map((o) => [o.filePath, o.failed ?? false])).toEqual([
      ["/p/test/login/A_1.web.tc.vqmx", false],
      ["/p/test/login/A_2.web.tc.vqmx", false],
      ["", true],
    ]);
    const text = await fs.readTextFile("/p/test/login/A_1.web.tc.vqmx");
    expect(text).toContain(">>feature: login\n");
    expect(text).toContain(">>aiRequestId: r\n");
    expect(text).toContain("Go --> Gone");
    expect(await fs.readTextFile("/p/test/login/A.web.tc.vqmx")).toBe("taken");
  });
});
