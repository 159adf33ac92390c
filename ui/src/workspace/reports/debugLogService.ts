// The app's one debug log and the issue-report wiring over the native side. Run, mobile, agent and
// vector-index code calls `appendDebugLog` with their output lines while debug mode is on.
import { useCallback, useContext } from "react";
import { DebugLog, type DebugLogFiles } from "../../core/debugLog";
import { type CommandCall, type IssueReport, createIssueTicket } from "../../core/issueReport";
import { serviceConfig } from "../../core/web/serviceConfig";
import { exists, mkdir, readDir, readTextFile, removeFile, writeTextFile } from "../../platform/fs";
import { commands } from "../../platform/commands";
import { appCacheDir, appDataDir } from "../../platform/path";
import { DebugModeContext } from "../contexts";

const files: DebugLogFiles = {
  exists,
  readTextFile,
  appendTextFile: (path, text) => writeTextFile(path, text, { append: true }),
  mkdir: (path) => mkdir(path, { recursive: true }),
  remove: removeFile,
  listDir: async (path) => (await readDir(path)).map((e) => e.path),
};

let instance: Promise<DebugLog> | null = null;

export function debugLog(): Promise<DebugLog> {
  instance ??= Promise.all([appDataDir(), appCacheDir().catch(() => "")]).then(
    ([data, cache]) =>
      new DebugLog({
        files,
        appDataDir: data,
        appCacheDir: cache,
        passphrase: () => serviceConfig().debugLogPassphrase,
      }),
  );
  return instance;
}

/** Appends output lines to the encrypted log; never fails the caller. */
export async function appendDebugLog(texts: readonly string[]): Promise<void> {
  const result = await (await debugLog()).append(texts);
  if (!result.success) console.error("Appending to the debug log failed:", result.error);
}

export async function clearDebugLog(): Promise<void> {
  await (await debugLog()).clear();
}

export async function collectDebugLogs(systemInfo: string, projectId: string): Promise<string> {
  return (await debugLog()).collect(systemInfo, projectId);
}

/** `appendDebugLog` that does nothing while debug mode is off. */
export function useDebugLogAppender(): (texts: readonly string[]) => void {
  const { debugMode } = useContext(DebugModeContext);
  return useCallback((texts) => void (debugMode ? appendDebugLog(texts) : undefined), [debugMode]);
}

// The issue-report core names its commands as text; the port checks nothing more at run time.
export const commandCall: CommandCall = (name, args) =>
  (commands.call as (n: string, a: Record<string, unknown>) => ReturnType<CommandCall>)(name, args);

export async function submitIssue(report: IssueReport) {
  const dir = await appDataDir();
  return createIssueTicket(report, {
    call: commandCall,
    mkdir: (p) => mkdir(p, { recursive: true }),
    writeTextFile: (p, t) => writeTextFile(p, t),
    appDataDir: dir,
    assigneeId: serviceConfig().jiraAssigneeAccountId,
  });
}

export async function machineName(): Promise<string> {
  const info = await commandCall("machine_info", {});
  const name =
    info.success && typeof info.data === "object" && info.data !== null
      ? (info.data as { name?: unknown }).name
      : undefined;
  return typeof name === "string" ? name : "";
}
