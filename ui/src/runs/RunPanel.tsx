// The run panel at the bottom of the editor area: a 24-pixel header with the run's state and
// buttons, the breakpoint bar, the locator warning and the run output view.
import {
  type ComponentProps,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import { fileTypeOfPath } from "../core/fileTypes";
import { lastComponent, parentDir } from "../core/fileSystem";
import type { RunNode } from "../core/runner/markers";
import {
  PANEL_CLOSED_HEIGHT,
  PANEL_HEADER_HEIGHT,
  type RunLink,
  copyLogsText,
  draggedPanelHeight,
  runOutcomeMark,
  runPanelHeader,
  scoreColour,
  toggledPanelHeight,
} from "../core/runner/panel";
import { projectFileAllowed, testFileOfNode } from "../core/runner/runFiles";
import { Button, ButtonVariant, Icon, Link, Spinner, SpinnerSize, useTheme } from "../kit";
import { writeText } from "../platform/clipboard";
import { openPath, openUrl } from "../platform/opener";
import { setTabPreference } from "../core/preferences";
import {
  FileOpenContext,
  HighlightContext,
  NotificationContext,
  ProjectContext,
  UserPreferenceContext,
  useRunState,
} from "../workspace";
import { RunOutputView } from "./RunOutputView";
import { RunViewer } from "./RunViewer";
import {
  clearRun,
  currentRunAdditions,
  currentRunCounts,
  currentRunTree,
  resumeRun,
  runTreeVersion,
  startReportRun,
  stopRun,
  subscribeRunTree,
} from "./runSession";
import { useRunEnv } from "./useRunEnv";
import { setActiveRunEnv } from "./activeEnv";

function HeaderButton({
  text,
  onClick,
  testId,
  danger,
  primary,
}: {
  text: string;
  onClick: () => void;
  testId: string;
  danger?: boolean;
  primary?: boolean;
}) {
  const palette = useTheme();
  const background = danger ? palette.errorRed : primary ? palette.themePrimary : "transparent";
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      style={{
        height: 18,
        padding: "0 8px",
        fontSize: 11,
        fontWeight: 600,
        borderRadius: 3,
        whiteSpace: "nowrap",
        cursor: "pointer",
        color: danger || primary ? "#fff" : palette.neutralPrimary,
        background,
        border: `1px solid ${danger || primary ? background : palette.lineGrey}`,
      }}
    >
      {text}
    </button>
  );
}

const SCORE_COLOURS = { green: "#2e9e44", yellow: "#c9a400", orange: "#e8890c", red: "#d13438" } as const;

function locatorWarning(backup: number, fallback: number): string | undefined {
  if (backup > 0 && fallback > 0) return `Backup and auto-healed locators used for ${backup + fallback} elements`;
  if (backup > 0) return `Backup locator used for ${backup} elements`;
  if (fallback > 0) return `Auto-healed locator used for ${fallback} elements`;
  return undefined;
}

/**
 * "Open File" of the breakpoint bar. A breakpoint in a page function opens its page on the
 * functions tab with the function highlighted. It reads the preferences itself, so the panel,
 * mounted under every tab, does not redraw on each preference change (a tab switch is one).
 */
function BreakpointOpenFile({
  breakpoint,
  projectPath,
  openFile,
  styles,
}: {
  breakpoint: unknown;
  projectPath: string;
  openFile: (path: string) => void;
  styles: ComponentProps<typeof Button>["styles"];
}) {
  const { setHighlight } = useContext(HighlightContext);
  const { updateUserPreference } = useContext(UserPreferenceContext);
  const open = async () => {
    const first = breakpoint as { filePath?: unknown; fnKey?: unknown } | undefined;
    const path = first?.filePath;
    if (typeof path !== "string" || !projectFileAllowed(path, projectPath)) return;
    const fnKey = typeof first?.fnKey === "string" ? first.fnKey : "";
    if (fnKey) {
      // The page editor opens on the tab stored for its file: stored before it opens.
      await updateUserPreference((p) => ({ ...p, ...setTabPreference({ ...p }, path, "functions") }), false);
      setHighlight(fnKey);
    }
    openFile(path);
  };
  return (
    <Button
      text="Open File"
      dataTestId="breakpoint-open-file"
      variant={ButtonVariant.secondary}
      styles={styles}
      onClick={() => void open()}
    />
  );
}

