// Pure rules of the run panel and its output view: durations, the header text, the score
// colour, panel heights, link lines and their messages, names and paths taken from output.
import { joinPath } from "../fileSystem";
import { RunLinkMarkers as L, type RunLinkMarker, type RunNode, type TestCounts } from "./markers";
import { parseJson, webAddress } from "./readers";
import { asString as text, isRecord } from "../guards";

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${ms}ms`;
  if (ms < 120_000) return `${(ms / 1000).toFixed(2)}s`;
  if (ms < 3_600_000) return `${(ms / 60_000).toFixed(2)}m`;
  return `${(ms / 3_600_000).toFixed(1)}h`;
}

export function formatDurationShort(ms: number): string {
  if (ms < 1000) return `${(ms / 1000).toFixed(2)}s`;
  if (ms < 120_000) return `${Math.floor(ms / 1000)}s`;
  if (ms < 3_600_000) return `${Math.floor(ms / 60_000)}m`;
  return `${(ms / 3_600_000).toFixed(1)}h`;
}

export interface HeaderFacts {
  isRunning: boolean;
  breakpointPending: boolean;
  counts: TestCounts;
  agentProject: boolean;
}

export function runPanelHeader({ isRunning, breakpointPending, counts, agentProject }: HeaderFacts): string {
  const failed = counts.completed - counts.passed;
  if (isRunning && breakpointPending) return "Execution paused at breakpoint.";
  if (isRunning)
    return (
      `Running tests (${counts.completed}/${counts.total})` +
      (agentProject ? "" : ` - ${counts.passed} passed, ${failed} failed`)
    );
  if (counts.total === 0) return "No test execution history available.";
  return `Total tests run: ${counts.total}` + (agentProject ? "" : ` (${counts.passed} passed, ${failed} failed)`);
}

/** The mark beside an idle header outside agent projects. */
export function runOutcomeMark(counts: TestCounts): string | undefined {
  if (counts.passed >= counts.total) return "\u2705";
  if (counts.passed < counts.completed) return "\u274C";
  return undefined;
}

export type ScoreColour = "green" | "yellow" | "orange" | "red";
export const scoreColour = (score: number): ScoreColour =>
  score >= 90 ? "green" : score >= 80 ? "yellow" : score >= 70 ? "orange" : "red";

export const PANEL_HEADER_HEIGHT = 24;
export const PANEL_OPEN_HEIGHT = 400;
export const PANEL_CLOSED_HEIGHT = 25;

export const toggledPanelHeight = (height: number): number =>
  height > PANEL_CLOSED_HEIGHT ? PANEL_CLOSED_HEIGHT : PANEL_OPEN_HEIGHT;
/** A drag to 30 pixels or less closes the panel. */
export const draggedPanelHeight = (height: number): number => (height <= 30 ? PANEL_CLOSED_HEIGHT : height);

/** Every node name, depth first, one per line. */
export function copyLogsText(nodes: readonly RunNode[]): string {
  const out: string[] = [];
  const walk = (list: readonly RunNode[]) => {
    for (const n of list) {
      out.push(n.name);
      walk(n.links);
    }
  };
  walk(nodes);
  return out.join("\n");
}

export type RunLinkAction = "visualCompare" | "html" | "showInFolder" | "image" | "video" | "agentReport" | "openUrl";

export interface RunLink {
  marker: RunLinkMarker;
  action: RunLinkAction;
  message: string;
  title: string;
  /** The file, report session or address the action works on. */
  target: string;
  payload?: Record<string, unknown>;
}

const record = (v: unknown): Record<string, unknown> | undefined => (isRecord(v) ? v : undefined);

type LinkFields = Omit<RunLink, "marker" | "payload">;

/** A marker whose rest is a JSON object: the link carries it as its payload. */
const fromPayload =
  (read: (p: Record<string, unknown>) => LinkFields | undefined) =>
  (rest: string): Omit<RunLink, "marker"> | undefined => {
    const p = record(parseJson(rest));
    const link = p && read(p);
    return link && { ...link, payload: p };
  };

/** What each marker's rest reads as, in the order the markers are tried. */
const LINK_READERS: readonly {
  marker: RunLinkMarker;
  /** The marker may stand anywhere in the line, not only at its start. */
  anywhere?: boolean;
  read: (rest: string) => Omit<RunLink, "marker"> | undefined;
}[] = [
  {
    marker: L.visualComparisonFailure,
    read: fromPayload((p) => ({
      action: "visualCompare",
      message: "View visual compare snapshots.",
      title: "Visual comparison screenshots",
      target: text(p.actual),
    })),
  },
  {
    marker: L.a11yReport,
    read: fromPayload((p) => {
      if (!text(p.reportPath)) return undefined;
      const index =
        p.index === undefined || p.index === null || p.index === "" ? "" : ` - accessibility-report-${String(p.index)}`;
      return {
        action: "html",
        message: `View accessibility report ${index}`,
        title: "Accessibility report",
        target: text(p.reportPath),
      };
    }),
  },
  {
    marker: L.htmlReport,
    read: (rest) => ({ action: "showInFolder", message: "Show HTML report.", title: "Test report", target: rest }),
  },
  {
    marker: L.screenshot,
    read: fromPayload((p) =>
      text(p.screenshotPath)
        ? {
            action: "image",
            message: text(p.label) ? `View Screenshot - ${text(p.label)}` : "View Screenshot",
            title: "Screenshot",
            target: text(p.screenshotPath),
          }
        : undefined,
    ),
  },
  {
    marker: L.video,
    read: fromPayload((p) =>
      text(p.videoPath)
        ? {
            action: "video",
            message: text(p.label) ? `View Video Recording - ${text(p.label)}` : "View Video Recording",
            title: "Video Recording",
            target: text(p.videoPath),
          }
        : undefined,
    ),
  },
  {
    marker: L.openReport,
    read: (rest) => ({
      action: "agentReport",
      message: "Generate detailed analysis",
      title: "Detailed Analysis",
      target: rest,
    }),
  },
  {
    marker: L.externalLink,
    read: fromPayload((p) => {
      const url = webAddress(text(p.url));
      if (!url) return undefined;
      const message = text(p.message) || "Open Link";
      return { action: "openUrl", message, title: message, target: url };
    }),
  },
  {
    marker: L.locatorFix,
    anywhere: true,
    read: (rest) => ({
      action: "showInFolder",
      message: "Show locator fix file.",
      title: "Locator Fix File",
      target: rest,
    }),
  },
];

/** The clickable message of a link line; malformed payloads and non-web addresses give none. */
export function runLinkOf(line: string): RunLink | undefined {
  const t = line.trim();
  const row = LINK_READERS.find((r) => (r.anywhere ? t.includes(r.marker) : t.startsWith(r.marker)));
  if (!row) return undefined;
  const link = row.read(t.slice(t.indexOf(row.marker) + row.marker.length).trim());
  return link && { marker: row.marker, ...link };
}

/** The file name an accepted base image gets. */
export function baseImageName(imageName: string): string {
  const dot = imageName.lastIndexOf(".");
  const base = dot > 0 ? imageName.slice(0, dot) : imageName;
  const ext = dot > 0 ? imageName.slice(dot) : "";
  if (/^[A-Za-z0-9-]*$/.test(base)) return imageName;
  const cleaned = base.replace(/[^A-Za-z0-9\-_.]/g, "").replace(/[_.]/g, "-");
  return cleaned + ext;
}

/** Path segments that stay where they are joined: no empty, ".", ".." or separator-bearing ones. */
export const safeSegment = (s: string): boolean =>
  s !== "" && s !== "." && s !== ".." && !s.includes("/") && !s.includes("\\") && !s.includes("\0");

/** True when `path` is `base` or lies below it, after resolving "." and "..". */
export function isInside(path: string, base: string): boolean {
  if (!path.startsWith("/") || !base.startsWith("/")) return false;
  const p = joinPath(path);
  const b = joinPath(base);
  return p === b || p.startsWith(b === "/" ? "/" : b + "/");
}

/**
 * The autoheal snapshot store of an element ("Pages > Login > user name"): the page's folders
 * under the page directory, "ke__autoheal", the page name and "ke__snaps.json". None when a
 * part could leave the page directory.
 */
export function snapshotStorePath(
  pageDir: string,
  element: string,
): { store: string; elementName: string } | undefined {
  const parts = element.split(">").map((p) => p.trim());
  if (parts.length < 2) return undefined;
  const elementName = parts[parts.length - 1];
  const pagePath = parts.slice(0, -1);
  if (!pagePath.every(safeSegment) || elementName === "") return undefined;
  const page = pagePath[pagePath.length - 1];
  const store = joinPath(pageDir, ...pagePath.slice(0, -1), "ke__autoheal", page, "ke__snaps.json");
  return isInside(store, pageDir) ? { store, elementName } : undefined;
}

/** A replay's runs keep the label they were given; others keep the runner's. */
export const autohealLabel = (testLabel: string, replayLabel = ""): string =>
  testLabel.includes("run-test-steps") ? replayLabel : testLabel;

/** A time-stamp text in milliseconds: an ISO date-time, or a time of day "hh:mm:ss(.fff)". */
export function stampMs(text: string): number | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  const m = /^(\d{1,2}):(\d{2}):(\d{2})(?:[.,](\d{1,6}))?$/.exec(t);
  if (m) {
    const frac = m[4] ? Number(`0.${m[4]}`) * 1000 : 0;
    return ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000 + frac;
  }
  // Python's isoformat gives microseconds; Date takes milliseconds.
  const iso = Date.parse(t.replace(/(\.\d{3})\d+/, "$1"));
  return Number.isFinite(iso) ? iso : undefined;
}

/** The node's duration when both times are known and in order. */
export function nodeDurationMs(node: { startTime: string; endTime: string }): number | undefined {
  const a = stampMs(node.startTime);
  const b = stampMs(node.endTime);
  return a === undefined || b === undefined || b < a ? undefined : Math.round(b - a);
}
