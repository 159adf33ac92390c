// Reading runner output into the run tree. One state grows in place, line by line; indexes
// from names to nodes keep every line's work independent of the tree's size. What needs the
// outside (reading a breakpoint file, the agent's session id and score) comes back as effects.
import {
  OPEN_STATUSES,
  RunnerOutputMarkers as M,
  type RunNode,
  STATUS_TOKENS,
  type TestCounts,
  emptyCounts,
  newRunNode,
} from "./markers";
import { agentReportUrl } from "./readers";

export interface LocatorUse {
  element?: unknown;
  [member: string]: unknown;
}

export interface ExecutionData {
  sessionId?: string;
  score?: number;
}

export type RunLineEffect =
  | { kind: "readBreakpoint"; path: string }
  | { kind: "sessionId"; sessionId: string }
  | { kind: "score"; score: number };

export interface RunState {
  logs: RunNode[];
  counts: TestCounts;
  backupLocatorsUsed: LocatorUse[];
  fallbackLocatorsUsed: LocatorUse[];
  executionData: ExecutionData;
  /** A breakpoint is waiting for Resume (or its file is being read). */
  breakpointPending: boolean;
  /** Bumped by every line that changed the state: a cheap "did anything change" for views. */
  version: number;
  topIndex: Map<string, RunNode>;
  /**
   * Per parent: its children still running, oldest first. A finished child leaves its entry, so
   * the lists hold only running steps (a few, however long the run).
   */
  openChildren: Map<RunNode, RunNode[]>;
  /** The last time-stamp part and its time: lines of one second share one string. */
  lastStamp: string;
  lastTime: string;
  backupElements: Set<string>;
  fallbackElements: Set<string>;
  /** Every node the lines appended, in order, with its parent (null at the top): views follow the tree from it. */
  added: RunAdditions;
}

/** Nodes appended to a tree, oldest first; `parents[i]` holds `nodes[i]` (null: the top list). */
export interface RunAdditions {
  nodes: RunNode[];
  parents: (RunNode | null)[];
}

export function newRunState(): RunState {
  return {
    logs: [],
    counts: emptyCounts(),
    backupLocatorsUsed: [],
    fallbackLocatorsUsed: [],
    executionData: {},
    breakpointPending: false,
    version: 0,
    topIndex: new Map(),
    openChildren: new Map(),
    lastStamp: "",
    lastTime: "",
    backupElements: new Set(),
    fallbackElements: new Set(),
    added: { nodes: [], parents: [] },
  };
}

export interface ParseOptions {
  /** Counters are kept (runs); replays and dry runs leave them alone. */
  counts?: boolean;
  /** The caller handles breakpoints (without, breakpoint lines are ignored). */
  breakpoints?: boolean;
  /** The caller keeps the agent's execution data. */
  executionData?: boolean;
}

export const MULTIPLE_BREAKPOINTS = "\u26A0\uFE0F Multiple tests with breakpoints is not supported!";

const SKIPPED_FROM_COUNTS = new Set(["BeforeAll", "AfterAll"]);
const STATUS_SET: ReadonlySet<string> = new Set(STATUS_TOKENS);
const OPEN_SET: ReadonlySet<string> = new Set(OPEN_STATUSES);
const NO_EFFECTS: readonly RunLineEffect[] = Object.freeze([]);

/** Adds a node's status to the counters; a retried attempt never completes a test twice. */
export function countRunnerTests(counts: TestCounts, node: RunNode, retry: boolean): void {
  if (SKIPPED_FROM_COUNTS.has(node.name)) return;
  if (node.status === M.pass) {
    if (!retry) counts.completed += 1;
    counts.passed += 1;
  } else if (node.status === M.fail) {
    if (!retry) counts.completed += 1;
  }
  if (counts.completed > counts.total) counts.total = counts.completed;
}

function addTop(state: RunState, name: string): RunNode {
  const node = newRunNode(name);
  state.logs.push(node);
  state.added.nodes.push(node);
  state.added.parents.push(null);
  if (!state.topIndex.has(name)) state.topIndex.set(name, node);
  return node;
}

