import { type KeyboardEvent, type ReactElement, memo, useContext, useEffect, useMemo, useRef, useState } from "react";
import { QUICK_OPEN_TYPES, quickOpenIndex, rowLabel } from "../../core/explorer";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { ProjectLayout } from "../../core/project";
import { CodeColor, Text, TextInput, useTheme } from "../../kit";
import { useVirtualRows, virtualRowStyle } from "../../kit/VirtualRows";
import { FileOpenContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { FileTypeIcon } from "../explorer/FileTypeIcon";
import { DialogFrame } from "../../kit/DialogFrame";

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
  selected = false,
}: {
  file: FileEntry;
  onPick: (f: FileEntry) => void;
  top?: number;
  /** The row Enter opens, moved with the arrow keys. */
  selected?: boolean;
}) {
  const palette = useTheme();
  return (
    <div
      role="option"
      aria-selected={selected}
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
        background: selected ? palette.secondaryHover : "transparent",
        ...(top === undefined ? {} : virtualRowStyle(top)),
      }}
      onMouseEnter={(e) => (e.currentTarget.style.background = palette.secondaryHover)}
      onMouseLeave={(e) => (e.currentTarget.style.background = selected ? palette.secondaryHover : "transparent")}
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
  selected,
}: {
  files: FileEntry[];
  /** The text the matches are of; none while the file list is still being read. */
  query?: string;
  onPick: (f: FileEntry) => void;
  selected: number;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: files.length,
    scroller,
    rowHeight: ROW_HEIGHT,
    overscan: 2,
    initialRect: { width: 460, height: LIST_HEIGHT },
  });
  useEffect(() => {
    if (selected < files.length) virtual.scrollToIndex(selected, { align: "auto" });
  }, [virtual, selected, files.length]);
  return (
    <div
      ref={scroller}
      role="listbox"
      data-testid="quick-open-list"
      data-query={query}
      style={{ height: LIST_HEIGHT, overflow: "auto" }}
    >
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {/* Keyed by place: as the text changes, the rows in view take other files instead of being made anew. */}
        {virtual.getVirtualItems().map((item) => (
          <Row
            key={item.index}
            file={files[item.index]}
            onPick={onPick}
            top={item.start}
            selected={item.index === selected}
          />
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
  // The arrow keys move over the rows listed, Enter opens the selected one; a new text selects the first.
  const [selected, setSelected] = useState(0);
  const listed = text === "" ? recent : matches;
  const keys = useRef({ listed, selected });
  keys.current = { listed, selected: Math.min(selected, Math.max(0, listed.length - 1)) };
  const onKey = useMemo(
    () => (e: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const { listed, selected } = keys.current;
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        if (listed.length > 0)
          setSelected(Math.max(0, Math.min(listed.length - 1, selected + (e.key === "ArrowDown" ? 1 : -1))));
      } else if (e.key === "Enter" && listed[selected]) {
        e.preventDefault();
        pick(listed[selected]);
      }
    },
    [pick],
  );
  const onText = useMemo(
    () => (v: string) => {
      setText(v);
      setSelected(0);
    },
    [],
  );
  // The field keeps its own text and is the same element every time: a keystroke renders the matches only.
  const field = useMemo(
    () => (
      <TextInput
        autoFocus
        defaultValue=""
        onChange={onText}
        onKeyDown={onKey}
        placeHolder="Enter text to search"
        width="100%"
      />
    ),
    [onText, onKey],
  );
  const current = keys.current.selected;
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
                {recent.map((f, i) => (
                  <Row key={f.path + f.name} file={f} onPick={pick} selected={i === current} />
                ))}
              </div>
            )}
          </>
        ) : files && matches.length === 0 ? (
          <Text variant="medium" codeVariant={CodeColor.orange}>
            No matching results!!
          </Text>
        ) : (
          <MatchList files={matches} query={search ? text : undefined} onPick={pick} selected={current} />
        )}
      </div>
    </>
  );
}
