import { describe, expect, it } from "vitest";
import { commandsOver } from "./commands";
import { buildExtraction } from "./extractFunction";
import { ProjectStepLookup } from "./page";
import { parseSteps, serializeStep } from "./testCase";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";
import {
  CHECK_PREVIOUS,
  type FlowEdge,
  type FlowNode,
  MISSING_ARGUMENTS,
  NodeIdClock,
  WhiteboardService,
  cleanArgumentValue,
  drawableEdges,
  emptyNodeData,
  hasIncompleteAncestor,
  insertMiddle,
  planDelete,
  relatedOf,
  saveExtractionForNode,
  saveFlowPathAsTest,
  shownArgumentValue,
  stepsFromFlowPath,
} from "./whiteboard";

const node = (id: string, parent: string, extra: Partial<FlowNode["data"]> = {}): FlowNode => ({
  id,
  type: id === "1" ? "initialNode" : "customNode",
  position: { x: 0, y: 0 },
  data: { ...emptyNodeData(id, parent, id, `t${id}`), status: "1", ...extra },
});
const edge = (s: string, t: string): FlowEdge => ({ id: `${s}->${t}`, source: s, target: t });
const args = (...pairs: [string, string][]) => pairs.map(([name, value]) => ({ name, type: "text", value }));
const A = node("2", "1", { file_path: "Login > login", function_arguments: args(["name", "ann"], ["pass", "pw"]) });
const B = node("3", "2", { file_path: "Login > getToken" });
const TREE = [node("1", "0"), A, B];

describe("a node's path as steps", () => {
  const files = () => {
    const { pfs } = fixtureProject();
    return { pfs, projectDir: PROJECT };
  };

  it("calls each function from below the root down to the node", async () => {
    const out = await stepsFromFlowPath(files(), "3", TREE);
    expect(out.success && out.data.map((s) => serializeStep(s).trim())).toEqual([
      "__Login > login__ [[ann]] [[pw]]",
      "::getToken = __Login > getToken__",
    ]);
  });

  it.each([
    [
      "an argument without a value",
      [node("1", "0"), { ...A, data: { ...A.data, function_arguments: args(["name", ""]) } }, B],
      MISSING_ARGUMENTS,
    ],
    ["a parent cycle", [node("1", "0"), { ...A, data: { ...A.data, parent_id: "3" } }, B], CHECK_PREVIOUS],
    ["a missing parent", [node("1", "0"), B], CHECK_PREVIOUS],
    ["an empty node", [node("1", "0"), { ...A, data: { ...A.data, status: "0", file_path: "" } }, B], CHECK_PREVIOUS],
    ["a missing page", [node("1", "0"), { ...A, data: { ...A.data, file_path: "Nope > login" } }, B], CHECK_PREVIOUS],
    [
      "a missing function",
      [node("1", "0"), { ...A, data: { ...A.data, file_path: "Login > gone" } }, B],
      CHECK_PREVIOUS,
    ],
  ])("fails on %s", async (_n, nodes, error) => {
    expect(await stepsFromFlowPath(files(), "3", nodes)).toEqual({ success: false, error });
  });

  it("publishes below the test folder and stores the display path on the node", async () => {
    const { fs, pfs } = fixtureProject();
    const updates: unknown[] = [];
    const service = {
      updateFlowNodeValue: async (...a: unknown[]) => (updates.push(a), { success: true as const, data: null }),
    };
    const seen: string[] = [];
    const out = await saveFlowPathAsTest(
      { pfs, projectDir: PROJECT, service },
      "3",
      { display: "flows > B.web" },
      true,
      (_id, p) => seen.push(p),
      TREE,
    );
    expect(out).toEqual({ success: true, data: { path: `${PROJECT}/test/flows/B.web.tc.vqmx`, name: "B.web" } });
    expect(fs.text(`${PROJECT}/test/flows/B.web.tc.vqmx`)).toContain("__Login > login__ [[ann]] [[pw]] \n");
    expect(updates).toEqual([["3", "test_case_path", "flows > B.web"]]);
    expect(seen).toEqual(["flows > B.web"]);
  });

  it("republishing over a test left with conflict markers leaves it as it is", async () => {
    const path = `${PROJECT}/test/flows/B.web.tc.vqmx`;
    const conflicted = ">>summary: s\n<<<<<<< HEAD\n--Reload page-- \n=======\n--Go back-- \n>>>>>>> x\n";
    const { fs, pfs } = fixtureProject({ [path]: conflicted });
    const service = { updateFlowNodeValue: async () => ({ success: true as const, data: null }) };
    const out = await saveFlowPathAsTest(
      { pfs, projectDir: PROJECT, service },
      "3",
      { display: "flows > B.web" },
      false,
      undefined,
      TREE,
    );
    expect(out.success).toBe(false);
    expect(fs.text(path)).toBe(conflicted);
  });

  it("never writes outside the test folder", async () => {
    const { fs, pfs } = fixtureProject();
    const service = { updateFlowNodeValue: async () => ({ success: true as const, data: null }) };
    const before = fs.files.size;
    const out = await saveFlowPathAsTest(
      { pfs, projectDir: PROJECT, service },
      "3",
      { display: ".. > x.web" },
      true,
      undefined,
      TREE,
    );
    expect(out.success).toBe(false);
    expect(fs.files.size).toBe(before);
  });
});

