// "Add Feature Requirements": the requirement text in the rich-text editor; its HTML goes
// through the editor's sanitiser and schema, never inserted as it is.
import { useState } from "react";
import { Button } from "../../kit";
import { RichTextEditor } from "../../kit/RichTextEditor";
import { AttachmentDialog } from "./dialogParts";
import type { RequirementTextDialogProps } from "./types";

export function RequirementTextDialog({
  text,
  readOnly = false,
  buttonLabel = "Save",
  onSave,
  onDismiss,
}: RequirementTextDialogProps) {
  const [html, setHtml] = useState(text);
  return (
    <AttachmentDialog
      title="Add Feature Requirements"
      onDismiss={onDismiss}
      width={860}
      testId="requirement-text-dialog"
      footer={!readOnly && <Button text={buttonLabel} onClick={() => onSave?.(html)} dataTestId="requirement-save" />}
    >
      <RichTextEditor
        content={text}
        readOnly={readOnly}
        onChange={(next) => setHtml(next)}
        ariaLabel="Feature requirements"
        placeholder="Describe the feature: what it does, its rules and its edge cases"
        styles={{ height: "60vh", overflow: "auto" }}
      />
    </AttachmentDialog>
  );
}