function setStatus(state: RunState, parent: RunNode | undefined, node: RunNode, status: string, time: string): void {
  const wasOpen = OPEN_SET.has(node.status);
  const isOpen = OPEN_SET.has(status);
  node.status = status;
  if (isOpen) node.startTime = time;
  else node.endTime = time;
  if (!parent || wasOpen === isOpen) return;
  const open = state.openChildren.get(parent);
  if (isOpen) {
    if (open) open.push(node);
    else state.openChildren.set(parent, [node]);
    return;
  }
  // A finished step can never be found again (lines find running children only), and neither
  // can its own running children: drop its list with it.
  state.openChildren.delete(node);
  const at = open ? open.indexOf(node) : -1;
  if (at >= 0) open!.splice(at, 1);
}

function childNamed(state: RunState, parent: RunNode, name: string): RunNode {
  const open = state.openChildren.get(parent);
  if (open) for (let i = 0; i < open.length; i++) if (open[i].name === name) return open[i];
  const child = newRunNode(name);
  parent.links.push(child);
  state.added.nodes.push(child);
  state.added.parents.push(parent);
  return child;
}

function addLocator(list: LocatorUse[], seen: Set<string>, segment: string, marker: string): void {
  const text = segment.slice(segment.indexOf(marker) + marker.length).replace(/^ /, "");
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    // A malformed payload drops this segment only.
    return;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return;
  const key = JSON.stringify((value as LocatorUse).element ?? null);
  if (seen.has(key)) return;
  seen.add(key);
  list.push(value as LocatorUse);
}

const afterLast = (text: string, marker: string) => text.slice(text.lastIndexOf(marker) + marker.length).trim();

/**
 * Reads one line of runner output into the state (steps of the runner's protocol, in order).
 * Returns what the caller has to do outside.
 */
export function parseRunnerLine(state: RunState, line: string, options: ParseOptions = {}): readonly RunLineEffect[] {
  const trimmed = line.trim();
  if (trimmed === "") return NO_EFFECTS;
  let effects = NO_EFFECTS as RunLineEffect[];

  if (options.executionData) {
    if (line.includes(M.agentSessionIdKey)) {
      const sessionId = afterLast(line, M.agentSessionIdKey);
      if (sessionId === "") return effects;
      state.executionData = { ...state.executionData, sessionId };
      effects = [{ kind: "sessionId", sessionId }];
      state.version += 1;
    }
    if (line.includes(M.agentScoreKey)) {
      const text = afterLast(line, M.agentScoreKey);
      if (text === "") return effects;
      const score = Number(text);
      if (Number.isFinite(score)) {
        state.executionData = { ...state.executionData, score };
        if (effects === NO_EFFECTS) effects = [];
        effects.push({ kind: "score", score });
        state.version += 1;
      }
    }
  }
  // Both markers open with "[S" / "[l"; a cheap first look saves two scans on every step line.
  if (trimmed.charCodeAt(0) === 0x5b /* [ */ && trimmed.charCodeAt(1) !== 0x5b) {
    if (trimmed.startsWith(M.saveAutohealData)) {
      addTop(state, trimmed.slice(M.saveAutohealData.length).trim());
      state.version += 1;
      return effects;
    }
    if (trimmed.startsWith(M.locatorFixFile)) {
      addTop(state, trimmed);
      state.version += 1;
    }
  }

  const close = line.indexOf(M.timeStampClose);
  if (close < 0) return effects;
  const body = line.slice(close + M.timeStampClose.length).trim();

  if (body.startsWith(M.totalTestsKey)) {
    const total = Number.parseInt(body.slice(M.totalTestsKey.length).trim(), 10);
    if (Number.isFinite(total)) {
      state.counts.total = total;
      state.version += 1;
    }
    return effects;
  }
  if (body.includes(M.waitForBreakpointKey)) {
    const path = afterLast(body, M.waitForBreakpointKey);
    if (path === "" || !options.breakpoints) return effects;
    if (!state.breakpointPending) {
      state.breakpointPending = true;
      if (effects === NO_EFFECTS) effects = [];
      effects.push({ kind: "readBreakpoint", path });
    } else {
      addTop(state, MULTIPLE_BREAKPOINTS);
    }
    state.version += 1;
    return effects;
  }

  const stamp = line.slice(0, close);
  if (stamp !== state.lastStamp) {
    state.lastStamp = stamp;
    state.lastTime = stampTime(stamp);
  }
  const time = state.lastTime;
  const retry = body.includes(M.retryPrefix);
  const counts = options.counts === true;
  let parent: RunNode | undefined;
  let current: RunNode | undefined;
  let changed = false;
  let from = 0;
  const sepLength = M.separator.length;
  for (;;) {
    const at = body.indexOf(M.separator, from);
    const segment = at < 0 ? body.slice(from) : body.slice(from, at);
    from = at + sepLength;
    // Only a segment that opens with "[" or a blank can be a marker once trimmed.
    const first = segment.charCodeAt(0);
    const seg = first === 0x5b || first <= 0x20 ? segment.trim() : segment;
    if (seg.charCodeAt(0) === 0x5b /* [ */) {
      if (STATUS_SET.has(seg)) {
        if (current) {
          setStatus(state, parent, current, seg, time);
          if (counts) countRunnerTests(state.counts, current, retry);
          changed = true;
        }
      } else if (seg.startsWith(M.backupLocatorUsedKey)) {
        addLocator(state.backupLocatorsUsed, state.backupElements, seg, M.backupLocatorUsedKey);
        changed = true;
      } else if (seg.startsWith(M.fallbackLocatorUsedKey)) {
        addLocator(state.fallbackLocatorsUsed, state.fallbackElements, seg, M.fallbackLocatorUsedKey);
        changed = true;
      } else if (!seg.startsWith(M.mobileInfoLogPrefix)) {
        parent = current;
        current = nextNode(state, current, segment);
        changed = true;
      }
    } else if (!STATUS_SET.has(seg)) {
      parent = current;
      current = nextNode(state, current, segment);
      changed = true;
    }
    if (at < 0) break;
  }
  if (changed) state.version += 1;
  return effects;
}