describe("graph operations", () => {
  const nodes = [node("1", "0"), node("2", "1"), node("3", "2"), node("4", "2"), node("5", "1")];
  const edges = [edge("1", "2"), edge("2", "3"), edge("2", "4"), edge("1", "5")];

  it("hangs a deleted node's children from its parent", () => {
    const plan = planDelete("2", nodes, edges);
    expect(plan.children).toEqual(["3", "4"]);
    expect(plan.parentId).toBe("1");
    expect(plan.edges.map((e) => e.id).sort()).toEqual(["1->3", "1->4", "1->5"]);
    expect(plan.nodes.find((n) => n.id === "3")?.data.parent_id).toBe("1");
  });

  it("puts a middle node between a node and its parent", () => {
    const made = insertMiddle(nodes, edges, "3", node("9", "2"));
    expect(made.edges.map((e) => e.id).sort()).toEqual(["1->2", "1->5", "2->4", "2->9", "9->3"]);
    expect(made.nodes.find((n) => n.id === "3")?.data.parent_id).toBe("9");
  });

  it.each([
    ["3", ["1", "2", "3"], ["1->2", "2->3"]],
    ["2", ["1", "2", "3", "4"], ["1->2", "2->3", "2->4"]],
  ])("relates %s to its ancestors and descendants", (id, ns, es) => {
    const r = relatedOf(id, edges);
    expect([...r.nodes].sort()).toEqual(ns);
    expect([...r.edges].sort()).toEqual(es);
  });

  it.each([
    ["an empty parent", [node("1", "0"), node("2", "1", { status: "0" }), node("3", "2")], true],
    ["only the root above", [node("1", "0", { status: "0" }), node("2", "1")], false],
    ["a parent cycle", [node("1", "0"), node("2", "3"), node("3", "2")], false],
  ])("incomplete ancestor with %s", (_n, list, out) =>
    expect(hasIncompleteAncestor(list.at(-1)?.id ?? "", list)).toBe(out),
  );

  it("draws only edges between nodes", () => {
    expect(drawableEdges(nodes.slice(0, 2), [edge("1", "2"), edge("2", "7"), edge("1", "2")])).toEqual([
      edge("1", "2"),
    ]);
  });

  it("gives distinct ids within one millisecond", () => {
    const clock = new NodeIdClock();
    expect([clock.next(1000), clock.next(1000), clock.next(999), clock.next(2000)]).toEqual([
      "1000",
      "1001",
      "1002",
      "2000",
    ]);
  });
});

describe("flow-graph commands", () => {
  it("creates the function row, then its step row, and stops on a refusal", async () => {
    const log: unknown[] = [];
    let refuse = false;
    const port = commandsOver(async (cmd, a) => {
      log.push([cmd, a]);
      if (refuse) throw new Error("SQLITE_READONLY: attempt to write a readonly database");
      return cmd === "create_functions" ? 7 : 12;
    });
    const service = new WhiteboardService(port, async () => true, PROJECT);
    expect(await service.createChildNode("1700", "1")).toEqual({ success: true, data: { id: "12", fnId: "7" } });
    expect(log).toEqual([
      ["create_functions", { projPath: PROJECT, fnId: "1700", fnName: "" }],
      ["create_nodes", { projPath: PROJECT, nodeId: "1700", parentId: "1" }],
    ]);
    refuse = true;
    log.length = 0;
    const out = await service.createChildNode("1701", "1");
    expect(out.success).toBe(false);
    expect(!out.success && out.error).toContain("readonly database");
    expect(log).toHaveLength(1);
  });
});

describe("argument values in the dialog", () => {
  it.each([
    ["::user", "::user::", "::user"],
    ["ann", "ann", "ann"],
    ["", "", ""],
    [undefined, "", ""],
    ["a::b", "a::b", "a::b"],
  ])("%s is shown as %s and stored again as %s", (stored, shown, again) => {
    expect(shownArgumentValue(stored)).toBe(shown);
    expect(cleanArgumentValue(shownArgumentValue(stored))).toBe(again);
  });
});

describe("a recorded node's functions", () => {
  const CART = `${PROJECT}/page/Cart.page.vqmx`;
  const CART_TEXT = ">>summary: Cart\n\n==qty;CSS;#qty;Input;[];[];[];;==\n";
  const setUp = async (pageText: string) => {
    const { fs, pfs } = fixtureProject({ [CART]: pageText });
    const lookup = new ProjectStepLookup(fs, PROJECT);
    const steps = await parseSteps(["--Input value-- [[2]] --in-- {{Cart > qty}} "], { testType: "web", lookup });
    const ex = await buildExtraction(steps, { projectDir: PROJECT, fs, mainName: "buyTwo" });
    ex.mainFunction.params = ex.mainFunction.params.map((p) => ({ ...p, name: "count" }));
    const calls: unknown[] = [];
    const service = {
      updateFunctionNode: async (p: unknown) => (calls.push(p), { success: true as const, data: null }),
    };
    return { fs, pfs, ex, calls, service };
  };

  it("writes the function to its page, then points the node at it", async () => {
    const { fs, pfs, ex, calls, service } = await setUp(CART_TEXT);
    const out = await saveExtractionForNode({ pfs, projectDir: PROJECT, service }, { fn_id: "7" }, ex);
    expect(out.success).toBe(true);
    expect(fs.text(CART)).toContain("^^buyTwo(count:text)\n");
    expect(calls).toEqual([
      {
        fn_id: 7,
        label: "buyTwo",
        status: "1",
        file_path: "Cart > buyTwo",
        function_arguments: [{ name: "count", type: "text", value: "2" }],
      },
    ]);
  });

  it("leaves the node alone when the page refuses the function", async () => {
    const { fs, pfs, ex, calls, service } = await setUp(CART_TEXT + "\n^^buyTwo()\n\t--Reload page-- \n\n^^\n");
    const before = fs.text(CART);
    const out = await saveExtractionForNode({ pfs, projectDir: PROJECT, service }, { fn_id: "7" }, ex);
    expect(out).toEqual({ success: false, error: "Function with name buyTwo already existis!" });
    expect(fs.text(CART)).toBe(before);
    expect(calls).toEqual([]);
  });
});
