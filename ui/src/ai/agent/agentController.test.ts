import { afterEach, describe, expect, it, vi } from "vitest";
import type { AiChatMessage } from "../../core/ai/chatStore";
import { type AgentCallbacks, type AgentSession } from "../../core/runner/agentSession";
import { fail, ok } from "../../core/result";
import type { RecordedEvent } from "../../core/recording/model";
import type { TestCase } from "../../core/testCase";
import { AgentController, type AgentRunDeps } from "./agentController";

const tc = (steps: number): TestCase => ({
  type: "web",
  metaData: {},
  detailedSteps: Array.from({ length: steps }, (_, i) => ({ action: `Do ${i}` })),
  steps: [],
});

function rig(o: { browserFails?: string; sessionFails?: string; writeFails?: string; now?: () => number } = {}) {
  const writes: string[] = [];
  const killed: string[] = [];
  const messages: AiChatMessage[] = [];
  let callbacks: AgentCallbacks | undefined;
  let n = 0;
  const events: { testId: string; onEvent: (e: RecordedEvent) => void }[] = [];
  const deps: AgentRunDeps = {
    project: { id: "p", path: "/p" },
    readTest: async (path) => (path.includes("none") ? ok(tc(0)) : path.includes("missing") ? fail("gone") : ok(tc(2))),
    tavikClean: async () => undefined,
    startSession: async (s) => {
      if (o.sessionFails) return fail(o.sessionFails);
      callbacks = s.callbacks;
      const session = {
        child: {
          write: async (t: string) => {
            if (o.writeFails && t.includes('"test_id":"t1"')) throw new Error(o.writeFails);
            writes.push(t);
          },
          kill: async () => undefined,
        },
        callbacks: s.callbacks,
        redact: (t: string) => t,
      } as unknown as AgentSession;
      return ok(session);
    },
    startRecorder: async (a) => {
      if (o.browserFails && a.testId.endsWith("3")) return fail(o.browserFails);
      events.push({ testId: a.testId, onEvent: a.onEvent });
      a.onBrowserOpened();
      return ok({ id: a.testId, pid: 1, write: async () => undefined, kill: async () => void killed.push(a.testId) });
    },
    projectPages: async () => ({ pageDir: "/p/page", testType: "web", pages: [] }),
    saveMessage: async (m) => void messages.push(m),
    snapshot: async () => fail("none"),
    uuid: () => `t${++n}`,
    now: o.now ?? (() => 1000),
  };
  const c = new AgentController();
  c.setDeps(deps);
  const settle = () => new Promise((r) => setTimeout(r, 5));
  // Three tests, two at a time: the start most cases share.
  const startThree = async () => {
    await c.onStartSuperAutomation(
      "https://shop.test",
      ["/p/a.tc.vqmx", "/p/b.tc.vqmx", "/p/c.tc.vqmx"],
      undefined,
      undefined,
      "2",
    );
    await settle();
  };
  return { c, writes, killed, messages, events, cb: () => callbacks as AgentCallbacks, settle, startThree };
}

const statuses = (c: AgentController) => Object.values(c.getState().aiTests).map((t) => [t.file.name, t.status]);

