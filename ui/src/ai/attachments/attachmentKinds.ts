// What a feature attachment looks like as a tile, and the checks of the Figma and Jira pickers.
import { AiInputSource, type FeatureAttachment, isPictureAttachment } from "../../core/feature/featureFile";
import type { FigmaTreeNode, JiraConnectionRecord, JiraIssueRequest } from "../../core/web/integrations";
import { isRecord, asScalarText as text } from "../../core/guards";

export type AttachmentKind = "text" | "scope" | "answers" | "picture" | "file" | "integration" | "other";

export function attachmentKind(a: FeatureAttachment): AttachmentKind {
  if (a.type === "text") return "text";
  if (a.type === "scope") return "scope";
  if (a.type === "answers") return "answers";
  if (a.type === "file") return isPictureAttachment(a) ? "picture" : "file";
  if (a.type === "link" && a.integrationType) return "integration";
  return "other";
}

export function attachmentIcon(a: FeatureAttachment): string {
  switch (attachmentKind(a)) {
    case "text":
      return "type-text";
    case "scope":
      return "object-scope";
    case "answers":
      return "object-question";
    case "picture":
      return "file-image";
    case "file":
      return "object-attachment";
    case "integration":
      return "brand-" + text(a.integrationType).toLowerCase();
    default:
      return "file-default";
  }
}

export function attachmentLabel(a: FeatureAttachment): string {
  if (isPictureAttachment(a)) return "Image Attachment";
  switch (attachmentKind(a)) {
    case "file":
      return "File Attachment";
    case "text":
      return "Text";
    case "scope":
      return "Updated Scope";
    case "answers":
      return "Addressed Gaps";
    case "integration":
      return text(a.integrationType);
    default:
      return "Attachment";
  }
}

/** The icon's tooltip: the integration kind, "Requirements" for texts, else "Attachment". */
export function attachmentTooltip(a: FeatureAttachment): string {
  if (a.type === "link" && a.integrationType) return text(a.integrationType);
  return a.type === "text" ? "Requirements" : "Attachment";
}

/** The plain text a text-like tile shows: requirement text, scope lines or answers. */
export function tilePlainText(a: FeatureAttachment, htmlToText: (html: string) => string): string {
  const p = isRecord(a.payload) ? a.payload : {};
  if (a.type === "text") return htmlToText(text(p.content));
  if (a.type === "scope") {
    const list = (v: unknown) => (Array.isArray(v) ? v.map(text) : []);
    // A pending scope in the chat input carries its whole list of lines.
    if (Array.isArray(p.lines)) return list(p.lines).join("\n");
    return [...list(p.added).map((s) => "+ " + s), ...list(p.removed).map((s) => "- " + s)].join("\n");
  }
  if (a.type === "answers" && Array.isArray(p.answers))
    return p.answers
      .filter(isRecord)
      .map((x) => `${text(x.question)} : ${x.ignore ? "Not applicable" : text(x.answer)}`)
      .join("\n");
  return "";
}

/** The first two non-blank lines, or "Empty". */
export function firstTwoLines(plain: string): string {
  const lines = plain
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "");
  return lines.length === 0 ? "Empty" : lines.slice(0, 2).join("\n");
}

/** The file name a file tile shows ("Error" without a link). */
export function fileTileName(a: FeatureAttachment): string {
  const link = text(a.link);
  if (!link) return "Error";
  const parts = link.split(/[\\/]/);
  return parts[parts.length - 1] || link;
}

export const isTempFile = (a: FeatureAttachment) => isRecord(a.payload) && a.payload.tempFile === true;

// ---- Figma picker -------------------------------------------------------------------------

export interface CheckedFigmaNode {
  id: string;
  name: string;
  /** Filled once the picture address has been fetched. */
  link?: string;
}

export const FIGMA_DUPLICATE = "Some of the Figma objects are already part of the feature";

export function figmaDuplicates(
  checked: readonly CheckedFigmaNode[],
  fileKey: string,
  existing: readonly FeatureAttachment[],
): boolean {
  return checked.some((n) =>
    existing.some(
      (a) =>
        a.integrationType === AiInputSource.FIGMA &&
        isRecord(a.payload) &&
        text(a.payload.parentId) === fileKey &&
        text(a.payload.imageId) === n.id,
    ),
  );
}

export function figmaAttachment(node: CheckedFigmaNode, fileKey: string, connectionId: string): FeatureAttachment {
  return {
    type: "link",
    link: node.link ?? "",
    integrationType: AiInputSource.FIGMA,
    payload: { imageId: node.id, parentId: fileKey },
    connectionId,
  };
}

/** Every node of the trees in display order, with its depth. */
export function flattenFigmaTrees(trees: readonly FigmaTreeNode[]): { node: FigmaTreeNode; depth: number }[] {
  const out: { node: FigmaTreeNode; depth: number }[] = [];
  const walk = (n: FigmaTreeNode, depth: number) => {
    out.push({ node: n, depth });
    for (const c of n.figmaFileConfigs) walk(c, depth + 1);
  };
  for (const t of trees) walk(t, 0);
  return out;
}

