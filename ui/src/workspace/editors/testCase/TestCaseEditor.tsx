// The editor of one test case: run header, details, and the tabs for detailed steps, test data
// and automation steps. Every change writes the whole file through the editing contract.
import { useCallback, useMemo, useRef, useState } from "react";
import type { TestCase, TestCaseMetaData } from "../../../core/testCase";
import { TestCaseTab, nothingToRun, runHint, shownDetailedSteps } from "../../../core/testCaseEditor";
import { constantFileHook } from "../../../core/constants";
import { DataSourceType } from "../../../core/testData";
import { serviceConfig } from "../../../core/web/serviceConfig";
import { MessageBar, useTheme } from "../../../kit";
import { useFileError, useProject, useProjectFs } from "../../contexts";
import type { EditorProps } from "../../editorRegistry";
import { analytics, slots } from "../../slots";
import { EditorSpinner } from "../EditorHost";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { DetailedStepsEditor } from "./DetailedStepsEditor";
import { TestDataSection } from "../data/TestDataSection";
import { projectStepListServices } from "./steps";
import { Details, TabBar, TestCaseHeader } from "./TestCaseParts";
import { useTestCaseIo } from "./useTestCaseIo";
import {
  useDataKindChange,
  useExternalChange,
  useProjectFeatures,
  useStepVariables,
  useTestCaseTab,
  useTestCaseUpdate,
} from "./useTestCaseEditor";
import { TestCaseSteps } from "./TestCaseSteps";
import { VisualComparisonImages } from "./VisualComparisonImages";

export default function TestCaseEditor({ file }: EditorProps) {
  const pfs = useProjectFs();
  const project = useProject();
  const palette = useTheme();
  const { setFileError } = useFileError();
  const agent = project.mode === "agent";
  const io = useTestCaseIo(pfs, project.path);
  const editor = useFileEditor<TestCase>({ file, read: io.read, write: io.write });
  const tc = editor.status === "ready" ? editor.content : undefined;

  const [headerExpanded, setHeaderExpanded] = useState(true);
  const { tab, setTab, storeTab } = useTestCaseTab(file.path, agent, editor);

  const dataKind = tc?.metaData.testDataType || DataSourceType.NONE;
  const { localVars, dataVersion, setDataVersion } = useStepVariables(pfs, project.path, file.path, dataKind, tab);
  const features = useProjectFeatures(pfs, project.path);
  const [externalChange, setExternalChange] = useExternalChange(pfs, file.path, io, editor);

  const { update, saveMetaData, saveSteps, saveDetailed } = useTestCaseUpdate(editor, pfs, project.path);

  const { changingFrom, onUpdateDataType } = useDataKindChange({
    pfs,
    current: editor.content,
    filePath: file.path,
    update,
    setFileError,
    setDataVersion,
  });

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
  const selectTab = useCallback(
    (key: TestCaseTab) => {
      setTab(key);
      live.current.storeTab(key);
      analytics.trackPage(key.toUpperCase());
    },
    [setTab],
  );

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
        {tab === TestCaseTab.STEPS && !agent && (
          <TestCaseSteps
            tc={tc}
            filePath={file.path}
            services={services}
            saveMetaData={saveMetaData}
            saveSteps={saveSteps}
            mobileAppData={mobileAppData}
            headerExpanded={headerExpanded}
            localVars={localVars}
          />
        )}
      </div>
    </div>
  );
}
