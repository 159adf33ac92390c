// Saving a reviewed recording: the pages first, one after another, then the steps appended to
// the source test. A failed page write stops before the test is touched.
import type { FileEntry } from "../../core/fileTypes";
import { joinPath } from "../../core/fileSystem";
import { ProjectStepLookup } from "../../core/page";
import type { ProjectFs } from "../../core/projectFs";
import type { RecordedResult } from "../../core/recording/model";
import { keepReferencedElements, writeRecordedPages } from "../../core/recording/saving";
import { type Result, fail, ok } from "../../core/result";
import { readTestCaseFile, saveTestCase } from "../../core/testCase";

export const UNSAVED_ELEMENTS_LEFT = "Save the unsaved elements to proceed!!";

export async function saveRecordedSteps(
  pfs: ProjectFs,
  projectDir: string,
  result: RecordedResult,
  deletedStepIndexes: readonly number[],
  test: FileEntry | undefined,
): Promise<Result<{ steps: number }>> {
  const pageDir = joinPath(projectDir, "page");
  const kept = keepReferencedElements(result, deletedStepIndexes, pageDir);
  if (kept.unMappedElements.length > 0) return fail(UNSAVED_ELEMENTS_LEFT);
  const failed = await writeRecordedPages({ pfs, projectDir }, kept.pages);
  if (failed.length > 0) return fail(`Something went wrong while writing ${failed.join(", ")}`);
  if (!test) return ok({ steps: 0 });
  const deleted = new Set(deletedStepIndexes);
  const steps = result.steps.filter((_, i) => !deleted.has(i));
  const read = await readTestCaseFile(pfs, test, { lookup: new ProjectStepLookup(pfs.fs, projectDir) });
  if (!read.success) return fail(`Unable to read ${test.path}`);
  const tc = read.data;
  tc.steps = [...tc.steps, ...steps];
  const written = await saveTestCase(pfs, tc, test, false, false);
  return written.success ? ok({ steps: steps.filter((s) => s.key !== "comment").length }) : fail(`Unable to write ${test.path}`);
}
