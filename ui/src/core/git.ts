// The git panel's model: command replies, status entries and groups, outgoing commits, the
// merge-completion state machine and the status-refresh queue. No React, no platform.
import { joinPath, lastComponent, parentDir } from "./fileSystem";
import { FileType, fileTypeOfPath } from "./fileTypes";
import type { Result } from "./result";

/** The command port: one call per native command, its value or its error text. */
export type CommandCall = (name: string, args: Record<string, unknown>) => Promise<Result<unknown>>;

export interface GitCommandReply<T = unknown> {
  code: number;
  message: string;
  data?: T;
}

/** Reads a reply given as JSON text or as an object; anything else is a failure reply. */
export function parseGitReply<T = unknown>(value: unknown): GitCommandReply<T> {
  let v = value;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return { code: -1, message: v === "" ? "Empty reply" : String(value) };
    }
  }
  if (v && typeof v === "object" && typeof (v as GitCommandReply).code === "number") {
    const r = v as GitCommandReply<T>;
    return {
      code: r.code,
      message: typeof r.message === "string" ? r.message : "",
      ...(r.data !== undefined ? { data: r.data } : {}),
    };
  }
  return { code: -1, message: "Unexpected reply" };
}

/** Parses JSON text (or takes an object) of a command without a reply frame. */
export function parseJsonValue(value: unknown): unknown {
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

export type NotifyRule = "toast" | "errors" | "success" | "none";

export interface GitNotice {
  type: "success" | "error";
  title: string;
}

/** The notification a reply gets under a rule ("toast": success or error by code). */
export function noticeFor(rule: NotifyRule, reply: GitCommandReply): GitNotice | undefined {
  const ok = reply.code === 0;
  if (rule === "none" || (rule === "errors" && ok) || (rule === "success" && !ok)) return undefined;
  return { type: ok ? "success" : "error", title: reply.message };
}

export const CHECKOUT_CONFLICT_CODE = -13;
export const CHECKOUT_CONFLICT_HINT = ". Stash or Discard changes in index and working tree";

/** The text of the "Git Alert" for a failed reply. */
export const gitAlertText = (reply: GitCommandReply): string =>
  reply.code === CHECKOUT_CONFLICT_CODE ? reply.message + CHECKOUT_CONFLICT_HINT : reply.message;

// ---- status entries ----

export const GitStatusNames: Readonly<Record<number, string>> = {
  0: "Current",
  1: "Index Added",
  2: "Index Modified",
  3: "Index Deleted",
  4: "Index Renamed",
  5: "Index TypeChange",
  8: "WorkingTree Untracked",
  9: "WorkingTree Modified",
  10: "WorkingTree Deleted",
  11: "WorkingTree TypeChange",
  12: "WorkingTree Renamed",
  13: "WorkingTree Unreadable",
  15: "Ignored",
  16: "Conflict",
};

export type GitSide = "W" | "I" | "C";

export interface GitStatusEntry {
  name: string;
  fileName: string;
  displayName: string;
  type: typeof FileType.GIT_DIFF;
  fileFormat: FileType;
  key: string;
  relativePath: string;
  status: string[];
  code: number;
  /** Repository root joined with the relative path, then the side letter. */
  path: string;
  url: string;
}

export interface OutgoingCommitEntry {
  key: string;
  url: string;
  name: string;
  description: string;
  time: string;
  author: string;
  type: "commit";
}

export type GitGroupKind = "conflict" | "outgoing" | "staged" | "unstaged";

export interface GitGroup {
  kind: GitGroupKind;
  name: string;
  isExpanded: boolean;
  entries: (GitStatusEntry | OutgoingCommitEntry)[];
}

/** The status report: one {relative path: [codes]} per element. */
export type RepoStatus = { path: string; codes: number[] }[];

export function parseRepoStatus(value: unknown): RepoStatus {
  const list = parseJsonValue(value);
  if (!Array.isArray(list)) return [];
  const out: RepoStatus = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    for (const [path, codes] of Object.entries(item as Record<string, unknown>)) {
      if (Array.isArray(codes)) out.push({ path, codes: codes.filter((c): c is number => typeof c === "number") });
    }
  }
  return out;
}

/** The working-directory root of the repository path that find_git_repo answers (its .git folder). */
export function repoRoot(repoPath: string): string {
  const trimmed = repoPath.replace(/\/+$/, "");
  return lastComponent(trimmed) === ".git" ? parentDir(trimmed) : trimmed;
}

const LABELS: Record<GitSide, string> = { W: "Working Tree", I: "Index", C: "Conflict" };

/** The entry for one path and status code, or nothing for codes the panel does not list. */
export function statusEntry(root: string, relativePath: string, code: number): GitStatusEntry | undefined {
  const statusName = GitStatusNames[code];
  if (!statusName) return undefined;
  const status = statusName.split(" ").map((w) => w.charAt(0));
  // By code, not by letter: "Ignored" and "Current" would otherwise pass for index and conflict.
  const side: GitSide | undefined =
    code >= 1 && code <= 5 ? "I" : code >= 8 && code <= 13 ? "W" : code === 16 ? "C" : undefined;
  if (!side) return undefined;
  const base = lastComponent(relativePath);
  return {
    name: `${base} (${LABELS[side]})`,
    fileName: base,
    displayName: base,
    type: FileType.GIT_DIFF,
    fileFormat: fileTypeOfPath(base),
    key: relativePath + side,
    relativePath,
    status,
    code,
    path: joinPath(root, relativePath) + side,
    url: "#" + base + code,
  };
}

