// The diff of a status entry (working tree against index, index against HEAD), of a file between
// two branches, or the conflict editor of a conflict entry.
import { useVirtualRows } from "../kit/VirtualRows";
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { FileType, type FileType as FileTypeValue, fileTypeOfPath } from "../core/fileTypes";
import { filePathOf, sideOf } from "../core/git";
import { type DiffRow, alignDiff, lineDiff, splitConflictMarkers } from "../core/gitDiff";
import { Button, ButtonVariant, Spinner, Text, useTheme } from "../kit";
import { readTextFile } from "../platform/fs";
import { FileOpenContext, useProject } from "../workspace";
import ConflictEditor from "./ConflictEditor";
import type { GitDiffFile } from "./diffFile";
import { GitAlert } from "./GitAlert";
import { useGit } from "./GitContext";
import { KindMergeView } from "./merge/KindViews";
import { useMergeTree } from "./merge/useMergeTree";
import { lastComponent } from "../core/fileSystem";

export const UNREADABLE_SIDE =
  "File seems to have been edited outside of Kestrion application. Please edit it in text mode.";

type Content =
  | { kind: "loading" }
  | { kind: "error" }
  | { kind: "diff"; lhs: string; rhs: string }
  | { kind: "conflict"; text: string; lhs: string; rhs: string; conflicts: number };

export default function GitDiffView({
  file,
  base,
  head,
  branchDiff,
}: {
  file: GitDiffFile;
  base?: string;
  head?: string;
  branchDiff?: boolean;
}) {
  const git = useGit();
  const { onFileOpen } = useContext(FileOpenContext);
  const { service, gitMetadata } = git;
  const [content, setContent] = useState<Content>({ kind: "loading" });
  const side = branchDiff ? undefined : sideOf(file);

  useEffect(() => {
    let live = true;
    const set = (c: Content) => live && setContent(c);
    void (async () => {
      if (branchDiff) return set({ kind: "diff", lhs: base ?? "", rhs: head ?? "" });
      if (!side) return set({ kind: "error" });
      const rel = String(file.relativePath ?? "");
      const repo = gitMetadata.repoPath;
      if (side === "C") {
        try {
          const text = await readTextFile(filePathOf(file));
          const split = splitConflictMarkers(text);
          return set({ kind: "conflict", text, ...split });
        } catch {
          return set({ kind: "error" });
        }
      }
      const [left, right] =
        side === "I"
          ? await Promise.all([service.gitShow(repo, rel, "H"), service.gitShow(repo, rel, "I")])
          : await Promise.all([service.gitShow(repo, rel, "I"), service.gitShow(repo, filePathOf(file), "W")]);
      if (left.code !== 0 || right.code !== 0) return set({ kind: "error" });
      set({ kind: "diff", lhs: left.data?.fileContent ?? "", rhs: right.data?.fileContent ?? "" });
    })();
    return () => {
      live = false;
    };
    // Every change seen (a new metadata record, even within the same second) re-reads the sides.
  }, [file, base, head, branchDiff, side, service, gitMetadata]);

  const realPath = filePathOf(file);
  const editFile = () => {
    const format = file.fileFormat ?? fileTypeOfPath(realPath);
    const type = format === FileType.TEST_CASE ? FileType.WEB_TEST_CASE : format;
    onFileOpen({ name: lastComponent(realPath), path: realPath, type });
  };

  if (content.kind === "loading")
    return (
      <div style={{ padding: 24 }}>
        <Spinner label="Loading..." />
      </div>
    );
  if (content.kind === "error") return <ErrorState />;
  const type = file.fileFormat ?? fileTypeOfPath(realPath);
  if (content.kind === "conflict")
    return (
      <ConflictFile file={file} type={type} path={realPath} text={content.text} lhs={content.lhs} rhs={content.rhs} />
    );
  return (
    <div data-testid="git-diff-view" style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0 }}>
      {!branchDiff && (
        <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 12px" }}>
          <Text variant="medium" style={{ flex: 1 }}>
            {String(file.name ?? "")}
          </Text>
          <Button variant={ButtonVariant.secondary} text="Edit File" onClick={editFile} />
        </div>
      )}
      <StructuralDiff
        type={type}
        path={realPath}
        lhs={content.lhs}
        rhs={content.rhs}
        leftTitle={branchDiff ? "Base" : side === "I" ? "HEAD" : "Index"}
        rightTitle={branchDiff ? "Head" : side === "I" ? "Index" : "Working Tree"}
      />
    </div>
  );
}

