// The run panel's pieces: the header's title, marks and buttons, the breakpoint bar and the
// locator warning.
import { type ComponentProps, useContext } from "react";
import { projectFileAllowed } from "../core/runner/runFiles";
import { scoreColour } from "../core/runner/panel";
import { setTabPreference } from "../core/preferences";
import { Button, ButtonVariant, Icon, Link, Spinner, SpinnerSize, useTheme } from "../kit";
import { HighlightContext, UserPreferenceContext } from "../workspace";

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

export function locatorWarning(backup: number, fallback: number): string | undefined {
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

/** The header's title, the run's mark or score, and its buttons. */
export function RunHeaderContent({
  header,
  isRunning,
  paused,
  score,
  mark,
  agentProject,
  hasLogs,
  onResume,
  onStop,
  onClear,
  onCopyLogs,
  onClose,
}: {
  header: string;
  isRunning: boolean;
  paused: boolean;
  score: unknown;
  mark: string | undefined;
  agentProject: boolean;
  hasLogs: boolean;
  onResume: () => void;
  onStop: () => void;
  onClear: () => void;
  onCopyLogs: () => void;
  onClose: () => void;
}) {
  const palette = useTheme();
  return (
    <>
      <span
        data-testid="run-panel-title"
        title={header}
        style={{ fontWeight: 600, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 }}
      >
        {header}
      </span>
      {isRunning && <Spinner size={SpinnerSize.xSmall} />}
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
        {isRunning && paused && <HeaderButton text="Resume" testId="run-resume" primary onClick={onResume} />}
        {isRunning && !paused && <HeaderButton text="Stop" testId="run-stop" danger onClick={onStop} />}
        {!isRunning && hasLogs && <HeaderButton text="Clear" testId="run-clear" onClick={onClear} />}
        <HeaderButton text="Copy Logs" testId="run-copy-logs" onClick={onCopyLogs} />
        <HeaderButton text="Close" testId="run-close" onClick={onClose} />
      </div>
    </>
  );
}

const buttonStyles = { root: { height: 20, minWidth: 0, padding: "0 8px", fontSize: 12 } };

export function BreakpointBar({
  breakpoints,
  projectPath,
  openFile,
  onStop,
  onResume,
}: {
  breakpoints: unknown[];
  projectPath: string;
  openFile: (path: string) => void;
  onStop: () => void;
  onResume: () => void;
}) {
  const palette = useTheme();
  return (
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
        projectPath={projectPath}
        openFile={openFile}
        styles={buttonStyles}
      />
      <Button text="Stop Test" variant={ButtonVariant.secondary} styles={buttonStyles} onClick={onStop} />
      <Button text="Resume" dataTestId="breakpoint-resume" styles={buttonStyles} onClick={onResume} />
    </div>
  );
}

export function LocatorWarning({ warning, onManage }: { warning: string; onManage: () => void }) {
  const palette = useTheme();
  return (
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
      <Link underline onClick={onManage}>
        Manage
      </Link>
    </div>
  );
}
