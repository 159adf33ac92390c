import type { RequirementTextDialogProps } from "./types";

export function RequirementTextDialog(_props: RequirementTextDialogProps) {
  return null;
}
