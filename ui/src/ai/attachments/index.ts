// Feature attachment pickers and viewers.
export type {
  AttachmentTileProps,
  FigmaPickerDialogProps,
  JiraConnection,
  JiraPickerDialogProps,
  JiraTicketViewerProps,
  RequirementTextDialogProps,
} from "./types";
export { RequirementTextDialog } from "./RequirementTextDialog";
export { FigmaPickerDialog } from "./FigmaPickerDialog";
export { JiraPickerDialog } from "./JiraPickerDialog";
export { JiraTicketViewer } from "./JiraTicketViewer";
export { AttachmentTile } from "./AttachmentTile";
export { default as ImageViewerDialog } from "./ImageViewerDialog";
export {
  attachmentIcon,
  attachmentKind,
  attachmentLabel,
  attachmentTooltip,
  firstTwoLines,
  tilePlainText,
} from "./attachmentKinds";
