import { describe, expect, it } from "vitest";
import type { AiChatMessage } from "../../core/ai/chatStore";
import { type AgentCallbacks, type AgentSession } from "../../core/runner/agentSession";
import { fail, ok } from "../../core/result";
import type { TestCase } from "../../core/testCase";
import { AgentController, type AgentRunDeps } from "./agentController";

const tc = (steps: number): TestCase => ({
  type: "web",
  metaData: {},
  detailedSteps: Array.from({ length: steps }, (_, i) => ({ action: `Do ${i}` })),
  steps: [],
});

function rig(o: { browserFails?: string } = {}) {
  const writes: string[] = [];
  const killed: string[] = [];
  const messages: AiChatMessage[] = [];
  let callbacks: AgentCallbacks | undefined;
  let n = 0;
  const deps: AgentRunDeps = {
    project: { id: "p", path: "/p" },
    readTest: async (path) => (path.includes("none") ? ok(tc(0)) : path.includes("missing") ? fail("gone") : ok(tc(2))),
    tavikClean: async () => undefined,
    startSession: async (s) => {
      callbacks = s.callbacks;
      const session = {
        child: { write: async (t: string) => void writes.push(t), kill: async () => undefined },
        callbacks: s.callbacks,
        redact: (t: string) => t,
      } as unknown as AgentSession;
      return ok(session);
    },
    startRecorder: async (a) => {
      if (o.browserFails && a.testId.endsWith("3")) return fail(o.browserFails);
      a.onBrowserOpened();
      return ok({ id: a.testId, pid: 1, write: async () => undefined, kill: async () => void killed.push(a.testId) });
    },
    projectPages: async () => ({ pageDir: "/p/page", testType: "web", pages: [] }),
    saveMessage: async (m) => void messages.push(m),
    snapshot: async () => fail("none"),
    uuid: () => `t${++n}`,
    now: () => 1000,
  };
  const c = new AgentController();
  c.setDeps(deps);
  const settle = () => new Promise((r) => setTimeout(r, 5));
  return { c, writes, killed, messages, cb: () => callbacks as AgentCallbacks, settle };
}

const statuses = (c: AgentController) => Object.values(c.getState().aiTests).map((t) => [t.file.name, t.status]);

describe("AgentController", () => {
  it("three tests with concurrency 2: two start at once, the third when one finishes", async () => {
    const r = rig();
    await r.c.onStartSuperAutomation(
      "https://shop.test",
      ["/p/a.tc.vqmx", "/p/b.tc.vqmx", "/p/c.tc.vqmx"],
      undefined,
      undefined,
      "2",
    );
    await r.settle();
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
    r.cb().onTestError("t2", "Element not found");
    r.cb().onTestComplete("c.tc.vqmx", "completed", { event: "scenario_ended", recorderOutput: "" });
    await r.settle();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["completed", "failed", "completed"]);
    expect(r.c.getState().aiTests.t2.error).toBe("Element not found");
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
    await r.c.onStartSuperAutomation(
      "https://shop.test",
      ["/p/a.tc.vqmx", "/p/b.tc.vqmx", "/p/c.tc.vqmx"],
      undefined,
      undefined,
      "2",
    );
    await r.settle();
    await r.c.onCancel();
    expect(statuses(r.c).map((s) => s[1])).toEqual(["cancelled", "cancelled", "cancelled"]);
    expect(r.c.getState().kestrionTestSessionId).toBeUndefined();
    expect(r.killed.sort()).toEqual(["t1", "t2"]);
    expect(r.messages.at(-1)?.status).toBe("cancelled");
  });
});
