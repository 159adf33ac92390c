// The editor area of the active tab: the existence check, the editor of the file's kind and
// the bar for write failures that the editor reports.
import { Suspense, useContext, useEffect, useMemo, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { FileWriteError, fileWriteErrorMessage } from "../../core/projectFs";
import { MessageBar } from "../../kit";
import {
  type FileErrorRecord,
  FileErrorContext,
  ProjectFsContext,
  ReloadVersionContext,
  RunContext,
} from "../contexts";
import { EXISTS_EXEMPT, EditorSpinner, SELF_CREATING, UNPADDED, routeOf } from "../editorRegistry";
import { EditorNotAvailable } from "../slots";

export const EDITOR_TAB_BAR_HEIGHT = 40;

export { EditorSpinner };

/** Shows the editor of `file`; the caller keys it by path so each file gets a fresh editor. */
export function EditorHost({ file }: { file: FileEntry }) {
  const pfs = useContext(ProjectFsContext);
  const { setReloadVersion } = useContext(ReloadVersionContext);
  const { logsHeight } = useContext(RunContext);
  const route = useMemo(() => routeOf(file.type), [file.type]);
  const exempt = EXISTS_EXEMPT.includes(file.type) || route.kind === "unsupported";
  const [exists, setExists] = useState<boolean | undefined>(exempt ? true : undefined);
  const [fileError, setFileError] = useState<FileErrorRecord | undefined>(undefined);

  useEffect(() => {
    if (exempt) return;
    let live = true;
    (pfs ? pfs.exists(file.path) : Promise.resolve(false)).then((e) => live && setExists(e));
    return () => {
      live = false;
    };
  }, [exempt, file.path, pfs]);

  const errorValue = useMemo(() => ({ fileError, setFileError }), [fileError]);

  let body;
  if (route.kind === "unsupported") {
    body = (
      <MessageBar type="error" noBg>
        {route.message}
      </MessageBar>
    );
  } else if (exists === false && !SELF_CREATING.includes(file.type)) {
    body = (
      <MessageBar type="error" noBg>
        This file is no longer present!
      </MessageBar>
    );
  } else if (route.kind === "notLanded") {
    body =
      exists === undefined ? (
        <EditorSpinner />
      ) : (
        <EditorNotAvailable name={`The editor of this file (${route.editorName})`} />
      );
  } else {
    // The editor starts reading while the check is out, hidden under the spinner: the two trips
    // to the disk overlap. A missing file drops it unseen (its reader fails, so it writes nothing).
    const Editor = route.row.component;
    body = (
      <>
        {exists === undefined && <EditorSpinner />}
        <div data-testid="editor-host-body" style={{ display: exists === undefined ? "none" : "contents" }}>
          <Suspense fallback={<EditorSpinner />}>
            <Editor file={file} />
          </Suspense>
        </div>
      </>
    );
  }

  const bar =
    fileError && fileWriteErrorMessage(fileError.errorCode ?? FileWriteError.UNKNOWN, fileError.filePath ?? file.path);
  const padded = !UNPADDED.includes(file.type);
  return (
    <FileErrorContext.Provider value={errorValue}>
      <div
        data-testid="editor-host"
        data-path={file.path}
        style={{
          width: "100%",
          height: `calc(100% - ${EDITOR_TAB_BAR_HEIGHT}px - ${logsHeight}px)`,
          overflow: "auto",
          boxSizing: "border-box",
          padding: padded ? "16px 16px 0 16px" : 0,
          position: "relative",
        }}
      >
        {bar && (
          <div data-testid="file-write-error" style={{ position: "sticky", top: 0, zIndex: 10, marginBottom: 8 }}>
            <MessageBar
              type={bar.severity}
              onDismiss={() => {
                setFileError(undefined);
                setReloadVersion((v) => v + 1);
              }}
            >
              {bar.message}
            </MessageBar>
          </div>
        )}
        {body}
      </div>
    </FileErrorContext.Provider>
  );
}
