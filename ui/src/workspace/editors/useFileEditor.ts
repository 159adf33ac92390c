// The editing contract as one hook: every editor and editor slot reads and writes through it.
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { type ChangeOutcome, type EditSnapshot, FileEditSession } from "../../core/fileEditing";
import type { FileEntry } from "../../core/fileTypes";
import { track } from "../../core/pendingEdits";
import type { ProjectFs, ReadResult, WriteResult } from "../../core/projectFs";
import { FileErrorContext, ProjectFsContext } from "../contexts";

export interface FileEditorOptions<T> {
  file: FileEntry;
  /** The editor's own reader; a failure blocks writes until a reload reads the file. */
  read: (pfs: ProjectFs, file: FileEntry) => Promise<ReadResult<T>>;
  /** Writes the whole file. */
  write: (pfs: ProjectFs, file: FileEntry, content: T) => Promise<WriteResult>;
  equal?: (a: T, b: T) => boolean;
}

export interface FileEditor<T> extends EditSnapshot<T> {
  change: (next: T | ((current: T) => T)) => Promise<ChangeOutcome>;
  reload: () => void;
}

export function useFileEditor<T>({ file, read, write, equal }: FileEditorOptions<T>): FileEditor<T> {
  const pfs = useContext(ProjectFsContext);
  const { setFileError } = useContext(FileErrorContext);
  // The latest reader and writer, so callers may pass inline functions.
  const io = useRef({ read, write, setFileError });
  io.current = { read, write, setFileError };
  const [session, setSession] = useState<FileEditSession<T> | undefined>(undefined);
  const [snapshot, setSnapshot] = useState<EditSnapshot<T>>({ status: "loading", content: undefined, writing: false });

  useEffect(() => {
    if (!pfs) {
      setSnapshot({ status: "error", content: undefined, error: "No project is open.", writing: false });
      return;
    }
    const s = new FileEditSession<T>({
      read: () => io.current.read(pfs, file),
      write: (content) => io.current.write(pfs, file, content),
      equal,
      onWriteError: (r) => io.current.setFileError({ errorCode: r.errorCode, filePath: r.path || file.path }),
    });
    const off = s.subscribe(setSnapshot);
    setSession(s);
    setSnapshot(s.current);
    void s.load();
    return () => {
      off();
    };
    // One session per file; `equal` is taken once.
  }, [pfs, file.path, file.type]);

  const change = useCallback(
    // Tracked: closing the window or Ctrl+S waits for the write.
    (next: T | ((current: T) => T)) =>
      session ? track(session.change(next)) : Promise.resolve<ChangeOutcome>("refused"),
    [session],
  );
  const reload = useCallback(() => void session?.load(), [session]);
  return { ...snapshot, change, reload };
}