/** Both sides of a conflict read by the file's kind; a side that does not read leaves the text editor. */
function ConflictFile({
  file,
  type,
  path,
  text,
  lhs,
  rhs,
}: {
  file: GitDiffFile;
  type: FileTypeValue;
  path: string;
  text: string;
  lhs: string;
  rhs: string;
}) {
  const git = useGit();
  const project = useProject();
  const sides = useMemo(() => ({ lhs, rhs }), [lhs, rhs]);
  const merge = useMergeTree(type, path, project.path, sides);
  const unreadable = merge.state === "unreadable";
  useEffect(() => {
    if (unreadable) git.notify({ type: "error", title: UNREADABLE_SIDE });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unreadable]);
  return (
    <div style={{ height: "100%" }}>
      <ConflictEditor file={file} text={text} merge={merge} />
    </div>
  );
}

/** The read-only side-by-side view of the file's kind, or the two-pane line diff for other kinds. */
function StructuralDiff({
  type,
  path,
  lhs,
  rhs,
  leftTitle,
  rightTitle,
}: {
  type: FileTypeValue;
  path: string;
  lhs: string;
  rhs: string;
  leftTitle: string;
  rightTitle: string;
}) {
  const project = useProject();
  const sides = useMemo(() => ({ lhs, rhs }), [lhs, rhs]);
  const merge = useMergeTree(type, path, project.path, sides);
  if (merge.state === "loading")
    return (
      <div style={{ padding: 24 }}>
        <Spinner label="Loading..." />
      </div>
    );
  if (merge.state === "ready" && merge.view !== "text")
    return (
      <div
        data-testid="git-structural-diff"
        style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}
      >
        <KindMergeView
          view={merge.view}
          tree={merge.tree}
          fileName={lastComponent(path)}
          titles={[leftTitle, rightTitle]}
        />
      </div>
    );
  return <TwoPaneDiff lhs={lhs} rhs={rhs} leftTitle={leftTitle} rightTitle={rightTitle} />;
}

function ErrorState() {
  const [open, setOpen] = useState(true);
  return (
    <div style={{ padding: 24 }}>
      <Text variant="medium" codeVariant="codeGrey">
        Unknown Error
      </Text>
      {open && <GitAlert text="Unknown Error" onClose={() => setOpen(false)} />}
    </div>
  );
}

const ROW = 20;

/** Read-only two-pane view over the line diff: removed lines red on the left, added green on the right. */
export function TwoPaneDiff({
  lhs,
  rhs,
  leftTitle,
  rightTitle,
}: {
  lhs: string;
  rhs: string;
  leftTitle: string;
  rightTitle: string;
}) {
  const palette = useTheme();
  const rows: DiffRow[] = useMemo(() => alignDiff(lineDiff(lhs, rhs)), [lhs, rhs]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: ROW,
    overscan: 30,
  });
  const cell = (line: DiffRow["left"], tint: string) => (
    <div
      style={{
        flex: 1,
        minWidth: 0,
        display: "flex",
        background: line ? (line.mark === "U" ? undefined : tint) : palette.neutralLighter,
        height: ROW,
      }}
    >
      <span
        style={{
          width: 42,
          textAlign: "right",
          paddingRight: 8,
          color: palette.neutralTertiary,
          flexShrink: 0,
          userSelect: "none",
        }}
      >
        {line?.no ?? ""}
      </span>
      <span style={{ whiteSpace: "pre", overflow: "hidden", textOverflow: "ellipsis" }}>{line?.text ?? ""}</span>
    </div>
  );
  return (
    <div
      data-testid="git-two-pane"
      style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: "monospace", fontSize: 12 }}
    >
      <div style={{ display: "flex", borderBottom: `1px solid ${palette.lineGrey}`, fontFamily: "inherit" }}>
        <div style={{ flex: 1, padding: "4px 8px", fontWeight: 600 }}>{leftTitle}</div>
        <div style={{ flex: 1, padding: "4px 8px", fontWeight: 600, borderLeft: `1px solid ${palette.lineGrey}` }}>
          {rightTitle}
        </div>
      </div>
      <div ref={scroller} style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
          {virtual.getVirtualItems().map((v) => {
            const row = rows[v.index];
            return (
              <div
                key={v.index}
                data-testid="git-diff-row"
                data-marks={`${row.left?.mark ?? "-"}${row.right?.mark ?? "-"}`}
                style={{ position: "absolute", top: v.start, left: 0, right: 0, display: "flex" }}
              >
                {cell(row.left, "rgba(248, 81, 73, 0.18)")}
                <div style={{ width: 1, background: palette.lineGrey }} />
                {cell(row.right, "rgba(63, 185, 80, 0.18)")}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
