// The run tree as one virtual list: only the visible rows are mounted, however long the run.
// Output text is shown as text (ANSI colours become spans), never as markup.
import Anser from "anser";
import { memo, useLayoutEffect, useMemo, useRef, useState } from "react";
import { OPEN_STATUSES, RunnerOutputMarkers as M, type RunNode } from "../core/runner/markers";
import { formatDuration, nodeDurationMs, runLinkOf, type RunLink } from "../core/runner/panel";
import type { RunAdditions } from "../core/runner/parse";
import { logLevelOf } from "../core/runner/readers";
import { type RunRowCache, syncRunRows } from "../core/runner/runRows";
import { compilationErrorOf } from "../core/runner/runFiles";
import { Icon, Spinner, SpinnerSize, useTheme } from "../kit";
import { useVirtualRows, virtualRowStyle } from "../kit/VirtualRows";

const ROW_HEIGHT = 22;

function AnsiText({ text }: { text: string }) {
  const chunks = useMemo(() => {
    if (!text.includes("\u001b[")) return undefined;
    return Anser.ansiToJson(text, { use_classes: false, remove_empty: true });
  }, [text]);
  if (!chunks) return <>{text}</>;
  return (
    <>
      {chunks.map((c, i) => (
        <span
          key={i}
          style={{
            color: c.fg ? `rgb(${c.fg})` : undefined,
            background: c.bg ? `rgb(${c.bg})` : undefined,
            fontWeight: c.decorations?.includes("bold") ? 600 : undefined,
          }}
        >
          {c.content}
        </span>
      ))}
    </>
  );
}

function CopyGlyph() {
  return (
    <svg width="12" height="12" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.3" aria-hidden>
      <rect x="5" y="5" width="9" height="9" rx="1.5" />
      <path d="M11 3.5V3a1.5 1.5 0 0 0-1.5-1.5H3A1.5 1.5 0 0 0 1.5 3v6.5A1.5 1.5 0 0 0 3 11h.5" />
    </svg>
  );
}

const ESC = String.fromCharCode(27);
const ANSI_CODES = new RegExp(`${ESC}\\[[0-9;]*m`, "g");
const plain = (text: string) => (text.includes(ESC) ? text.replace(ANSI_CODES, "") : text);

export interface OutputActions {
  onLink: (link: RunLink) => void;
  onOpenTest: (node: RunNode) => void;
  onOpenFile: (path: string) => void;
  onCopy: (text: string) => void;
}

function StatusIcon({ status, running }: { status: string; running: boolean }) {
  const palette = useTheme();
  if (OPEN_STATUSES.includes(status))
    return running ? (
      <Spinner size={SpinnerSize.xSmall} />
    ) : (
      <span style={{ color: palette.codeGrey }}>{"\u2022"}</span>
    );
  // Icons rather than emoji: the web view may have no colour-emoji font.
  if (status === M.end) return <Icon name="CheckMark" size={12} color={palette.codeGreen} />;
  if (status === M.pass) return <Icon name="Completed" size={13} color="#2e9e44" />;
  if (status === M.fail || status === M.error) return <Icon name="ErrorBadge" size={13} color={palette.errorRed} />;
  return null;
}

