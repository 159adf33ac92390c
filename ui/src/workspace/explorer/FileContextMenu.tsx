// The explorer's menu of one entry: new files and folders, rename, delete, duplicate, reveal.
import { Callout, DirectionalHint } from "@fluentui/react";
import { Suspense, lazy, useContext, useRef, useState } from "react";
import { type FileEntry, FileType, FileTypeTable } from "../../core/fileTypes";
import { Button, ButtonVariant, CodeColor, InlineConfirm, Text, TextInput } from "../../kit";
import { ApiImportContext, ProjectFsContext } from "../contexts";
import { analytics } from "../slots";
import { EDITABLE_KINDS, createEntry, duplicateEntry } from "./treeOps";
import { type FileMenuEvents, type UsageCheck, useFileMenu } from "./useFileMenu";

export type { FileMenuEvents };

const UsageCheckDialog = lazy(() => import("./UsageCheckDialog"));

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
  const { pfs, check, error, setError, busy, run, perform, startCheck, skipCheck, cancelCheck } = useFileMenu(
    entry,
    onDismiss,
    events,
  );
  const confirmed = useRef(false);
  const [mode, setMode] = useState<Mode>(startWith ?? { kind: "menu" });
  const [text, setText] = useState("");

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
        onConfirm={() => {
          confirmed.current = true;
          if (!busy && !check) void startCheck("delete", "");
        }}
        // The confirm dismisses itself right after confirming; the menu stays for the check.
        onDismiss={() => !busy && !confirmed.current && onDismiss()}
      />
    );
  else
    body = (
      <FileMenuItems
        entry={entry}
        allowedTypes={allowedTypes}
        editable={editAll || EDITABLE_KINDS.includes(entry.type)}
        onMode={setMode}
        onRename={() => {
          setText(stemOf(entry));
          setMode({ kind: "rename" });
        }}
        onDuplicate={() =>
          void run(
            () => duplicateEntry(pfs!, entry),
            (copy) => events.onDuplicated(copy, entry),
          )
        }
        onDismiss={onDismiss}
      />
    );

  if (check)
    return (
      <UsageCheckView
        entry={entry}
        check={check}
        onSkip={skipCheck}
        onCancel={cancelCheck}
        onAnyways={() => void perform(check.action, check.newName, false)}
        onUpdateAndRename={() => void perform("rename", check.newName, true)}
      />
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

/** The menu's list of actions, before one of them is chosen. */
function FileMenuItems({
  entry,
  allowedTypes,
  editable,
  onMode,
  onRename,
  onDuplicate,
  onDismiss,
}: {
  entry: FileEntry;
  allowedTypes: readonly FileType[];
  editable: boolean;
  onMode: (mode: Mode) => void;
  onRename: () => void;
  onDuplicate: () => void;
  onDismiss: () => void;
}) {
  const pfs = useContext(ProjectFsContext);
  const { setIsModalOpen: openApiImport } = useContext(ApiImportContext);
  const isDir = entry.type === FileType.DIR;
  return (
    <div style={{ display: "flex", flexDirection: "column" }}>
      {isDir &&
        allowedTypes
          .filter((t) => t !== FileType.DIR)
          .map((t) => (
            <Button
              key={t}
              variant={ButtonVariant.action}
              text={`New ${FileTypeTable[t].label}`}
              onClick={() => onMode({ kind: "new", type: t })}
            />
          ))}
      {isDir && (
        <Button
          variant={ButtonVariant.action}
          text="New Folder"
          onClick={() => onMode({ kind: "new", type: FileType.DIR })}
        />
      )}
      {editable && (
        <>
          <Button variant={ButtonVariant.action} text="Rename" onClick={onRename} />
          <Button variant={ButtonVariant.action} text="Delete" onClick={() => onMode({ kind: "delete" })} />
          {!isDir && <Button variant={ButtonVariant.action} text="Duplicate" onClick={onDuplicate} />}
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
}

function UsageCheckView({
  entry,
  check,
  onSkip,
  onCancel,
  onAnyways,
  onUpdateAndRename,
}: {
  entry: FileEntry;
  check: UsageCheck;
  onSkip: () => void;
  onCancel: () => void;
  onAnyways: () => void;
  onUpdateAndRename: () => void;
}) {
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
        onSkip={onSkip}
        onCancel={onCancel}
        onAnyways={onAnyways}
        onUpdateAndRename={onUpdateAndRename}
      />
    </Suspense>
  );
}
