// The git panel's status groups as one virtual list: group headers with their bulk actions, file
// rows with stage, unstage and discard, outgoing commits and empty groups.
import { getIcon } from "@fluentui/react";
import { type CSSProperties, type ReactNode, useMemo, useRef, useState } from "react";
import { FileTypeTable } from "../core/fileTypes";
import {
  type GitGroup,
  type GitGroupKind,
  type GitStatusEntry,
  NOTHING_TO_SHOW,
  type OutgoingCommitEntry,
  cutName,
} from "../core/git";
import { Icon, Text, Tooltip, useTheme } from "../kit";
import { useVirtualRows } from "../kit/VirtualRows";

// File-kind icons the kit has not registered yet fall back to a plain page, looked up once per name.
const iconCache = new Map<string, boolean>();
const iconOr = (name: string, fallback: string): string => {
  if (!iconCache.has(name)) iconCache.set(name, !!getIcon(name));
  return iconCache.get(name) ? name : fallback;
};

const isFileEntry = (e: GitStatusEntry | OutgoingCommitEntry): e is GitStatusEntry => e.type !== "commit";

type PanelRow =
  | { type: "header"; group: GitGroup; collapsed: boolean }
  | { type: "file"; kind: GitGroupKind; entry: GitStatusEntry }
  | { type: "commit"; entry: OutgoingCommitEntry }
  | { type: "empty"; kind: GitGroupKind };

/** The groups as one list of rows, so that only the rows in view are drawn. */
export function panelRows(groups: GitGroup[], collapsed: Record<string, boolean>): PanelRow[] {
  const rows: PanelRow[] = [];
  for (const group of groups) {
    const isCollapsed = collapsed[group.kind] ?? !group.isExpanded;
    rows.push({ type: "header", group, collapsed: isCollapsed });
    if (isCollapsed) continue;
    if (group.entries.length === 0) rows.push({ type: "empty", kind: group.kind });
    for (const entry of group.entries)
      rows.push(isFileEntry(entry) ? { type: "file", kind: group.kind, entry } : { type: "commit", entry });
  }
  return rows;
}

const HEADER_HEIGHT = 28;
const ROW_HEIGHT = 24;

