// The contract with the native side: each of the 60 commands by name, with its mode, its
// arguments (key and kind, in the order the native table reads them) and its reply. The
// interface calls them only through the `Commands` port, which answers a result record and
// never throws. The native table prints the same rows (`kestrion-host --commands`); a test
// keeps the two in step.
import { type Result, fail, ok } from "./result";
import { isRecord, isStringList } from "./guards";

// ---------------------------------------------------------------------------------------------
// Argument kinds

/** How the native side reads one argument. `appHandle` and `window` are injected by the shell. */
export type ArgKind =
  | "text"
  | "flag"
  | "u32"
  | "u64"
  | "optText"
  | "optU32"
  | "textList"
  | "optTextList"
  | "textMap"
  | "jsonMap"
  | "json"
  | "appHandle"
  | "window";

export type JsonValue = null | boolean | number | string | JsonValue[] | { [member: string]: JsonValue };

interface KindTypes {
  text: string;
  flag: boolean;
  u32: number;
  u64: number;
  optText: string;
  optU32: number;
  textList: readonly string[];
  optTextList: readonly string[];
  textMap: Readonly<Record<string, string>>;
  jsonMap: Readonly<Record<string, unknown>>;
  json: unknown;
  appHandle: never;
  window: never;
}

type OptionalKind = "optText" | "optU32" | "optTextList";
type InjectedKind = "appHandle" | "window";
type RequiredKind = Exclude<ArgKind, OptionalKind | InjectedKind>;

export type CommandMode = "sync" | "async";

export interface CommandRow {
  readonly mode: CommandMode;
  readonly args: readonly (readonly [key: string, kind: ArgKind])[];
}

// ---------------------------------------------------------------------------------------------
// The table

