// A folder of the project's `test` folder, picked from its tree.
import { useState } from "react";
import { joinPath, relativePath } from "../../../core/fileSystem";
import { FileType } from "../../../core/fileTypes";
import { Button, ButtonVariant, Text } from "../../../kit";
import { FileTreePicker } from "../../explorer/FileTreePicker";
import { DialogFrame } from "../../main/DialogFrame";

export function FolderPickerDialog({
  title,
  projectPath,
  onDismiss,
  onPicked,
}: {
  title: string;
  projectPath: string;
  onDismiss: () => void;
  /** The picked folder's path; it always lies in `test` or is `test` itself. */
  onPicked: (path: string) => void;
}) {
  const testFolder = joinPath(projectPath, "test");
  const [selected, setSelected] = useState<string | undefined>(undefined);
  const inside = selected !== undefined && (selected === testFolder || relativePath(selected, testFolder) !== null);
  return (
    <DialogFrame title={title} onDismiss={onDismiss} width={520} testId="folder-picker">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, minWidth: 460 }}>
        <FileTreePicker
          baseDirectory="test"
          rootPath={projectPath}
          rootName="test"
          fileTypes={[FileType.DIR]}
          selected={selected}
          onSelect={(e) => e.type === FileType.DIR && setSelected(e.path)}
        />
        <Text variant="small">{inside ? (relativePath(selected, testFolder) ?? "test") : ""}</Text>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button text="Select" disabled={!inside} onClick={() => selected && onPicked(selected)} />
        </div>
      </div>
    </DialogFrame>
  );
}
