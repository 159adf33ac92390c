import type { JiraTicketViewerProps } from "./types";

export function JiraTicketViewer(_props: JiraTicketViewerProps) {
  return null;
}