const nextNode = (state: RunState, current: RunNode | undefined, name: string): RunNode =>
  current ? childNamed(state, current, name) : (state.topIndex.get(name) ?? addTop(state, name));

/** The time-stamp part (before "]]") without its "[[", trimmed. */
function stampTime(stamp: string): string {
  const open = stamp.indexOf(M.timeStampOpen);
  if (open < 0) return stamp.trim();
  if (stamp.indexOf(M.timeStampOpen, open + 2) >= 0) return stamp.split(M.timeStampOpen).join("").trim();
  return (stamp.slice(0, open) + stamp.slice(open + 2)).trim();
}

/** Reads many lines (a chunk may hold several). */
export function parseRunnerChunk(state: RunState, chunk: string, options: ParseOptions = {}): readonly RunLineEffect[] {
  const effects: RunLineEffect[] = [];
  for (const line of chunk.split(/\r?\n/)) effects.push(...parseRunnerLine(state, line, options));
  return effects;
}

export const TERMINATED_BY_USER = "Terminated by user!";
export const AUTOHEAL_SAVED_LINE = "[SaveAutohealData] Autoheal data added successfully! \u2705";

/** Appends a finished top-level node (a stop by the user, a runner that could not start). */
export function addStatusNode(state: RunState, name: string, status: string): RunNode {
  const node = addTop(state, name);
  node.status = status;
  state.version += 1;
  return node;
}

/** A user's stop: the node "Terminated by user!" with "[ERROR]". */
export const markTerminated = (state: RunState): RunNode => addStatusNode(state, TERMINATED_BY_USER, M.error);

/** A runner that did not start: its error as an "[ERROR]" node (the run then ends). */
export const markStartFailure = (state: RunState, error: string): RunNode =>
  addStatusNode(state, error || "The runner could not be started.", M.error);

export const BUILDING_REPORT = "Building report...";

/** "open-agent-report" not in silent mode starts with a running "Building report..." node. */
export const startReportBuild = (state: RunState): RunNode => addStatusNode(state, BUILDING_REPORT, M.begin);

/**
 * A report server's line: once it names a web address, "Building report..." ends and a link to
 * the report (with the session id when known) follows. Answers the address it linked.
 */
export function applyAgentReportLine(state: RunState, line: string, sessionId?: string): string | undefined {
  const base = agentReportUrl(line);
  if (!base) return undefined;
  const url = sessionId ? `${base.replace(/\/+$/, "")}/${encodeURIComponent(sessionId)}` : base;
  const building = state.logs.findIndex((n) => n.name === BUILDING_REPORT && OPEN_SET.has(n.status));
  const done = newRunNode(BUILDING_REPORT);
  done.status = M.end;
  const link = newRunNode(`[external-link] ${JSON.stringify({ message: "Open detailed analysis.", url })}`);
  if (building >= 0) state.logs.splice(building, 1, done, link);
  else state.logs.push(done, link);
  state.version += 1;
  return url;
}