// The node changes in place as its lines arrive: what a row shows comes as its own props, so the
// memo sees a step end.
const RunRow = memo(function RunRow({
  node,
  name,
  status,
  hasChildren,
  expanded,
  startTime,
  endTime,
  depth,
  running,
  projectDir,
  actions,
  onToggle,
}: {
  node: RunNode;
  name: string;
  status: string;
  hasChildren: boolean;
  expanded: boolean;
  startTime: string;
  endTime: string;
  depth: number;
  running: boolean;
  projectDir: string;
  actions: OutputActions;
  onToggle: (node: RunNode) => void;
}) {
  const palette = useTheme();
  const bare = plain(name);
  const level = logLevelOf(bare);
  const colour =
    level === "[EXCEPTION]" || level === "[ERROR]"
      ? palette.errorRed
      : level === "[WARN]"
        ? "#e8890c"
        : hasChildren
          ? palette.codeBlue
          : palette.neutralPrimary;
  const duration = nodeDurationMs({ startTime, endTime });
  const link = runLinkOf(bare);
  const compile = link ? undefined : compilationErrorOf(bare, projectDir);
  let body;
  if (link) {
    body = (
      <a
        href="#"
        data-testid="run-link"
        data-marker={link.marker}
        style={{ color: palette.codeBlue, textDecoration: "underline", cursor: "pointer" }}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
          actions.onLink(link);
        }}
      >
        {link.message}
      </a>
    );
  } else if (compile) {
    body = (
      <span style={{ color: palette.errorRed }}>
        {"Compilation error!! "}
        {compile.message}{" "}
        {compile.file && (
          <a
            href="#"
            data-testid="compile-error-link"
            style={{ color: palette.codeBlue }}
            onClick={(e) => {
              e.preventDefault();
              e.stopPropagation();
              actions.onOpenFile(compile.file!);
            }}
          >
            {compile.file}
          </a>
        )}
      </span>
    );
  } else {
    body = (
      <span style={{ color: colour }}>
        <AnsiText text={name} />
      </span>
    );
  }
  return (
    <div
      data-testid="run-node"
      data-status={status}
      data-depth={depth}
      title={bare}
      onClick={hasChildren ? () => actions.onOpenTest(node) : undefined}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        height: ROW_HEIGHT,
        paddingLeft: 8 + depth * 18,
        paddingRight: 8,
        cursor: hasChildren ? "pointer" : "default",
        fontFamily: "monospace",
        fontSize: 12,
        whiteSpace: "nowrap",
      }}
      className="run-node-row"
    >
      <span
        style={{ width: 14, display: "inline-flex", justifyContent: "center", cursor: "pointer" }}
        onClick={(e) => {
          if (!hasChildren) return;
          e.stopPropagation();
          onToggle(node);
        }}
        data-testid={hasChildren ? "run-node-toggle" : undefined}
      >
        {hasChildren && <Icon name={expanded ? "ChevronDownMed" : "ChevronRightMed"} size={10} />}
      </span>
      <span style={{ width: 16, display: "inline-flex", justifyContent: "center" }}>
        <StatusIcon status={status} running={running} />
      </span>
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", flex: "0 1 auto" }}>{body}</span>
      {duration !== undefined && (
        <span data-testid="run-node-duration" style={{ color: palette.codeGrey, fontSize: 11 }}>
          {formatDuration(duration)}
        </span>
      )}
      <span
        className="run-node-copy"
        role="button"
        aria-label="Copy"
        title="Copy"
        style={{ cursor: "pointer", color: palette.codeGrey, marginLeft: 4 }}
        onClick={(e) => {
          e.stopPropagation();
          actions.onCopy(bare);
        }}
      >
        <CopyGlyph />
      </span>
    </div>
  );
});

export function RunOutputView({
  logs,
  version,
  additions,
  running,
  projectDir,
  actions,
}: {
  logs: readonly RunNode[];
  /** Bumped whenever the tree below `logs` grew. */
  version: number;
  /** The nodes appended to `logs` so far, when the tree only grows by them. */
  additions?: RunAdditions;
  running: boolean;
  projectDir: string;
  actions: OutputActions;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [expandVersion, setExpandVersion] = useState(0);
  // `logs` is a new list per published frame; the nodes below it grow in place.
  const cache = useRef<{ rows?: RunRowCache; expandVersion: number }>({ expandVersion });
  const rows = useMemo(() => {
    const c = cache.current;
    c.rows = syncRunRows(c.rows, logs, additions, c.expandVersion !== expandVersion);
    c.expandVersion = expandVersion;
    // A new object per update: the rows grow in place.
    return { nodes: c.rows.nodes, depths: c.rows.depths };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the tree grows in place: the versions say when
  }, [logs, additions, version, expandVersion]);
  const count = rows.nodes.length;
  const virtual = useVirtualRows({
    count,
    scroller: scrollRef,
    rowHeight: ROW_HEIGHT,
    overscan: 12,
  });
  const onToggle = useMemo(
    () => (node: RunNode) => {
      node.isExpanded = !node.isExpanded;
      setExpandVersion((v) => v + 1);
    },
    [],
  );
  const toggled = useRef(expandVersion);
  // Before paint: a scroll after it lays the long list out a second time per update.
  useLayoutEffect(() => {
    // A new line scrolls to the end; opening or closing a node keeps the place.
    if (toggled.current !== expandVersion) {
      toggled.current = expandVersion;
      return;
    }
    // Straight to the end: the virtualizer's own scroll measures the whole list first.
    const el = scrollRef.current;
    if (el && count > 0) el.scrollTop = count * ROW_HEIGHT;
  }, [rows, count, expandVersion]);

  const items = virtual.getVirtualItems();
  const first = items[0]?.index ?? 0;
  return (
    <div ref={scrollRef} data-testid="run-output" style={{ height: "100%", overflow: "auto", contain: "strict" }}>
      <div style={{ height: virtual.getTotalSize(), position: "relative", width: "100%" }}>
        {items.map((item) => {
          const node = rows.nodes[item.index];
          return (
            <div
              // Keyed by place in the window: a list that follows its end shows new rows at every
              // update, and a place keeps its row mounted (icons and spinners included).
              key={item.index - first}
              style={virtualRowStyle(item.start)}
            >
              <RunRow
                node={node}
                name={node.name}
                status={node.status}
                hasChildren={node.links.length > 0}
                expanded={node.isExpanded}
                startTime={node.startTime}
                endTime={node.endTime}
                depth={rows.depths[item.index]}
                running={running}
                projectDir={projectDir}
                actions={actions}
                onToggle={onToggle}
              />
            </div>
          );
        })}
      </div>
    </div>
  );
}