export function figmaNodeIcon(type: string | undefined): string {
  switch (type) {
    case "FRAME":
    case "SECTION":
      return "action-image";
    case "GROUP":
      return "file-folder";
    case "COMPONENT":
    case "COMPONENT_SET":
    case "INSTANCE":
      return "type-commons";
    default:
      return "brand-figma";
  }
}

// ---- Jira picker --------------------------------------------------------------------------

export const JIRA_MESSAGES = {
  missing: "Please enter ticket IDs and select a connection.",
  badConnection: "Error connecting to JIRA. Please check your JIRA token.",
  invalidPrefix: "Error fetching following tickets: ",
  failed: "Failed to validate tickets",
  unexpected: "Unable to fetch the JIRA tickets! Please try again.",
} as const;

export const jiraTicketOf = (a: FeatureAttachment): string =>
  a.integrationType === AiInputSource.JIRA && isRecord(a.payload) ? text(a.payload.ticketId) : "";

export type JiraPickResult = { success: true; data: FeatureAttachment[] } | { success: false; error: string };

/** The picker's "Save": checks, one fetch per ticket, and the attachments of valid tickets. */
export async function pickJiraTickets(args: {
  tickets: readonly string[];
  connection: JiraConnectionRecord | undefined;
  includeChildren: boolean;
  existing: readonly FeatureAttachment[];
  fetchIssue: (r: JiraIssueRequest) => Promise<Record<string, unknown> | undefined>;
}): Promise<JiraPickResult> {
  const { tickets, connection, includeChildren, existing, fetchIssue } = args;
  if (tickets.length === 0 || !connection) return { success: false, error: JIRA_MESSAGES.missing };
  const present = new Set(existing.map(jiraTicketOf).filter((t) => t !== ""));
  const duplicate = tickets.find((t) => present.has(t));
  if (duplicate !== undefined) return { success: false, error: `Ticket ${duplicate} exists already.` };
  if (!connection.jira_url || !connection.jira_email) return { success: false, error: JIRA_MESSAGES.badConnection };
  const connectionId = Number(connection.id);
  let answers: (Record<string, unknown> | undefined)[];
  try {
    answers = await Promise.all(
      tickets.map((t) =>
        fetchIssue({
          jira_url: text(connection.jira_url),
          issue_id: t,
          includeChildren,
          email: text(connection.jira_email),
          connection_id: connectionId,
        }),
      ),
    );
  } catch {
    return { success: false, error: JIRA_MESSAGES.unexpected };
  }
  const invalid = tickets.filter((t, i) => {
    const entry = answers[i]?.[t];
    return !isRecord(entry) || Boolean(entry.error);
  });
  if (invalid.length > 0) return { success: false, error: JIRA_MESSAGES.invalidPrefix + invalid.join(", ") };
  return {
    success: true,
    data: tickets.map((t) => ({
      type: "link",
      integrationType: AiInputSource.JIRA,
      payload: { ticketId: t, includeChildren },
      connectionId,
    })),
  };
}

// ---- Jira ticket viewer -------------------------------------------------------------------

/** The issue of an answer: the answer itself when it has a key, else its first value. */
export function issueOfAnswer(answer: unknown): Record<string, unknown> | undefined {
  if (!isRecord(answer)) return undefined;
  if ("key" in answer) return answer;
  const first = Object.values(answer)[0];
  return isRecord(first) ? first : undefined;
}

export interface IssueView {
  key: string;
  summary: string;
  description: unknown;
  issueType: string;
  pictures: { filename: string; url: string }[];
  linked: Record<string, unknown>[];
}

const VIEWER_PICTURE = /^image\/(png|jpeg|jpg)$/i;

export function issueView(issue: Record<string, unknown>): IssueView {
  const fields = isRecord(issue.fields) ? issue.fields : {};
  const type = isRecord(fields.issuetype) ? text(fields.issuetype.name) : text(issue.type);
  const attachments = Array.isArray(fields.attachment)
    ? fields.attachment
    : Array.isArray(issue.attachments)
      ? issue.attachments
      : [];
  const linked = Array.isArray(issue.linked_issues) ? issue.linked_issues.filter(isRecord) : [];
  const subtasks = Array.isArray(fields.subtasks) ? fields.subtasks.filter(isRecord) : [];
  return {
    key: text(issue.key),
    summary: text(fields.summary) || text(issue.summary),
    description: fields.description ?? issue.description,
    issueType: type,
    pictures: attachments
      .filter((x): x is Record<string, unknown> => isRecord(x) && VIEWER_PICTURE.test(text(x.mimeType)))
      .map((x) => ({ filename: text(x.filename), url: text(x.content) || text(x.content_url) })),
    linked: linked.length > 0 ? linked : subtasks,
  };
}

export function linkedTypeOf(issue: Record<string, unknown>): string {
  const fields = isRecord(issue.fields) ? issue.fields : {};
  return (isRecord(fields.issuetype) ? text(fields.issuetype.name) : "") || text(issue.type) || "Unknown Type";
}
