// The explorer's menu of one entry: new files and folders, rename, delete, duplicate, reveal.
import { Callout, DirectionalHint } from "@fluentui/react";
import { Suspense, lazy, useContext, useRef, useState } from "react";
import { type FileEntry, FileType, FileTypeTable } from "../../core/fileTypes";
import { fileReferenceOf } from "../../core/references";
import type { UsageFile } from "../../core/usages";
import { Button, ButtonVariant, CodeColor, InlineConfirm, Text, TextInput } from "../../kit";
import { ApiImportContext, ProjectContext, ProjectFsContext } from "../contexts";
import { analytics } from "../slots";
import type { UsageAction } from "./UsageCheckDialog";
import {
  EDITABLE_KINDS,
  type OpResult,
  checkRename,
  createEntry,
  deleteEntry,
  duplicateEntry,
  findUsages,
  renameEntry,
  renameWithUsages,
} from "./treeOps";

const UsageCheckDialog = lazy(() => import("./UsageCheckDialog"));

interface UsageCheck {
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

type Mode = { kind: "menu" } | { kind: "new"; type: FileType } | { kind: "rename" } | { kind: "delete" };

const stemOf = (entry: FileEntry) => {
  const ext = entry.type === FileType.DIR || entry.type === FileType.UNKNOWN ? "" : FileTypeTable[entry.type].extension;
  return ext && entry.name.endsWith(ext) ? entry.name.slice(0, -ext.length) : entry.name;
};

export function FileContextMenu({
  target,
  entry,
  allowedTypes,
  editAll,
  onDismiss,
  events,
  startWith,
}: {
  target: HTMLElement;
  entry: FileEntry;
  allowedTypes: readonly FileType[];
  editAll?: boolean;
  onDismiss: () => void;
  events: FileMenuEvents;
  startWith?: Mode;
}) {
  const pfs = useContext(ProjectFsContext);
  const project = useContext(ProjectContext);
  const [check, setCheck] = useState<UsageCheck | undefined>(undefined);
  const search = useRef(0);
  const { setIsModalOpen: openApiImport } = useContext(ApiImportContext);
  const [mode, setMode] = useState<Mode>(startWith ?? { kind: "menu" });
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const isDir = entry.type === FileType.DIR;
  const editable = editAll || EDITABLE_KINDS.includes(entry.type);

  const run = async <T,>(op: () => Promise<OpResult<T>>, done: (data: T) => void) => {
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

  const commit = () => {
    if (mode.kind === "new") {
      if (text.trim() === "") return onDismiss();
      const type = mode.type;
      void run(
        () => createEntry(pfs!, entry.path, text, type),
        (created) => {
          if (type !== FileType.DIR)
            analytics.trackEvent(`new_${FileTypeTable[type].label}_added`, { fileType: FileTypeTable[type].label });
          events.onCreated(created);
        },
      );
    } else if (mode.kind === "rename") {
      if (text.trim() === "" || text === stemOf(entry)) return onDismiss();
      if (!busy && !check) void startCheck("rename", text);
    }
  };

  const field = (placeholder: string) => (
    <div style={{ width: 260 }}>
      <TextInput
        autoFocus
        value={text}
        onChange={(v) => {
          setText(v);
          setError("");
        }}
        onBlur={() => commit()}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
          if (e.key === "Escape") onDismiss();
        }}
        placeHolder={placeholder}
        error={error}
      />
    </div>
  );

  let body;
  if (mode.kind === "new") body = field(`New ${FileTypeTable[mode.type].label} name`);
  else if (mode.kind === "rename") body = field(stemOf(entry));
  else if (mode.kind === "delete")
    body = (
      <InlineConfirm
        message="Delete can't be undone!!"
        actionLabel="Delete File"
        onConfirm={() => !busy && !check && void startCheck("delete", "")}
        onDismiss={() => !busy && onDismiss()}
      />
    );
  else
    body = (
      <div style={{ display: "flex", flexDirection: "column" }}>
        {isDir &&
          allowedTypes
            .filter((t) => t !== FileType.DIR)
            .map((t) => (
              <Button
                key={t}
                variant={ButtonVariant.action}
                text={`New ${FileTypeTable[t].label}`}
                onClick={() => setMode({ kind: "new", type: t })}
              />
            ))}
        {isDir && (
          <Button
            variant={ButtonVariant.action}
            text="New Folder"
            onClick={() => setMode({ kind: "new", type: FileType.DIR })}
          />
        )}
        {editable && (
          <>
            <Button
              variant={ButtonVariant.action}
              text="Rename"
              onClick={() => {
                setText(stemOf(entry));
                setMode({ kind: "rename" });
              }}
            />
            <Button variant={ButtonVariant.action} text="Delete" onClick={() => setMode({ kind: "delete" })} />
            {!isDir && (
              <Button
                variant={ButtonVariant.action}
                text="Duplicate"
                onClick={() =>
                  void run(
                    () => duplicateEntry(pfs!, entry),
                    (copy) => events.onDuplicated(copy, entry),
                  )
                }
              />
            )}
          </>
        )}
        <Button
          variant={ButtonVariant.action}
          text="Show in explorer"
          onClick={() =>
            void (
              isDir
                ? (pfs?.env.openPath?.(entry.path) ?? Promise.resolve())
                : (pfs?.revealInFileManager(entry.path) ?? Promise.resolve())
            )
              .catch(() => undefined)
              .finally(onDismiss)
          }
        />
        {isDir && allowedTypes.includes(FileType.APIS) && (
          <Button
            variant={ButtonVariant.action}
            text="AI Import"
            onClick={() => {
              openApiImport(true);
              onDismiss();
            }}
          />
        )}
      </div>
    );

  if (check) {
    const cancel = () => {
      search.current++;
      onDismiss();
    };
    return (
      <Suspense fallback={null}>
        <UsageCheckDialog
          name={entry.name.split(".vqmx").join("")}
          action={check.action}
          usages={check.usages}
          checking={check.checking}
          skipped={check.skipped}
          busy={check.busy}
          error={check.error}
          onSkip={() => {
            search.current++;
            setCheck((c) => c && { ...c, checking: false, skipped: true });
          }}
          onCancel={cancel}
          onAnyways={() => void perform(check.action, check.newName, false)}
          onUpdateAndRename={() => void perform("rename", check.newName, true)}
        />
      </Suspense>
    );
  }

  return (
    <Callout
      target={target}
      directionalHint={DirectionalHint.bottomLeftEdge}
      isBeakVisible={false}
      onDismiss={onDismiss}
      setInitialFocus
    >
      <div data-testid="file-context-menu" style={{ padding: 6, minWidth: 160 }}>
        {body}
        {error && mode.kind !== "new" && mode.kind !== "rename" && (
          <Text variant="small" codeVariant={CodeColor.red} block>
            {error}
          </Text>
        )}
      </div>
    </Callout>
  );
}
