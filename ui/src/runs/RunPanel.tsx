// The run panel at the bottom of the editor area: a 24-pixel header with the run's state and
// buttons, the breakpoint bar, the locator warning and the run output view.
import { useContext, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { RunNode } from "../core/runner/markers";
import {
  PANEL_CLOSED_HEIGHT,
  PANEL_HEADER_HEIGHT,
  type RunLink,
  copyLogsText,
  runOutcomeMark,
  runPanelHeader,
  toggledPanelHeight,
} from "../core/runner/panel";
import { useTheme } from "../kit";
import { writeText } from "../platform/clipboard";
import { cancelMemoryRelease, releaseMemorySoon } from "../platform/memory";
import { ProjectContext, useRunState } from "../workspace";
import { RunOutputView } from "./RunOutputView";
import { BreakpointBar, LocatorWarning, RunHeaderContent, locatorWarning } from "./RunPanelParts";
import { usePanelDrag } from "./usePanelDrag";
import { useRunLinks } from "./useRunLinks";
import { RunViewer } from "./RunViewer";
import {
  clearRun,
  currentRunAdditions,
  currentRunCounts,
  currentRunTree,
  resumeRun,
  runTreeVersion,
  stopRun,
  subscribeRunTree,
} from "./runSession";
import { useRunEnv } from "./useRunEnv";
import { setActiveRunEnv } from "./activeEnv";

export default function RunPanel() {
  const palette = useTheme();
  const run = useRunState();
  const project = useContext(ProjectContext);
  const { env, run: latest } = useRunEnv();
  useEffect(() => setActiveRunEnv(env), [env]);
  const [viewing, setViewing] = useState<RunLink | undefined>(undefined);
  const agentProject = project.mode === "agent";
  // The live tree of the current run; the context's copy lags behind it while lines stream in.
  const version = useSyncExternalStore(subscribeRunTree, runTreeVersion);
  const live = currentRunTree();
  const logs = live.length > 0 || run.runId !== -1 ? live : (run.logs as RunNode[]);
  const breakpoints = run.breakpointData ?? [];
  const paused = run.isRunning && breakpoints.length > 0;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the live counters grow in place
  const counts = useMemo(() => ({ ...(currentRunCounts() ?? run.testCounts) }), [version, run.testCounts]);
  const header = runPanelHeader({ isRunning: run.isRunning, breakpointPending: paused, counts, agentProject });
  const score = run.executionData?.score;
  const mark = !run.isRunning && !agentProject && counts.total > 0 ? runOutcomeMark(counts) : undefined;
  const open = run.logsHeight > PANEL_CLOSED_HEIGHT;
  // A run started soon after Clear keeps its compiled code and its pace.
  useEffect(() => {
    if (run.isRunning) cancelMemoryRelease();
  }, [run.isRunning]);

  const toggle = () => {
    const height = toggledPanelHeight(run.logsHeight);
    run.setLogsHeight(height);
    run.setShowLogs(height > PANEL_CLOSED_HEIGHT);
  };
  const close = () => {
    run.setLogsHeight(PANEL_CLOSED_HEIGHT);
    run.setShowLogs(false);
  };
  const stop = async () => {
    const e = await env();
    if (e) await stopRun(e, latest);
  };
  const resume = async () => {
    const e = await env();
    if (e) await resumeRun(e, latest, breakpoints);
  };
  const { openFile, actions } = useRunLinks(env, latest, setViewing);

  const { onPointerDown, onPointerMove, onPointerUp } = usePanelDrag(run);

  const warning = !run.isRunning && locatorWarning(run.backupLocatorsUsed.length, run.fallbackLocatorsUsed.length);

  return (
    <div
      data-testid="run-panel"
      data-open={open ? "true" : "false"}
      style={{
        height: run.logsHeight,
        flex: "0 0 auto",
        display: "flex",
        flexDirection: "column",
        borderTop: `1px solid ${palette.lineGrey}`,
        background: palette.explorerBg,
        position: "relative",
      }}
    >
      <div
        data-testid="run-panel-resize"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        style={{ position: "absolute", top: -3, left: 0, right: 0, height: 6, cursor: "ns-resize", zIndex: 2 }}
      />
      <div
        data-testid="run-panel-header"
        onClick={toggle}
        style={{
          height: PANEL_HEADER_HEIGHT - 1,
          flex: "0 0 auto",
          display: "flex",
          alignItems: "center",
          gap: 8,
          // The assistant's chat button sits at the right end.
          padding: "0 40px 0 8px",
          cursor: "pointer",
          fontSize: 12,
          userSelect: "none",
        }}
      >
        <RunHeaderContent
          header={header}
          isRunning={run.isRunning}
          paused={paused}
          score={score}
          mark={mark}
          agentProject={agentProject}
          hasLogs={logs.length > 0}
          onResume={() => void resume()}
          onStop={() => void stop()}
          onClear={() => {
            clearRun(run);
            releaseMemorySoon();
          }}
          onCopyLogs={() => void writeText(copyLogsText(logs)).catch(() => undefined)}
          onClose={close}
        />
      </div>
      {open && (
        <div
          data-testid="run-logs-panel"
          style={{
            height: run.logsHeight - PANEL_HEADER_HEIGHT,
            display: "flex",
            flexDirection: "column",
            minHeight: 0,
          }}
        >
          {paused && (
            <BreakpointBar
              breakpoints={breakpoints}
              projectPath={project.path}
              openFile={openFile}
              onStop={() => void stop()}
              onResume={() => void resume()}
            />
          )}
          {warning && <LocatorWarning warning={warning} onManage={() => run.setOpenLocatorFixModal(true)} />}
          <div style={{ flex: 1, minHeight: 0 }}>
            {logs.length > 0 ? (
              <RunOutputView
                logs={logs}
                version={version}
                additions={logs === live ? currentRunAdditions() : undefined}
                running={run.isRunning}
                projectDir={project.path}
                actions={actions}
              />
            ) : (
              <div data-testid="run-empty" style={{ padding: 12, fontSize: 12, color: palette.codeGrey }}>
                Test execution logs will be shown here. No test runs yet!!
              </div>
            )}
          </div>
        </div>
      )}
      {viewing && <RunViewer link={viewing} projectDir={project.path} onDismiss={() => setViewing(undefined)} />}
    </div>
  );
}
