// What the test-case editor reads of the project besides the test: the bound data's variables
// and the URL constants of the environment picker.
import type { ProjectFs } from "../../../core/projectFs";
import type { Variable } from "../../../core/stepChecks";
import { listProjectConstants, resolveConstant } from "../../../core/constants";
import { dataFileReader, testDataFileOf, testDataParameters } from "../../../core/testData";

/** The variables the bound data gives its test ("testData.<column>"); none for an unreadable file. */
export async function testDataParametersOf(
  pfs: ProjectFs,
  projectPath: string,
  testFile: string,
  kind: string,
): Promise<Variable[]> {
  if (!kind || kind === "NONE") return [];
  await pfs.adoptShortNameData(testFile);
  const config = await pfs.readJsonFile<unknown>(testDataFileOf(testFile), undefined, true);
  if (!config.success) return [];
  return testDataParameters(
    kind,
    config.data,
    dataFileReader(projectPath, (p) => pfs.readJsonFile(p)),
  );
}

export interface UrlConstant {
  name: string;
  valueFor: (environment: string) => Promise<string | undefined>;
}

/** The URL constants (`urls.<name>`), each resolved for an environment when picked. */
export async function urlConstantsOf(pfs: ProjectFs, projectPath: string): Promise<UrlConstant[]> {
  const all = await listProjectConstants(pfs, projectPath);
  return all
    .filter((c) => c.type === "url")
    .map((c) => ({ name: c.name, valueFor: (env: string) => resolveConstant(pfs, c.name, [projectPath], env) }));
}
