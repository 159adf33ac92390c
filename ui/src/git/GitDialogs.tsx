// The git panel's dialogs: branches, commit history, discard confirmation and pull requests.
import { Modal } from "@fluentui/react";
import { useVirtualRows } from "../kit/VirtualRows";
import { Suspense, lazy, useEffect, useMemo, useRef, useState } from "react";
import { type CommitRecord, type GitStatusEntry, gitAlertText, parseCommitRecords } from "../core/git";
import { Button, ButtonVariant, Icon, Spinner, Text, TextInput, useTheme, useChangeEffect } from "../kit";
import { GitAlert } from "./GitAlert";
import { useGit } from "./GitContext";

const PullRequestList = lazy(() => import("./PullRequests"));

export interface GitDialogItem {
  id: "git-branch" | "git-history" | "git-pr" | "git-discard" | "git-discard-file" | string;
  label: string;
  file?: GitStatusEntry;
}

/** The item dialog for the git ids, hosting the contents below. */
export default function GitDialogHost({
  item,
  onClose,
  onAlert,
}: {
  item: GitDialogItem;
  onClose: () => void;
  onAlert: (text: string) => void;
}) {
  const palette = useTheme();
  const wide = item.id === "git-pr" || item.id === "git-history";
  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onClose}
      styles={{
        main: {
          width: wide ? 920 : 520,
          maxWidth: "95vw",
          maxHeight: "90vh",
          borderRadius: 8,
          background: palette.calloutBg,
          display: "flex",
        },
        scrollableContent: { display: "flex", flexDirection: "column", maxHeight: "90vh", width: "100%" },
      }}
    >
      <div
        data-testid={`git-dialog-${item.id}`}
        style={{ display: "flex", flexDirection: "column", minHeight: 0, flex: 1 }}
      >
        <div style={{ display: "flex", alignItems: "center", padding: "14px 18px 8px", gap: 8 }}>
          <Text variant="large" style={{ flex: 1 }}>
            {item.label}
          </Text>
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "git-close", size: 14 }}
            ariaLabel="Close"
            onClick={onClose}
          />
        </div>
        <div style={{ padding: "0 18px 16px", flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
          <GitItemDialogContent id={item.id} file={item.file} onClose={onClose} onAlert={onAlert} />
        </div>
      </div>
    </Modal>
  );
}

export function GitItemDialogContent({
  id,
  file,
  onClose,
  onAlert,
}: {
  id: string;
  file?: GitStatusEntry;
  onClose: () => void;
  onAlert?: (text: string) => void;
}) {
  const [ownAlert, setOwnAlert] = useState<string>();
  const alert = onAlert ?? setOwnAlert;
  const body = (() => {
    switch (id) {
      case "git-branch":
        return <BranchSwitcher onAlert={alert} />;
      case "git-history":
        return <CommitHistory />;
      case "git-discard":
        return <DiscardChangesDialog onClose={onClose} />;
      case "git-discard-file":
        return <DiscardChangesDialog file={file} onClose={onClose} />;
      case "git-pr":
        return (
          <Suspense fallback={<Spinner />}>
            <PullRequestList />
          </Suspense>
        );
      default:
        return null;
    }
  })();
  return (
    <>
      {body}
      {ownAlert !== undefined && <GitAlert text={ownAlert} onClose={() => setOwnAlert(undefined)} />}
    </>
  );
}

