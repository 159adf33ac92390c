// "Jira Ticket Details": the ticket's texts as plain text, its pictures on click, and its linked
// issues (or sub-tasks) as collapsible rows with the same details.
import { useEffect, useState } from "react";
import type { FeatureAttachment } from "../../core/feature/featureFile";
import { jiraRichText } from "../../core/feature/content";
import { Icon, Link, MessageBar, Spinner, Text, useTheme } from "../../kit";
import { RichTextEditor } from "../../kit/RichTextEditor";
import { webClient } from "../../workspace";
import { AttachmentDialog } from "./dialogParts";
import ImageViewerDialog from "./ImageViewerDialog";
import { issueOfAnswer, issueView, jiraTicketOf, linkedTypeOf } from "./attachmentKinds";
import type { JiraConnection, JiraTicketViewerProps } from "./types";

const escapeHtml = (t: string) =>
  t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** Plain text as paragraphs for the read-only editor: escaped, so nothing of it is markup. */
export const plainTextHtml = (plain: string) =>
  plain
    .split("\n")
    .map((line) => `<p>${escapeHtml(line)}</p>`)
    .join("");

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <Text variant="smallSemiBold">{label}</Text>
      {children}
    </div>
  );
}

function IssueDetails({
  issue,
  connection,
  connectionId,
  onPicture,
}: {
  issue: Record<string, unknown>;
  connection: JiraConnection | undefined;
  connectionId: number | string | undefined;
  onPicture: (dataUrl: string) => void;
}) {
  const view = issueView(issue);
  const [error, setError] = useState("");
  const [fetching, setFetching] = useState("");
  const description = jiraRichText(view.description);
  const showPicture = async (url: string) => {
    setError("");
    setFetching(url);
    try {
      const answer = await webClient.integrations.fetchJiraAttachments({
        attachment_urls: [url],
        email: String(connection?.jira_email ?? ""),
        connection_id: Number(connectionId),
      });
      const content = answer?.encoded_contents?.[0];
      const type = answer?.content_types?.[0];
      if (answer?.success && content && type && /^image\//i.test(type)) onPicture(`data:${type};base64,${content}`);
      else setError("The picture could not be fetched from JIRA.");
    } finally {
      setFetching("");
    }
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <Row label="Ticket ID:">
        <Text>{view.key}</Text>
      </Row>
      <Row label="Summary:">
        <Text>{view.summary}</Text>
      </Row>
      <Row label="Description:">
        {description ? (
          <RichTextEditor content={plainTextHtml(description)} readOnly styles={{ maxHeight: 240, overflow: "auto" }} />
        ) : (
          <Text variant="small">No description</Text>
        )}
      </Row>
      {view.issueType && (
        <Row label="Issue Type:">
          <Text>{view.issueType}</Text>
        </Row>
      )}
      {view.pictures.length > 0 && (
        <Row label="Attachments (Images only):">
          {view.pictures.map((p) => (
            <div key={p.url + p.filename} style={{ display: "flex", alignItems: "center", gap: 6 }}>
              <Icon name="file-image" size={14} />
              <Link onClick={() => void showPicture(p.url)}>{p.filename || p.url}</Link>
              {fetching === p.url && <Spinner />}
            </div>
          ))}
          {error && <MessageBar type="error">{error}</MessageBar>}
        </Row>
      )}
    </div>
  );
}

function LinkedIssueRow(props: {
  issue: Record<string, unknown>;
  connection: JiraConnection | undefined;
  connectionId: number | string | undefined;
  onPicture: (dataUrl: string) => void;
}) {
  const palette = useTheme();
  const [open, setOpen] = useState(false);
  const view = issueView(props.issue);
  return (
    <div style={{ border: `1px solid ${palette.neutralLight}`, borderRadius: 6 }}>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        onKeyDown={(e) => e.key === "Enter" && setOpen(!open)}
        style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 10px", cursor: "pointer" }}
      >
        <Icon name={open ? "ChevronDown" : "ChevronRight"} size={12} color="iconGrey" />
        <Text style={{ flex: 1 }}>
          {view.key}
          {" - "}
          {view.summary || "No summary"}
        </Text>
        <Text variant="small">{linkedTypeOf(props.issue)}</Text>
      </div>
      {open && (
        <div style={{ padding: "4px 12px 12px 30px" }}>
          <IssueDetails {...props} />
        </div>
      )}
    </div>
  );
}

/** The issue of a Jira-ticket attachment, through its connection. */
export async function fetchTicketOf(
  attachment: FeatureAttachment,
): Promise<{ issue: unknown; connection: JiraConnection | undefined }> {
  const integrations = webClient.integrations;
  const payload = (attachment.payload ?? {}) as Record<string, unknown>;
  const connection = await integrations.findJiraConnection(attachment.connectionId);
  if (!connection) return { issue: undefined, connection };
  const issue = await integrations.fetchJiraIssue({
    jira_url: String(connection.jira_url ?? ""),
    issue_id: jiraTicketOf(attachment),
    includeChildren: payload.includeChildren === true,
    email: String(connection.jira_email ?? ""),
    connection_id: attachment.connectionId as number,
  });
  return { issue, connection };
}

export function JiraTicketViewer(props: JiraTicketViewerProps) {
  const { attachment, onDismiss } = props;
  const [fetched, setFetched] = useState<{ issue: unknown; connection: JiraConnection | undefined } | undefined>();
  useEffect(() => {
    if (!attachment) return;
    let live = true;
    setFetched(undefined);
    fetchTicketOf(attachment).then(
      (r) => live && setFetched(r),
      (e: unknown) => {
        console.error("Fetching the Jira ticket failed:", e);
        if (live) setFetched({ issue: undefined, connection: undefined });
      },
    );
    return () => {
      live = false;
    };
  }, [attachment]);
  const issue = attachment ? fetched?.issue : props.issue;
  const connection = attachment ? fetched?.connection : props.connection;
  const connectionId = attachment ? attachment.connectionId : props.connectionId;
  const loading = attachment ? fetched === undefined : props.loading;
  const [picture, setPicture] = useState<string | undefined>();
  const found = issueOfAnswer(issue);
  const linked = found ? issueView(found).linked : [];
  return (
    <AttachmentDialog title="Jira Ticket Details" onDismiss={onDismiss} width={760} testId="jira-ticket-viewer">
      {loading ? (
        <Spinner label="Loading Jira ticket details..." />
      ) : !found || found.error ? (
        <MessageBar type="error">No Ticket Details Found. Check your connection or ticket ID.</MessageBar>
      ) : (
        <>
          <IssueDetails issue={found} connection={connection} connectionId={connectionId} onPicture={setPicture} />
          <Text variant="mediumSemiBold">{`Linked Issues (${linked.length})`}</Text>
          {linked.map((l, i) => (
            <LinkedIssueRow
              key={String(l.key ?? i)}
              issue={l}
              connection={connection}
              connectionId={connectionId}
              onPicture={setPicture}
            />
          ))}
        </>
      )}
      {picture && <ImageViewerDialog image={picture} onDismiss={() => setPicture(undefined)} />}
    </AttachmentDialog>
  );
}
