// One function per native git command, each with its notification rule. Replies given as JSON
// text are parsed into GitCommandReply; calls that fail in the shell become code -1 replies.
import {
  type CommandCall,
  type GitCommandReply,
  type GitNotice,
  type NotifyRule,
  type RepoStatus,
  noticeFor,
  parseGitReply,
  parseJsonValue,
  parseRepoStatus,
} from "./git";
import { type PrFile, type PullRequest, parsePrFiles, parsePullRequests } from "./gitPullRequests";
import type { BranchLists, GitCredentials } from "./commands";
import type { Result } from "./result";
import { asStrings as stringList } from "./guards";

export type { BranchLists };

export type StoredGitCreds = GitCredentials;

export interface CredsInput {
  username?: string;
  password?: string;
  privateKeyFile?: string;
  publicKeyFile?: string;
  passphrase?: string;
  apiToken?: string;
  projectId?: string;
}

/** Which notification each reply-framed command gets. */
export const GitNotifyRules = {
  findCurrentBranch: "errors",
  checkoutBranch: "toast",
  createBranch: "toast",
  modifyFileStatus: "errors",
  createCommit: "toast",
  getOutgoingCommits: "none",
  pushChanges: "toast",
  pullChanges: "toast",
  gitShow: "none",
  abortMerge: "toast",
  continueMerge: "toast",
  checkAuth: "success",
  storeCreds: "toast",
  resetCreds: "toast",
} as const satisfies Record<string, NotifyRule>;

export type FileStatusAction = "stage" | "unstage" | "discard";

