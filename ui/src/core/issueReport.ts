// Issue reports to the product's own tracker: the issue document handed to `create_jira_ticket`
// and the rules of its reply.
import { joinPath } from "./fileSystem";
import type { SessionUser } from "./web/client";
import { asString as text } from "./guards";

export const IssueType = {
  BUG_REPORT: "Bug Report",
  FEATURE_REQUEST: "Feature Request",
  PERFORMANCE_ISSUE: "Performance Issue",
} as const;
export type IssueType = (typeof IssueType)[keyof typeof IssueType];
export const ISSUE_TYPES: readonly IssueType[] = [
  IssueType.BUG_REPORT,
  IssueType.FEATURE_REQUEST,
  IssueType.PERFORMANCE_ISSUE,
];
export const DEBUG_LOGS_ISSUE_TYPE = "DEBUG_LOGS";

export interface Requester {
  name: string;
  email: string;
  organization_name: string;
}

export interface IssueReport {
  summary: string;
  comment: string;
  requester: Requester;
  issueType: string;
  /** The encrypted debug report, or empty text. */
  logContent: string;
}

/** A command of the native side as a result record (the shape of the command port). */
export type CommandCall = (
  name: string,
  args: Record<string, unknown>,
) => Promise<{ success: true; data: unknown } | { success: false; error: string }>;

export interface IssueReportDeps {
  call: CommandCall;
  /** Creates the folder and its parents. */
  mkdir: (path: string) => Promise<void>;
  writeTextFile: (path: string, text: string) => Promise<void>;
  appDataDir: string;
  assigneeId: string;
  now?: () => number;
}

const SPACES_36 = " ".repeat(36);

export function issueDescriptionText(comment: string, requester: Requester, logPath: string): string {
  return (
    "\n" +
    SPACES_36 +
    comment +
    "\n" +
    SPACES_36 +
    "\n\n" +
    "User Details: " +
    "\n" +
    JSON.stringify(requester, null, 4) +
    "\n" +
    SPACES_36 +
    "\n\n" +
    "Logs Attachment: " +
    (logPath || "N/A") +
    "\n" +
    " ".repeat(32)
  );
}

/** The `data` of `create_jira_ticket`, members in the tracker's order. */
export function issueRequest(report: Omit<IssueReport, "logContent">, logPath: string, assigneeId: string) {
  return {
    fields: {
      summary: `[${report.issueType}] ${report.summary}`,
      description: {
        type: "doc",
        version: 1,
        content: [
          {
            type: "paragraph",
            content: [{ type: "text", text: issueDescriptionText(report.comment, report.requester, logPath) }],
          },
        ],
      },
      project: { id: "10000" },
      assignee: { id: assigneeId },
      issuetype: { id: report.issueType === IssueType.FEATURE_REQUEST ? "10000" : "10004" },
      priority: { id: "1" },
      customfield_10050: [report.requester.organization_name.replaceAll(" ", "_")],
      labels: [report.issueType.replaceAll(" ", "_"), "From_Automation_Tool"],
    },
  };
}

/** Who reports: the signed-in user, else the machine and the typed address. */
export function requesterOf(user: SessionUser | undefined, typedEmail: string, machineName: string): Requester {
  const organization =
    user && typeof user.organization === "object" && user.organization !== null
      ? (user.organization as Record<string, unknown>)
      : undefined;
  return {
    name: text(user?.name) || machineName,
    email: text(user?.email) || typedEmail || "NO_EMAIL",
    organization_name: text(organization?.name) || "NO_ORGANISATION",
  };
}

/** One "@" between non-space texts and a "." after it; no spaces or further "@". */
export const isReportEmail = (email: string): boolean => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);

export type TicketReply = { id?: unknown; upload?: unknown };

/** The reply's meaning: created when `id` is non-empty; delivered unless a given log failed to upload. */
export function ticketOutcome(reply: unknown, hadLog: boolean): { success: true } | { success: false; error: string } {
  const r = (typeof reply === "object" && reply !== null ? reply : {}) as TicketReply;
  const id = typeof r.id === "string" ? r.id : "";
  if (id !== "" && (!hadLog || r.upload !== "false")) return { success: true };
  return { success: false, error: id !== "" ? "Issue reported but failed to upload log!" : "Unable to report issue!" };
}

export async function createIssueTicket(
  report: IssueReport,
  deps: IssueReportDeps,
): Promise<{ success: true } | { success: false; error: string }> {
  let logFile = "";
  let logLost = false;
  if (report.logContent) {
    const dir = joinPath(deps.appDataDir, ".target", "debug_logs");
    const path = joinPath(dir, `${(deps.now ?? Date.now)()}.log`);
    try {
      await deps.mkdir(dir);
      await deps.writeTextFile(path, report.logContent);
      logFile = path;
    } catch (e) {
      // The issue is still filed; the reporter learns that the log did not go with it.
      console.error("Writing the debug report failed:", e);
      logLost = true;
    }
  }
  const data = issueRequest(report, logFile, deps.assigneeId);
  const reply = await deps
    .call("create_jira_ticket", { data, logFile })
    .catch((e: unknown) => ({ success: false as const, error: String(e) }));
  if (!reply.success) return { success: false, error: "Unable to report issue!" };
  const outcome = ticketOutcome(reply.data, logFile !== "");
  if (outcome.success && logLost) return { success: false, error: "Issue reported but failed to upload log!" };
  return outcome;
}

/** The comment sent for a report: the steps, and in report mode the included system facts. */
export function reportComment(steps: string, shareMode: boolean, systemInfo: string | undefined): string {
  const base = steps.trim() === "" ? "NO_STEPS" : steps;
  return shareMode ? base : base + "\n\n" + (systemInfo ?? "");
}