export function BranchSwitcher({ onAlert }: { onAlert: (text: string) => void }) {
  const git = useGit();
  const palette = useTheme();
  const { service, gitMetadata, projectId } = git;
  const [branches, setBranches] = useState<{ local: string[]; remote: string[] }>();
  const [selected, setSelected] = useState(gitMetadata.currentBranch);
  const [newName, setNewName] = useState("");
  const [checkingOut, setCheckingOut] = useState(false);
  const [confirm, setConfirm] = useState<{ name: string; type: "local" | "remote" }>();

  useEffect(() => {
    let live = true;
    void service
      .getRepoBranches(gitMetadata.repoPath)
      .then((b) => live && setBranches({ local: b.local_branches, remote: b.remote_branches }));
    return () => {
      live = false;
    };
  }, [service, gitMetadata]);
  useChangeEffect(() => setSelected(gitMetadata.currentBranch), [gitMetadata.currentBranch]);

  const create = async () => {
    const name = newName.trim();
    if (!name) return;
    const reply = await service.createBranch(gitMetadata.repoPath, name);
    if (reply.code !== 0) return onAlert(gitAlertText(reply));
    setNewName("");
    setBranches((b) => (b ? { ...b, local: b.local.includes(name) ? b.local : [...b.local, name] } : b));
  };

  const checkout = async (name: string, type: "local" | "remote") => {
    setConfirm(undefined);
    setCheckingOut(true);
    const reply = await service.checkoutBranch(gitMetadata.repoPath, name, type, projectId);
    setCheckingOut(false);
    if (reply.code !== 0) return onAlert(gitAlertText(reply));
    setSelected(name.startsWith("origin/") ? name.slice("origin/".length) : name);
    git.setCurrentBranch(name);
  };

  const choose = (name: string, type: "local" | "remote") => {
    if (checkingOut || name === selected) return;
    if (git.unstagedFiles.length === 0) void checkout(name, type);
    else setConfirm({ name, type });
  };

  const group = (title: string, list: string[] | undefined, type: "local" | "remote", emptyText: string) => (
    <div style={{ marginTop: 10 }}>
      <Text variant="small" style={{ fontWeight: 600, textTransform: "uppercase", letterSpacing: 0.4 }}>
        {title}
      </Text>
      {list === undefined ? (
        <Spinner />
      ) : list.length === 0 ? (
        <div aria-disabled="true" style={{ padding: "4px 8px", color: palette.neutralTertiary, fontStyle: "italic" }}>
          {emptyText}
        </div>
      ) : (
        list.map((name) => {
          const isSelected = name === selected;
          return (
            <div
              key={name}
              role="option"
              aria-selected={isSelected}
              aria-disabled={checkingOut}
              data-testid="git-branch-entry"
              onClick={() => choose(name, type)}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 8,
                padding: "5px 8px",
                borderRadius: 4,
                cursor: checkingOut ? "default" : "pointer",
                opacity: checkingOut ? 0.6 : 1,
                background: isSelected ? palette.neutralLight : undefined,
              }}
            >
              <Icon name="git-branch" size={14} />
              <span style={{ flex: 1 }}>{name}</span>
              {isSelected && <Icon name="Completed" size={14} color="codeGreen" />}
            </div>
          );
        })
      )}
    </div>
  );

  return (
    <div data-testid="git-branch-switcher" style={{ overflowY: "auto", minHeight: 0 }}>
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <div style={{ flex: 1 }}>
          <TextInput
            value={newName}
            onChange={setNewName}
            placeHolder="Enter Branch Name"
            onKeyDown={(e) => e.key === "Enter" && void create()}
          />
        </div>
        <Button text="New Branch" disabled={newName.trim() === ""} onClick={() => void create()} />
      </div>
      {checkingOut && (
        <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 8 }}>
          <Spinner />
          <Text variant="small">Checking out</Text>
        </div>
      )}
      {group("Local Branches", branches?.local, "local", "No local branches found")}
      {group("Remote Branches", branches?.remote, "remote", "No remote branches found")}
      {confirm && (
        <Modal
          isOpen
          isBlocking={false}
          onDismiss={() => setConfirm(undefined)}
          styles={{ main: { width: 460, minHeight: 0, borderRadius: 8, background: palette.calloutBg } }}
        >
          <div
            data-testid="git-checkout-warning"
            style={{ padding: "20px 24px", display: "flex", flexDirection: "column", gap: 12 }}
          >
            <Text variant="large">Warning: Checkout Branch</Text>
            <Text variant="medium">
              Are you sure you want to checkout this branch? Your local changes will be stashed
            </Text>
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
              <Button variant={ButtonVariant.secondary} text="Close" onClick={() => setConfirm(undefined)} />
              <Button text="Stash and Checkout" onClick={() => void checkout(confirm.name, confirm.type)} />
            </div>
          </div>
        </Modal>
      )}
    </div>
  );
}

