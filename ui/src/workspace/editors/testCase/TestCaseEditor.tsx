// The editor of one test case: run header, details, and the tabs for detailed steps, test data
// and automation steps. Every change writes the whole file through the editing contract.
import { Pivot, PivotItem } from "@fluentui/react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { FileType } from "../../../core/fileTypes";
import { ProjectStepLookup } from "../../../core/page";
import { PreferenceStore, setTabPreference, tabPreferenceOf } from "../../../core/preferences";
import type { ProjectFs, WriteResult } from "../../../core/projectFs";
import { FileWriteError } from "../../../core/projectFs";
import type { Variable } from "../../../core/stepChecks";
import type { Step } from "../../../core/steps";
import {
  type TestCase,
  type TestCaseMetaData,
  type DetailedStep,
  parseTestCase,
  serializeTestCase,
} from "../../../core/testCase";
import {
  TestCaseTab,
  changeDataKind,
  initialTab,
  nothingToRun,
  readDefaultMobileApp,
  runHint,
  shownDetailedSteps,
  tabAfterLoad,
  tabsOf,
} from "../../../core/testCaseEditor";
import { constantFileHook, listProjectConstants } from "../../../core/constants";
import { DataSourceType, testDataFileOf } from "../../../core/testData";
import { featureDisplayName } from "../../../core/testSelection";
import { serviceConfig } from "../../../core/web/serviceConfig";
import { MessageBar, OsMultiSelect, Text, useTheme } from "../../../kit";
import { watch } from "../../../platform/fileWatch";
import { useFileError, useProject, useProjectFs, useUserPreference } from "../../contexts";
import type { EditorProps } from "../../editorRegistry";
import { analytics, slots } from "../../slots";
import { EditorSpinner } from "../EditorHost";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { DetailedStepsEditor } from "./DetailedStepsEditor";
import { TestDataSection } from "../data/TestDataSection";
import { testDataParametersOf } from "./projectData";
import { StepListEditor, StepListServicesContext, projectStepListServices } from "./steps";
import { TestDetailsSection } from "./TestDetailsSection";
import { VisualComparisonImages } from "./VisualComparisonImages";

const EXTERNAL_CHANGE_DEBOUNCE_MS = 300;

/** Keeps the old list when both are empty, so an empty answer does not draw the step list again. */
const keepEmpty =
  (next: Variable[]) =>
  (old: Variable[]): Variable[] =>
    old.length === 0 && next.length === 0 ? old : next;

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
function useTestCaseIo(pfs: ProjectFs | undefined, projectPath: string) {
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

// A step commit changes only the steps: the details and the tab bar (widget-kit fields whose
// styles are worked out on each render) keep their render.
const Details = memo(TestDetailsSection);
const TabBar = memo(function TabBar({
  tab,
  agent,
  lineColour,
  onTab,
}: {
  tab: TestCaseTab;
  agent: boolean;
  lineColour: string;
  onTab: (key: TestCaseTab) => void;
}) {
  return (
    <Pivot
      selectedKey={tab}
      headersOnly
      onLinkClick={(item) => {
        const key = item?.props.itemKey as TestCaseTab | undefined;
        if (key && key !== tab) onTab(key);
      }}
      styles={{ root: { borderBottom: `1px solid ${lineColour}` } }}
    >
      {tabsOf(agent).map((t) => (
        <PivotItem
          key={t.key}
          itemKey={t.key}
          headerText={t.label}
          headerButtonProps={{ "data-testid": `tab-${t.key}` } as object}
        />
      ))}
    </Pivot>
  );
});

/** The run header; its hint shows on hover, which re-renders only the header. */
const TestCaseHeader = memo(function TestCaseHeader({
  tcPath,
  hint,
  testType,
  mobileOs,
}: {
  tcPath: string;
  hint?: string;
  testType: string;
  mobileOs?: string[];
}) {
  const [hover, setHover] = useState(false);
  return (
    <div
      data-testid="test-case-header"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 8, minHeight: 32 }}
    >
      {hint !== undefined && (
        <span data-testid="run-hint" style={{ visibility: hover ? "visible" : "hidden" }}>
          <Text variant="small" codeVariant="codeGrey">
            {hint}
          </Text>
        </span>
      )}
      <slots.RunButton
        showConfigAndRun
        tcPath={tcPath}
        disabled={hint !== undefined}
        testType={testType}
        mobileOs={mobileOs}
      />
    </div>
  );
});

