// The details dialog's attachment list: a name and icon per attachment, struck through when
// it is to be removed on Save.
import { AiInputSource, type FeatureAttachment, isPictureAttachment } from "../../core/feature/featureFile";
import { Button, ButtonVariant, Icon, Text, useTheme } from "../../kit";

/** Plain text of requirement HTML, for the table only (nothing is rendered as HTML). */
const plain = (html: unknown) =>
  typeof html !== "string"
    ? ""
    : typeof DOMParser === "undefined"
      ? html
      : (new DOMParser().parseFromString(html, "text/html").body.textContent ?? "");

export function attachmentName(a: FeatureAttachment): string {
  if (a.integrationType === AiInputSource.JIRA) return String(a.payload?.ticketId ?? a.payload?.key ?? a.link ?? "");
  if (a.integrationType === AiInputSource.FIGMA) {
    const fileKey = String(a.payload?.fileKey ?? a.link ?? "");
    const node = a.payload?.imageId ?? a.payload?.nodeId;
    return `${fileKey} / ${node ? String(node) : "Untitled"}`;
  }
  if (a.type === "text") {
    const t = plain(a.payload?.content).trim();
    return t === "" ? "Feature Requirements" : t;
  }
  return String(a.link ?? "");
}

const iconOf = (a: FeatureAttachment) =>
  a.integrationType === AiInputSource.JIRA
    ? "brand-jira"
    : a.integrationType === AiInputSource.FIGMA
      ? "brand-figma"
      : a.type === "text"
        ? "action-add-file"
        : isPictureAttachment(a)
          ? "action-image"
          : "object-attachment";

export function DetailsAttachments({
  attachments,
  onOpen,
  onRemove,
}: {
  attachments: FeatureAttachment[];
  onOpen: (a: FeatureAttachment, index: number) => void;
  onRemove: (index: number) => void;
}) {
  const palette = useTheme();
  if (attachments.length === 0) return <Text codeVariant="codeGrey">No attachments added</Text>;
  return (
    <div
      role="table"
      data-testid="attachments-table"
      style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 8 }}
    >
      {attachments.map((a, i) => (
        <div
          role="row"
          key={i}
          style={{
            display: "flex",
            alignItems: "center",
            gap: 8,
            padding: "4px 10px",
            borderTop: i > 0 ? `1px solid ${palette.lineGrey}` : undefined,
            background: a.update ? palette.messageBarBlue : undefined,
          }}
        >
          <Icon name={iconOf(a)} size={14} color="iconGrey" />
          <div
            role="cell"
            style={{
              flex: 1,
              minWidth: 0,
              cursor: "pointer",
              overflow: "hidden",
              textOverflow: "ellipsis",
              whiteSpace: "nowrap",
            }}
            onClick={() => onOpen(a, i)}
          >
            <Text nowrap style={{ textDecoration: a.remove ? "line-through" : undefined }}>
              {attachmentName(a)}
            </Text>
          </div>
          {!a.remove && (
            <Button
              variant={ButtonVariant.icon2}
              iconProps={{ name: "action-delete", size: 14 }}
              ariaLabel={`Remove ${attachmentName(a)}`}
              onClick={() => onRemove(i)}
            />
          )}
        </div>
      ))}
    </div>
  );
}
