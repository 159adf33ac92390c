// Where a binding's configuration lives: the test's own data file, or inline in a parent
// record (overrides and groups), behind one shape the kind editors work on.
import { useCallback, useMemo, useRef, useState } from "react";
import { FileType } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import { type DataFileReader, dataFileReader, testDataFileOf } from "../../../core/testData";
import { useProject, useProjectFs } from "../../contexts";
import { useFileEditor } from "../useFileEditor";
import { useChangeEffect } from "../../../kit";
import { lastComponent } from "../../../core/fileSystem";

export interface DataConfigHandle {
  status: "loading" | "ready" | "error";
  error?: string;
  /** The file the configuration is read from, when it has one of its own. */
  path?: string;
  config: unknown;
  change: (next: unknown) => void;
  reload: () => void;
}

// Any JSON: the shape is the bound kind's; a file with conflict markers is refused.
const readDataFile = (pfs: ProjectFs, file: { path: string }) =>
  pfs.readKindJson<unknown>(file.path, FileType.JSON, true);

/** The test's own data file (created on the first write; a missing file reads as `{}`). */
export function useDataFile(testFile: string, label?: string): DataConfigHandle {
  const path = testDataFileOf(testFile, label);
  const file = useMemo(() => ({ name: lastComponent(path), path, type: FileType.TEST_DATA }), [path]);
  const editor = useFileEditor<unknown>({
    file,
    read: async (pfs, f) => {
      if (!label) await pfs.adoptShortNameData(testFile);
      return readDataFile(pfs, f);
    },
    write: (pfs, f, content) => pfs.writeJsonFile(content, f.path, true),
  });
  const change = editor.change;
  return {
    status: editor.status,
    error: editor.error,
    path,
    config: editor.content,
    change: useCallback((next: unknown) => void change(next), [change]),
    reload: editor.reload,
  };
}

/** A configuration held by the parent: changes are shown at once and reported upwards. */
export function useInlineConfig(config: unknown, onDataUpdate?: (next: unknown) => void): DataConfigHandle {
  const [shown, setShown] = useState(config);
  const report = useRef(onDataUpdate);
  report.current = onDataUpdate;
  useChangeEffect(() => setShown(config), [config]);
  const change = useCallback((next: unknown) => {
    setShown(next);
    report.current?.(next);
  }, []);
  return { status: "ready", config: shown, change, reload: () => undefined };
}

/** Reads the saved files bindings name, below the open project. */
export function useDataFileReader(): DataFileReader {
  const pfs = useProjectFs();
  const project = useProject();
  return useMemo(
    () =>
      dataFileReader(project.path, async (path) =>
        pfs ? pfs.readJsonFile(path) : { success: false, error: "No project is open." },
      ),
    [pfs, project.path],
  );
}
