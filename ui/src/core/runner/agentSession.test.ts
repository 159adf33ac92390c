import { describe, expect, it } from "vitest";
import { ok } from "../result";
import {
  NOT_AUTHENTICATED,
  SESSION_NOT_ACTIVE,
  TEST_ID_REQUIRED,
  type AgentChild,
  type AgentSessionDeps,
  type AgentSpawnHandlers,
  type AiUsageLog,
  forceStopAgentSession,
  forceStopAgentTest,
  startAgentSession,
  stopAgentSession,
  submitAgentTest,
} from "./agentSession";

const TOKEN = "tok-SECRET-123";

async function harness({ noToken = false, writeFails = false, debug = false } = {}) {
  const token = noToken ? "" : TOKEN;
  const calls: string[] = [];
  const logs: string[] = [];
  const posts: AiUsageLog[] = [];
  const written: string[] = [];
  const debugLines: string[] = [];
  let handlers!: AgentSpawnHandlers;
  let spawnedArgs: string[] = [];
  let killed = 0;
  const child: AgentChild = {
    write: async (t) => {
      if (writeFails) throw new Error("pipe closed");
      written.push(t);
    },
    kill: async () => {
      killed++;
      throw new Error("already gone");
    },
  };
  const deps: AgentSessionDeps = {
    readAccessToken: async () => token,
    spawnAgent: async (args, h) => {
      spawnedArgs = args;
      handlers = h;
      return ok(child);
    },
    postAiLog: async (body) => void posts.push(body),
    appendDebugLog: debug ? (t) => void debugLines.push(...t) : undefined,
  };
  const started = await startAgentSession(deps, {
    url: "http://app.test",
    workers: 2,
    testSessionId: "s-1",
    projectId: "p-1",
    callbacks: {
      onTestComplete: (id, status, event) =>
        calls.push(`complete ${id} ${status} ${event.recorderOutput === "" ? "" : "x"}`),
      onTestError: (id, error) => calls.push(`error ${id} ${error}`),
      onLog: (level, text) => logs.push(`${level}: ${text}`),
    },
  });
  return {
    started,
    calls,
    logs,
    posts,
    written,
    debugLines,
    out: (line: string) => handlers.onStdout(line),
    err: (line: string) => handlers.onStderr(line),
    close: () => handlers.onClose(),
    spawnedArgs: () => spawnedArgs,
    killed: () => killed,
  };
}

const ev = (o: object) => `[[kestrion-agent-event]] ${JSON.stringify(o)}`;
const usage = (status: string, credits: number) => ({
  project_id: "p-1",
  ai_action: `tavikai_automate_test_${status}`,
  user_action: "tavikai",
  user_input_tokens: 0,
  credits,
  quantity: 0.5,
});

describe("agent session start", () => {
  it("fails without a token and spawns nothing", async () => {
    const h = await harness({ noToken: true });
    expect(h.started).toEqual({ success: false, error: NOT_AUTHENTICATED });
    expect(h.spawnedArgs()).toEqual([]);
  });

  it("passes the bearer token only on the command line", async () => {
    const h = await harness({ debug: true });
    expect(h.spawnedArgs()).toEqual(
      expect.arrayContaining([
        "--workers",
        "2",
        "--url",
        "http://app.test",
        "--test-session-id",
        "s-1",
        `Bearer ${TOKEN}`,
      ]),
    );
    h.out(`echo ${TOKEN}`);
    h.err(`bad auth ${TOKEN}`);
    expect(h.logs).toEqual(["info: Starting Kestrion agent session...", "error: Kestrion agent error: bad auth ***"]);
    expect(h.debugLines.join("\n")).not.toContain(TOKEN);
    expect(h.debugLines).toHaveLength(2);
  });
});