/** Every command, in the native table's order. */
export const COMMAND_TABLE = {
  // Synchronous: run at once on the shell's main thread.
  read_token: { mode: "sync", args: [["handle", "appHandle"]] },
  save_token: {
    mode: "sync",
    args: [
      ["token", "json"],
      ["handle", "appHandle"],
    ],
  },
  encrypt_secret: { mode: "sync", args: [["secret", "text"]] },
  decrypt_secret: { mode: "sync", args: [["secret", "text"]] },
  reset_creds: { mode: "sync", args: [["projId", "text"]] },
  store_creds: {
    mode: "sync",
    args: [
      ["projId", "text"],
      ["username", "optText"],
      ["password", "optText"],
      ["publicKeyFile", "optText"],
      ["privateKeyFile", "optText"],
      ["passphrase", "optText"],
      ["apiToken", "optText"],
      ["projectId", "optText"],
    ],
  },
  read_git_creds: { mode: "sync", args: [["projId", "text"]] },
  initialize_db: { mode: "sync", args: [["projPath", "text"]] },
  create_nodes: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["nodeId", "text"],
      ["parentId", "text"],
    ],
  },
  delete_nodes: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["id", "text"],
    ],
  },
  initial_nodes: { mode: "sync", args: [["projPath", "text"]] },
  initial_edges: { mode: "sync", args: [["projPath", "text"]] },
  find_functions: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["name", "text"],
    ],
  },
  find_functions_in_files: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["filePath", "text"],
    ],
  },
  delete_functions: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["id", "text"],
    ],
  },
  update_node_values: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["updateColumn", "text"],
      ["updateValue", "text"],
      ["nodeId", "text"],
    ],
  },
  update_fnnodes_by_id: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["updatedParams", "jsonMap"],
    ],
  },
  update_test_case_path: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["newValue", "text"],
      ["nodeId", "text"],
    ],
  },
  update_node_parent_ids: {
    mode: "sync",
    args: [
      ["projPath", "text"],
      ["parentId", "text"],
      ["changeIds", "textList"],
    ],
  },
  get_file_tree: {
    mode: "sync",
    args: [
      ["dirPath", "text"],
      ["fileTypes", "textMap"],
      ["expandPreferences", "textList"],
      ["allowAllFiles", "flag"],
      ["hideEmptyDir", "flag"],
      ["expandAll", "flag"],
    ],
  },
  search_text_in_files: {
    mode: "sync",
    args: [
      ["text", "text"],
      ["basePath", "text"],
      ["fileExtensions", "textList"],
      ["matchContent", "flag"],
    ],
  },
  save_csv_file: {
    mode: "sync",
    args: [
      ["content", "text"],
      ["isSample", "flag"],
    ],
  },
  get_kestrion_session_snapshot: {
    mode: "sync",
    args: [
      ["testSessionId", "text"],
      ["stepsLimit", "optU32"],
    ],
  },
  machine_info: { mode: "sync", args: [] },
  get_system_architecture: { mode: "sync", args: [] },
  kill_process_with_children: { mode: "sync", args: [["pid", "u32"]] },
  reset_ping_values: { mode: "sync", args: [] },

  // Asynchronous: run as tasks on the shell's runtime; replies come in the order they finish.
  proxy_request: { mode: "async", args: [["url", "text"]] },
  get_candidate_fns: {
    mode: "async",
    args: [
      ["projPath", "text"],
      ["testSteps", "textList"],
      ["syntaxPatterns", "textMap"],
      ["testCaseType", "text"],
      ["pages", "optTextList"],
    ],
  },
  create_functions: {
    mode: "async",
    args: [
      ["projPath", "text"],
      ["fnId", "text"],
      ["fnName", "text"],
    ],
  },
  create_initial_node: {
    mode: "async",
    args: [
      ["projPath", "text"],
      ["nodeId", "text"],
      ["nodeName", "text"],
    ],
  },
  authenticate: { mode: "async", args: [["handle", "appHandle"]] },
  ping: {
    mode: "async",
    args: [
      ["allowRetry", "flag"],
      ["handle", "appHandle"],
    ],
  },
  log_out: { mode: "async", args: [["handle", "appHandle"]] },
  download_file: {
    mode: "async",
    args: [
      ["window", "window"],
      ["id", "text"],
      ["url", "text"],
      ["targetPath", "text"],
      ["sourceName", "text"],
      ["targetName", "text"],
    ],
  },
  get_apps_from_device_cloud: {
    mode: "async",
    args: [
      ["mobileOs", "text"],
      ["appName", "text"],
      ["cloudProvider", "text"],
      ["config", "json"],
    ],
  },
  get_devices_from_device_cloud: {
    mode: "async",
    args: [
      ["cloudProvider", "text"],
      ["config", "json"],
      ["os", "text"],
    ],
  },
  upload_app_to_device_cloud: {
    mode: "async",
    args: [
      ["filePath", "text"],
      ["mobileOs", "text"],
      ["appName", "text"],
      ["appVersion", "text"],
      ["cloudProvider", "text"],
      ["config", "json"],
    ],
  },
  delete_app_in_device_cloud: {
    mode: "async",
    args: [
      ["cloudProvider", "text"],
      ["config", "json"],
      ["mobileApp", "json"],
    ],
  },
  create_jira_ticket: {
    mode: "async",
    args: [
      ["data", "json"],
      ["logFile", "text"],
    ],
  },
  find_git_repo: { mode: "async", args: [["projPath", "text"]] },
  get_repo_branches: { mode: "async", args: [["repoPath", "text"]] },
  get_repo_status: { mode: "async", args: [["repoPath", "text"]] },
  get_commit_history: { mode: "async", args: [["repoPath", "text"]] },
  find_current_branch: { mode: "async", args: [["repoPath", "text"]] },
  abort_merge: { mode: "async", args: [["repoPath", "text"]] },
  check_auth: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
    ],
  },
  create_branch: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["branchName", "text"],
    ],
  },
  create_commit: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["commitMessage", "text"],
    ],
  },
  continue_merge: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["commitMessage", "text"],
    ],
  },
  get_outgoing_commits: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["branchName", "text"],
    ],
  },
  checkout_branch: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["targetBranchName", "text"],
      ["targetBranchType", "text"],
    ],
  },
  git_show: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["filePath", "text"],
      ["option", "text"],
    ],
  },
  modify_file_status: {
    mode: "async",
    args: [
      ["repoPath", "text"],
      ["filePath", "text"],
      ["action", "text"],
    ],
  },
  pull_changes: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
      ["branchName", "text"],
    ],
  },
  push_changes: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
      ["branchName", "text"],
    ],
  },
  get_prs: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
    ],
  },
  get_pr_files: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
      ["pullNumber", "u64"],
    ],
  },
  get_file_from_branch: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
      ["branchName", "text"],
      ["filePath", "text"],
    ],
  },
  get_diff_from_branch_file: {
    mode: "async",
    args: [
      ["projId", "text"],
      ["repoPath", "text"],
      ["head", "text"],
      ["base", "text"],
      ["filePath", "text"],
    ],
  },
} as const satisfies Record<string, CommandRow>;

