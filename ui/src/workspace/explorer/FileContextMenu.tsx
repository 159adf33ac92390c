// The explorer's menu of one entry: new files and folders, rename, delete, duplicate, reveal.
import { Callout, DirectionalHint } from "@fluentui/react";
import { useContext, useState } from "react";
import { type FileEntry, FileType, FileTypeTable } from "../../core/fileTypes";
import { Button, ButtonVariant, CodeColor, InlineConfirm, Text, TextInput } from "../../kit";
import { ApiImportContext, ProjectFsContext } from "../contexts";
import { analytics } from "../slots";
import { EDITABLE_KINDS, type OpResult, createEntry, deleteEntry, duplicateEntry, renameEntry } from "./treeOps";

export interface FileMenuEvents {
  onCreated: (entry: FileEntry) => void;
  onRenamed: (from: FileEntry, to: FileEntry, warning?: string) => void;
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
      void run(
        () => renameEntry(pfs!, entry, text),
        (r) => events.onRenamed(entry, r.entry, r.warning),
      );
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
        onConfirm={() =>
          void run(
            () => deleteEntry(pfs!, entry),
            () => events.onDeleted(entry),
          )
        }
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
