// "Pick a run profile": the user's own profiles or the project's shared ones.
import { useState } from "react";
import { isPathSegment } from "../../core/pathSegment";
import { type FileEntry, FileType } from "../../core/fileTypes";
import type { ProjectConfig } from "../../core/project";
import { Button, ButtonVariant, Text } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";
import { FileTreePicker } from "./FileTreePicker";

export function FileSelectDialog({
  project,
  title = "Pick a run profile",
  onSelect,
  onDismiss,
}: {
  project: ProjectConfig;
  title?: string;
  onSelect: (entry: FileEntry) => void;
  onDismiss: () => void;
}) {
  const [selected, setSelected] = useState<FileEntry | undefined>(undefined);
  const types = [FileType.DIR, FileType.RUN_PROFILE];
  return (
    <DialogFrame title={title} onDismiss={onDismiss} width={560} testId="file-select-dialog">
      <div style={{ padding: "4px 18px 16px", display: "flex", flexDirection: "column", gap: 8 }}>
        {/* The user's profiles live under the project's id: only a plain folder name counts. */}
        {isPathSegment(project.id) && (
          <FileTreePicker
            label="My Profiles:"
            baseDirectory={`run-profile/${project.id}`}
            rootPath="APP_DIR"
            rootName="My Profiles"
            fileTypes={types}
            selected={selected?.path}
            onSelect={setSelected}
            expandAll
          />
        )}
        <Text variant="medium" block style={{ textAlign: "center" }}>
          -OR-
        </Text>
        <FileTreePicker
          label="Shared Profiles:"
          baseDirectory="run-profile"
          rootPath={project.path}
          fileTypes={types}
          selected={selected?.path}
          onSelect={setSelected}
          expandAll
        />
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <Button
            variant={ButtonVariant.primary}
            text="Select"
            disabled={selected?.type !== FileType.RUN_PROFILE}
            onClick={() => selected && onSelect(selected)}
          />
        </div>
      </div>
    </DialogFrame>
  );
}
