// What the file menu does to its entry: the operations, and the usage check a rename or delete of a
// file others refer to goes through first.
import { useContext, useRef, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { fileReferenceOf } from "../../core/references";
import type { UsageFile } from "../../core/usages";
import { ProjectContext, ProjectFsContext } from "../contexts";
import type { UsageAction } from "./UsageCheckDialog";
import { type OpResult, checkRename, deleteEntry, findUsages, renameEntry, renameWithUsages } from "./treeOps";

export interface UsageCheck {
  action: UsageAction;
  newName: string;
  checking: boolean;
  skipped: boolean;
  usages: UsageFile[];
  busy: boolean;
  error?: string;
}

export interface FileMenuEvents {
  onCreated: (entry: FileEntry) => void;
  /** `changed`: the other files whose references were rewritten. */
  onRenamed: (from: FileEntry, to: FileEntry, warning?: string, changed?: string[]) => void;
  onDeleted: (entry: FileEntry) => void;
  onDuplicated: (entry: FileEntry, source?: FileEntry) => void;
}

export function useFileMenu(entry: FileEntry, onDismiss: () => void, events: FileMenuEvents) {
  const pfs = useContext(ProjectFsContext);
  const project = useContext(ProjectContext);
  const [check, setCheck] = useState<UsageCheck | undefined>(undefined);
  const search = useRef(0);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  const run = async <T>(op: () => Promise<OpResult<T>>, done: (data: T) => void) => {
    if (!pfs || busy) return;
    setBusy(true);
    const r = await op();
    setBusy(false);
    if (!r.success) return setError(r.error);
    done(r.data);
    onDismiss();
  };

  /** The rename or delete itself, after the usage check (or without one). */
  const perform = async (action: UsageAction, newName: string, updateUsages: boolean) => {
    if (!pfs) return;
    setCheck((c) => c && { ...c, busy: true, error: undefined });
    setBusy(true);
    let error: string | undefined;
    if (action === "rename") {
      const r = updateUsages
        ? await renameWithUsages(pfs, project.path, entry, newName, check?.usages ?? [])
        : await renameEntry(pfs, entry, newName).then((x) =>
            x.success ? { ...x, data: { ...x.data, changed: [] } } : x,
          );
      if (r.success) events.onRenamed(entry, r.data.entry, r.data.warning, r.data.changed);
      else error = r.error;
    } else {
      const r = await deleteEntry(pfs, entry);
      if (r.success) events.onDeleted(entry);
      else error = r.error;
    }
    setBusy(false);
    if (error === undefined) return onDismiss();
    setCheck((c) => (c ? { ...c, busy: false, error } : c));
    setError(error);
  };

  /** Renames and deletes of files others refer to ask first; the rest go ahead at once. */
  const startCheck = async (action: UsageAction, newName: string) => {
    if (!pfs) return;
    if (action === "rename") {
      const checked = await checkRename(pfs, entry, newName);
      if (!checked.success) return setError(checked.error);
    }
    if (!fileReferenceOf(project.path, entry.path, entry.type)) return perform(action, newName, false);
    const token = ++search.current;
    setCheck({ action, newName, checking: true, skipped: false, usages: [], busy: false });
    const found = await findUsages(pfs, project.path, entry);
    if (token !== search.current) return;
    if (!found.success) return setCheck((c) => c && { ...c, checking: false, error: found.error });
    if (found.data.files.length === 0) return perform(action, newName, false);
    setCheck((c) => c && { ...c, checking: false, usages: found.data.files });
  };

  // A skipped or cancelled search must not land its answer afterwards.
  const skipCheck = () => {
    search.current++;
    setCheck((c) => c && { ...c, checking: false, skipped: true });
  };
  const cancelCheck = () => {
    search.current++;
    onDismiss();
  };

  return { pfs, check, error, setError, busy, run, perform, startCheck, skipCheck, cancelCheck };
}
