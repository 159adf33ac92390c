// One feature attachment as an 80-pixel tile: an icon by kind, its text, name or picture, and
// a click that opens what it holds.
import { useEffect, useState } from "react";
import { AiInputSource, type FeatureAttachment, storedAttachmentPath } from "../../core/feature/featureFile";
import { Button, ButtonVariant, Icon, Text, Tooltip, useTheme } from "../../kit";
import { htmlToText } from "../../kit/validators";
import { convertFileSrc } from "../../platform/convertFileSrc";
import { appStores } from "../../workspace";
import ImageViewerDialog from "./ImageViewerDialog";
import { JiraTicketViewer } from "./JiraTicketViewer";
import { RequirementTextDialog } from "./RequirementTextDialog";
import {
  attachmentIcon,
  attachmentKind,
  attachmentTooltip,
  fileTileName,
  firstTwoLines,
  isTempFile,
  jiraTicketOf,
  tilePlainText,
} from "./attachmentKinds";
import type { AttachmentTileProps } from "./types";

const TILE = 80;
// Icon and remove button stay readable over any picture.
const BADGE = { background: "rgba(0, 0, 0, 0.55)", borderRadius: 4, color: "#fff", lineHeight: 0, padding: 1 };
const isAddress = (s: string) => /^(https?:|data:)/i.test(s);

// Parsing a requirement's HTML is the costly part of a tile, and conversation rows holding the
// same tiles are drawn again each time they scroll into view: each text is parsed once.
const plainTexts = new Map<string, string>();
function htmlToTextOnce(html: string): string {
  let text = plainTexts.get(html);
  if (text === undefined) {
    if (plainTexts.size >= 200) plainTexts.clear();
    plainTexts.set(html, (text = htmlToText(html)));
  }
  return text;
}

// Stored pictures found once per feature and name, so a tile drawn again shows its picture at once.
const storedPictures = new Map<string, string>();

/** Where a picture tile's picture is: the address itself, a picked file, or the stored file. */
function usePictureSource(attachment: FeatureAttachment, featurePath: string, picture: boolean) {
  const link = typeof attachment.link === "string" ? attachment.link : "";
  const known = `${featurePath}\u0000${link}`;
  const [path, setPath] = useState<string | undefined>(() => storedPictures.get(known));
  const temp = isTempFile(attachment);
  useEffect(() => {
    let live = true;
    setPath(storedPictures.get(known));
    if (!picture || !link) return;
    if (isAddress(link) || temp) {
      setPath(link);
      return;
    }
    if (storedPictures.has(known)) return;
    void appStores()
      .then(({ pfs }) => storedAttachmentPath(pfs, featurePath, link, true))
      .then((r) => {
        if (!r.success) return;
        if (storedPictures.size >= 500) storedPictures.clear();
        storedPictures.set(known, r.data);
        if (live) setPath(r.data);
      })
      // Without the stores the tile shows its name alone.
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [featurePath, link, picture, temp, known]);
  return path;
}

type Open = { kind: "none" } | { kind: "picture"; image: string } | { kind: "text" } | { kind: "jira" };

export function AttachmentTile({
  attachment,
  featurePath,
  readOnly,
  onRemove,
  onOpenScope,
  onOpenText,
  onOpenAnswers,
}: AttachmentTileProps) {
  const palette = useTheme();
  const kind = attachmentKind(attachment);
  const figma = attachment.type === "link" && attachment.integrationType === AiInputSource.FIGMA;
  const jira = attachment.type === "link" && attachment.integrationType === AiInputSource.JIRA;
  const picture = kind === "picture" || figma;
  const source = usePictureSource(attachment, featurePath, picture);
  const [open, setOpen] = useState<Open>({ kind: "none" });

  const click = () => {
    if (kind === "scope") onOpenScope?.(attachment);
    else if (kind === "answers") onOpenAnswers?.(attachment);
    else if (kind === "text") {
      if (onOpenText) onOpenText(attachment);
      else setOpen({ kind: "text" });
    } else if (picture && source) setOpen({ kind: "picture", image: source });
    else if (jira) setOpen({ kind: "jira" });
  };

  let body: React.ReactNode;
  if (kind === "text" || kind === "scope" || kind === "answers")
    body = (
      <Text
        variant="small"
        style={{ overflow: "hidden", display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical" }}
      >
        {firstTwoLines(tilePlainText(attachment, htmlToTextOnce))}
      </Text>
    );
  else if (jira) body = <Text variant="smallSemiBold">{jiraTicketOf(attachment)}</Text>;
  else if (picture)
    body = source ? (
      <img
        src={isAddress(source) ? source : convertFileSrc(source)}
        alt=""
        style={{ width: "100%", height: "100%", objectFit: "cover", borderRadius: 4 }}
      />
    ) : (
      <Icon name="file-image" size={28} color="iconGrey" />
    );
  else
    body = (
      <Text variant="small" style={{ wordBreak: "break-all" }}>
        {fileTileName(attachment)}
      </Text>
    );

  const payload = (attachment.payload ?? {}) as Record<string, unknown>;
  return (
    <>
      <div
        role="button"
        tabIndex={0}
        data-testid="attachment-tile"
        aria-label={attachmentTooltip(attachment)}
        onClick={click}
        onKeyDown={(e) => e.key === "Enter" && click()}
        style={{
          position: "relative",
          width: TILE,
          height: TILE,
          flex: "none",
          borderRadius: 6,
          border: `1px solid ${palette.neutralQuaternaryAlt ?? palette.neutralLight}`,
          background: palette.inputBg,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          padding: picture ? 0 : "18px 6px 6px",
          boxSizing: "border-box",
          overflow: "hidden",
          cursor: "pointer",
        }}
      >
        <div style={{ position: "absolute", top: 3, left: 4, zIndex: 1, ...(picture ? BADGE : {}) }}>
          <Tooltip content={attachmentTooltip(attachment)}>
            <Icon name={attachmentIcon(attachment)} size={13} />
          </Tooltip>
        </div>
        {!readOnly && onRemove && (
          <div style={{ position: "absolute", top: 0, right: 0, zIndex: 1, ...(picture ? BADGE : {}) }}>
            <Button
              variant={ButtonVariant.icon2}
              tooltip="Remove"
              ariaLabel="Remove attachment"
              stopPropogation
              iconProps={{ name: "action-close", size: 10, color: picture ? "#fff" : undefined }}
              styles={{ root: { width: 20, height: 20, minWidth: 20, padding: 0 }, icon: { margin: 0 } }}
              onClick={() => onRemove(attachment)}
            />
          </div>
        )}
        {body}
      </div>
      {open.kind === "picture" && <ImageViewerDialog image={open.image} onDismiss={() => setOpen({ kind: "none" })} />}
      {open.kind === "text" && (
        <RequirementTextDialog
          text={typeof payload.content === "string" ? payload.content : ""}
          readOnly
          onDismiss={() => setOpen({ kind: "none" })}
        />
      )}
      {open.kind === "jira" && <JiraTicketViewer attachment={attachment} onDismiss={() => setOpen({ kind: "none" })} />}
    </>
  );
}
