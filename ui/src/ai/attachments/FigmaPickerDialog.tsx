import type { FigmaPickerDialogProps } from "./types";

export function FigmaPickerDialog(_props: FigmaPickerDialogProps) {
  return null;
}