export function GitGroupsList({
  groups,
  collapsed,
  onToggle,
  selectedKey,
  onOpen,
  onStage,
  onUnstage,
  onDiscard,
}: {
  groups: GitGroup[];
  collapsed: Record<string, boolean>;
  onToggle: (group: GitGroup) => void;
  selectedKey: string | undefined;
  onOpen: (entry: GitStatusEntry) => void;
  onStage: (path: string) => void;
  onUnstage: (path: string) => void;
  onDiscard: (entry?: GitStatusEntry) => void;
}) {
  const palette = useTheme();
  const rows = useMemo(() => panelRows(groups, collapsed), [groups, collapsed]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: (i) => (rows[i].type === "header" ? HEADER_HEIGHT : ROW_HEIGHT),
    overscan: 10,
    initialRect: { width: 300, height: 600 },
  });
  return (
    <div
      ref={scroller}
      data-testid="git-groups"
      style={{ flex: 1, minHeight: 0, overflowY: "auto", borderTop: `1px solid ${palette.lineGrey}` }}
    >
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((v) => {
          const row = rows[v.index];
          const place: CSSProperties = { position: "absolute", top: v.start, left: 0, right: 0 };
          let body: ReactNode;
          switch (row.type) {
            case "header":
              body = (
                <GroupHeader
                  group={row.group}
                  collapsed={row.collapsed}
                  onToggle={() => onToggle(row.group)}
                  onStage={onStage}
                  onUnstage={onUnstage}
                  onDiscard={onDiscard}
                />
              );
              break;
            case "empty":
              body = (
                <div
                  data-testid="git-empty-row"
                  data-group={row.kind}
                  aria-disabled="true"
                  style={{
                    padding: "3px 8px 3px 28px",
                    height: ROW_HEIGHT,
                    boxSizing: "border-box",
                    color: palette.neutralTertiary,
                    fontStyle: "italic",
                    fontSize: 12,
                  }}
                >
                  {NOTHING_TO_SHOW}
                </div>
              );
              break;
            case "commit":
              body = (
                <div
                  data-testid="git-commit-row"
                  title={`${row.entry.author} · ${row.entry.time}`}
                  style={{
                    padding: "3px 8px 3px 28px",
                    height: ROW_HEIGHT,
                    boxSizing: "border-box",
                    fontSize: 12,
                    whiteSpace: "nowrap",
                    overflow: "hidden",
                    textOverflow: "ellipsis",
                  }}
                >
                  <span style={{ fontFamily: "monospace", color: palette.codeYellow }}>{row.entry.name}</span>
                  {` - ${row.entry.description}`}
                </div>
              );
              break;
            case "file":
              body = (
                <FileRow
                  entry={row.entry}
                  kind={row.kind}
                  selected={selectedKey === row.entry.key}
                  onOpen={onOpen}
                  onStage={onStage}
                  onUnstage={onUnstage}
                  onDiscard={onDiscard}
                />
              );
              break;
          }
          return (
            <div
              key={
                row.type === "header" ? `h-${row.group.kind}` : row.type === "empty" ? `e-${row.kind}` : row.entry.key
              }
              style={place}
            >
              {body}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function GroupHeader({
  group,
  collapsed,
  onToggle,
  onStage,
  onUnstage,
  onDiscard,
}: {
  group: GitGroup;
  collapsed: boolean;
  onToggle: () => void;
  onStage: (path: string) => void;
  onUnstage: (path: string) => void;
  onDiscard: (entry?: GitStatusEntry) => void;
}) {
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  const empty = group.entries.length === 0;
  return (
    <div
      data-testid="git-group-header"
      data-group={group.kind}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 4,
        padding: "0 8px",
        height: HEADER_HEIGHT,
        boxSizing: "border-box",
      }}
    >
      <button
        aria-expanded={!collapsed}
        onClick={onToggle}
        style={{
          flex: 1,
          display: "flex",
          alignItems: "center",
          gap: 4,
          border: "none",
          background: "transparent",
          color: "inherit",
          padding: 0,
          cursor: "pointer",
          textAlign: "left",
          userSelect: "none",
        }}
      >
        <Icon name={collapsed ? "git-chevron-right" : "git-chevron-down"} size={12} />
        <Text variant="small" style={{ fontWeight: 600, textTransform: "uppercase", letterSpacing: 0.4 }}>
          {group.name}
        </Text>
      </button>
      {hover && !empty && group.kind === "unstaged" && (
        <>
          <RowAction icon="git-discard" label="Discard all changes" onClick={() => onDiscard()} />
          <RowAction icon="git-stage" label="Stage all changes" onClick={() => onStage(".")} />
        </>
      )}
      {hover && !empty && group.kind === "staged" && (
        <RowAction icon="git-unstage" label="Unstage all changes" onClick={() => onUnstage(".")} />
      )}
      <span style={{ fontSize: 11, color: palette.iconGrey, minWidth: 16, textAlign: "right" }}>
        {group.entries.length || ""}
      </span>
    </div>
  );
}

function RowAction({ icon, label, onClick }: { icon: string; label: string; onClick: () => void }) {
  return (
    <Tooltip content={label}>
      <button
        aria-label={label}
        onClick={(e) => {
          e.stopPropagation();
          onClick();
        }}
        style={{
          border: "none",
          background: "transparent",
          color: "inherit",
          cursor: "pointer",
          padding: 2,
          display: "inline-flex",
          borderRadius: 3,
        }}
      >
        <Icon name={icon} size={14} />
      </button>
    </Tooltip>
  );
}

const letterColour: Record<string, string> = {
  M: "#d29922",
  A: "#3fb950",
  U: "#3fb950",
  D: "#f85149",
  R: "#58a6ff",
  T: "#a371f7",
};

function FileRow({
  entry,
  kind,
  selected,
  onOpen,
  onStage,
  onUnstage,
  onDiscard,
}: {
  entry: GitStatusEntry;
  kind: GitGroup["kind"];
  selected: boolean;
  onOpen: (entry: GitStatusEntry) => void;
  onStage: (path: string) => void;
  onUnstage: (path: string) => void;
  onDiscard: (entry: GitStatusEntry) => void;
}) {
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  const row = FileTypeTable[entry.fileFormat];
  const letter = entry.status[1] ?? entry.status[0];
  const style: CSSProperties = {
    display: "flex",
    alignItems: "center",
    gap: 6,
    padding: "2px 8px 2px 24px",
    height: ROW_HEIGHT,
    boxSizing: "border-box",
    cursor: "pointer",
    background: selected ? palette.neutralLight : hover ? palette.secondaryHover : undefined,
  };
  return (
    <div
      data-testid="git-file-row"
      data-group={kind}
      data-key={entry.key}
      title={entry.relativePath}
      style={style}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => onOpen(entry)}
    >
      <Icon
        name={entry.fileFormat === "GIT_DIFF" ? "file-default" : iconOr(row.icon, "file-default")}
        size={14}
        color={row.iconColor}
      />
      <span style={{ flex: 1, minWidth: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
        {cutName(entry.displayName, 30)}
      </span>
      {hover && kind === "unstaged" && (
        <>
          <RowAction icon="git-discard" label="Discard changes" onClick={() => onDiscard(entry)} />
          <RowAction icon="git-stage" label="Stage changes" onClick={() => onStage(entry.relativePath)} />
        </>
      )}
      {hover && kind === "staged" && (
        <RowAction icon="git-unstage" label="Unstage changes" onClick={() => onUnstage(entry.relativePath)} />
      )}
      <span
        style={{
          width: 12,
          textAlign: "center",
          fontWeight: 600,
          fontSize: 12,
          color: letterColour[letter] ?? palette.iconGrey,
        }}
      >
        {letter}
      </span>
    </div>
  );
}
