import { describe, expect, it } from "vitest";
import type { KestrionSessionSnapshot } from "../commands";
import {
  type AgentTests,
  CANCELLED_HEADER,
  DONE_HEADER,
  FAILED_HEADER,
  agentStepTexts,
  agentStopName,
  agentTestOf,
  choosePort,
  dropsStartUrl,
  findAgentTest,
  finalResultText,
  numberedSteps,
  parallelChoices,
  snapshotView,
  stepMarkOf,
  testHeader,
} from "./agentRun";

describe("choosePort", () => {
  const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  it.each([
    ["none used", [], 9222],
    ["first two used", [9222, 9223], 9224],
    ["a gap is reused", [9222, 9224], 9223],
    ["all up to 10000 used falls back to 9222", range(9222, 10000), 9222],
  ])("%s", (_, used, port) => {
    expect(choosePort(new Set(used))).toBe(port);
  });
});

describe("findAgentTest", () => {
  const tc = { type: "web", metaData: {}, detailedSteps: [{ action: "Open" }], steps: [] };
  const tests: AgentTests = {};
  for (const [id, path] of [
    ["u1", "/p/tests/login.tc.vqmx"],
    ["u2", "/p/tests/cart.web.tc.vqmx"],
  ]) {
    const t = agentTestOf(tc, path, id);
    if (t) tests[id] = t;
  }
  it.each([
    ["by id", "u2", "u2"],
    ["by file name", "login.tc.vqmx", "u1"],
    ["without .tc.vqmx", "login", "u1"],
    ["without .vqmx", "cart.web.tc", "u2"],
    ["web test without .tc.vqmx", "cart.web", "u2"],
    ["unknown", "checkout", undefined],
  ])("%s", (_, key, id) => {
    expect(findAgentTest(tests, key)?.id).toBe(id);
  });
});

describe("step texts", () => {
  it("keeps trimmed actions and expected results that are not empty, numbered without tabs", () => {
    const texts = agentStepTexts([
      { action: "  Open the\tshop ", expectedResult: " Shop shown " },
      { action: "Add to cart", expectedResult: "  " },
      { action: " ", expectedResult: "Cart has 1" },
    ]);
    expect(texts).toEqual(["Open the\tshop", "Shop shown", "Add to cart", "Cart has 1"]);
    expect(numberedSteps(texts)).toEqual(["1. Open theshop", "2. Shop shown", "3. Add to cart", "4. Cart has 1"]);
  });
  it("a test without detailed steps takes no part", () => {
    expect(agentTestOf({ type: "web", metaData: {}, detailedSteps: [{ action: " " }], steps: [] }, "/a", "x")).toBe(
      undefined,
    );
  });
  it.each([
    ["login.web.tc.vqmx", "login.web.tc"],
    ["login.web", "login"],
    ["suite.api", "suite"],
    ["plain", "plain"],
  ])("stop name of %s", (name, stop) => {
    expect(agentStopName(name)).toBe(stop);
  });
});

describe("start URL rule", () => {
  const open = { action: "open_url", payload: { url: "https://shop.test" } };
  it.each([
    ["the start URL at once", open, 1000, true],
    ["the start URL later", open, 6000, false],
    ["another URL", { action: "open_url", payload: { url: "https://other.test" } }, 1000, false],
    ["another action", { action: "click", payload: { url: "https://shop.test" } }, 1000, false],
  ])("%s", (_, event, after, dropped) => {
    expect(dropsStartUrl(event, "https://shop.test", 10_000, 10_000 + after)).toBe(dropped);
  });
});

describe("snapshot and header", () => {
  const snap = (o: Partial<KestrionSessionSnapshot>): KestrionSessionSnapshot => ({
    step_results: [],
    status: "running",
    failure_reason: null,
    last_evaluation_previous_goal: null,
    test_session_status: null,
    ...o,
  });
  it.each([
    ["no validation yet", snap({}), "running", undefined],
    [
      "failed with a reason",
      snap({ test_session_status: "failed", failure_reason: "No button" }),
      "failed",
      "No button",
    ],
    [
      "failed, the evaluation stands in",
      snap({ test_session_status: "FAILED", last_evaluation_previous_goal: "Gave up" }),
      "FAILED",
      "Gave up",
    ],
    ["success keeps no reason", snap({ test_session_status: "success", failure_reason: "x" }), "success", undefined],
    ["derived status when no validation", snap({ status: "failed", failure_reason: "Stuck" }), "failed", "Stuck"],
  ])("%s", (_, s, status, reason) => {
    const v = snapshotView(s);
    expect([v.status, v.reason]).toEqual([status, reason]);
  });
  it.each([
    ["success", "Final Result: Success"],
    ["pass", "Final Result: Success"],
    ["error", "Final Result: Failed"],
    ["cancelled", "Final Result: Cancelled"],
    ["running", undefined],
  ])("final result of %s", (status, text) => {
    expect(finalResultText(status)).toBe(text);
  });
  it.each([
    ["running", { status: "in_progress" as const }, {}, undefined],
    ["cancelled", { status: "cancelled" as const }, {}, CANCELLED_HEADER],
    [
      "finished chat run, never completed",
      { status: "in_progress" as const },
      { finishedChatRun: true },
      CANCELLED_HEADER,
    ],
    ["failed with reason", { status: "failed" as const }, { reason: "No cart" }, FAILED_HEADER + "Reason: No cart"],
    ["completed but session failed", { status: "completed" as const }, { sessionStatus: "error" }, FAILED_HEADER],
    ["completed", { status: "completed" as const }, { sessionStatus: "success" }, DONE_HEADER],
  ])("header: %s", (_, test, o, header) => {
    expect(testHeader(test, o)).toBe(header);
  });
  it.each([
    [1, [1]],
    [3, [1, 2, 3]],
    [12, [1, 2, 3, 4, 5, 6, 7, 8]],
  ])("parallel choices for %i tests", (n, choices) => {
    expect(parallelChoices(n)).toEqual(choices);
  });
});

describe("step marks", () => {
  // Four steps; the marks of steps 0..3.
  it.each([
    ["completed", { status: "completed" as const, currentIndex: 4 }, true, ["done", "done", "done", "done"]],
    [
      "running at step 2",
      { status: "in_progress" as const, currentIndex: 2 },
      true,
      ["done", "done", "running", undefined],
    ],
    [
      "pending while the run is on",
      { status: "pending" as const, currentIndex: 0 },
      true,
      [undefined, undefined, undefined, undefined],
    ],
    [
      "failed at the first step",
      { status: "failed" as const, currentIndex: 0 },
      false,
      ["stopped", undefined, undefined, undefined],
    ],
    [
      "cancelled at step 1",
      { status: "cancelled" as const, currentIndex: 1 },
      true,
      ["done", "stopped", undefined, undefined],
    ],
  ])("%s", (_, test, running, marks) => {
    expect([0, 1, 2, 3].map((i) => stepMarkOf(test, i, running))).toEqual(marks);
  });
});
