// The test case editor's state beside the file: its tab, the variables its steps may use, the project's
// features, changes on disk by other programs and the test data kind change.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { listProjectConstants } from "../../../core/constants";
import { FileType } from "../../../core/fileTypes";
import { isOwnWrite } from "../../../core/ownWrites";
import type { ProjectFs } from "../../../core/projectFs";
import { FileWriteError } from "../../../core/projectFs";
import type { Variable } from "../../../core/stepChecks";
import type { DetailedStep, TestCase, TestCaseMetaData } from "../../../core/testCase";
import type { Step } from "../../../core/steps";
import type { FileEditor } from "../useFileEditor";
import {
  type TestCaseTab,
  changeDataKind,
  initialTab,
  readDefaultMobileApp,
  tabAfterLoad,
} from "../../../core/testCaseEditor";
import { DataSourceType, testDataFileOf } from "../../../core/testData";
import { featureDisplayName } from "../../../core/testSelection";
import { watch } from "../../../platform/fileWatch";
import type { ChangeOutcome } from "../../../core/fileEditing";
import { setTabPreference, tabPreferenceOf } from "../../../core/preferences";
import { type FileErrorRecord, useUserPreference } from "../../contexts";
import { testDataParametersOf } from "./projectData";
import type { useTestCaseIo } from "./useTestCaseIo";

const EXTERNAL_CHANGE_DEBOUNCE_MS = 300;

/** Keeps the old list when both are empty, so an empty answer does not draw the step list again. */
const keepEmpty =
  (next: Variable[]) =>
  (old: Variable[]): Variable[] =>
    old.length === 0 && next.length === 0 ? old : next;

/** Variables the steps may use: the bound data's parameters, then the project's constants. */
export function useStepVariables(
  pfs: ProjectFs | undefined,
  projectPath: string,
  filePath: string,
  dataKind: string,
  tab: TestCaseTab,
) {
  const [dataVersion, setDataVersion] = useState(0);
  const [dataVars, setDataVars] = useState<Variable[]>([]);
  const [constants, setConstants] = useState<Variable[]>([]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void testDataParametersOf(pfs, projectPath, filePath, dataKind)
      .then((v) => live && setDataVars(keepEmpty(v)))
      .catch(() => live && setDataVars(keepEmpty([])));
    return () => {
      live = false;
    };
  }, [pfs, projectPath, filePath, dataKind, dataVersion, tab]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void listProjectConstants(pfs, projectPath)
      .then((v) => live && setConstants(keepEmpty(v)))
      .catch(() => live && setConstants(keepEmpty([])));
    return () => {
      live = false;
    };
  }, [pfs, projectPath]);
  const localVars = useMemo(() => [...dataVars, ...constants], [dataVars, constants]);

  return { localVars, dataVersion, setDataVersion };
}

export function useProjectFeatures(pfs: ProjectFs | undefined, projectPath: string) {
  const [features, setFeatures] = useState<string[]>([]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    const folder = `${projectPath}/feature`;
    void pfs
      .listFilesOfTypes([FileType.FEATURE], [folder])
      .then((list) => live && setFeatures(list.map((f) => featureDisplayName(f.path, folder)).sort()))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [pfs, projectPath]);

  return features;
}

// A change on disk by another program is read again rather than written over. The watch is
// started once per file: the reload it calls is taken from a ref, as it changes once the
// session is made.
export function useExternalChange(
  pfs: ProjectFs | undefined,
  filePath: string,
  io: ReturnType<typeof useTestCaseIo>,
  { reload, writing }: { reload: () => void; writing: boolean },
) {
  const [externalChange, setExternalChange] = useState(false);
  const writingRef = useRef(writing);
  writingRef.current = writing;
  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  useEffect(() => {
    if (!pfs) return;
    let stop: (() => Promise<void>) | undefined;
    let live = true;
    watch(
      filePath,
      () => {
        if (writingRef.current) return;
        void pfs.readText(filePath).then((r) => {
          if (!live || !r.success || r.data === io.lastText.current || writingRef.current) return;
          // The app's own writes (a saved recording, the reuse suggestions) are read again quietly.
          if (!isOwnWrite(filePath, r.data)) setExternalChange(true);
          reloadRef.current();
        });
      },
      { debounceMs: EXTERNAL_CHANGE_DEBOUNCE_MS },
    )
      .then((unwatch) => (live ? (stop = unwatch) : void unwatch()))
      .catch(() => undefined);
    return () => {
      live = false;
      void stop?.().catch(() => undefined);
    };
  }, [pfs, filePath, io]);
  return [externalChange, setExternalChange] as const;
}

