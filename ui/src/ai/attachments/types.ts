// The props of the attachment pickers and viewers; the feature editor and its details dialog
// build against these.
import type { FeatureAttachment } from "../../core/feature/featureFile";
import type { JiraConnectionRecord } from "../../core/web/integrations";

export interface RequirementTextDialogProps {
  /** The requirement text as HTML. */
  text: string;
  readOnly?: boolean;
  /** Default "Save"; the chat input uses "Add". */
  buttonLabel?: string;
  /** The edited HTML. */
  onSave?: (html: string) => void;
  onDismiss: () => void;
}

export interface FigmaPickerDialogProps {
  /** The feature's attachments, to refuse frames it already has. */
  attachments: readonly FeatureAttachment[];
  onAdd: (added: FeatureAttachment[]) => void;
  onDismiss: () => void;
}

export interface JiraPickerDialogProps {
  attachments: readonly FeatureAttachment[];
  onAdd: (added: FeatureAttachment[]) => void;
  onDismiss: () => void;
}

/** A Jira connection of the web service. */
export type JiraConnection = JiraConnectionRecord;

export interface JiraTicketViewerProps {
  /** The fetched issue answer; undefined while it loads. */
  issue?: unknown;
  connection?: JiraConnection;
  connectionId?: number | string;
  loading?: boolean;
  /** A Jira-ticket attachment: the viewer finds its connection and fetches the issue itself. */
  attachment?: FeatureAttachment;
  onDismiss: () => void;
}

export interface AttachmentTileProps {
  attachment: FeatureAttachment;
  featurePath: string;
  readOnly?: boolean;
  onRemove?: (attachment: FeatureAttachment) => void;
  /** Opens the scope dialog for a scope tile. */
  onOpenScope?: (attachment: FeatureAttachment) => void;
  /** Opens the requirement dialog for a text tile (the tile opens its own read-only one otherwise). */
  onOpenText?: (attachment: FeatureAttachment) => void;
  /** Opens the answers dialog for an answers tile. */
  onOpenAnswers?: (attachment: FeatureAttachment) => void;
}