export type CommandName = keyof typeof COMMAND_TABLE;

export const COMMAND_NAMES = Object.keys(COMMAND_TABLE) as CommandName[];

export const isCommandName = (name: string): name is CommandName => Object.hasOwn(COMMAND_TABLE, name);

// ---------------------------------------------------------------------------------------------
// Argument records, derived from the table

type Simplify<T> = { [K in keyof T]: T[K] } & {};
type RowArgs<N extends CommandName> = (typeof COMMAND_TABLE)[N]["args"][number];

/**
 * The argument object the interface sends: required kinds as required members, optional kinds
 * as optional members (absent or null both mean none), injected kinds left out.
 */
export type CommandArgs<N extends CommandName> = Simplify<
  { [E in RowArgs<N> as E[1] extends RequiredKind ? E[0] : never]: KindTypes[E[1]] } & {
    [E in RowArgs<N> as E[1] extends OptionalKind ? E[0] : never]?: KindTypes[E[1]] | null;
  }
>;

// ---------------------------------------------------------------------------------------------
// Reply records

/** JSON carried as text: the native side hands it over as a string and the interface parses it. */
export type JsonText<T> = string & { readonly __jsonOf?: T };

/** The token file's object (`read_token` answers `{}` when there is none). */
export interface SessionToken {
  access_token?: string;
  refresh_token?: string;
  token_type?: string;
  expires_in?: number;
  scope?: string;
  [member: string]: unknown;
}

/** Session status texts of `ping`. */
export type PingStatus =
  "qzp_authorized" | "qzp_unauthorized" | "qzp_connect_error" | "qzp_forbidden" | "qzp_skip_check";

/** The reply of the repository and credential commands; `code` 0 is success, -2 merge conflicts. */
export interface GitCommandReply<D = unknown> {
  code: number;
  message: string;
  data?: D;
}

/** The stored git credentials of a project (protected members stay protected). */
export interface GitCredentials {
  username?: string;
  password?: string;
  passphrase?: string;
  public_key?: string;
  private_key?: string;
  api_token?: string;
  project_id?: string;
  [member: string]: unknown;
}

/** One folder or file of the project tree as `get_file_tree` answers it. */
export interface FileNode {
  name: string;
  path: string;
  key: string;
  links: FileNode[];
  /** The first requested kind whose ending ends the name; "DIR" for folders; absent when none. */
  type?: string;
  isExpanded: boolean;
}

export interface FunctionArgument {
  name: string;
  type: string;
  value: unknown;
}

/** A function row of the flow-graph database. */
export interface FunctionNodes {
  id: number;
  node_id: string;
  label: string;
  file_path: string;
  status: string;
  function_arguments: unknown[];
}

export interface FlowNodeData {
  id: string;
  label: string;
  fn_id: string;
  node_id: string;
  parent_id: string;
  status: string;
  file_path: string;
  function_arguments: FunctionArgument[];
  test_case_path: string;
  comment: string;
}

/** A step row drawn as a whiteboard node. */
export interface FlowNode {
  id: string;
  type: "initialNode" | "customNode";
  position: { x: number; y: number };
  data: FlowNodeData;
}

export interface FlowEdge {
  id: string;
  source: string;
  target: string;
}

export interface KestrionStepResultRow {
  created_at: string | null;
  browser_session_id: string;
  step_number: number;
  step_type: string;
  status: string | null;
  progress: string | null;
  summary: string | null;
  failure_message: string | null;
  next_step: string | null;
  thinking: string | null;
}

export interface KestrionSessionSnapshot {
  step_results: KestrionStepResultRow[];
  status: "failed" | "running" | "success" | "cancelled";
  failure_reason: string | null;
  last_evaluation_previous_goal: string | null;
  test_session_status: string | null;
}

/** `{}` when the machine's MAC address cannot be read. */
export interface MachineInfo {
  mac?: string;
  name?: string;
}

