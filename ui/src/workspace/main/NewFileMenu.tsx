import { useContext, useState } from "react";
import { FileType } from "../../core/fileTypes";
import { Button, ButtonVariant } from "../../kit";
import { ProjectContext } from "../contexts";
import { CreateFileDialog } from "./CreateFileDialog";
import { DialogFrame } from "../../kit/DialogFrame";

/** The kinds a user starts a new file of, by the project's test types. */
export function NewFileMenu({ onDismiss }: { onDismiss: () => void }) {
  const project = useContext(ProjectContext);
  const [kind, setKind] = useState<FileType | undefined>(undefined);
  const types = project.automationTypes;
  const items: { text: string; type: FileType; show: boolean }[] = [
    { text: "New Mobile Test Case", type: FileType.MOBILE_TEST_CASE, show: types.includes("mobile") },
    { text: "New Web Test Case", type: FileType.WEB_TEST_CASE, show: types.includes("web") },
    { text: "New Api Test Case", type: FileType.API_TEST_CASE, show: types.includes("api") },
    { text: "New Feature", type: FileType.FEATURE, show: true },
  ];
  if (kind) return <CreateFileDialog fileType={kind} onDismiss={onDismiss} />;
  return (
    <DialogFrame title="New file" onDismiss={onDismiss} width={320} testId="new-file-menu">
      <div style={{ display: "flex", flexDirection: "column", alignItems: "flex-start" }}>
        {items
          .filter((i) => i.show)
          .map((i) => (
            <Button
              key={i.type}
              variant={ButtonVariant.action}
              text={i.text}
              iconProps={{ name: "action-add-file" }}
              onClick={() => setKind(i.type)}
            />
          ))}
      </div>
    </DialogFrame>
  );
}
