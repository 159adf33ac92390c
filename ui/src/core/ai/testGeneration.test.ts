import { describe, expect, it } from "vitest";
import { emptyFeatureRecord } from "../feature/featureFile";
import { AiClient, type AiSocketEvents, AiSocketPath } from "./socket";
import {
  type FeatureContent,
  type GenerationResult,
  generationResultOf,
  imageChunks,
  pairSteps,
  readGeneratedTestCases,
  requestSpecGeneration,
  testHistoryText,
} from "./testGeneration";

describe("pairSteps", () => {
  it.each<[string, unknown, unknown]>([
    ["action then verify", [{ action: "a" }, { verify: "v" }], [{ action: "a", expectedResult: "v" }]],
    [
      "verify after verify starts a pair with no action",
      [{ action: "a" }, { verify: "v" }, { verify: "w" }],
      [
        { action: "a", expectedResult: "v" },
        { action: "", expectedResult: "w" },
      ],
    ],
    ["verify first", [{ verify: "v" }, { action: "b" }], [{ action: "", expectedResult: "v" }, { action: "b" }]],
    ["missing list", undefined, []],
    ["empty list", [], []],
  ])("%s", (_n, steps, expected) => expect(pairSteps(steps)).toEqual(expected));
});

describe("readGeneratedTestCases", () => {
  it("reads an object of descriptions, trims tags and joins their words with _", () => {
    expect(
      readGeneratedTestCases({
        t1: {
          summary: "S",
          label: "L",
          steps: [{ action: "go" }],
          tags: [" smoke test ", "ui"],
          priority: "High",
          type: "web",
        },
      }),
    ).toEqual([
      {
        summary: "S",
        label: "L",
        detailedSteps: [{ action: "go" }],
        tags: ["smoke_test", "ui"],
        priority: "High",
        type: "web",
      },
    ]);
  });
});

describe("chunks and history texts", () => {
  it.each([
    [0, [0]],
    [5, [5]],
    [7, [5, 2]],
    [11, [5, 5, 1]],
  ])("%i pictures give image chunks of %j", (n, sizes) => {
    expect(imageChunks(Array.from({ length: n }, (_, i) => `img${i}`)).map((c) => c.img_data.length)).toEqual(sizes);
  });
  it("numbers the steps and puts an expected result on its own line", () => {
    expect(
      testHistoryText({
        summary: "Log in",
        priority: "High",
        steps: [{ action: " open ", expectedResult: " form " }, { action: "submit" }],
      }),
    ).toBe("[[SUMMARY]]Log in[[SUMMARY]] [[PRIORITY]]High[[PRIORITY]] [[STEPS]]1. open\nform 2. submit[[STEPS]]");
  });
});

describe("generationResultOf", () => {
  const noMax = { maxTestCases: undefined, priorityBreakdown: undefined };
  const withMax = { maxTestCases: "9", priorityBreakdown: { high: 9 } };
  it.each<[string, Record<string, unknown>, typeof noMax | typeof withMax, unknown, GenerationResult | "stop_ready"]>([
    ["stop signal", { success: true, data: { signal: "stop_ready" } }, noMax, undefined, "stop_ready"],
    ["failure with message", { success: false, message: "busy" }, noMax, undefined, { success: false, error: "busy" }],
    [
      "connection failure",
      { sucess: false, message: "Could not connect to AI server." },
      noMax,
      undefined,
      {
        success: false,
        error: "Could not connect to AI server.",
      },
    ],
    [
      "failure without message",
      { success: false },
      noMax,
      undefined,
      { success: false, error: "Something went wrong" },
    ],
    [
      "service message",
      { success: true, errorMessage: "Add more detail" },
      noMax,
      undefined,
      { success: true, error: "Add more detail" },
    ],
    [
      "estimate",
      { success: true, data: { maxTestCases: 12 } },
      noMax,
      undefined,
      { success: true, max_test_cases: 12, priority_breakdown: {} },
    ],
    [
      "no test cases",
      { success: true, data: {} },
      noMax,
      undefined,
      { success: false, error: "Something went wrong! Please try again." },
    ],
    [
      "empty set",
      { success: true, data: { testcases: {} } },
      noMax,
      undefined,
      {
        success: true,
        data: [],
        questions: [],
        error: "",
        last_chunk: true,
      },
    ],
  ])("%s", (_n, answer, feature, rerun, expected) => {
    expect(generationResultOf(answer, feature, rerun)).toEqual(expected);
  });

  const tests = {
    success: true,
    last_chunk: true,
    max_test_cases: 20,
    priority_breakdown: { high: 20 },
    data: { testcases: [{ summary: "s" }], questions: ["q?"] },
  };
  it.each<[string, typeof noMax | typeof withMax, unknown, unknown]>([
    ["no maximum yet: the answer's", noMax, undefined, 20],
    ["a stored maximum is kept", withMax, undefined, "9"],
    ["a re-run by priority takes the answer's", withMax, "high", 20],
  ])("test cases, %s", (_n, feature, rerun, max) => {
    const r = generationResultOf(tests, feature, rerun) as GenerationResult;
    expect(r).toMatchObject({ success: true, error: "", last_chunk: true, questions: ["q?"], max_test_cases: max });
    expect(r.data?.[0].summary).toBe("s");
  });
});

