import { useVirtualizer } from "@tanstack/react-virtual";
import { type ReactElement, memo, useContext, useEffect, useMemo, useRef, useState } from "react";
import { QUICK_OPEN_TYPES, quickOpenIndex, rowLabel } from "../../core/explorer";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { ProjectLayout } from "../../core/project";
import { CodeColor, Text, TextInput, useTheme } from "../../kit";
import { FileOpenContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { FileTypeIcon } from "../explorer/FileTypeIcon";
import { DialogFrame } from "./DialogFrame";

const ROW_HEIGHT = 30;
const LIST_HEIGHT = 290;

// One icon element per kind: a row showing another file of the same kind leaves its icon as it is.
const icons = new Map<FileType, ReactElement>();
function iconOf(type: FileType): ReactElement {
  let icon = icons.get(type);
  if (!icon) icons.set(type, (icon = <FileTypeIcon type={type} />));
  return icon;
}

const Row = memo(function Row({
  file,
  onPick,
  top,
}: {
  file: FileEntry;
  onPick: (f: FileEntry) => void;
  top?: number;
}) {
  const palette = useTheme();
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="quick-open-row"
      onClick={() => onPick(file)}
      onKeyDown={(e) => e.key === "Enter" && onPick(file)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        padding: "0 6px",
        height: ROW_HEIGHT,
        boxSizing: "border-box",
        borderRadius: 4,
        cursor: "pointer",
        ...(top === undefined ? {} : { position: "absolute", left: 0, right: 0, transform: `translateY(${top}px)` }),
      }}
      onMouseEnter={(e) => (e.currentTarget.style.background = palette.secondaryHover)}
      onMouseLeave={(e) => (e.currentTarget.style.background = "transparent")}
    >
      {iconOf(file.type)}
      <Text variant="medium" nowrap>
        {rowLabel(file.name)}
      </Text>
    </div>
  );
});

/** Only the rows in view are mounted: a short text matches hundreds of files. */
function MatchList({
  files,
  query,
  onPick,
}: {
  files: FileEntry[];
  /** The text the matches are of; none while the file list is still being read. */
  query?: string;
  onPick: (f: FileEntry) => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    count: files.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 2,
    initialRect: { width: 460, height: LIST_HEIGHT },
  });
  return (
    <div
      ref={scroller}
      data-testid="quick-open-list"
      data-query={query}
      style={{ height: LIST_HEIGHT, overflow: "auto" }}
    >
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {/* Keyed by place: as the text changes, the rows in view take other files instead of being made anew. */}
        {virtual.getVirtualItems().map((item) => (
          <Row key={item.index} file={files[item.index]} onPick={onPick} top={item.start} />
        ))}
      </div>
    </div>
  );
}

/** Finds a project file by part of its path. */
export function QuickOpenDialog({ projectPath, onDismiss }: { projectPath: string; onDismiss: () => void }) {
  return (
    <DialogFrame title="Quick open" onDismiss={onDismiss} width={500} height={400} testId="quick-open">
      <QuickOpenBody projectPath={projectPath} onDismiss={onDismiss} />
    </DialogFrame>
  );
}

/** The field and the matches: a keystroke renders only these, never the dialog around them. */
function QuickOpenBody({ projectPath, onDismiss }: { projectPath: string; onDismiss: () => void }) {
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

  const search = useMemo(() => (files ? quickOpenIndex(files) : undefined), [files]);
  const matches = useMemo(() => (text === "" || !search ? [] : search(text)), [search, text]);
  const picked = useRef({ onFileOpen, onDismiss });
  picked.current = { onFileOpen, onDismiss };
  const pick = useMemo(
    () => (f: FileEntry) => {
      picked.current.onFileOpen(f);
      picked.current.onDismiss();
    },
    [],
  );
  const recent = [...(userPreference.openFiles ?? [])].reverse();
  // The field keeps its own text and is the same element every time: a keystroke renders the matches only.
  const field = useMemo(
    () => <TextInput autoFocus defaultValue="" onChange={setText} placeHolder="Enter text to search" width="100%" />,
    [],
  );
  return (
    <>
      {field}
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
          <MatchList files={matches} query={search ? text : undefined} onPick={pick} />
        )}
      </div>
    </>
  );
}
