import type { JiraPickerDialogProps } from "./types";

export function JiraPickerDialog(_props: JiraPickerDialogProps) {
  return null;
}
