// Reading and writing a test case file, with its breakpoints and the pages its steps look up.
import { useMemo, useRef } from "react";
import { FileType } from "../../../core/fileTypes";
import { ProjectStepLookup } from "../../../core/page";
import { PreferenceStore } from "../../../core/preferences";
import type { ProjectFs, WriteResult } from "../../../core/projectFs";
import { type TestCase, parseTestCase, serializeTestCase } from "../../../core/testCase";
import type { EditorProps } from "../../editorRegistry";

const afterNextPaint = () =>
  new Promise<void>((resolve) =>
    typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => setTimeout(resolve, 0)) : resolve(),
  );

/** The numbers of the steps with a breakpoint; none when the file is missing or unreadable. */
async function breakpointNumbers(p: ProjectFs, file: string): Promise<Set<unknown>> {
  const r = await p.readJsonFile<unknown>(file, undefined, true, true);
  return new Set(r.success && Array.isArray(r.data) ? r.data : []);
}

// The pages each test's last read looked up: reading them beside the test (they are read afresh)
// saves a trip to the disk after it when the test opens again.
const pagesReadBy = new Map<string, string[]>();
const PAGE_HINTS = 200;

/** Keeps the last text this editor read or wrote, so a change on disk by someone else shows. */
export function useTestCaseIo(pfs: ProjectFs | undefined, projectPath: string) {
  const lastText = useRef<string | undefined>(undefined);
  return useMemo(() => {
    const breakpoints = pfs ? new PreferenceStore(pfs) : undefined;
    return {
      lastText,
      breakpoints,
      read: async (p: ProjectFs, file: EditorProps["file"]) => {
        // The breakpoints are read beside the test, not after its steps.
        const marks = breakpoints ? breakpointNumbers(p, breakpoints.breakpointFile(file.path)) : undefined;
        // A fresh lookup per read: a page changed since the last read is read again.
        const lookup = new ProjectStepLookup(p.fs, projectPath);
        const readText = p.readKindText(file.path);
        lookup.prefetch(pagesReadBy.get(file.path) ?? []);
        const text = await readText;
        if (!text.success) return text;
        lastText.current = text.data;
        const testType =
          file.type === FileType.API_TEST_CASE ? "api" : file.type === FileType.MOBILE_TEST_CASE ? "mobile" : "web";
        const tc = await parseTestCase(text.data, { testType, lookup, filePath: file.path });
        pagesReadBy.delete(file.path);
        pagesReadBy.set(file.path, lookup.readPaths());
        if (pagesReadBy.size > PAGE_HINTS) pagesReadBy.delete(pagesReadBy.keys().next().value as string);
        const listed = await marks;
        if (listed && listed.size > 0)
          for (const s of tc.steps) if (s.index !== undefined && listed.has(s.index)) s.breakpoint = true;
        return { success: true as const, data: tc };
      },
      write: async (p: ProjectFs, file: EditorProps["file"], tc: TestCase): Promise<WriteResult> => {
        // The change paints first: writing a long test (its text and the trip to the native side)
        // would otherwise hold the frame.
        await afterNextPaint();
        const before = lastText.current;
        const text = serializeTestCase(tc);
        lastText.current = text;
        // Unchecked: a test with a line that did not parse is still edited and written back.
        await breakpoints?.saveBreakpoints(file.path, tc.steps);
        const r = await p.writeText(file.path, text);
        if (!r.success) lastText.current = before;
        return r;
      },
    };
  }, [pfs, projectPath]);
}
