import { describe, expect, it } from "vitest";
import { PROJECT, fixtureProject } from "../testing/fixtureProject";
import { CHECK_PREVIOUS, type FlowNode, emptyNodeData } from "../whiteboard";
import { NODE_EXECUTION_DIR, nodeExecutionTestPath, writeNodeExecutionTest } from "./nodeRun";

const DIR = `${PROJECT}/test/${NODE_EXECUTION_DIR}`;

describe("the test file of a node run", () => {
  it.each([
    ["Login", "Login"],
    ["log in user", "log_in_user"],
    ["../../etc/passwd", "node__etc_passwd"],
    ["a/b\\c", "a_b_c"],
    ["1st step", "node_1st_step"],
  ])("%j is named %j inside the hidden folder", (name, file) => {
    expect(nodeExecutionTestPath(PROJECT, name)).toBe(`${DIR}/${file}.web.tc.vqmx`);
  });

  it("a blank name still gets a file of its own there", () => {
    expect(nodeExecutionTestPath(PROJECT, " ")).toMatch(new RegExp(`^${DIR}/file_[A-Za-z0-9]+\\.web\\.tc\\.vqmx$`));
  });
});

const node = (id: string, parent: string, filePath: string): FlowNode => ({
  id,
  type: "customNode",
  position: { x: 0, y: 0 },
  data: { ...emptyNodeData(id, parent, id, `t${id}`), status: "1", file_path: filePath },
});

describe("writing a node run", () => {
  it("writes the path's calls as a web test and answers its path", async () => {
    const { fs, pfs } = fixtureProject();
    const out = await writeNodeExecutionTest({ pfs, projectDir: PROJECT }, "3", "get token", [
      node("2", "1", "Login > getToken"),
      node("3", "2", "Login > getToken"),
    ]);
    expect(out).toEqual({ success: true, data: `${DIR}/get_token.web.tc.vqmx` });
    expect(fs.text(`${DIR}/get_token.web.tc.vqmx`)?.match(/__Login > getToken__/g)).toHaveLength(2);
  });

  it("writes nothing when the path has no steps", async () => {
    const { fs, pfs } = fixtureProject();
    const out = await writeNodeExecutionTest({ pfs, projectDir: PROJECT }, "3", "x", [node("3", "2", "Login > gone")]);
    expect(out).toEqual({ success: false, error: CHECK_PREVIOUS });
    expect(fs.text(`${DIR}/x.web.tc.vqmx`)).toBeUndefined();
  });
});