export const sideOf = (entry: { path: string }): GitSide | undefined => {
  const last = entry.path.slice(-1);
  return last === "W" || last === "I" || last === "C" ? last : undefined;
};

/** The real file behind an entry: its path without the side letter. */
export const filePathOf = (entry: { path: string }): string => (sideOf(entry) ? entry.path.slice(0, -1) : entry.path);

export interface StatusLists {
  conflictFiles: GitStatusEntry[];
  stagedFiles: GitStatusEntry[];
  unstagedFiles: GitStatusEntry[];
}

export function buildStatusLists(root: string, status: RepoStatus): StatusLists {
  const lists: StatusLists = { conflictFiles: [], stagedFiles: [], unstagedFiles: [] };
  for (const { path, codes } of status) {
    for (const code of codes) {
      const entry = statusEntry(root, path, code);
      if (!entry) continue;
      const side = entry.status[0];
      (side === "C" ? lists.conflictFiles : side === "I" ? lists.stagedFiles : lists.unstagedFiles).push(entry);
    }
  }
  return lists;
}

export interface CommitRecord {
  commit_id: string;
  commit_message: string;
  commit_time: string;
  commit_author: string;
}

/** Each element is a record's JSON text (or already an object); broken ones are skipped. */
export function parseCommitRecords(list: unknown): CommitRecord[] {
  if (!Array.isArray(list)) return [];
  const out: CommitRecord[] = [];
  for (const item of list) {
    const v = parseJsonValue(item) as Partial<CommitRecord> | undefined;
    if (!v || typeof v !== "object" || typeof v.commit_id !== "string") continue;
    out.push({
      commit_id: v.commit_id,
      commit_message: String(v.commit_message ?? ""),
      commit_time: String(v.commit_time ?? ""),
      commit_author: String(v.commit_author ?? ""),
    });
  }
  return out;
}

export function outgoingCommitEntries(data: unknown): OutgoingCommitEntry[] {
  return parseCommitRecords(data).map((c) => ({
    key: "#cid" + c.commit_id,
    url: "#cid" + c.commit_id,
    name: c.commit_id.slice(0, 8),
    description: c.commit_message,
    time: c.commit_time,
    author: c.commit_author,
    type: "commit",
  }));
}

export const NOTHING_TO_SHOW = "Nothing to show here";

export function buildGroups(lists: StatusLists, outgoing: OutgoingCommitEntry[]): GitGroup[] {
  const groups: GitGroup[] = [];
  if (lists.conflictFiles.length > 0)
    groups.push({ kind: "conflict", name: "Conflict", isExpanded: true, entries: lists.conflictFiles });
  if (outgoing.length > 0)
    groups.push({ kind: "outgoing", name: "Outgoing Commits", isExpanded: false, entries: outgoing });
  groups.push({ kind: "staged", name: "Staged Files", isExpanded: true, entries: lists.stagedFiles });
  groups.push({ kind: "unstaged", name: "Unstaged Files", isExpanded: true, entries: lists.unstagedFiles });
  return groups;
}

/** Cuts a shown name to `max` characters followed by "...". */
export const cutName = (name: string, max: number): string => (name.length > max ? name.slice(0, max) + "..." : name);

// ---- merge completion ----

/**
 * The panel's merge bookkeeping over successive statuses. A failed continuation is not aborted:
 * it waits in "failed" for the user to retry or abort, so resolved files are never thrown away.
 */
export type MergeState =
  | { kind: "idle" }
  | { kind: "merging"; message?: string }
  | { kind: "continuing"; message: string }
  | { kind: "failed"; message: string; error: string };

export type MergeEvent =
  | { type: "pullConflict"; message: string }
  | { type: "status"; conflicts: number }
  | { type: "continueDone"; ok: boolean; error?: string }
  | { type: "retry" }
  | { type: "aborted" };

export const DEFAULT_MERGE_MESSAGE = "Merging from Kestrion";

/** The next state and whether `continueMerge` must be called now (with `state.message`). */
export function mergeStep(state: MergeState, event: MergeEvent): { state: MergeState; continueWith?: string } {
  switch (event.type) {
    case "pullConflict":
      return { state: { kind: "merging", message: event.message } };
    case "aborted":
      return { state: { kind: "idle" } };
    case "status":
      if (event.conflicts > 0) {
        if (state.kind === "idle") return { state: { kind: "merging" } };
        if (state.kind === "failed") return { state: { kind: "merging", message: state.message } };
        return { state };
      }
      if (state.kind === "merging") {
        const message = state.message ?? DEFAULT_MERGE_MESSAGE;
        return { state: { kind: "continuing", message }, continueWith: message };
      }
      return { state };
    case "continueDone":
      if (state.kind !== "continuing") return { state };
      return event.ok
        ? { state: { kind: "idle" } }
        : { state: { kind: "failed", message: state.message, error: event.error ?? "" } };
    case "retry":
      return state.kind === "failed"
        ? { state: { kind: "continuing", message: state.message }, continueWith: state.message }
        : { state };
  }
}

// ---- status refreshes ----

/**
 * Runs `task` serially: one run in flight and at most one queued. Requests made while a run is
 * in flight share the queued run, so results land in request order and an older status never
 * replaces a newer one.
 */
export function serialRefresher(task: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | undefined;
  let queued: Promise<void> | undefined;
  const start = (): Promise<void> => {
    running = task()
      .catch(() => undefined)
      .finally(() => {
        running = undefined;
      });
    return running;
  };
  return () => {
    if (!running) return start();
    if (!queued) {
      queued = running.then(() => {
        queued = undefined;
        return start();
      });
    }
    return queued;
  };
}
