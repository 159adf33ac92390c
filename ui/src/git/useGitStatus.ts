// The repository's status groups and the merge bookkeeping of the git state: one status read at
// a time, a merge continued once its conflicts are resolved.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  type GitStatusEntry,
  type MergeEvent,
  type MergeState,
  type OutgoingCommitEntry,
  buildStatusLists,
  mergeStep,
  outgoingCommitEntries,
  repoRoot,
  serialRefresher,
} from "../core/git";
import type { GitService } from "../core/gitService";

interface StatusLists {
  conflictFiles: GitStatusEntry[];
  stagedFiles: GitStatusEntry[];
  unstagedFiles: GitStatusEntry[];
  outgoing: OutgoingCommitEntry[];
  loaded: boolean;
}

/** `metaRef` holds the current repository; a change of `metadata` reads the status again. */
export function useGitStatus(
  service: GitService,
  metaRef: { readonly current: { repoPath: string } },
  metadata: object,
) {
  const [lists, setLists] = useState<StatusLists>({
    conflictFiles: [],
    stagedFiles: [],
    unstagedFiles: [],
    outgoing: [],
    loaded: false,
  });
  const [mergeState, setMergeState] = useState<MergeState>({ kind: "idle" });
  const mergeRef = useRef(mergeState);

  const mergeEvent = useCallback(
    (event: MergeEvent) => {
      const step = mergeStep(mergeRef.current, event);
      mergeRef.current = step.state;
      setMergeState(step.state);
      const repoPath = metaRef.current.repoPath;
      if (step.continueWith !== undefined && repoPath) {
        void service.continueMerge(repoPath, step.continueWith).then((reply) => {
          mergeEvent({ type: "continueDone", ok: reply.code === 0, error: reply.message });
          if (reply.code === 0) void refreshRef.current();
        });
      }
    },
    [service, metaRef],
  );

  const refreshRef = useRef<() => Promise<void>>(async () => undefined);
  const getRepoStatus = useMemo(
    () =>
      serialRefresher(async () => {
        const repoPath = metaRef.current.repoPath;
        if (!repoPath) {
          setLists({ conflictFiles: [], stagedFiles: [], unstagedFiles: [], outgoing: [], loaded: true });
          return;
        }
        const status = await service.getRepoStatus(repoPath);
        const built = buildStatusLists(repoRoot(repoPath), status);
        let outgoing: OutgoingCommitEntry[] = [];
        const branch = await service.findCurrentBranch(repoPath, true);
        if (branch.code === 0 && branch.data?.branch) {
          const reply = await service.getOutgoingCommits(repoPath, branch.data.branch);
          if (reply.code === 0) outgoing = outgoingCommitEntries(reply.data);
        }
        if (metaRef.current.repoPath !== repoPath) return;
        setLists({ ...built, outgoing, loaded: true });
        mergeEvent({ type: "status", conflicts: built.conflictFiles.length });
      }),
    [service, mergeEvent, metaRef],
  );
  refreshRef.current = getRepoStatus;
  useEffect(() => void getRepoStatus(), [getRepoStatus, metadata]);

  const abortMerge = useCallback(async () => {
    const reply = await service.abortMerge(metaRef.current.repoPath);
    if (reply.code === 0) mergeEvent({ type: "aborted" });
    void getRepoStatus();
    return reply;
  }, [service, mergeEvent, getRepoStatus, metaRef]);

  return { lists, mergeState, mergeEvent, getRepoStatus, abortMerge };
}
