// The shared git state over the open project: repository, branch, authentication, the status
// groups and the merge bookkeeping.
import { type ReactNode, createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import {
  type GitCommandReply,
  type GitStatusEntry,
  type MergeEvent,
  type MergeState,
  type OutgoingCommitEntry,
} from "../core/git";
import type { GitService, StoredGitCreds } from "../core/gitService";
import { useCommands } from "../kit/commands";
import { useNotify, useProject, useUserPreference } from "../workspace";
import { makeGitService } from "./service";
import { useGitStatus } from "./useGitStatus";

export type VcProvider = "github" | "gitlab" | "unknown";
export const providerIcon = (p: VcProvider): string =>
  p === "github" ? "brand-github" : p === "gitlab" ? "brand-gitlab" : "nav-git";

export interface GitMetadata {
  repoPath: string;
  currentBranch: string;
  hasRemote: boolean;
  lastModified: string;
  remoteType: "ssh" | "https";
}

export interface GitContextValue {
  service: GitService;
  notify: (n: { type: "success" | "error" | "info" | "warning"; title: string }) => void;
  projectId: string;
  gitMetadata: GitMetadata;
  setGitMetadata: (update: (old: GitMetadata) => GitMetadata) => void;
  gitAuthenticated: boolean;
  authenticateGit: () => Promise<boolean>;
  authLoading: boolean;
  /** Set by "Skip Authentication": no automatic dialog, and actions run without a confirmed login. */
  dontShowPopup: boolean;
  setDontShowPopup: (on: boolean) => void;
  errorMessage: string;
  setErrorMessage: (text: string) => void;
  currentFile: GitStatusEntry | undefined;
  setCurrentFile: (entry: GitStatusEntry | undefined) => void;
  outgoingCommits: OutgoingCommitEntry[];
  conflictFiles: GitStatusEntry[];
  unstagedFiles: GitStatusEntry[];
  stagedFiles: GitStatusEntry[];
  /** Set once the first status has arrived for the current repository. */
  statusLoaded: boolean;
  getRepoStatus: () => Promise<void>;
  versionControlProvider: VcProvider;
  gitSecrets: StoredGitCreds;
  reloadSecrets: () => Promise<void>;
  setCurrentBranch: (name: string) => void;
  /** find_git_repo again (the "Reload" of the not-initialised view and every watched change). */
  findRepo: () => Promise<void>;
  mergeState: MergeState;
  mergeEvent: (event: MergeEvent) => void;
  abortMerge: () => Promise<GitCommandReply>;
}

const GitContext = createContext<GitContextValue | undefined>(undefined);

export function useGit(): GitContextValue {
  const value = useContext(GitContext);
  if (!value) throw new Error("useGit outside GitProvider");
  return value;
}

/** The git state where a provider is above, else undefined (an editor shown outside the workspace). */
export const useGitIfAny = (): GitContextValue | undefined => useContext(GitContext);

const INITIAL_METADATA: GitMetadata = {
  repoPath: "",
  currentBranch: "",
  hasRemote: false,
  lastModified: "",
  remoteType: "https",
};

export function GitProvider({ children }: { children: ReactNode }) {
  const project = useProject();
  const { userPreference } = useUserPreference();
  const notify = useNotify();
  const commands = useCommands();
  const service = useMemo(() => makeGitService(commands, notify), [commands, notify]);
  const projectId = project.id;

  const [gitMetadata, setMeta] = useState<GitMetadata>(INITIAL_METADATA);
  const [gitAuthenticated, setAuthenticated] = useState(false);
  const [authLoading, setAuthLoading] = useState(false);
  const [dontShowPopup, setDontShowPopup] = useState(false);
  const [errorMessage, setErrorMessage] = useState("");
  const [currentFile, setCurrentFile] = useState<GitStatusEntry>();
  const [versionControlProvider, setProvider] = useState<VcProvider>("unknown");
  const [gitSecrets, setGitSecrets] = useState<StoredGitCreds>({});

  const setGitMetadata = useCallback((update: (old: GitMetadata) => GitMetadata) => setMeta(update), []);
  const metaRef = useRef(gitMetadata);
  metaRef.current = gitMetadata;

  const reloadSecrets = useCallback(async () => {
    if (projectId) setGitSecrets(await service.readGitCreds(projectId));
  }, [projectId, service]);
  useEffect(() => void reloadSecrets(), [reloadSecrets]);

  const findRepo = useCallback(async () => {
    const repoPath = project.path ? await service.findGitRepo(project.path) : "";
    setMeta((m) =>
      m.repoPath === repoPath
        ? { ...m, lastModified: new Date().toLocaleString() }
        : { ...m, repoPath, lastModified: new Date().toLocaleString() },
    );
  }, [project.path, service]);
  // The preferences change whenever a project is opened or its session is written (each tab
  // switch): only a new repository path is news there. A new `lastModified` would reload the
  // whole status on every switch; the panel's watch and Reload use `findRepo` for that.
  useEffect(() => {
    void (async () => {
      const repoPath = project.path ? await service.findGitRepo(project.path) : "";
      setMeta((m) => (m.repoPath === repoPath ? m : { ...m, repoPath, lastModified: new Date().toLocaleString() }));
    })();
  }, [project.path, service, userPreference]);

  const authenticateGit = useCallback(async (): Promise<boolean> => {
    const repoPath = metaRef.current.repoPath;
    setAuthLoading(true);
    setAuthenticated(false);
    try {
      if (!projectId || !repoPath) return false;
      const reply = await service.checkAuth(projectId, repoPath);
      const data = reply.data;
      if (data?.type === "ssh" || data?.type === "https")
        setMeta((m) => ({ ...m, remoteType: data.type as "ssh" | "https" }));
      if (reply.code === 0) {
        setProvider((data?.versionControlProvider as VcProvider) ?? "unknown");
        setAuthenticated(true);
        setErrorMessage("");
        return true;
      }
      setProvider((data?.versionControlProvider as VcProvider) ?? "unknown");
      setErrorMessage(reply.message);
      return false;
    } finally {
      setAuthLoading(false);
    }
  }, [projectId, service]);

  useEffect(() => void authenticateGit(), [authenticateGit, gitMetadata.repoPath]);

  const readBranch = useCallback(async () => {
    const repoPath = metaRef.current.repoPath;
    if (!repoPath) return;
    const reply = await service.findCurrentBranch(repoPath);
    if (reply.code === 0 && reply.data && metaRef.current.repoPath === repoPath) {
      const { branch, hasUpstream } = reply.data;
      setMeta((m) =>
        m.currentBranch === branch && m.hasRemote === hasUpstream
          ? m
          : { ...m, currentBranch: branch, hasRemote: !!hasUpstream },
      );
    }
  }, [service]);
  useEffect(() => void readBranch(), [readBranch, gitMetadata.repoPath, gitMetadata.currentBranch]);

  const setCurrentBranch = useCallback((name: string) => setMeta((m) => ({ ...m, currentBranch: name })), []);

  const { lists, mergeState, mergeEvent, getRepoStatus, abortMerge } = useGitStatus(service, metaRef, gitMetadata);

  const value: GitContextValue = {
    service,
    notify,
    projectId,
    gitMetadata,
    setGitMetadata,
    gitAuthenticated,
    authenticateGit,
    authLoading,
    dontShowPopup,
    setDontShowPopup,
    errorMessage,
    setErrorMessage,
    currentFile,
    setCurrentFile,
    outgoingCommits: lists.outgoing,
    conflictFiles: lists.conflictFiles,
    unstagedFiles: lists.unstagedFiles,
    stagedFiles: lists.stagedFiles,
    statusLoaded: lists.loaded,
    getRepoStatus,
    versionControlProvider,
    gitSecrets,
    reloadSecrets,
    setCurrentBranch,
    findRepo,
    mergeState,
    mergeEvent,
    abortMerge,
  };
  return <GitContext.Provider value={value}>{children}</GitContext.Provider>;
}