export function createGitService(
  call: CommandCall,
  notify: (n: GitNotice) => void,
  writeFile: (path: string, text: string) => Promise<Result<void>>,
) {
  const reply = async <T = unknown>(
    cmd: string,
    args: Record<string, unknown>,
    rule: NotifyRule,
  ): Promise<GitCommandReply<T>> => {
    const res = await call(cmd, args);
    const r: GitCommandReply<T> = res.success ? parseGitReply<T>(res.data) : { code: -1, message: res.error };
    const n = noticeFor(rule, r);
    if (n) notify(n);
    return r;
  };
  const value = async (cmd: string, args: Record<string, unknown>): Promise<Result<unknown>> => {
    const res = await call(cmd, args);
    return res.success ? { success: true, data: parseJsonValue(res.data) } : res;
  };
  const R = GitNotifyRules;

  const svc = {
    async findGitRepo(projPath: string): Promise<string> {
      const res = await call("find_git_repo", { projPath });
      return res.success && typeof res.data === "string" ? res.data : "";
    },
    async getRepoStatus(repoPath: string): Promise<RepoStatus> {
      const res = await call("get_repo_status", { repoPath });
      return res.success ? parseRepoStatus(res.data) : [];
    },
    /** `quiet` for the status refresh, which would otherwise repeat the error on every change of a detached HEAD. */
    findCurrentBranch: (repoPath: string, quiet = false) =>
      reply<{ branch: string; hasUpstream: boolean }>(
        "find_current_branch",
        { repoPath },
        quiet ? "none" : R.findCurrentBranch,
      ),
    async getRepoBranches(repoPath: string): Promise<BranchLists> {
      const res = await value("get_repo_branches", { repoPath });
      const v = (res.success ? res.data : undefined) as Partial<BranchLists> | undefined;
      return { local_branches: stringList(v?.local_branches), remote_branches: stringList(v?.remote_branches) };
    },
    async getCommitHistory(repoPath: string): Promise<unknown[]> {
      const res = await value("get_commit_history", { repoPath });
      const logs = res.success ? (res.data as { commit_logs?: unknown } | undefined)?.commit_logs : undefined;
      return Array.isArray(logs) ? logs : [];
    },
    checkoutBranch: (
      repoPath: string,
      targetBranchName: string,
      targetBranchType: "local" | "remote",
      projId: string,
    ) => reply("checkout_branch", { repoPath, targetBranchName, targetBranchType, projId }, R.checkoutBranch),
    createBranch: (repoPath: string, branchName: string) =>
      reply("create_branch", { repoPath, branchName }, R.createBranch),
    modifyFileStatus: (repoPath: string, filePath: string, action: FileStatusAction) =>
      reply("modify_file_status", { repoPath, filePath, action }, R.modifyFileStatus),
    createCommit: (repoPath: string, commitMessage: string) =>
      reply("create_commit", { repoPath, commitMessage }, R.createCommit),
    getOutgoingCommits: (repoPath: string, branchName: string) =>
      reply<unknown[]>("get_outgoing_commits", { repoPath, branchName }, R.getOutgoingCommits),
    pushChanges: (projId: string, repoPath: string, branchName: string) =>
      reply("push_changes", { projId, repoPath, branchName }, R.pushChanges),
    pullChanges: (projId: string, repoPath: string, branchName: string) =>
      reply<{ conflict?: { path: string }[]; commitMessage?: string }>(
        "pull_changes",
        { projId, repoPath, branchName },
        R.pullChanges,
      ),
    gitShow: (repoPath: string, filePath: string, option: "I" | "W" | "H") =>
      reply<{ fileContent: string }>("git_show", { repoPath, filePath, option }, R.gitShow),
    abortMerge: (repoPath: string) => reply("abort_merge", { repoPath }, R.abortMerge),
    continueMerge: (repoPath: string, commitMessage: string) =>
      reply("continue_merge", { repoPath, commitMessage }, R.continueMerge),
    checkAuth: (projId: string, repoPath: string) =>
      reply<{ versionControlProvider?: string; type?: string }>("check_auth", { projId, repoPath }, R.checkAuth),
    storeCreds(projId: string, creds: CredsInput) {
      const args: Record<string, unknown> = { projId };
      for (const [k, v] of Object.entries(creds)) if (v !== undefined) args[k] = v;
      return reply("store_creds", args, R.storeCreds);
    },
    resetCreds: (projId: string) => reply("reset_creds", { projId }, R.resetCreds),
    async readGitCreds(projId: string): Promise<StoredGitCreds> {
      const res = await value("read_git_creds", { projId });
      const v = res.success ? res.data : undefined;
      return v && typeof v === "object" && !Array.isArray(v) ? (v as StoredGitCreds) : {};
    },
    /**
     * Writes a resolved file and stages it. A failed staging is reported and the written file
     * kept; the merge is not aborted (that would reset every file already resolved).
     */
    async saveAndStage(
      repoPath: string,
      filePath: string,
      relativePath: string,
      text: string,
    ): Promise<GitCommandReply> {
      const written = await writeFile(filePath, text);
      if (!written.success) {
        const r = { code: -1, message: written.error };
        notify({ type: "error", title: r.message });
        return r;
      }
      return svc.modifyFileStatus(repoPath, relativePath, "stage");
    },
    async getPrs(projId: string, repoPath: string): Promise<Result<PullRequest[]>> {
      const res = await value("get_prs", { projId, repoPath });
      return res.success ? { success: true, data: parsePullRequests(res.data) } : res;
    },
    async getPrFiles(projId: string, repoPath: string, pullNumber: number): Promise<Result<PrFile[]>> {
      const res = await value("get_pr_files", { projId, repoPath, pullNumber });
      return res.success ? { success: true, data: parsePrFiles(res.data) } : res;
    },
    async getDiffFromBranchFile(
      projId: string,
      repoPath: string,
      base: string,
      head: string,
      filePath: string,
    ): Promise<Result<{ base: string; head: string }>> {
      const res = await value("get_diff_from_branch_file", { projId, repoPath, base, head, filePath });
      if (!res.success) return res;
      const v = res.data as { base?: unknown; head?: unknown } | undefined;
      return {
        success: true,
        data: { base: typeof v?.base === "string" ? v.base : "", head: typeof v?.head === "string" ? v.head : "" },
      };
    },
    async decryptSecret(text: string): Promise<string> {
      if (!text) return "";
      const res = await call("decrypt_secret", { secret: text });
      return res.success && typeof res.data === "string" ? res.data : "";
    },
  };
  return svc;
}

export type GitService = ReturnType<typeof createGitService>;