describe("requestSpecGeneration", () => {
  const content = (over: Partial<FeatureContent> = {}): FeatureContent => ({
    scope: "Sign in\nSign out",
    answers: ["Browsers? : Chrome"],
    textContent: "\nThe plan",
    images: Array.from({ length: 7 }, (_, i) => `p${i}`),
    messages: [],
    errors: [],
    ...over,
  });
  const sentBy = (answers: string[]) => {
    const sent: string[] = [];
    const client = new AiClient({
      baseUrl: () => "wss://ai.example.com",
      accessToken: async () => "t",
      connect: (_url: string, ev: AiSocketEvents) => {
        queueMicrotask(() => {
          ev.onOpen();
          for (const a of answers) ev.onMessage(a);
        });
        return { send: (t: string) => void sent.push(t), close: () => queueMicrotask(ev.onClose) };
      },
    });
    return { client, sent };
  };
  const args = (over: Record<string, unknown> = {}) => ({
    path: AiSocketPath.TEST_GENERATION_FROM_SPEC,
    automationTypes: ["web"],
    requestId: "r1",
    feature: { ...emptyFeatureRecord(), maxTestCases: "4" },
    featurePath: "/p/feature/a.feature.vqmx",
    history: ["h1"],
    projectId: "p-1",
    fetchRelevantCases: async () => [{ id: 1 }],
    ...over,
  });

  it("sends the first chunk with every member and the image chunks, and maps the answers", async () => {
    const { client, sent } = sentBy([
      '{"success":true,"data":{"signal":"stop_ready"}}',
      '{"success":true,"last_chunk":true,"data":{"testcases":[]}}',
    ]);
    const results: unknown[] = [];
    const order: string[] = [];
    await requestSpecGeneration(client, async () => content(), {
      ...args({ message: "more tests", reRunPriority: "high", questionsSoFar: ["q1"] }),
      onResult: (r) => results.push(r),
      onDone: () => order.push("done"),
      onStopReady: () => order.push("stop_ready"),
    });
    const messages = sent.map((t) => JSON.parse(t));
    expect(messages).toHaveLength(4);
    expect(messages[1]).toEqual({
      last_chunk: false,
      data: {
        request_id: "r1",
        project_id: "p-1",
        spec_doc: "[[SCOPE]]Sign in\nSign out[[SCOPE]]\n\nThe plan",
        answers: ["Browsers? : Chrome"],
        questions_so_far: ["q1"],
        type: ["web"],
        message: "more tests",
        max_test_cases: "4",
        re_run_priority: "high",
        history: ["h1"],
        relavant_cases: [{ id: 1 }],
      },
    });
    expect(messages[2]).toEqual({ last_chunk: false, data: { img_data: ["p0", "p1", "p2", "p3", "p4"] } });
    expect(messages[3]).toEqual({ last_chunk: true, data: { img_data: ["p5", "p6"] } });
    expect(order).toEqual(["stop_ready", "done"]);
    expect(results).toEqual([{ success: true, data: [], questions: [], error: "", last_chunk: true }]);
  });

  it("content errors stop it before anything is sent, joined with ', '", async () => {
    const { client, sent } = sentBy([]);
    const results: unknown[] = [];
    let done = 0;
    let asked = false;
    await requestSpecGeneration(
      client,
      async () => content({ errors: ["JIRA ticket X-1 not found", "Error reading URL: http://a"] }),
      {
        ...args({ fetchRelevantCases: async () => void (asked = true) }),
        onResult: (r) => results.push(r),
        onDone: () => void done++,
      },
    );
    expect(sent).toEqual([]);
    expect(asked).toBe(false);
    expect(done).toBe(1);
    expect(results).toEqual([{ success: false, error: "JIRA ticket X-1 not found, Error reading URL: http://a" }]);
  });

  it("the estimate leaves out history, message and relevant cases", async () => {
    const { client, sent } = sentBy(['{"success":true,"data":{"maxTestCases":12},"last_chunk":true}']);
    const results: unknown[] = [];
    await requestSpecGeneration(client, async () => content({ images: [] }), {
      ...args({
        path: AiSocketPath.ESTIMATE_MAX_TEST_CASES_FROM_SPEC,
        history: [],
        fetchRelevantCases: async () => undefined,
      }),
      feature: emptyFeatureRecord(),
      onResult: (r) => results.push(r),
      onDone: () => undefined,
    });
    const first = JSON.parse(sent[1]).data;
    expect(Object.keys(first)).toEqual(["request_id", "project_id", "spec_doc", "answers", "questions_so_far", "type"]);
    expect(JSON.parse(sent[2])).toEqual({ last_chunk: true, data: { img_data: [] } });
    expect(results).toEqual([{ success: true, max_test_cases: 12, priority_breakdown: {} }]);
  });
});