describe("agent output lines", () => {
  it.each([
    ["session start", "INFO Started test session: s-1", [], ["info: Kestrion agent session started"], []],
    ["a passed test line", "  \u2705 Test login passed  ", [], ["info: \u2705 Test login passed"], []],
    ["a scenario line", "\u2705 Scenario 3 done", [], ["info: \u2705 Scenario 3 done"], []],
    ["completed anywhere", "step 2 completed", [], ["info: step 2 completed"], []],
    ["an error line", "\u274C Error: no browser", [], ["error: \u274C Error: no browser"], []],
    ["other lines are quiet", "loading model", [], [], []],
    ["blank lines", "   ", [], [], []],
    [
      "scenario started",
      ev({ event: "scenario_started", scenario_id: "sc1", step_count: 4 }),
      [],
      ["info: Scenario started: sc1"],
      [usage("started", 4)],
    ],
    [
      "started without a step count",
      ev({ event: "scenario_started", scenario_id: "sc1" }),
      [],
      ["info: Scenario started: sc1"],
      [usage("started", 1)],
    ],
    [
      "scenario ended with a label",
      ev({ event: "scenario_ended", scenario_id: "sc1", label: "t-1" }),
      ["complete t-1 completed "],
      ["info: Scenario ended: sc1"],
      [usage("completed", 1)],
    ],
    [
      "scenario ended by its id",
      ev({ event: "scenario_ended", scenario_id: "t-2" }),
      ["complete t-2 completed "],
      ["info: Scenario ended: t-2"],
      [usage("completed", 1)],
    ],
    [
      "scenario ended without a usable id",
      ev({ event: "scenario_ended", scenario_id: "undefined" }),
      [],
      [
        "info: Scenario ended: undefined",
        "error: Cannot determine testId from scenario_ended event. Label: undefined, Scenario ID: undefined",
      ],
      [usage("completed", 1)],
    ],
    [
      "scenario failed",
      ev({ event: "scenario_failed", label: "t-3", error: "element missing" }),
      ["error t-3 element missing", "complete t-3 failed "],
      [],
      [usage("failed", 1)],
    ],
    [
      "scenario failed without a text",
      ev({ event: "scenario_failed", scenario_id: "t-4" }),
      ["error t-4 Test execution failed", "complete t-4 failed "],
      [],
      [usage("failed", 1)],
    ],
    ["session ended", ev({ event: "session_ended" }), [], ["info: Kestrion agent session ended"], []],
    ["an unknown event", ev({ event: "heartbeat" }), [], [], []],
    [
      "not JSON after the marker",
      "[[kestrion-agent-event]] {oops",
      [],
      ["error: Unreadable agent event: [[kestrion-agent-event]] {oops"],
      [],
    ],
  ])("%s", async (_n, line, calls, logs, posts) => {
    const h = await harness();
    h.logs.length = 0;
    h.out(line as string);
    await Promise.resolve();
    expect(h.calls).toEqual(calls);
    expect(h.logs).toEqual(logs);
    expect(h.posts).toEqual(posts);
  });

  it("a failing callback is logged, not thrown", async () => {
    const h = await harness();
    h.logs.length = 0;
    const session = h.started.success ? h.started.data : undefined;
    session!.callbacks.onTestComplete = () => {
      throw new Error("view gone");
    };
    expect(() => h.out(ev({ event: "scenario_ended", label: "t" }))).not.toThrow();
    expect(h.logs).toEqual(["info: Scenario ended: undefined", "error: Error handling event: view gone"]);
  });
});

describe("agent commands", () => {
  it("writes one line per command and logs each", async () => {
    const h = await harness();
    const s = h.started.success ? h.started.data : undefined!;
    expect(await submitAgentTest(s, "t-1", [{ action: "open" }], 9222)).toEqual({ success: true, data: undefined });
    expect(await forceStopAgentTest(s, "t-1")).toMatchObject({ success: true });
    expect(await stopAgentSession(s)).toMatchObject({ success: true });
    expect(h.written).toEqual([
      'execute_test_scenario::{"test_id":"t-1","cdp_port":9222,"test_steps":[{"action":"open"}]}\n',
      "force-stop-test::t-1\n",
      "stop\n",
    ]);
    expect(h.logs.slice(1)).toEqual([
      "info: Submitted test 't-1' to Kestrion agent (CDP port: 9222)",
      "info: Force stopping Kestrion agent execution for test 't-1'...",
      "info: Stopping Kestrion agent session...",
    ]);
  });

  it("steps holding line feeds stay on one line", async () => {
    const h = await harness();
    const s = h.started.success ? h.started.data : undefined!;
    await submitAgentTest(s, "t", ["a\nb"], 1);
    expect(h.written[0].split("\n")).toHaveLength(2);
  });

  it.each([
    ["a blank id", " ", TEST_ID_REQUIRED],
    ["a line break in the id", "t\nstop", "testId may not hold a line break"],
  ])("force-stop-test refuses %s", async (_n, id, error) => {
    const h = await harness();
    const s = h.started.success ? h.started.data : undefined!;
    expect(await forceStopAgentTest(s, id)).toEqual({ success: false, error });
    expect(h.written).toEqual([]);
  });

  it.each([
    ["a line feed", "t\nforce-stop"],
    ["a carriage return", "t\rstop"],
  ])("submit refuses an id holding %s", async (_n, id) => {
    const h = await harness();
    const s = h.started.success ? h.started.data : undefined!;
    expect(await submitAgentTest(s, id, [], 1)).toEqual({ success: false, error: "testId may not hold a line break" });
    expect(h.written).toEqual([]);
  });

  it("write failures are reported; force stop still kills and never fails", async () => {
    const h = await harness({ writeFails: true });
    const s = h.started.success ? h.started.data : undefined!;
    expect(await submitAgentTest(s, "t-9", [], 1)).toEqual({
      success: false,
      error: "Failed to submit test 't-9': pipe closed",
    });
    expect(await stopAgentSession(s)).toEqual({ success: false, error: "Error stopping session: pipe closed" });
    await forceStopAgentSession(s);
    expect(h.killed()).toBe(1);
    expect(await submitAgentTest(s, "t", [], 1)).toEqual({ success: false, error: SESSION_NOT_ACTIVE });
    expect(await forceStopAgentTest(s, "t")).toEqual({ success: false, error: SESSION_NOT_ACTIVE });
  });

  it("the close ends the session", async () => {
    const h = await harness();
    const s = h.started.success ? h.started.data : undefined!;
    h.close();
    expect(h.logs.at(-1)).toBe("info: Kestrion agent session closed");
    expect(await stopAgentSession(s)).toEqual({ success: false, error: SESSION_NOT_ACTIVE });
  });
});
