import { describe, expect, it } from "vitest";
import { type RunNode, newRunNode } from "./markers";
import { type RunAdditions, newRunState, parseRunnerLine } from "./parse";
import { type RunRowCache, flattenRunRows, syncRunRows } from "./runRows";

interface Tree {
  logs: RunNode[];
  added: RunAdditions;
  named: Map<string, RunNode>;
}

const newTree = (): Tree => ({ logs: [], added: { nodes: [], parents: [] }, named: new Map() });

/** Steps: "+a/b" appends b below a ("+b" at the top), "-a" toggles a, "sync" looks, "clear" starts anew. */
type Step = string;

function add(tree: Tree, path: string): void {
  const parts = path.split("/");
  const name = parts.pop()!;
  const parent = parts.length ? tree.named.get(parts[parts.length - 1])! : null;
  const node = newRunNode(name);
  (parent ? parent.links : tree.logs).push(node);
  tree.added.nodes.push(node);
  tree.added.parents.push(parent);
  tree.named.set(name, node);
}

const shown = (rows: { nodes: RunNode[]; depths: number[] }) => rows.nodes.map((n, i) => `${rows.depths[i]}:${n.name}`);

/** Runs the steps, checking the followed rows against a fresh flatten at every look. */
function follow(steps: Step[]): { rows: string[]; rebuilds: number } {
  let tree = newTree();
  let cache: RunRowCache | undefined;
  let toggled = false;
  let rebuilds = 0;
  for (const step of steps) {
    if (step.startsWith("+")) add(tree, step.slice(1));
    else if (step.startsWith("-")) {
      const node = tree.named.get(step.slice(1))!;
      node.isExpanded = !node.isExpanded;
      toggled = true;
    } else if (step === "clear") tree = newTree();
    else if (step === "sync") {
      const before = cache;
      cache = syncRunRows(cache, tree.logs, tree.added, toggled);
      if (cache !== before) rebuilds += 1;
      toggled = false;
      expect(shown(cache)).toEqual(shown(flattenRunRows(tree.logs)));
    }
  }
  return { rows: cache ? shown(cache) : [], rebuilds };
}

describe("followed run rows", () => {
  const cases: { name: string; steps: Step[]; rows: string[]; rebuilds: number }[] = [
    {
      name: "lines appended below the last row follow without a new flatten",
      steps: ["+t1", "+t1/s1", "sync", "+t1/s1/x", "+t1/s2", "sync", "+t2", "+t2/s3", "sync"],
      rows: ["0:t1", "1:s1", "2:x", "1:s2", "0:t2", "1:s3"],
      rebuilds: 1,
    },
    {
      name: "lines into a closed node add no rows",
      steps: ["+t1", "+t1/s1", "sync", "-t1", "sync", "+t1/s2", "+t1/s2/x", "sync", "-t1", "sync"],
      rows: ["0:t1", "1:s1", "1:s2", "2:x"],
      rebuilds: 3,
    },
    {
      name: "a collapse, then lines below the collapsed node's child and a new test",
      steps: ["+t1", "+t1/s1", "+t1/s1/x", "sync", "-s1", "sync", "+t1/s1/y", "+t1/s2", "+t2", "sync"],
      rows: ["0:t1", "1:s1", "1:s2", "0:t2"],
      rebuilds: 2,
    },
    {
      name: "a line for an earlier test lands among the rows",
      steps: ["+t1", "+t1/s1", "+t2", "+t2/s2", "sync", "+t1/s3", "sync", "+t2/s4", "sync"],
      rows: ["0:t1", "1:s1", "1:s3", "0:t2", "1:s2", "1:s4"],
      rebuilds: 2,
    },
    {
      name: "Clear, then a new run",
      steps: ["+t1", "+t1/s1", "sync", "clear", "sync", "+t9", "+t9/s9", "sync"],
      rows: ["0:t9", "1:s9"],
      rebuilds: 2,
    },
  ];
  it.each(cases)("$name", ({ steps, rows, rebuilds }) => {
    const got = follow(steps);
    expect(got.rows).toEqual(rows);
    expect(got.rebuilds).toBe(rebuilds);
  });

  it("a top node the additions do not tell about flattens again", () => {
    const tree = newTree();
    add(tree, "t1");
    let cache = syncRunRows(undefined, tree.logs, tree.added);
    tree.logs.push(newRunNode("said outside"));
    add(tree, "t1/s1");
    cache = syncRunRows(cache, tree.logs, tree.added);
    expect(shown(cache)).toEqual(["0:t1", "1:s1", "0:said outside"]);
  });

  it("follows the parser's own additions, tests running side by side included", () => {
    const state = newRunState();
    const lines = ["[[1]] Suite::[START]"];
    for (let t = 0; t < 3; t++) {
      lines.push(`[[1]] Suite::Test ${t}::[START]`);
      for (let s = 0; s < 3; s++)
        for (const test of t > 0 ? [t, t - 1] : [t]) {
          lines.push(`[[2]] Suite::Test ${test}::Step ${s}::[BEGIN]`);
          lines.push(`[[3]] Suite::Test ${test}::Step ${s}::[PASS]`);
        }
    }
    let cache: RunRowCache | undefined;
    for (const line of lines) {
      parseRunnerLine(state, line);
      cache = syncRunRows(cache, state.logs, state.added);
      expect(shown(cache)).toEqual(shown(flattenRunRows(state.logs)));
    }
    expect(cache!.nodes.length).toBe(1 + 3 + 3 * 3 + 2 * 3);
  });
});
