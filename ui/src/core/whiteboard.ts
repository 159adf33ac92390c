// The whiteboard's tree of page-function calls: the flow-graph commands, the conversion of a
// node's path into test steps, and the pure graph operations the screen applies.
import { readPageAt } from "./candidates";
import { type Extraction, pageDisplayOf, saveExtraction } from "./extractFunction";
import type { Commands, FlowEdge, FlowNode, FlowNodeData, FunctionArgument, FunctionNodes } from "./commands";
import { joinPath, lastComponent } from "./fileSystem";
import { FileType } from "./fileTypes";
import type { PageFiles } from "./page";
import { FILE_NOT_PRESENT } from "./projectFs";
import type { Result } from "./result";
import type { Step } from "./steps";
import { StepPartType } from "./steps";
import { testDisplayName } from "./suites";
import { type TestCase, readTestCaseFile, saveTestCase } from "./testCase";
import { testPathOfDisplayName } from "./testSelection";

export type { FlowEdge, FlowNode, FlowNodeData, FunctionArgument };

export const ROOT_ID = "1";
export const MISSING_ARGUMENTS = "Function arguments for one of the nodes is not provided";
export const CHECK_PREVIOUS = "Check the previous nodes";
export const FLOW_DATABASE = "database.db";

type Port = Pick<Commands, "call">;
const done = <T>(r: { success: true; data: T } | { success: false; error: string }): Result<T> =>
  r.success ? { success: true, data: r.data } : { success: false, error: r.error };

/** The flow-graph commands of one project. */
export class WhiteboardService {
  constructor(
    private readonly commands: Port,
    private readonly exists: (path: string) => Promise<boolean>,
    readonly projectDir: string,
  ) {}

  private get projPath() {
    return this.projectDir;
  }

  flowDatabaseExists(): Promise<boolean> {
    return this.exists(joinPath(this.projectDir, FLOW_DATABASE));
  }

  async loadFlowNodes(): Promise<Result<FlowNode[]>> {
    const r = await this.commands.call("initial_nodes", { projPath: this.projPath });
    return r.success ? { success: true, data: Array.isArray(r.data) ? r.data : [] } : r;
  }

  async createRootNode(): Promise<Result<null>> {
    return done(
      await this.commands.call("create_initial_node", { projPath: this.projPath, nodeId: ROOT_ID, nodeName: "Root" }),
    );
  }

  async loadFlowEdges(): Promise<Result<FlowEdge[]>> {
    const r = await this.commands.call("initial_edges", { projPath: this.projPath });
    return r.success ? { success: true, data: Array.isArray(r.data) ? r.data : [] } : r;
  }

  async createChildNode(fnId: string, parentId: string): Promise<Result<{ id: string; fnId: string }>> {
    const fn = await this.commands.call("create_functions", { projPath: this.projPath, fnId, fnName: "" });
    if (!fn.success) return fn;
    const node = await this.commands.call("create_nodes", { projPath: this.projPath, nodeId: fnId, parentId });
    if (!node.success) return node;
    return { success: true, data: { id: String(node.data), fnId: String(fn.data) } };
  }

  async deleteFlowNode(id: string): Promise<Result<null>> {
    const steps = await this.commands.call("delete_nodes", { projPath: this.projPath, id });
    if (!steps.success) return steps;
    return done(await this.commands.call("delete_functions", { projPath: this.projPath, id }));
  }

  async findFunctionNodes(name: string): Promise<Result<FunctionNodes[]>> {
    return done(await this.commands.call("find_functions", { projPath: this.projPath, name }));
  }

  async findFunctionNodesInFile(filePath: string): Promise<Result<FunctionNodes[]>> {
    return done(await this.commands.call("find_functions_in_files", { projPath: this.projPath, filePath }));
  }

  async reparentFlowNodes(parentId: string, ids: readonly string[]): Promise<Result<null>> {
    return done(
      await this.commands.call("update_node_parent_ids", { projPath: this.projPath, parentId, changeIds: [...ids] }),
    );
  }

  async linkNodeToTestCase(newValue: string, nodeId: string): Promise<Result<null>> {
    return done(await this.commands.call("update_test_case_path", { projPath: this.projPath, newValue, nodeId }));
  }

