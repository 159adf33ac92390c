// The git panel's state and actions: first authentication, the working tree watch, and commit,
// push, pull and stage behind the authentication check.
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import type { GitStatusEntry } from "../core/git";
import { repoRoot } from "../core/git";
import { watch } from "../platform/fileWatch";
import { FileOpenContext } from "../workspace";
import { useGit } from "./GitContext";
import type { GitDialogItem } from "./GitDialogs";

const WATCH_DEBOUNCE_MS = 400;

export function useGitPanel() {
  const { onFileOpen } = useContext(FileOpenContext);
  const git = useGit();
  const { gitMetadata, service, projectId, gitAuthenticated, dontShowPopup } = git;
  const { repoPath, currentBranch } = gitMetadata;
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

  return {
    git,
    commitMessage,
    setCommitMessage,
    busy,
    authOpen,
    setAuthOpen,
    dialog,
    setDialog,
    alert,
    setAlert,
    collapsed,
    setCollapsed,
    guarded,
    commit,
    push,
    pull,
    modify,
    openEntry,
  };
}