export default function RunPanel() {
  const palette = useTheme();
  const run = useRunState();
  const project = useContext(ProjectContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { notify } = useContext(NotificationContext);
  const { env, run: latest } = useRunEnv();
  useEffect(() => setActiveRunEnv(env), [env]);
  const [viewing, setViewing] = useState<RunLink | undefined>(undefined);
  const drag = useRef<{ startY: number; startHeight: number; moved: boolean } | undefined>(undefined);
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
  const openFile = useCallback(
    (path: string) => {
      if (!projectFileAllowed(path, project.path)) return;
      onFileOpen({ name: lastComponent(path), path, type: fileTypeOfPath(path) });
    },
    [onFileOpen, project.path],
  );
  const actions = useMemo(
    () => ({
      onLink: (link: RunLink) => {
        if (link.action === "openUrl") void openUrl(link.target).catch(() => undefined);
        else if (link.action === "showInFolder") void openPath(parentDir(link.target)).catch(() => undefined);
        else if (link.action === "agentReport")
          void env().then((e) => e && startReportRun(e, latest, { sessionId: link.target, silentMode: false }));
        else setViewing(link);
      },
      onOpenTest: (node: RunNode) => {
        const file = testFileOfNode(node.name, project.path);
        if (file) onFileOpen({ name: lastComponent(file.path), path: file.path, type: file.type });
      },
      onOpenFile: openFile,
      onCopy: (text: string) =>
        void writeText(text).then(
          () => notify({ type: "success", title: "Copied to clipboard" }),
          () => undefined,
        ),
    }),
    [env, latest, notify, onFileOpen, openFile, project.path],
  );

  const onPointerDown = (e: React.PointerEvent) => {
    drag.current = { startY: e.clientY, startHeight: run.logsHeight, moved: false };
    (e.target as HTMLElement).setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: React.PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const height = Math.max(PANEL_HEADER_HEIGHT, d.startHeight + (d.startY - e.clientY));
    if (Math.abs(e.clientY - d.startY) > 2) d.moved = true;
    if (d.moved) run.setLogsHeight(Math.min(height, window.innerHeight - 80));
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = undefined;
    if (!d?.moved) return;
    const height = draggedPanelHeight(run.logsHeight);
    run.setLogsHeight(height);
    run.setShowLogs(height > PANEL_CLOSED_HEIGHT);
  };

  const warning = !run.isRunning && locatorWarning(run.backupLocatorsUsed.length, run.fallbackLocatorsUsed.length);
  const buttonStyles = { root: { height: 20, minWidth: 0, padding: "0 8px", fontSize: 12 } };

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
        <span
          data-testid="run-panel-title"
          title={header}
          style={{ fontWeight: 600, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 }}
        >
          {header}
        </span>
        {run.isRunning && <Spinner size={SpinnerSize.xSmall} />}
        {agentProject && typeof score === "number" && (
          <span data-testid="run-score" style={{ color: SCORE_COLOURS[scoreColour(score)], fontWeight: 600 }}>
            {`Score: ${score}/100`}
          </span>
        )}
        {mark && (
          <span data-testid="run-mark" data-mark={mark === "\u2705" ? "passed" : "failed"}>
            <Icon
              name={mark === "\u2705" ? "Completed" : "ErrorBadge"}
              size={13}
              color={mark === "\u2705" ? "#2e9e44" : palette.errorRed}
            />
          </span>
        )}
        <span style={{ flex: 1 }} />
        <div style={{ display: "flex", gap: 6, flex: "0 0 auto" }} onClick={(e) => e.stopPropagation()}>
          {run.isRunning && paused && (
            <HeaderButton text="Resume" testId="run-resume" primary onClick={() => void resume()} />
          )}
          {run.isRunning && !paused && (
            <HeaderButton text="Stop" testId="run-stop" danger onClick={() => void stop()} />
          )}
          {!run.isRunning && logs.length > 0 && (
            <HeaderButton text="Clear" testId="run-clear" onClick={() => clearRun(run)} />
          )}
          <HeaderButton
            text="Copy Logs"
            testId="run-copy-logs"
            onClick={() => void writeText(copyLogsText(logs)).catch(() => undefined)}
          />
          <HeaderButton text="Close" testId="run-close" onClick={close} />
        </div>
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
            <div
              data-testid="breakpoint-bar"
              style={{
                display: "flex",
                alignItems: "center",
                gap: 10,
                padding: "4px 10px",
                background: palette.messageBarYellow,
                fontSize: 12,
              }}
            >
              <span style={{ fontWeight: 600 }}>breakpoint</span>
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                {String((breakpoints[0] as { filePath?: unknown })?.filePath ?? "")}
              </span>
              <BreakpointOpenFile
                breakpoint={breakpoints[0]}
                projectPath={project.path}
                openFile={openFile}
                styles={buttonStyles}
              />
              <Button
                text="Stop Test"
                variant={ButtonVariant.secondary}
                styles={buttonStyles}
                onClick={() => void stop()}
              />
              <Button
                text="Resume"
                dataTestId="breakpoint-resume"
                styles={buttonStyles}
                onClick={() => void resume()}
              />
            </div>
          )}
          {warning && (
            <div
              data-testid="locator-warning"
              style={{
                padding: "4px 10px",
                background: palette.messageBarOrange,
                fontSize: 12,
                display: "flex",
                gap: 8,
              }}
            >
              <span>{warning}</span>
              <Link underline onClick={() => run.setOpenLocatorFixModal(true)}>
                Manage
              </Link>
            </div>
          )}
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
