// The git side panel: commit message, commit, push and pull, the status groups with their
// stage, unstage and discard actions, and the entry points of the git dialogs.
import { getIcon } from "@fluentui/react";
import { useVirtualRows } from "../kit/VirtualRows";
import {
  type CSSProperties,
  type ReactNode,
  Suspense,
  lazy,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { FileTypeTable } from "../core/fileTypes";
import {
  type GitGroup,
  type GitGroupKind,
  type GitStatusEntry,
  NOTHING_TO_SHOW,
  type OutgoingCommitEntry,
  buildGroups,
  cutName,
  repoRoot,
} from "../core/git";
import {
  Button,
  ButtonVariant,
  Icon,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  TextInput,
  Tooltip,
  useTheme,
} from "../kit";
import { watch } from "../platform/fileWatch";
import { FileOpenContext } from "../workspace";
import { GitAlert } from "./GitAlert";
import { providerIcon, useGit } from "./GitContext";
import type { GitDialogItem } from "./GitDialogs";
import { registerGitIcons } from "./icons";

const GitAuthDialog = lazy(() => import("./GitAuthDialog"));
const GitDialogHost = lazy(() => import("./GitDialogs"));

registerGitIcons();

const WATCH_DEBOUNCE_MS = 400;

// File-kind icons the kit has not registered yet fall back to a plain page, looked up once per name.
const iconCache = new Map<string, boolean>();
const iconOr = (name: string, fallback: string): string => {
  if (!iconCache.has(name)) iconCache.set(name, !!getIcon(name));
  return iconCache.get(name) ? name : fallback;
};

const isFileEntry = (e: GitStatusEntry | OutgoingCommitEntry): e is GitStatusEntry => e.type !== "commit";

export default function GitPanel() {
  const { onFileOpen } = useContext(FileOpenContext);
  const git = useGit();
  const palette = useTheme();
  const { gitMetadata, service, projectId, gitAuthenticated, authLoading, dontShowPopup } = git;
  const { repoPath, currentBranch, hasRemote } = gitMetadata;
  const [commitMessage, setCommitMessage] = useState("");
  const [busy, setBusy] = useState<"commit" | "push" | "pull" | undefined>();
  const [authOpen, setAuthOpen] = useState(false);
  const [dialog, setDialog] = useState<GitDialogItem>();
  const [alert, setAlert] = useState<string>();
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({ outgoing: true });

  // Authenticate once at first show; a failure opens the dialog unless the user chose to skip.
  const authTried = useRef(false);
  useEffect(() => {
    if (authTried.current || !repoPath) return;
    authTried.current = true;
    void git.authenticateGit().then((ok) => {
      if (!ok && !git.dontShowPopup) setAuthOpen(true);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [repoPath]);

  // Watch the working tree: every (debounced) change finds the repository again and reloads.
  const findRepo = git.findRepo;
  useEffect(() => {
    if (!repoPath) return;
    let stop: (() => Promise<void>) | undefined;
    let cancelled = false;
    void watch(repoRoot(repoPath), () => void findRepo(), { recursive: true, debounceMs: WATCH_DEBOUNCE_MS }).then(
      (unwatch) => {
        if (cancelled) void unwatch();
        else stop = unwatch;
      },
      () => undefined,
    );
    return () => {
      cancelled = true;
      void stop?.();
    };
  }, [repoPath, findRepo]);

  /** Runs an action, or opens the authentication dialog while git is not authenticated. */
  const guarded = useCallback(
    (action: () => void) => () => {
      if (!gitAuthenticated && !dontShowPopup) setAuthOpen(true);
      else action();
    },
    [gitAuthenticated, dontShowPopup],
  );

  const reload = () => void git.getRepoStatus();

  const commit = async () => {
    if (!commitMessage.trim()) {
      git.notify({ type: "error", title: "Unable to commit changes: Empty commit message" });
      return;
    }
    setBusy("commit");
    const reply = await service.createCommit(repoPath, commitMessage);
    setBusy(undefined);
    if (reply.code === 0) {
      setCommitMessage("");
      reload();
    }
  };

  const push = async () => {
    setBusy("push");
    const reply = await service.pushChanges(projectId, repoPath, currentBranch);
    setBusy(undefined);
    if (reply.code === 0) reload();
  };
  const pull = async () => {
    setBusy("pull");
    const reply = await service.pullChanges(projectId, repoPath, currentBranch);
    setBusy(undefined);
    if (reply.code === 0) reload();
    else if (reply.code === -2) {
      git.mergeEvent({ type: "pullConflict", message: reply.data?.commitMessage ?? "" });
      reload();
    }
  };
  const modify = async (filePath: string, action: "stage" | "unstage") => {
    const reply = await service.modifyFileStatus(repoPath, filePath, action);
    if (reply.code === 0) reload();
  };

  const openEntry = (entry: GitStatusEntry) => {
    git.setCurrentFile(entry);
    onFileOpen(entry);
  };

  if (!repoPath) {
    return (
      <div data-testid="git-panel" style={{ padding: 16, display: "flex", flexDirection: "column", gap: 12 }}>
        <Text variant="medium">Git repository not initialized! Initialize a repo and click Reload</Text>
        <div>
          <Button variant={ButtonVariant.secondary} text="Reload" onClick={() => void git.findRepo()} />
        </div>
      </div>
    );
  }

  const groups = buildGroups(
    { conflictFiles: git.conflictFiles, stagedFiles: git.stagedFiles, unstagedFiles: git.unstagedFiles },
    git.outgoingCommits,
  );
  const canCommit = git.stagedFiles.length > 0 && commitMessage !== "" && busy !== "commit";
  const merge = git.mergeState;

  return (
    <div
      data-testid="git-panel"
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0, fontSize: 13 }}
    >
      <div style={{ padding: "10px 12px 8px", display: "flex", flexDirection: "column", gap: 8 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Icon name={providerIcon(git.versionControlProvider)} size={16} />
          <Text variant="small" style={{ textTransform: "uppercase", letterSpacing: 0.6, flex: 1 }}>
            Commit Message
          </Text>
          {authLoading && <Spinner size={SpinnerSize.xSmall} />}
          <Tooltip content={gitAuthenticated ? "Git authenticated" : "Git not authenticated"}>
            <button
              data-testid="git-auth-light"
              aria-label={gitAuthenticated ? "Git authenticated" : "Git not authenticated"}
              onClick={() => setAuthOpen(true)}
              style={{
                width: 10,
                height: 10,
                borderRadius: 5,
                border: "none",
                padding: 0,
                cursor: "pointer",
                background: gitAuthenticated ? "#3fb950" : palette.errorRed,
              }}
            />
          </Tooltip>
        </div>
        <TextInput value={commitMessage} onChange={setCommitMessage} placeHolder="Enter commit message" />
        <div style={{ display: "flex", gap: 8 }}>
          <Button
            text={busy === "commit" ? "Committing" : "Commit"}
            disabled={!canCommit}
            onClick={guarded(() => void commit())}
            dataTestId="git-commit"
            styles={{ root: { flex: 1, minWidth: 0, padding: "0 8px" } }}
          />
          <Button
            variant={ButtonVariant.secondary}
            text={busy === "push" ? "Pushing" : "Sync/Push"}
            disabled={busy === "push"}
            iconProps={{ name: "git-push" }}
            onClick={guarded(() => void push())}
            dataTestId="git-push"
            styles={{ root: { flex: 1, minWidth: 0, padding: "0 6px" } }}
          />
        </div>
        {merge.kind === "failed" && (
          <MessageBar
            type="error"
            actions={
              <div style={{ display: "flex", gap: 8 }}>
                <Button
                  variant={ButtonVariant.secondary}
                  text="Retry"
                  onClick={() => git.mergeEvent({ type: "retry" })}
                />
                <Button variant={ButtonVariant.secondary} text="Abort Merge" onClick={() => void git.abortMerge()} />
              </div>
            }
          >
            {`Unable to complete the merge: ${merge.error}`}
          </MessageBar>
        )}
        {(merge.kind === "merging" || merge.kind === "continuing") && (
          <MessageBar
            type="warning"
            actions={
              <Button variant={ButtonVariant.secondary} text="Abort Merge" onClick={() => void git.abortMerge()} />
            }
          >
            {merge.kind === "continuing"
              ? "Completing the merge..."
              : "Merge in progress: resolve and stage the conflict files."}
          </MessageBar>
        )}
      </div>
      <GitGroupsList
        groups={groups}
        collapsed={collapsed}
        onToggle={(g) => setCollapsed((c) => ({ ...c, [g.kind]: !(c[g.kind] ?? !g.isExpanded) }))}
        selectedKey={git.currentFile?.key}
        onOpen={openEntry}
        onStage={(path) => guarded(() => void modify(path, "stage"))()}
        onUnstage={(path) => guarded(() => void modify(path, "unstage"))()}
        onDiscard={(entry) =>
          guarded(() => {
            if (entry) {
              openEntry(entry);
              setDialog({ id: "git-discard-file", label: `Discard changes to ${entry.relativePath}`, file: entry });
            } else setDialog({ id: "git-discard", label: "Discard All Changes" });
          })()
        }
      />
      <div
        style={{
          borderTop: `1px solid ${palette.lineGrey}`,
          padding: "8px 8px",
          display: "flex",
          alignItems: "center",
          gap: 2,
          overflow: "hidden",
        }}
      >
        <Button
          variant={ButtonVariant.secondary}
          text={busy === "pull" ? "Pulling" : "Sync/Pull"}
          disabled={!hasRemote || busy === "pull"}
          onClick={guarded(() => void pull())}
          dataTestId="git-pull"
          styles={{ root: { padding: "0 8px", height: 30, minWidth: 0, flexShrink: 0 } }}
        />
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "git-pr", size: 16 }}
          tooltip="Pull Requests"
          ariaLabel="Pull Requests"
          onClick={guarded(() => setDialog({ id: "git-pr", label: "Pull Requests" }))}
        />
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "git-history", size: 16 }}
          tooltip="Commit History"
          ariaLabel="Commit History"
          onClick={guarded(() => setDialog({ id: "git-history", label: "Commit History" }))}
        />
        <div style={{ flex: 1 }} />
        <Button
          variant={ButtonVariant.action}
          text={cutName(currentBranch || "…", 12)}
          iconProps={{ name: "git-branch" }}
          ariaLabel="Repository Branches"
          styles={{
            root: { minWidth: 0, maxWidth: 120, padding: "0 4px" },
            label: { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
          }}
          dataTestId="git-branch-button"
          onClick={guarded(() => setDialog({ id: "git-branch", label: "Repository Branches" }))}
        />
      </div>
      {authOpen && (
        <Suspense fallback={null}>
          <GitAuthDialog onClose={() => setAuthOpen(false)} />
        </Suspense>
      )}
      {dialog && (
        <Suspense fallback={null}>
          <GitDialogHost item={dialog} onClose={() => setDialog(undefined)} onAlert={setAlert} />
        </Suspense>
      )}
      {alert !== undefined && <GitAlert text={alert} onClose={() => setAlert(undefined)} />}
    </div>
  );
}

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