  async updateFlowNodeValue(nodeId: string, updateColumn: string, updateValue: string): Promise<Result<null>> {
    return done(
      await this.commands.call("update_node_values", { projPath: this.projPath, nodeId, updateColumn, updateValue }),
    );
  }

  async updateFunctionNode(updatedParams: { fn_id: number } & Record<string, unknown>): Promise<Result<null>> {
    return done(await this.commands.call("update_fnnodes_by_id", { projPath: this.projPath, updatedParams }));
  }
}

// ---------------------------------------------------------------- node paths as steps

/** The nodes from below the root down to the node, root side first; undefined on a broken chain. */
export function flowPathTo(nodeId: string, nodes: readonly FlowNode[]): FlowNode[] | undefined {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const path: FlowNode[] = [];
  const seen = new Set<string>();
  let id = nodeId;
  while (id !== ROOT_ID) {
    const node = byId.get(id);
    if (!node || seen.has(id)) return undefined;
    seen.add(id);
    path.push(node);
    id = node.data.parent_id;
  }
  return path.reverse();
}

const PAGE_EXTENSIONS = [".page.vqmx", ".component.vqmx"];

/** The steps that the calls from the root down to the node make, in path order. */
export async function stepsFromFlowPath(
  files: PageFiles,
  nodeId: string,
  nodes: readonly FlowNode[],
): Promise<Result<Step[]>> {
  const path = flowPathTo(nodeId, nodes);
  if (!path) return { success: false, error: CHECK_PREVIOUS };
  for (const n of path)
    if ((n.data.function_arguments ?? []).some((a) => a.value === undefined || a.value === null || a.value === ""))
      return { success: false, error: MISSING_ARGUMENTS };
  const steps: Step[] = [];
  for (const n of path) {
    const key = n.data.file_path;
    const pieces = key.split(" > ");
    if (!key || pieces.length < 2) return { success: false, error: CHECK_PREVIOUS };
    const stem = joinPath(files.projectDir, "page", ...pieces.slice(0, -1));
    let fn;
    for (const ext of PAGE_EXTENSIONS) {
      const page = await readPageAt(files, stem + ext);
      if (!page) continue;
      fn = page.functions.find((f) => f.name === pieces[pieces.length - 1]);
      break;
    }
    if (!fn) return { success: false, error: CHECK_PREVIOUS };
    const args = n.data.function_arguments ?? [];
    const step: Step = {
      key,
      name: key,
      type: "customFunction",
      category: "Custom",
      parts: [
        { type: StepPartType.custom_function, content: key },
        ...fn.params.map((p, i) => ({
          type: p.type,
          placeholder: p.name,
          showLabel: true,
          content: String((args.find((a) => a.name === p.name) ?? args[i])?.value ?? ""),
        })),
      ],
    };
    if (fn.returnData?.type && fn.returnData.type !== "none")
      step.returnData = { type: fn.returnData.type, placeHolder: fn.name };
    steps.push(step);
  }
  return { success: true, data: steps.map((s, i) => ({ ...s, index: i + 1 })) };
}

export interface FlowSaveEnv extends PageFiles {
  service: Pick<WhiteboardService, "updateFlowNodeValue">;
}

/** The test path a node's stored display path stands for; never outside the test folder. */
export const publishedTestPath = (projectDir: string, display: string) =>
  display ? testPathOfDisplayName(display, projectDir) : undefined;

/**
 * Saves the node's path as a web test (a display path is resolved below `test`), stores the
 * saved test's display path on the node and hands it to `onNodeUpdate`.
 */
