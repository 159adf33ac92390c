// A whiteboard node's run: the calls from the root down to the node written as a web test in a
// hidden folder of the test directory, which the runner then runs like any test.
import { joinPath } from "../fileSystem";
import { FileType, extensionOf } from "../fileTypes";
import { sanitizeFileName, validateFileName } from "../names";
import type { PageFiles } from "../page";
import type { Result } from "../result";
import { serializeTestCase } from "../testCase";
import { type FlowNode, stepsFromFlowPath } from "../whiteboard";

export const NODE_EXECUTION_DIR = ".kestrion_node_execution";

/** The test file of a node run; the node's name becomes one valid file name (never a path). */
export function nodeExecutionTestPath(projectDir: string, nodeName: string): string {
  let name = sanitizeFileName(nodeName.trim());
  if (!validateFileName(name).valid) name = `node_${name}`;
  return joinPath(projectDir, "test", NODE_EXECUTION_DIR, name + extensionOf(FileType.WEB_TEST_CASE));
}

/** Writes the node's path as a web test; answers its path, or why the path has no steps. */
export async function writeNodeExecutionTest(
  files: PageFiles,
  nodeId: string,
  nodeName: string,
  nodes: readonly FlowNode[],
): Promise<Result<string>> {
  const steps = await stepsFromFlowPath(files, nodeId, nodes);
  if (!steps.success) return steps;
  const path = nodeExecutionTestPath(files.projectDir, nodeName);
  const text = serializeTestCase({ type: "web", metaData: {}, detailedSteps: [], steps: steps.data });
  const written = await files.pfs.writeTextInDir(text, path, undefined, true);
  return written.success
    ? { success: true, data: path }
    : { success: false, error: `The node test ${path} could not be written` };
}
