// Jira tickets for a feature: ids as tags, one of the organisation's Jira connections, and every
// ticket fetched once before it is added.
import { useEffect, useState } from "react";
import type { JiraConnectionRecord } from "../../core/web/integrations";
import { WebAppPage, webAppUrlOf } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, Checkbox, Dropdown, InfoTooltip, MessageBar, Spinner, TagInput } from "../../kit";
import { webClient } from "../../workspace";
import { AttachmentDialog, Field, openOutside } from "./dialogParts";
import { JIRA_MESSAGES, pickJiraTickets } from "./attachmentKinds";
import type { JiraPickerDialogProps } from "./types";

export function JiraPickerDialog({ attachments, onAdd, onDismiss }: JiraPickerDialogProps) {
  const integrations = webClient.integrations;
  const [loading, setLoading] = useState(true);
  const [connections, setConnections] = useState<JiraConnectionRecord[]>([]);
  const [connectionId, setConnectionId] = useState("");
  const [tickets, setTickets] = useState<{ key: string; name: string }[]>([]);
  const [includeChildren, setIncludeChildren] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    (async () => {
      const list = (await integrations.inOrganisation()) ? await integrations.fetchJiraConfiguration() : [];
      if (!live) return;
      setConnections(list);
      if (list.length === 1) setConnectionId(String(list[0].id));
    })()
      .catch((e: unknown) => console.error("Loading the Jira connections failed:", e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [integrations]);

  const save = async () => {
    setError("");
    setSaving(true);
    try {
      const result = await pickJiraTickets({
        tickets: tickets.map((t) => t.name),
        connection: connections.find((c) => String(c.id) === connectionId),
        includeChildren,
        existing: attachments,
        fetchIssue: (r) => integrations.fetchJiraIssue(r),
      });
      if (!result.success) {
        setError(result.error || JIRA_MESSAGES.failed);
        return;
      }
      onAdd(result.data);
      onDismiss();
    } catch {
      setError(JIRA_MESSAGES.unexpected);
    } finally {
      setSaving(false);
    }
  };

  const ready = !loading && connections.length > 0;
  return (
    <AttachmentDialog
      title="Add Jira Tickets"
      onDismiss={onDismiss}
      width={600}
      testId="jira-picker"
      footer={
        ready && (
          <>
            <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
            <Button
              text={saving ? "Fetching data from JIRA..." : "Save"}
              disabled={saving || tickets.length === 0 || !connectionId}
              onClick={() => void save()}
            />
          </>
        )
      }
    >
      {loading && <Spinner label="Loading Jira connections..." />}
      {!loading && connections.length === 0 && (
        <>
          <MessageBar type="warning">No Jira connection available. Create connection from web portal.</MessageBar>
          <div>
            <Button text="Connect to JIRA" onClick={() => openOutside(webAppUrlOf(WebAppPage.INTEGRATIONS))} />
          </div>
        </>
      )}
      {ready && (
        <>
          <Field label="Ticket ID:">
            <TagInput tags={tickets} onTagsUpdated={setTickets} placeholder="Add Jira tickets" />
          </Field>
          <Field
            label="Jira Connection:"
            info={<InfoTooltip messages={["Create Jira Connections in Web app > Integrations > Jira."]} />}
          >
            <Dropdown
              current={connectionId || undefined}
              optionValues={connections.map((c) => ({ key: String(c.id), text: c.config_name || String(c.id) }))}
              onOptionChange={setConnectionId}
              placeholder="Select a connection"
            />
          </Field>
          <Checkbox checked={includeChildren} onChange={setIncludeChildren} label="Include Children" codeFont={false} />
          {error && (
            <MessageBar type="error" onDismiss={() => setError("")}>
              {error}
            </MessageBar>
          )}
        </>
      )}
    </AttachmentDialog>
  );
}