export default function TestCaseEditor({ file }: EditorProps) {
  const pfs = useProjectFs();
  const project = useProject();
  const palette = useTheme();
  const { setFileError } = useFileError();
  const { userPreference, updateUserPreference } = useUserPreference();
  const agent = project.mode === "agent";
  const io = useTestCaseIo(pfs, project.path);
  const editor = useFileEditor<TestCase>({ file, read: io.read, write: io.write });
  const tc = editor.status === "ready" ? editor.content : undefined;

  const [tab, setTab] = useState<TestCaseTab>(() => initialTab(tabPreferenceOf(userPreference, file.path), agent));
  const [headerExpanded, setHeaderExpanded] = useState(true);
  const [externalChange, setExternalChange] = useState(false);
  const prefRef = useRef(userPreference);
  prefRef.current = userPreference;
  const storeTab = useCallback(
    (key: TestCaseTab) => {
      void updateUserPreference((latest) => ({ ...latest, ...setTabPreference({ ...latest }, file.path, key) }), false);
    },
    [file.path, updateUserPreference],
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

  // Variables the steps may use: the bound data's parameters, then the project's constants.
  const dataKind = tc?.metaData.testDataType || DataSourceType.NONE;
  const [dataVersion, setDataVersion] = useState(0);
  const [dataVars, setDataVars] = useState<Variable[]>([]);
  const [constants, setConstants] = useState<Variable[]>([]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void testDataParametersOf(pfs, project.path, file.path, dataKind)
      .then((v) => live && setDataVars(keepEmpty(v)))
      .catch(() => live && setDataVars(keepEmpty([])));
    return () => {
      live = false;
    };
  }, [pfs, project.path, file.path, dataKind, dataVersion, tab]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    void listProjectConstants(pfs, project.path)
      .then((v) => live && setConstants(keepEmpty(v)))
      .catch(() => live && setConstants(keepEmpty([])));
    return () => {
      live = false;
    };
  }, [pfs, project.path]);
  const localVars = useMemo(() => [...dataVars, ...constants], [dataVars, constants]);

  const [features, setFeatures] = useState<string[]>([]);
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    const folder = `${project.path}/feature`;
    void pfs
      .listFilesOfTypes([FileType.FEATURE], [folder])
      .then((list) => live && setFeatures(list.map((f) => featureDisplayName(f.path, folder)).sort()))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [pfs, project.path]);

  // A change on disk by another program is read again rather than written over. The watch is
  // started once per file: the reload it calls is taken from a ref, as it changes once the
  // session is made.
  const { reload, writing } = editor;
  const writingRef = useRef(writing);
  writingRef.current = writing;
  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  useEffect(() => {
    if (!pfs) return;
    let stop: (() => Promise<void>) | undefined;
    let live = true;
    watch(
      file.path,
      () => {
        if (writingRef.current) return;
        void pfs.readText(file.path).then((r) => {
          if (!live || !r.success || r.data === io.lastText.current || writingRef.current) return;
          setExternalChange(true);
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
  }, [pfs, file.path, io]);

  /** Applies one change to the test; a mobile test without an app takes the project's default. */
  const update = useCallback(
    async (build: (current: TestCase) => TestCase) => {
      let app: string | undefined;
      const current = editor.content;
      if (pfs && current?.type === "mobile" && !current.metaData.mobileApp && !build(current).metaData.mobileApp)
        app = await readDefaultMobileApp(pfs, project.path);
      return editor.change((cur) => {
        const next = build(cur);
        return next.type === "mobile" && !next.metaData.mobileApp && app
          ? { ...next, metaData: { ...next.metaData, mobileApp: app } }
          : next;
      });
    },
    [editor, pfs, project.path],
  );
  const saveMetaData = useCallback((metaData: TestCaseMetaData) => update((cur) => ({ ...cur, metaData })), [update]);
  const saveSteps = useCallback((steps: Step[]) => void update((cur) => ({ ...cur, steps })), [update]);
  const saveDetailed = useCallback(
    (detailedSteps: DetailedStep[]) => void update((cur) => ({ ...cur, detailedSteps })),
    [update],
  );

  // While a kind change is written the section keeps the old kind, so its editor never reads a
  // data file that is about to be replaced.
  const [changingFrom, setChangingFrom] = useState<string | undefined>(undefined);
  const onUpdateDataType = useCallback(
    async (kind: string) => {
      if (!pfs || !editor.content) return;
      setChangingFrom(editor.content.metaData.testDataType || DataSourceType.NONE);
      const result = await changeDataKind(editor.content.metaData, kind, testDataFileOf(file.path), {
        saveMetaData: async (metaData) => {
          const outcome = await update((cur) => ({
            ...cur,
            metaData: { ...cur.metaData, testDataType: metaData.testDataType },
          }));
          // The session reports a failed test write itself; an unchanged kind touches no data file.
          return outcome === "written"
            ? { success: true, path: file.path }
            : { success: false, path: file.path, errorCode: FileWriteError.UNKNOWN, error: outcome };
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
      if (!result.success && result.path !== file.path)
        setFileError({ errorCode: result.errorCode ?? FileWriteError.UNKNOWN, filePath: result.path });
      setChangingFrom(undefined);
      setDataVersion((v) => v + 1);
    },
    [pfs, editor.content, file.path, update, setFileError],
  );

  const services = useMemo(
    () =>
      pfs
        ? projectStepListServices(pfs.fs, project.path, {
            saveBreakpoints: (path, steps, fn) => io.breakpoints!.saveBreakpoints(path, steps, fn),
            constantFileOfVariable: constantFileHook(pfs, project.path),
            trackEvent: (name, props) => analytics.trackEvent(name, props),
          })
        : undefined,
    [pfs, project.path, io],
  );

  const live = useRef({ saveMetaData, storeTab });
  live.current = { saveMetaData, storeTab };
  const onSaveMetaData = useCallback((m: TestCaseMetaData) => void live.current.saveMetaData(m), []);
  const selectTab = useCallback((key: TestCaseTab) => {
    setTab(key);
    live.current.storeTab(key);
    analytics.trackPage(key.toUpperCase());
  }, []);

  const mobileApp = tc?.metaData.mobileApp;
  const mobileOs = tc?.metaData.mobileOs;
  const mobileAppData = useMemo(() => ({ app: mobileApp, os: mobileOs }), [mobileApp, mobileOs]);
  const detailedRows = useMemo(() => shownDetailedSteps(tc?.detailedSteps ?? []), [tc?.detailedSteps]);
  const header = (
    <TestCaseHeader
      tcPath={file.path}
      hint={nothingToRun(tc, agent) ? runHint(agent) : undefined}
      testType={tc?.type ?? "api"}
      mobileOs={tc?.type === "mobile" ? tc.metaData.mobileOs : undefined}
    />
  );
  if (editor.status === "error")
    return <EditorReadError error={editor.error ?? "unknown error"} onReload={editor.reload} path={file.path} />;
  if (!tc || !services)
    return (
      <div data-testid="test-case-editor" data-path={file.path}>
        {header}
        <EditorSpinner />
      </div>
    );

  const mobile = tc.type === "mobile";
  const steps = (
    <>
      {mobile && (
        <div
          data-testid="mobile-app-row"
          style={{ display: "flex", alignItems: "center", gap: 24, margin: "4px 0 8px" }}
        >
          <slots.MobileAppPicker
            app={tc.metaData.mobileApp}
            onChange={(mobileApp) => void saveMetaData({ ...tc.metaData, mobileApp })}
          />
          <OsMultiSelect
            selected={tc.metaData.mobileOs ?? []}
            hideLabel
            onUpdate={(mobileOs) => void saveMetaData({ ...tc.metaData, mobileOs })}
          />
        </div>
      )}
      <StepListServicesContext.Provider value={services}>
        <StepListEditor
          steps={tc.steps}
          testType={tc.type}
          fileKey={file.path}
          testFile={file.path}
          onSave={saveSteps}
          showEmptyRow={false}
          recorderEnabled
          paginate
          mobileAppData={mobileAppData}
          headerExpanded={headerExpanded}
          localVars={localVars}
        />
      </StepListServicesContext.Provider>
    </>
  );

  return (
    <div
      data-testid="test-case-editor"
      data-path={file.path}
      style={{ display: "flex", flexDirection: "column", gap: 8 }}
    >
      {header}
      {externalChange && (
        <MessageBar type="info" onDismiss={() => setExternalChange(false)}>
          This test case was changed outside the editor and has been read again.
        </MessageBar>
      )}
      <Details
        metaData={tc.metaData}
        onSaveMetaData={onSaveMetaData}
        onExpandCollapse={setHeaderExpanded}
        features={features}
        testCaseManagement={project.testCaseManagementConfig as { enabled?: unknown; qzp_config_url?: string }}
      />
      <TabBar tab={tab} agent={agent} lineColour={palette.lineGrey} onTab={selectTab} />
      <div data-testid={`tab-content-${tab}`} style={{ paddingTop: 4 }}>
        {tab === TestCaseTab.DETAILED_STEPS && (
          <>
            <DetailedStepsEditor detailedSteps={detailedRows} onSave={saveDetailed} />
            {tc.type === "web" && !agent && serviceConfig().enableAutomationGeneration && (
              <div style={{ marginTop: 12 }}>
                <slots.GenerateAutomation filePaths={[file.path]} file={file} source="editor" />
              </div>
            )}
          </>
        )}
        {tab === TestCaseTab.TEST_DATA && (
          <TestDataSection
            key={dataVersion}
            testFile={file.path}
            dataType={changingFrom ?? dataKind}
            includeComplexData={{ advanced: true, group: true }}
            applyDataType={(kind) => void onUpdateDataType(kind)}
            onUpdateDataType={(kind) => void onUpdateDataType(kind)}
            onDataUpdate={() => setDataVersion((v) => v + 1)}
            visualComparison={tc.type === "web" ? <VisualComparisonImages testFilePath={file.path} /> : undefined}
          />
        )}
        {tab === TestCaseTab.STEPS && !agent && steps}
      </div>
    </div>
  );
}
