// The tests a suite selects, read again after a filter change or on "Refresh", the selection
// among them, and their CSV export.
import { useEffect, useMemo, useRef, useState } from "react";
import type { ChangeOutcome } from "../../../core/fileEditing";
import { joinPath } from "../../../core/fileSystem";
import { FileType, extensionOf } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import {
  type Suite,
  type SuiteCsvTest,
  pruneGroups,
  suiteCsvText,
  suiteListItems,
  suiteTests,
} from "../../../core/suites";
import { readTestSummary } from "../../../core/testCase";
import { useCommands } from "../../../kit";
import { useNotify, useProject } from "../../contexts";

const RECOMPUTE_MS = 1000;

/** A test's display name ("a > Login.web") as its file path. */
export const testPathOf = (projectPath: string, name: string) =>
  joinPath(projectPath, "test", ...name.split(">").map((p) => p.trim())) + extensionOf(FileType.TEST_CASE);

const filterKey = (s: Suite) =>
  JSON.stringify([s.features, s.tags, s.additionalTests, s.hooks, s.testType, s.priority, s.testFolders, s.mobileOs]);

export function useSuiteTests(
  testSuite: Suite,
  updateTestSuite: (change: (s: Suite) => Suite) => Promise<ChangeOutcome>,
  pfs: ProjectFs,
) {
  const project = useProject();
  const commands = useCommands();
  const notify = useNotify();
  const [tests, setTests] = useState<string[] | undefined>(undefined);
  const [selected, setSelected] = useState<string[]>([]);
  const [refresh, setRefresh] = useState(0);
  const key = filterKey(testSuite);
  const suiteRef = useRef(testSuite);
  suiteRef.current = testSuite;
  const updateRef = useRef(updateTestSuite);
  updateRef.current = updateTestSuite;
  const first = useRef(true);
  const lastRefresh = useRef(refresh);

  useEffect(() => {
    let live = true;
    setTests(undefined);
    const run = async () => {
      const list = await suiteTests(pfs, suiteRef.current, project.path);
      if (!live) return;
      setTests(list);
      setSelected((sel) => sel.filter((t) => list.includes(t)));
      void updateRef.current((s) => {
        const groups = pruneGroups(s.groups ?? [], list);
        return groups ? { ...s, groups } : s;
      });
    };
    // At once on opening and on "Refresh"; a second after the last filter change otherwise.
    const delay = first.current || lastRefresh.current !== refresh ? 0 : RECOMPUTE_MS;
    first.current = false;
    lastRefresh.current = refresh;
    const timer = setTimeout(() => void run().catch(() => live && setTests([])), delay);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // Recomputed when a filter changes or on "Refresh".
  }, [key, refresh, pfs, project.path]);

  const groups = useMemo(() => testSuite.groups ?? [], [testSuite.groups]);
  const items = useMemo(() => (tests ? suiteListItems(tests, groups) : []), [tests, groups]);

  const downloadCsv = async () => {
    const rows = await Promise.all(
      (tests ?? []).map(async (name): Promise<SuiteCsvTest | undefined> => {
        const r = await readTestSummary(pfs, testPathOf(project.path, name));
        if (!r.success) return undefined;
        const d = r.data;
        return {
          name,
          type: d.type,
          summary: d.summary,
          priority: d.priority,
          automated: d.automated,
          tags: d.tags,
          detailedSteps: d.detailedSteps,
        };
      }),
    );
    const saved = await commands.call("save_csv_file", {
      content: suiteCsvText(rows.filter((r): r is SuiteCsvTest => r !== undefined)),
      isSample: false,
    });
    notify(
      saved.success
        ? { type: "success", title: "Saved to Downloads folder" }
        : { type: "error", title: "Failed to export CSV" },
    );
  };

  const toggle = (name: string, on: boolean) =>
    setSelected((sel) => (on ? [...sel, name] : sel.filter((t) => t !== name)));

  return { tests, selected, setSelected, refresh: () => setRefresh((r) => r + 1), groups, items, downloadCsv, toggle };
}