/** A run of test steps that equals a page function's steps (indices 1-based, end exclusive). */
export interface SearchedFunction {
  startIdx: number;
  endIdx: number;
  funcName: string;
  filepath: string;
  dependencies: string[];
}

/** The listing commands' reply: the provider's body as JSON text, or a failure text. */
export type DeviceCloudReply = { data: JsonText<unknown> } | { error: string };

/** `{}` when the ticket could not be created. */
export type IssueTicketReply = Record<string, never> | { id: string; upload: "na" | "true" | "false" };

export interface BranchLists {
  local_branches: string[];
  remote_branches: string[];
}

export interface CurrentBranch {
  branch: string;
  hasUpstream: boolean;
}

/** One element per changed path: `{ [path]: statusCodes }`. */
export type RepoStatus = Record<string, number[]>[];

export interface CommitRecord {
  commit_id: string;
  commit_message: string;
  commit_author: string;
  commit_time: string;
}

export interface CommitHistory {
  commit_logs: JsonText<CommitRecord>[];
}

export interface MergeConflicts {
  conflict: { path: string }[];
  commitMessage: string;
}

export interface PullRequest {
  number: number;
  title: string;
  state: string;
  createdAt: string;
  updatedAt: string;
  htmlUrl: string;
  user: string;
  base: string;
  head: string;
}

export type FileStatus = "added" | "removed" | "modified" | "renamed" | "copied" | "changed" | "unchanged";

export interface GitHubFileDiff {
  sha: string;
  filename: string;
  status: FileStatus;
  additions: number;
  deletions: number;
  changes: number;
  blobUrl: string;
  rawUrl: string;
  contentsUrl: string;
  patch: string | null;
  previousFilename: string | null;
}

export interface BranchFileDiff {
  head: string;
  base: string;
}

/** The success value of every command. */
export interface CommandReplies {
  read_token: SessionToken;
  save_token: null;
  encrypt_secret: string;
  decrypt_secret: string;
  reset_creds: GitCommandReply;
  store_creds: GitCommandReply;
  read_git_creds: GitCredentials;
  initialize_db: null;
  create_nodes: number;
  delete_nodes: null;
  initial_nodes: FlowNode[];
  initial_edges: FlowEdge[];
  find_functions: FunctionNodes[];
  find_functions_in_files: FunctionNodes[];
  delete_functions: null;
  update_node_values: null;
  update_fnnodes_by_id: null;
  update_test_case_path: null;
  update_node_parent_ids: null;
  get_file_tree: FileNode;
  search_text_in_files: string[];
  save_csv_file: string;
  get_kestrion_session_snapshot: KestrionSessionSnapshot;
  machine_info: MachineInfo;
  /** "Build Architecture: {}, Runtime Architecture: {}". */
  get_system_architecture: string;
  kill_process_with_children: null;
  reset_ping_values: null;
  /** true when a GET of the address got any response. */
  proxy_request: boolean;
  get_candidate_fns: SearchedFunction[];
  create_functions: number;
  create_initial_node: null;
  authenticate: null;
  ping: PingStatus;
  log_out: null;
  /** true when the package was installed. */
  download_file: boolean;
  get_apps_from_device_cloud: DeviceCloudReply;
  get_devices_from_device_cloud: DeviceCloudReply;
  /** Empty for success, else the failure text. */
  upload_app_to_device_cloud: string;
  /** Empty for success, else the failure text. */
  delete_app_in_device_cloud: string;
  create_jira_ticket: IssueTicketReply;
  /** The repository's git directory, or "" when there is none. */
  find_git_repo: string;
  get_repo_branches: JsonText<BranchLists>;
  get_repo_status: JsonText<RepoStatus>;
  get_commit_history: JsonText<CommitHistory>;
  find_current_branch: JsonText<GitCommandReply<CurrentBranch>>;
  abort_merge: JsonText<GitCommandReply>;
  check_auth: JsonText<GitCommandReply>;
  create_branch: JsonText<GitCommandReply>;
  create_commit: JsonText<GitCommandReply>;
  continue_merge: JsonText<GitCommandReply<MergeConflicts>>;
  get_outgoing_commits: JsonText<GitCommandReply<JsonText<CommitRecord>[]>>;
  checkout_branch: JsonText<GitCommandReply>;
  git_show: JsonText<GitCommandReply<{ fileContent: string }>>;
  modify_file_status: JsonText<GitCommandReply>;
  pull_changes: JsonText<GitCommandReply<MergeConflicts>>;
  push_changes: JsonText<GitCommandReply>;
  get_prs: PullRequest[];
  get_pr_files: GitHubFileDiff[];
  get_file_from_branch: string;
  get_diff_from_branch_file: BranchFileDiff;
}

