import { describe, expect, it } from "vitest";
import { ok } from "../../core/result";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { type FlowNode, MISSING_ARGUMENTS, emptyNodeData } from "../../core/whiteboard";
import { recorderStore } from "../../workspace";
import { bridgeRecorder } from "./bridge";
import type { RecordingEnv } from "./session";
import { startNodeSession } from "./start";

const node = (id: string, parent: string, extra: Partial<FlowNode["data"]> = {}): FlowNode => ({
  id,
  type: id === "1" ? "initialNode" : "customNode",
  position: { x: 0, y: 0 },
  data: { ...emptyNodeData(id, parent, `f${id}`, `t${id}`), ...extra },
});
const filled = (value: string) =>
  node("2", "1", {
    status: "1",
    label: "login",
    file_path: "Login > login",
    function_arguments: [
      { name: "name", type: "text", value },
      { name: "pass", type: "text", value: "pw" },
    ],
  });
const recorded = node("3", "2", { label: "buyIt" });

function setUp() {
  const { fs, pfs } = fixtureProject();
  const spawns: { program: string; args: string[] }[] = [];
  const env: RecordingEnv = {
    pfs,
    project: {
      id: "p1",
      path: PROJECT,
      name: "Shop",
      automationTypes: [],
      testCaseManagementConfig: {},
      mode: "native",
    },
    appCacheDir: "/cache",
    tempDir: "/tmp",
    debug: false,
    spawn: async (program, args) => {
      spawns.push({ program, args });
      return ok({ id: "1", pid: 1, write: async () => undefined, kill: async () => undefined });
    },
    appendDebugLog: async () => undefined,
    random: { int: () => 1, id: (n) => "q".repeat(n) },
    now: () => 0,
  };
  const store = recorderStore(() => undefined);
  bridgeRecorder(store.value, async () => env);
  return { fs, spawns, rec: store.value };
}

describe("recording a whiteboard node", () => {
  it("records on top of the parents' calls, written as the node's test, and keeps the node", async () => {
    const { fs, spawns, rec } = setUp();
    const out = await startNodeSession({
      node: recorded.data,
      allNodes: [node("1", "0"), filled("ann"), recorded],
      environment: "default",
    });
    expect(out.success).toBe(true);
    const test = `${PROJECT}/test/.kestrion_node_execution/buyIt.web.tc.vqmx`;
    expect(fs.text(test)).toContain("__Login > login__ [[ann]] [[pw]]");
    expect(rec.recorderType).toBe("nodes");
    expect(rec.nodeData).toMatchObject({ id: "3", label: "buyIt", fn_id: "f3" });
    expect(rec.source?.test?.path).toBe(test);
    // The parents' steps are replayed first, on the recorder's debugging port.
    expect(spawns).toHaveLength(1);
    expect(spawns[0].args).toContain("port=9222");
  });

  it("starts nothing when a parent lacks an argument value", async () => {
    const { spawns, rec } = setUp();
    const out = await startNodeSession({
      node: recorded.data,
      allNodes: [node("1", "0"), filled(""), recorded],
      environment: "default",
    });
    expect(out).toEqual({ success: false, error: MISSING_ARGUMENTS });
    expect(spawns).toEqual([]);
    expect(rec.recorderMode).toBeUndefined();
  });
});