describe("AgentController", () => {
  it("three tests with concurrency 2: two start at once, the third when one finishes", async () => {
    const r = rig();
    await r.startThree();
    expect(statuses(r.c)).toEqual([
      ["a.tc.vqmx", "in_progress"],
      ["b.tc.vqmx", "in_progress"],
      ["c.tc.vqmx", "pending"],
    ]);
    expect(r.writes.filter((w) => w.startsWith("execute_test_scenario::")).length).toBe(2);
    expect(new Set(Object.values(r.c.getState().aiTests).map((t) => t.remoteDebugPort)).size).toBe(3);
    r.cb().onTestComplete("a", "completed", { event: "scenario_ended", recorderOutput: "" });
    await r.settle();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["completed", "in_progress", "in_progress"]);
    expect(r.killed).toContain("t1");
    // A failed scenario reports the error, then the test's end.
    r.cb().onTestError("t2", "Element not found");
    r.cb().onTestComplete("t2", "failed", { event: "scenario_failed", recorderOutput: "" });
    r.cb().onTestComplete("c.tc.vqmx", "completed", { event: "scenario_ended", recorderOutput: "" });
    await r.settle();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["completed", "failed", "completed"]);
    expect(r.c.getState().aiTests.t2.error).toBe("Element not found");
    // Only a completed test counts all its steps as passed.
    expect(Object.values(r.c.getState().aiTests).map((t) => t.currentIndex)).toEqual([2, 0, 2]);
    expect(r.c.getState().isRunning).toBe(false);
    expect(r.writes.at(-1)).toBe("stop\n");
    expect(r.messages.at(-1)?.status).toBe("completed");
  });

  it("tests without detailed steps or unreadable take no part; a browser failure fails only its test", async () => {
    const r = rig({ browserFails: "no chromium" });
    await r.c.onStartSuperAutomation(
      "https://shop.test",
      ["/p/none.tc.vqmx", "/p/missing.tc.vqmx", "/p/a.tc.vqmx", "/p/b.tc.vqmx"],
      undefined,
      undefined,
      "4",
    );
    await r.settle();
    expect(statuses(r.c)).toEqual([
      ["a.tc.vqmx", "in_progress"],
      ["b.tc.vqmx", "failed"],
    ]);
    expect(r.c.getState().aiTests.t3.error).toBe("Failed to start browser: no chromium");
  });

  it("cancel stops the session and marks the tests still on as cancelled", async () => {
    const r = rig();
    await r.startThree();
    await r.c.onCancel();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["cancelled", "cancelled", "cancelled"]);
    expect(r.c.getState().kestrionTestSessionId).toBeUndefined();
    expect(r.killed.sort()).toEqual(["t1", "t2"]);
    expect(r.messages.at(-1)?.status).toBe("cancelled");
  });

  it("a session that cannot start: the run does not start and says why", async () => {
    const r = rig({ sessionFails: "no agent" });
    await r.c.onStartSuperAutomation("https://shop.test", ["/p/a.tc.vqmx"], undefined, undefined, "2");
    expect(r.c.getState()).toMatchObject({
      isRunning: false,
      error: "Failed to start Kestrion agent session: no agent",
    });
    expect(statuses(r.c)).toEqual([["a.tc.vqmx", "pending"]]);
    expect(r.messages).toEqual([]);
    expect(await r.c.stopKestrionExecutionByTestId("a.tc")).toEqual({
      success: false,
      error: "Kestrion agent session is not active",
    });
  });

  it("a submission that fails fails only its test; the next pending one starts", async () => {
    const r = rig({ writeFails: "broken pipe" });
    await r.startThree();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["failed", "in_progress", "in_progress"]);
    expect(r.c.getState().aiTests.t1.error).toMatch(/^Failed to submit test: .*broken pipe/);
    expect(r.c.getState().aiTests.t1.logs.map((l) => l.name)).toContain(
      "Error submitting test: " + r.c.getState().aiTests.t1.error!.slice("Failed to submit test: ".length),
    );
  });

  it("the browser's load of the start URL in its first 5 s is no step; a second window's event switches first", async () => {
    let clock = 1000;
    const r = rig({ now: () => clock });
    await r.c.onStartSuperAutomation("https://shop.test", ["/p/a.tc.vqmx"], undefined, undefined, "1");
    await r.settle();
    const send = r.events[0].onEvent;
    send({ action: "open_url", value: "https://shop.test", time: clock } as RecordedEvent);
    await r.settle();
    expect(r.c.getState().aiTests.t1.recorderOutput?.steps ?? []).toEqual([]);
    clock += 6000;
    send({ action: "open_url", value: "https://shop.test", time: clock } as RecordedEvent);
    send({
      action: "click",
      target: "button.buy",
      locatorType: "CSS",
      name: "Buy",
      page: "Shop",
      windowId: 2,
      time: clock,
    } as RecordedEvent);
    await r.settle();
    expect((r.c.getState().aiTests.t1.recorderOutput?.steps ?? []).map((s) => s.key)).toEqual([
      "open_url",
      "switch_to_window_i",
      "click_on_element",
    ]);
  });

  describe("the run message", () => {
    afterEach(() => vi.useRealTimers());
    it("is written again every 15 s while the tests change", async () => {
      vi.useFakeTimers();
      const r = rig();
      const started = r.c.onStartSuperAutomation(
        "https://shop.test",
        ["/p/a.tc.vqmx", "/p/b.tc.vqmx"],
        { name: "smoke.suite.vqmx", path: "/p/smoke.suite.vqmx", type: "SUITE" } as never,
        undefined,
        "1",
      );
      await vi.advanceTimersByTimeAsync(10);
      await started;
      const first = r.messages.length;
      expect(r.messages[0]).toMatchObject({ type: "tavik_ai", status: "new", filePath: "/p/smoke.suite.vqmx" });
      // Nothing changed since: nothing is written.
      await vi.advanceTimersByTimeAsync(15000);
      expect(r.messages.length).toBe(first);
      r.cb().onTestError("t1", "Element not found");
      await vi.advanceTimersByTimeAsync(14000);
      expect(r.messages.length).toBe(first);
      await vi.advanceTimersByTimeAsync(1000);
      expect(r.messages.length).toBe(first + 1);
      const data = r.messages.at(-1)?.data as { aiTests: Record<string, { status: string }> };
      expect(data.aiTests.t1.status).toBe("failed");
    });
  });

  it("a test the user stopped stays cancelled when the agent reports it afterwards", async () => {
    const r = rig();
    await r.startThree();
    r.c.stopAiAgent("t1", "cancelled");
    await r.settle();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["cancelled", "in_progress", "in_progress"]);
    r.cb().onTestError("t1", "Stopped by the user");
    r.cb().onTestComplete("a.tc", "completed", { event: "scenario_ended", recorderOutput: "" });
    await r.settle();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["cancelled", "in_progress", "in_progress"]);
    expect(r.c.getState().aiTests.t1.currentIndex).toBe(0);
  });
});