export type CommandReply<N extends CommandName> = CommandReplies[N];

/** The error value is the native text (argument errors, "command {} not found", a body's text). */
export type CommandResult<N extends CommandName> = Result<CommandReply<N>, string>;

/** The argument tuple of `call`: the record may be left out when it has no required member. */
export type CallArgs<N extends CommandName> =
  Record<string, never> extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

/** The port to the native commands. `call` never rejects: every outcome is a result record. */
export interface Commands {
  call<N extends CommandName>(name: N, ...args: CallArgs<N>): Promise<CommandResult<N>>;
}

// ---------------------------------------------------------------------------------------------
// Building a port

/** A raw path to the native side: resolves with the reply value, rejects with the error value. */
export type RawInvoker = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** The text of any error value (native errors are JSON strings; transports may reject with Errors). */
export function errorTextOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** The port over a raw invoker: rejections and throws become failure records. */
export function commandsOver(invoke: RawInvoker): Commands {
  return {
    async call(name, ...rest) {
      try {
        const value = await invoke(name, { ...(rest[0] ?? {}) });
        return ok(value as CommandReply<typeof name>);
      } catch (e) {
        return fail(errorTextOf(e));
      }
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Parsers of the JSON-text replies

/** Parses JSON text; the failure names what was expected. */
export function parseJsonText<T>(text: JsonText<T>, check: (v: unknown) => v is T, what: string): Result<T, string> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return fail(`${what} is not JSON: ${errorTextOf(e)}`);
  }
  return check(value) ? ok(value) : fail(`${what} has an unexpected shape`);
}

const isGitReply = (v: unknown): v is GitCommandReply =>
  isRecord(v) && typeof v.code === "number" && typeof v.message === "string";

/** A `GitCommandReply` from its JSON text. A reply whose `code` is not 0 is still a success here. */
export function parseGitReply<D = unknown>(text: JsonText<GitCommandReply<D>>): Result<GitCommandReply<D>, string> {
  return parseJsonText(text, isGitReply, "The git reply") as Result<GitCommandReply<D>, string>;
}

export function parseBranchLists(text: JsonText<BranchLists>): Result<BranchLists, string> {
  return parseJsonText(
    text,
    (v): v is BranchLists => isRecord(v) && isStringList(v.local_branches) && isStringList(v.remote_branches),
    "The branch list",
  );
}

export function parseRepoStatus(text: JsonText<RepoStatus>): Result<RepoStatus, string> {
  return parseJsonText(
    text,
    (v): v is RepoStatus =>
      Array.isArray(v) &&
      v.every(
        (e) =>
          isRecord(e) &&
          Object.values(e).every((codes) => Array.isArray(codes) && codes.every((c) => typeof c === "number")),
      ),
    "The repository status",
  );
}

const isCommitRecord = (v: unknown): v is CommitRecord =>
  isRecord(v) &&
  typeof v.commit_id === "string" &&
  typeof v.commit_message === "string" &&
  typeof v.commit_author === "string" &&
  typeof v.commit_time === "string";

/** Each element of a commit list is a record's own JSON text. */
export function parseCommitRecords(texts: readonly JsonText<CommitRecord>[]): Result<CommitRecord[], string> {
  const out: CommitRecord[] = [];
  for (const text of texts) {
    const r = parseJsonText(text, isCommitRecord, "A commit record");
    if (!r.success) return r;
    out.push(r.data);
  }
  return ok(out);
}

export function parseCommitHistory(text: JsonText<CommitHistory>): Result<CommitRecord[], string> {
  const r = parseJsonText(
    text,
    (v): v is CommitHistory => isRecord(v) && isStringList(v.commit_logs),
    "The commit history",
  );
  return r.success ? parseCommitRecords(r.data.commit_logs) : r;
}