const HISTORY_ROW = 30;

export function CommitHistory() {
  const git = useGit();
  const [rows, setRows] = useState<CommitRecord[]>();
  useEffect(() => {
    let live = true;
    void git.service
      .getCommitHistory(git.gitMetadata.repoPath)
      .then((logs) => live && setRows(parseCommitRecords(logs)));
    return () => {
      live = false;
    };
  }, [git.service, git.gitMetadata.repoPath]);
  if (!rows) return <Spinner label="Loading..." />;
  return <HistoryTable rows={rows} />;
}

/** The compact history table, virtualised: the history has no limit. */
export function HistoryTable({ rows }: { rows: CommitRecord[] }) {
  const palette = useTheme();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: HISTORY_ROW,
    overscan: 12,
    initialRect: { width: 900, height: 460 },
  });
  // In a narrow window the author and the commit give way before the description does.
  const columns = "minmax(120px, 1fr) 190px minmax(60px, 130px) minmax(90px, 330px)";
  return (
    <div
      data-testid="git-history"
      style={{ display: "flex", flexDirection: "column", minHeight: 0, flex: 1, fontSize: 12 }}
    >
      <div
        style={{
          display: "grid",
          gridTemplateColumns: columns,
          gap: 8,
          padding: "6px 8px",
          fontWeight: 600,
          borderBottom: `1px solid ${palette.lineGrey}`,
        }}
      >
        <span>Description</span>
        <span>Time</span>
        <span>Author</span>
        <span>Commit</span>
      </div>
      {rows.length === 0 && <div style={{ padding: 8, color: palette.neutralTertiary }}>No commits yet</div>}
      <div ref={scroller} style={{ overflowY: "auto", height: Math.min(460, Math.max(rows.length, 1) * HISTORY_ROW) }}>
        <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
          {virtual.getVirtualItems().map((v) => {
            const c = rows[v.index];
            return (
              <div
                key={c.commit_id}
                data-testid="git-history-row"
                style={{
                  position: "absolute",
                  top: v.start,
                  left: 0,
                  right: 0,
                  height: HISTORY_ROW,
                  display: "grid",
                  gridTemplateColumns: columns,
                  gap: 8,
                  alignItems: "center",
                  padding: "0 8px",
                  borderBottom: `1px solid ${palette.lineGrey}`,
                }}
              >
                <span
                  title={c.commit_message}
                  style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
                >
                  {c.commit_message.split("\n")[0]}
                </span>
                <span>{c.commit_time}</span>
                <span style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
                  {c.commit_author}
                </span>
                <span
                  title={c.commit_id}
                  style={{
                    fontFamily: "monospace",
                    fontSize: 11,
                    color: palette.codeYellow,
                    whiteSpace: "nowrap",
                    overflow: "hidden",
                    textOverflow: "ellipsis",
                  }}
                >
                  {c.commit_id}
                </span>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

/** Discards the changes of the given entry (its own relative path), or of every tracked file. */
export function DiscardChangesDialog({ file, onClose }: { file?: GitStatusEntry; onClose: () => void }) {
  const git = useGit();
  const [busy, setBusy] = useState(false);
  const text = useMemo(
    () =>
      "Are you sure you want to discard " +
      (file ? "" : "all") +
      " the local changes " +
      (file ? "to this file?" : "") +
      "?",
    [file],
  );
  const discard = async () => {
    setBusy(true);
    const reply = await git.service.modifyFileStatus(
      git.gitMetadata.repoPath,
      file ? file.relativePath : ".",
      "discard",
    );
    setBusy(false);
    void git.getRepoStatus();
    if (reply.code === 0) onClose();
  };
  return (
    <div data-testid="git-discard-dialog" style={{ display: "flex", flexDirection: "column", gap: 16 }}>
      <Text variant="medium">{text}</Text>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
        <Button variant={ButtonVariant.secondary} text="Close" onClick={onClose} />
        <Button
          text="Discard"
          disabled={busy}
          onClick={() => void discard()}
          styles={{ root: { background: "#c4314b", borderColor: "#c4314b" } }}
        />
      </div>
    </div>
  );
}