export async function saveFlowPathAsTest(
  env: FlowSaveEnv,
  nodeId: string,
  test: { path: string } | { display: string },
  asNew: boolean,
  onNodeUpdate: ((nodeId: string, testCasePath: string) => void) | undefined,
  nodes: readonly FlowNode[],
): Promise<Result<{ path: string; name: string }>> {
  const steps = await stepsFromFlowPath(env, nodeId, nodes);
  if (!steps.success) return steps;
  const path = "path" in test ? test.path : publishedTestPath(env.projectDir, test.display);
  const testDir = joinPath(env.projectDir, "test");
  if (!path || !path.startsWith(testDir + "/")) return { success: false, error: "Not a test path" };
  const entry = { name: lastComponent(path), path, type: FileType.WEB_TEST_CASE };
  let tc: TestCase = { type: "web", metaData: {}, detailedSteps: [], steps: steps.data };
  // Republishing keeps what the test's head holds.
  if (!asNew && (await env.pfs.exists(path))) {
    const old = await readTestCaseFile(env.pfs, entry, { lookup: env.lookup });
    // A test that is there but does not read is left as it is, never replaced by the flow's steps.
    if (!old.success && old.error !== FILE_NOT_PRESENT)
      return { success: false, error: `Test ${path} not saved: ${old.error}` };
    if (old.success) tc = { ...old.data, steps: steps.data };
  }
  const saved = await saveTestCase(env.pfs, tc, entry, asNew, false);
  if (!saved.success) return { success: false, error: `Test ${saved.path} not saved: ${String(saved.error ?? "")}` };
  const savedPath = saved.path;
  const display = testDisplayName(savedPath, testDir);
  const stored = await env.service.updateFlowNodeValue(nodeId, "test_case_path", display);
  if (!stored.success) return stored;
  onNodeUpdate?.(nodeId, display);
  return { success: true, data: { path: savedPath, name: display.split(" > ").pop() ?? display } };
}

// ---------------------------------------------------------------- graph operations

export const emptyNodeData = (id: string, parentId: string, fnId: string, nodeId: string): FlowNodeData => ({
  id,
  label: "",
  fn_id: fnId,
  node_id: nodeId,
  parent_id: parentId,
  status: "0",
  file_path: "",
  function_arguments: [],
  test_case_path: "",
  comment: "",
});

/** Shown while the database has no nodes yet. */
export const localRoot = (): FlowNode => ({
  id: ROOT_ID,
  type: "initialNode",
  position: { x: 0, y: 0 },
  data: { ...emptyNodeData(ROOT_ID, "0", ROOT_ID, ROOT_ID), status: "1" },
});

/** Ids for new function rows: the time in milliseconds, at least one above the last one given. */
export class NodeIdClock {
  private last = 0;
  next(now = Date.now()): string {
    this.last = Math.max(now, this.last + 1);
    return String(this.last);
  }
}

export const edgeId = (source: string, target: string) => `${source}->${target}`;

/** Edges whose both ends are nodes; step rows left by an earlier delete draw nothing. */
export function drawableEdges(nodes: readonly FlowNode[], edges: readonly FlowEdge[]): FlowEdge[] {
  const ids = new Set(nodes.map((n) => n.id));
  const seen = new Set<string>();
  return edges.filter((e) => {
    if (!ids.has(e.source) || !ids.has(e.target) || seen.has(e.id)) return false;
    seen.add(e.id);
    return true;
  });
}

/** Every ancestor and descendant of a node along the edges, and the edges among them. */
export function relatedOf(nodeId: string, edges: readonly FlowEdge[]): { nodes: Set<string>; edges: Set<string> } {
  const nodes = new Set<string>([nodeId]);
  const used = new Set<string>();
  const walk = (from: string, forward: boolean) => {
    const stack = [from];
    const seen = new Set<string>([from]);
    while (stack.length > 0) {
      const id = stack.pop() as string;
      for (const e of edges) {
        const [a, b] = forward ? [e.source, e.target] : [e.target, e.source];
        if (a !== id) continue;
        used.add(e.id);
        if (seen.has(b)) continue;
        seen.add(b);
        nodes.add(b);
        stack.push(b);
      }
    }
  };
  walk(nodeId, true);
  walk(nodeId, false);
  return { nodes, edges: used };
}

/** Whether some ancestor other than the root is still empty. */
export function hasIncompleteAncestor(nodeId: string, nodes: readonly FlowNode[]): boolean {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const seen = new Set<string>([nodeId]);
  let id = byId.get(nodeId)?.data.parent_id;
  while (id !== undefined && id !== ROOT_ID && id !== "0" && !seen.has(id)) {
    seen.add(id);
    const node = byId.get(id);
    if (!node) return false;
    if (node.data.status === "0") return true;
    id = node.data.parent_id;
  }
  return false;
}

