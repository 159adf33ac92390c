// The runner's output vocabulary and the shapes of a run's tree and counters.

export const RunnerOutputMarkers = {
  separator: "::",
  fileSeparator: " > ",
  start: "[START]",
  pass: "[PASS]",
  fail: "[FAIL]",
  error: "[ERROR]",
  begin: "[BEGIN]",
  end: "[END]",
  timeStampOpen: "[[",
  timeStampClose: "]]",
  backupLocatorUsedKey: "[backup-locator-used]",
  fallbackLocatorUsedKey: "[autoheal-locator-used]",
  unAuthorizedKey: "[[QZP-UnAuthorized]]",
  totalTestsKey: "[TOTAL-TESTS]",
  retryPrefix: "[RETRY-",
  mobileInfoLogPrefix: "[MOBILE_",
  waitForBreakpointKey: "[WAIT_FOR_BREAKPOINT]",
  autohealData: "[AUTOHEAL_DATA]",
  saveAutohealData: "[SaveAutohealData]",
  locatorFixFile: "[locator-fix]",
  agentSessionIdKey: "[agent-session-id]",
  agentScoreKey: "[agent-score]",
} as const;

const M = RunnerOutputMarkers;

export const STATUS_TOKENS: readonly string[] = [M.start, M.pass, M.fail, M.error, M.begin, M.end];
/** Statuses of a node that is still running: a line naming it again continues it. */
export const OPEN_STATUSES: readonly string[] = [M.begin, M.start];

/** Line prefixes the run output view turns into actions. */
export const RunLinkMarkers = {
  visualComparisonFailure: "[visual-comparison-failure]",
  a11yReport: "[a11y-report]",
  screenshot: "[screenshot]",
  video: "[video]",
  htmlReport: "[html-report]",
  locatorFix: "[locator-fix]",
  openReport: "[open-report]",
  externalLink: "[external-link]",
} as const;
export type RunLinkMarker = (typeof RunLinkMarkers)[keyof typeof RunLinkMarkers];

export const COMPILATION_ERROR_MARKER = "[Compilation Error]";

export const LogLevel = { EXCEPTION: "[EXCEPTION]", ERROR: "[ERROR]", WARN: "[WARN]" } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

export interface RunNode {
  name: string;
  links: RunNode[];
  url: string;
  /** A status token, or empty. */
  status: string;
  isExpanded: boolean;
  startTime: string;
  endTime: string;
}

export interface TestCounts {
  total: number;
  completed: number;
  passed: number;
}

export const emptyCounts = (): TestCounts => ({ total: 0, completed: 0, passed: 0 });

export const newRunNode = (name: string): RunNode => ({
  name,
  links: [],
  url: "",
  status: "",
  isExpanded: true,
  startTime: "",
  endTime: "",
});
