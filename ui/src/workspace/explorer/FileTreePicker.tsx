// A bordered tree whose clicks select instead of opening.
import { joinPath } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { Text, useTheme } from "../../kit";
import { ExplorerTree } from "./ExplorerTree";

export function FileTreePicker({
  baseDirectory,
  rootPath,
  rootName,
  fileTypes = [FileType.DIR],
  onSelect,
  selected,
  label,
  allowAllFiles,
  hideEmptyDir,
  expandAll,
  onlyTypedFiles,
  height = 220,
}: {
  baseDirectory: string;
  rootPath: string;
  rootName?: string;
  fileTypes?: readonly FileType[];
  onSelect: (entry: FileEntry) => void;
  selected?: string;
  label?: string;
  allowAllFiles?: boolean;
  hideEmptyDir?: boolean;
  expandAll?: boolean;
  onlyTypedFiles?: boolean;
  height?: number | string;
}) {
  const palette = useTheme();
  const parts = rootPath === "APP_DIR" ? ["APP_DIR", baseDirectory] : [joinPath(rootPath, baseDirectory)];
  return (
    <div>
      {label && (
        <Text variant="small" block style={{ marginBottom: 4 }}>
          {label}
        </Text>
      )}
      <div
        data-testid="file-tree-picker"
        style={{
          border: `1px solid ${palette.lineGrey}`,
          borderRadius: 6,
          height,
          maxHeight: "60vh",
          overflow: "hidden",
        }}
      >
        <ExplorerTree
          folderParts={parts}
          rootName={rootName}
          fileTypes={fileTypes}
          hideOptions
          allowAllFiles={allowAllFiles}
          hideEmptyDir={hideEmptyDir}
          expandAll={expandAll}
          onlyTypedFiles={onlyTypedFiles}
          selected={selected ?? ""}
          onFileClick={onSelect}
          onFolderClick={onSelect}
        />
      </div>
    </div>
  );
}
