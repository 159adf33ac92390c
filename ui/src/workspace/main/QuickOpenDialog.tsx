import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { QUICK_OPEN_TYPES, quickOpenMatches, rowLabel } from "../../core/explorer";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { ProjectLayout } from "../../core/project";
import { CodeColor, Text, TextInput, useTheme } from "../../kit";
import { FileOpenContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { FileTypeIcon } from "../explorer/FileTypeIcon";
import { DialogFrame } from "./DialogFrame";

function Row({ file, onPick }: { file: FileEntry; onPick: (f: FileEntry) => void }) {
  const palette = useTheme();
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="quick-open-row"
      onClick={() => onPick(file)}
      onKeyDown={(e) => e.key === "Enter" && onPick(file)}
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "5px 6px", borderRadius: 4, cursor: "pointer" }}
      onMouseEnter={(e) => (e.currentTarget.style.background = palette.secondaryHover)}
      onMouseLeave={(e) => (e.currentTarget.style.background = "transparent")}
    >
      <FileTypeIcon type={file.type} />
      <Text variant="medium" nowrap>
        {rowLabel(file.name)}
      </Text>
    </div>
  );
}

/** Finds a project file by part of its path. */
export function QuickOpenDialog({ projectPath, onDismiss }: { projectPath: string; onDismiss: () => void }) {
  const pfs = useContext(ProjectFsContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { userPreference } = useContext(UserPreferenceContext);
  const [text, setText] = useState("");
  const [files, setFiles] = useState<FileEntry[] | undefined>(undefined);
  const urls = useRef(projectPath + "/" + ProjectLayout.urlConstantsFile);

  useEffect(() => {
    let live = true;
    pfs
      ?.listFilesOfTypes(QUICK_OPEN_TYPES, [projectPath])
      .then(
        (list) =>
          live && setFiles(list.map((f) => (f.path === urls.current ? { ...f, type: FileType.URL_CONSTANTS } : f))),
      )
      .catch(() => live && setFiles([]));
    return () => {
      live = false;
    };
  }, [pfs, projectPath]);

  const matches = useMemo(() => (text === "" || !files ? [] : quickOpenMatches(files, text)), [files, text]);
  const pick = (f: FileEntry) => {
    onFileOpen(f);
    onDismiss();
  };
  const recent = [...(userPreference.openFiles ?? [])].reverse();
  return (
    <DialogFrame title="Quick open" onDismiss={onDismiss} width={500} height={400} testId="quick-open">
      <TextInput autoFocus value={text} onChange={setText} placeHolder="Enter text to search" width="100%" />
      <div style={{ marginTop: 10 }}>
        {text === "" ? (
          <>
            <Text variant="small" codeVariant={CodeColor.grey} block>
              Start typing to search...
            </Text>
            {recent.length > 0 && (
              <div style={{ marginTop: 12 }}>
                <Text variant="smallSemiBold" block>
                  Open files
                </Text>
                {recent.map((f) => (
                  <Row key={f.path + f.name} file={f} onPick={pick} />
                ))}
              </div>
            )}
          </>
        ) : files && matches.length === 0 ? (
          <Text variant="medium" codeVariant={CodeColor.orange}>
            No matching results!!
          </Text>
        ) : (
          matches.map((f) => <Row key={f.path} file={f} onPick={pick} />)
        )}
      </div>
    </DialogFrame>
  );
}
