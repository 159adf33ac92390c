// A page of the end-to-end build that runs project-wide reads through kestrion-host, so the
// benchmarks can time them: the constant variables of a project, the test filters and the
// reading of one test case's steps.
import { listProjectConstants } from "../src/core/constants";
import { ProjectStepLookup } from "../src/core/page";
import { ProjectFs } from "../src/core/projectFs";
import { parseTestCase } from "../src/core/testCase";
import {
  listTestFiles,
  testMatchesFeature,
  testMatchesMobileOs,
  testMatchesPriority,
  testMatchesTags,
} from "../src/core/testSelection";
import { commands } from "../src/platform/commands";
import { watch } from "../src/platform/fileWatch";
import { installNativeTransport } from "../src/platform/nativeTransport";
import { appDataDir } from "../src/platform/path";
import { ShellFileSystem } from "../src/platform/projectFsAdapter";

declare global {
  interface Window {
    __projectData?: {
      constants: (project: string) => Promise<number>;
      selection: (project: string) => Promise<Record<string, number>>;
      /** Reads and parses a web test as its editor does; answers the number of steps. */
      parseTest: (project: string, path: string) => Promise<number>;
    };
  }
}

installNativeTransport();
const pfs = appDataDir().then((dir) => new ProjectFs({ fs: new ShellFileSystem(), commands, appDataDir: dir, watch }));

window.__projectData = {
  constants: async (project) => (await listProjectConstants(await pfs, project)).length,
  selection: async (project) => {
    const p = await pfs;
    const tests = await listTestFiles(p, [project, "test"]);
    const count = async (match: (f: (typeof tests)[number]) => Promise<{ isMatching: boolean }>) =>
      (await Promise.all(tests.map(match))).filter((m) => m.isMatching).length;
    return {
      tests: tests.length,
      feature: await count((f) => testMatchesFeature(p, f, ["checkout"])),
      os: await count((f) => testMatchesMobileOs(p, f, ["android"])),
      priority: await count((f) => testMatchesPriority(p, f, ["1"])),
      tags: await count((f) => testMatchesTags(p, f, [["smoke"]])),
    };
  },
  parseTest: async (project, path) => {
    const p = await pfs;
    const text = await p.readText(path);
    if (!text.success) throw new Error(text.error);
    const lookup = new ProjectStepLookup(p.fs, project);
    return (await parseTestCase(text.data, { testType: "web", lookup, filePath: path })).steps.length;
  },
};