// While a kind change is written the section keeps the old kind, so its editor never reads a
// data file that is about to be replaced.
export function useDataKindChange({
  pfs,
  current,
  filePath,
  update,
  setFileError,
  setDataVersion,
}: {
  pfs: ProjectFs | undefined;
  current: TestCase | undefined;
  filePath: string;
  update: (build: (current: TestCase) => TestCase) => Promise<ChangeOutcome>;
  setFileError: (e: FileErrorRecord | undefined) => void;
  setDataVersion: (f: (v: number) => number) => void;
}) {
  const [changingFrom, setChangingFrom] = useState<string | undefined>(undefined);
  const onUpdateDataType = useCallback(
    async (kind: string) => {
      if (!pfs || !current) return;
      setChangingFrom(current.metaData.testDataType || DataSourceType.NONE);
      const result = await changeDataKind(current.metaData, kind, testDataFileOf(filePath), {
        saveMetaData: async (metaData) => {
          const outcome = await update((cur) => ({
            ...cur,
            metaData: { ...cur.metaData, testDataType: metaData.testDataType },
          }));
          // The session reports a failed test write itself; an unchanged kind touches no data file.
          return outcome === "written"
            ? { success: true, path: filePath }
            : { success: false, path: filePath, errorCode: FileWriteError.UNKNOWN, error: outcome };
        },
        writeText: (path, text) => pfs.writeText(path, text),
        deleteFile: async (path) => {
          if (!(await pfs.exists(path))) return { success: true, path };
          try {
            await pfs.fs.remove(path);
            return { success: true, path };
          } catch (e) {
            return { success: false, path, errorCode: FileWriteError.UNKNOWN, error: e };
          }
        },
      });
      if (!result.success && result.path !== filePath)
        setFileError({ errorCode: result.errorCode ?? FileWriteError.UNKNOWN, filePath: result.path });
      setChangingFrom(undefined);
      setDataVersion((v) => v + 1);
    },
    [pfs, current, filePath, update, setFileError, setDataVersion],
  );

  return { changingFrom, onUpdateDataType };
}

export function useTestCaseUpdate(editor: FileEditor<TestCase>, pfs: ProjectFs | undefined, projectPath: string) {
  /** Applies one change to the test; a mobile test without an app takes the project's default. */
  const update = useCallback(
    async (build: (current: TestCase) => TestCase) => {
      let app: string | undefined;
      const current = editor.content;
      if (pfs && current?.type === "mobile" && !current.metaData.mobileApp && !build(current).metaData.mobileApp)
        app = await readDefaultMobileApp(pfs, projectPath);
      return editor.change((cur) => {
        const next = build(cur);
        return next.type === "mobile" && !next.metaData.mobileApp && app
          ? { ...next, metaData: { ...next.metaData, mobileApp: app } }
          : next;
      });
    },
    [editor, pfs, projectPath],
  );
  const saveMetaData = useCallback((metaData: TestCaseMetaData) => update((cur) => ({ ...cur, metaData })), [update]);
  const saveSteps = useCallback((steps: Step[]) => void update((cur) => ({ ...cur, steps })), [update]);
  const saveDetailed = useCallback(
    (detailedSteps: DetailedStep[]) => void update((cur) => ({ ...cur, detailedSteps })),
    [update],
  );

  return { update, saveMetaData, saveSteps, saveDetailed };
}

/** The open tab, kept per test in the user's preferences. */
export function useTestCaseTab(filePath: string, agent: boolean, editor: FileEditor<TestCase>) {
  const { userPreference, updateUserPreference } = useUserPreference();
  const [tab, setTab] = useState<TestCaseTab>(() => initialTab(tabPreferenceOf(userPreference, filePath), agent));
  const prefRef = useRef(userPreference);
  prefRef.current = userPreference;
  const storeTab = useCallback(
    (key: TestCaseTab) => {
      void updateUserPreference((latest) => ({ ...latest, ...setTabPreference({ ...latest }, filePath, key) }), false);
    },
    [filePath, updateUserPreference],
  );

  // Loading step 3: detailed steps without automation open on the detailed steps.
  const loaded = editor.status === "ready";
  useEffect(() => {
    if (!loaded) return;
    const next = tabAfterLoad(tab, editor.content);
    if (next !== tab) {
      setTab(next);
      storeTab(next);
    }
    // Only once per read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);

  return { tab, setTab, storeTab };
}