export const nodeHasMissingArgument = (data: FlowNodeData) =>
  (data.function_arguments ?? []).some((a) => a.value === undefined || a.value === null || a.value === "");

export interface DeletePlan {
  /** The children that move up to the deleted node's parent. */
  children: string[];
  parentId: string;
  nodes: FlowNode[];
  edges: FlowEdge[];
}

/** The graph without the node: its children hang from its parent. */
export function planDelete(nodeId: string, nodes: readonly FlowNode[], edges: readonly FlowEdge[]): DeletePlan {
  const node = nodes.find((n) => n.id === nodeId);
  const parentId = node?.data.parent_id ?? ROOT_ID;
  const children = nodes.filter((n) => n.data.parent_id === nodeId).map((n) => n.id);
  const parents = edges.filter((e) => e.target === nodeId).map((e) => e.source);
  const kept = edges.filter((e) => e.source !== nodeId && e.target !== nodeId);
  const added: FlowEdge[] = [];
  for (const p of parents.length > 0 ? parents : [parentId])
    for (const c of children)
      if (!kept.some((e) => e.source === p && e.target === c)) added.push({ id: edgeId(p, c), source: p, target: c });
  return {
    children,
    parentId,
    nodes: nodes
      .filter((n) => n.id !== nodeId)
      .map((n) => (children.includes(n.id) ? { ...n, data: { ...n.data, parent_id: parentId } } : n)),
    edges: [...kept, ...added],
  };
}

/** The graph with a new node N between X and its parent P. */
export function insertMiddle(
  nodes: readonly FlowNode[],
  edges: readonly FlowEdge[],
  childId: string,
  created: FlowNode,
): { nodes: FlowNode[]; edges: FlowEdge[] } {
  const parentId = created.data.parent_id;
  return {
    nodes: [
      ...nodes.map((n) => (n.id === childId ? { ...n, data: { ...n.data, parent_id: created.id } } : n)),
      created,
    ],
    edges: [
      ...edges.filter((e) => !(e.source === parentId && e.target === childId)),
      { id: edgeId(parentId, created.id), source: parentId, target: created.id },
      { id: edgeId(created.id, childId), source: created.id, target: childId },
    ],
  };
}

/** The arguments a picked function's parameter parts give a node. */
export function argumentsOfTemplate(parts: readonly { type: string; placeholder?: string; content?: string }[]) {
  return parts
    .slice(1)
    .map((p) => ({ name: p.placeholder ?? "", type: p.type, value: p.content ?? "" })) as FunctionArgument[];
}

/** Argument values as the dialog stores them: a trailing "::" of a variable is dropped. */
export const cleanArgumentValue = (value: string) => (value.endsWith("::") ? value.slice(0, -2) : value);

/** A stored value as the dialog's constants table shows it: a variable as a reference. */
export const shownArgumentValue = (value: unknown) => {
  const text = value === undefined || value === null ? "" : String(value);
  return /^::[^:]+$/.test(text) ? `${text}::` : text;
};

export interface NodeExtractionEnv extends PageFiles {
  service: Pick<WhiteboardService, "updateFunctionNode">;
}

/**
 * Saves the functions extracted from a node's recording and points the node at the main one.
 * The pages are checked and written first, so a refused save leaves the node as it was.
 */
export async function saveExtractionForNode(
  env: NodeExtractionEnv,
  node: Pick<FlowNodeData, "fn_id">,
  ex: Extraction,
): Promise<Result<Partial<FlowNodeData>>> {
  const saved = await saveExtraction(env, ex);
  if (!saved.success) return saved;
  const main = ex.mainFunction;
  const patch = {
    label: main.name,
    status: "1",
    file_path: `${pageDisplayOf(env.projectDir, main.page)} > ${main.name}`,
    function_arguments: main.params.map((p) => ({ name: p.name, type: p.type, value: p.value })),
  };
  const stored = await env.service.updateFunctionNode({ ...patch, fn_id: Number(node.fn_id) });
  if (!stored.success) return { success: false, error: `The node could not be stored: ${stored.error}` };
  return { success: true, data: patch };
}
