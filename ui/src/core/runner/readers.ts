// The marker readers outside the run tree: each takes output text and answers what its
// screen needs, or nothing. None of them turns output into markup or opens anything.
import {
  COMPILATION_ERROR_MARKER,
  LogLevel,
  RunLinkMarkers,
  type RunLinkMarker,
  RunnerOutputMarkers as M,
} from "./markers";

export const OutputMarker = {
  agentReport: "[agent-report]",
  remoteExecutionDone: "[[QZP Remote-Execution Done]]",
  aiStepsEnd: "[[QZP-AI-STEPS-END]]",
  launchNewWindow: "[[QZP Remote-Execution COMMAND launch_new_window]]",
  setStorageState: "[[QZP Remote-Execution COMMAND set_storage_state]]",
  addCookie: "[[QZP Remote-Execution COMMAND add_cookie]]",
  mobileDependencies: "[[QZP-Mobile-Dependencies]]",
  mobileAppDetails: "[[QZP-Mobile-App-Details]]",
  webCheck: "[[QZP-Web-Check]]",
  appiumFreePorts: "[[APPIUM_FREE_PORTS]]",
  agentEvent: "[[kestrion-agent-event]]",
  webDumpDataResult: "[WEB-DUMP-DATA-RESULT]",
  vectorResult: "[[RESULT]]",
} as const;

/** Recorder lines; the payload is JSON or text. */
export const RECORDER_MARKERS = [
  "[[QZP Event]]",
  "[[QZP Browser Opened]]",
  "[[QZP Browser Event]]",
  "[[QZP Dependencies Downloaded]]",
  "[[QZP Missing Browser]]",
  "[[QZP Video Path]]",
  "[[QZP Recorder Failure]]",
  "[[QZP PageData]]",
  "[[QZP Error]]",
] as const;

/** Lines of a mobile picker session. */
export const PICKER_MARKERS = [
  "[[QZP Mobile Opened]]",
  "[[QZP Mobile State]]",
  "[[QZP Mobile Recorder FILE]]",
  "[RECORDER-ERROR]",
  "[APPIUM-PICKER-SESSION]",
] as const;

const lines = (text: string) => text.split(/\r?\n/);

export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export const isUnauthorizedLine = (line: string): boolean => line.trim().startsWith(M.unAuthorizedKey);

/** The autoheal JSON of a chunk: from the marker up to the next "::"; nothing when malformed. */
export function autohealPayload(chunk: string): unknown {
  const at = chunk.indexOf(M.autohealData);
  if (at < 0) return undefined;
  const rest = chunk.slice(at + M.autohealData.length);
  const end = rest.indexOf(M.separator);
  return parseJson((end < 0 ? rest : rest.slice(0, end)).trim());
}

/** Only web addresses from output are linked or opened. */
export function webAddress(text: string): string | undefined {
  try {
    const url = new URL(text.trim());
    return url.protocol === "http:" || url.protocol === "https:" ? url.toString() : undefined;
  } catch {
    return undefined;
  }
}

/** The report address after the last "[agent-report]". */
export function agentReportUrl(line: string): string | undefined {
  const at = line.lastIndexOf(OutputMarker.agentReport);
  return at < 0 ? undefined : webAddress(line.slice(at + OutputMarker.agentReport.length));
}

export const isReplayEnd = (line: string): boolean =>
  line.includes(OutputMarker.remoteExecutionDone) || line.includes(OutputMarker.aiStepsEnd);

/** A command the replay passes to the recorder, with the text after its marker. */
export function remoteExecutionCommand(
  line: string,
): { command: "launch_new_window" | "set_storage_state" | "add_cookie"; payload: string } | undefined {
  for (const [command, marker] of [
    ["launch_new_window", OutputMarker.launchNewWindow],
    ["set_storage_state", OutputMarker.setStorageState],
    ["add_cookie", OutputMarker.addCookie],
  ] as const) {
    const at = line.indexOf(marker);
    if (at >= 0) return { command, payload: line.slice(at + marker.length).trim() };
  }
  return undefined;
}

/** The text after a marker on the first line that starts with it (trimmed). */
export function firstMarkerPayload(output: string, marker: string): string | undefined {
  for (const line of lines(output)) {
    const t = line.trim();
    if (t.startsWith(marker)) return t.slice(marker.length).trim();
  }
  return undefined;
}

/** JSON after a marker that the line contains (agent events, web dump results). */
export function containedJson(line: string, marker: string): unknown {
  const at = line.indexOf(marker);
  return at < 0 ? undefined : parseJson(line.slice(at + marker.length).trim());
}

/** Every JSON result line of the vector store. */
export function vectorResults(output: string): unknown[] {
  const out: unknown[] = [];
  for (const line of lines(output)) {
    const value = containedJson(line, OutputMarker.vectorResult);
    if (value !== undefined) out.push(value);
  }
  return out;
}

/** A recorder or picker line: its marker and the payload (JSON when it parses). */
export function recorderLine(line: string): { marker: string; payload: unknown; text: string } | undefined {
  const t = line.trim();
  for (const marker of [...RECORDER_MARKERS, ...PICKER_MARKERS]) {
    if (t.startsWith(marker)) {
      const text = t.slice(marker.length).trim();
      const json = parseJson(text);
      return { marker, payload: json === undefined ? text : json, text };
    }
  }
  return undefined;
}

export function logLevelOf(line: string): LogLevel | undefined {
  const t = line.trimStart();
  return Object.values(LogLevel).find((level) => t.startsWith(level));
}

const LINK_MARKERS: readonly RunLinkMarker[] = Object.values(RunLinkMarkers);

/** The link marker a line starts with, and the rest of it. */
export function linkMarkerOf(line: string): { marker: RunLinkMarker; rest: string } | undefined {
  const t = line.trim();
  const marker = LINK_MARKERS.find((m) => t.startsWith(m));
  return marker ? { marker, rest: t.slice(marker.length).trim() } : undefined;
}

export const isCompilationError = (line: string): boolean => line.trim().startsWith(COMPILATION_ERROR_MARKER);
