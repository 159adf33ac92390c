// Where an object is used, file by file, and the delete that asks first when it is used.
import { Dialog, DialogFooter, DialogType } from "@fluentui/react";
import { memo, useEffect, useRef, useState } from "react";
import type { Result } from "../../../../core/result";
import type { UsageFile, Usages } from "../../../../core/usages";
import { Button, ButtonVariant, CollapsibleSection, Spinner, Text } from "../../../../kit";
import { StepRow } from "./StepRow";

const noCommit = () => undefined;

// A search can find a thousand using files: the first ones are drawn at once, the rest a few per
// task, so the dialog shows without waiting for every row.
const FIRST_FILES = 12;
const MORE_FILES = 10;

/** How many of the items are drawn; it grows until all are, and starts again for new items. */
function useGrowingCount(items: readonly unknown[]): number {
  const [state, setState] = useState({ items, count: FIRST_FILES });
  let count = state.count;
  if (state.items !== items) {
    count = FIRST_FILES;
    setState({ items, count });
  }
  const more = count < items.length;
  useEffect(() => {
    if (!more) return;
    const id = setTimeout(() => setState((s) => (s.items === items ? { items, count: s.count + MORE_FILES } : s)));
    return () => clearTimeout(id);
  }, [items, count, more]);
  return Math.min(count, items.length);
}

const UsageFileSection = memo(function UsageFileSection({ file, testType }: { file: UsageFile; testType: string }) {
  return (
    <div style={{ paddingLeft: 12 }}>
      <CollapsibleSection title={<Text variant="medium">{`${file.relativePath} (${file.steps.length} usages)`}</Text>}>
        {file.steps.map((s, i) =>
          s.key === "code" ? (
            <div key={i} data-testid="usage-code-step" style={{ paddingLeft: 12 }}>
              <Text fontType={2} codeVariant="codeGrey">{`${s.index ?? 0}.  <Code block>`}</Text>
            </div>
          ) : (
            <StepRow
              key={i}
              step={s}
              rowIndex={i}
              testType={testType}
              readOnlyMode
              commitStep={noCommit}
              showStepOptions={false}
            />
          ),
        )}
      </CollapsibleSection>
    </div>
  );
});

export function UsagesTree({ files, testType = "web" }: { files: readonly UsageFile[]; testType?: string }) {
  const shown = useGrowingCount(files);
  return (
    <div data-testid="usages-tree">
      <CollapsibleSection title={<Text variant="mediumSemiBold">All Usages</Text>}>
        {files.slice(0, shown).map((f) => (
          <UsageFileSection key={f.path} file={f} testType={testType} />
        ))}
      </CollapsibleSection>
    </div>
  );
}

export interface DeleteWithUsagesDialogProps {
  name: string;
  /** The usage search; a failed search is shown and nothing is deleted. */
  findUsages: () => Promise<Result<Usages>>;
  onDelete: () => void;
  onDismiss: () => void;
  testType?: string;
}

/** Deletes at once when nothing uses the object; otherwise shows the usages first. */
export function DeleteWithUsagesDialog({
  name,
  findUsages,
  onDelete,
  onDismiss,
  testType,
}: DeleteWithUsagesDialogProps) {
  const [state, setState] = useState<
    { kind: "searching" } | { kind: "found"; files: UsageFile[] } | { kind: "failed"; error: string }
  >({ kind: "searching" });
  const done = useRef({ onDelete, onDismiss });
  done.current = { onDelete, onDismiss };
  useEffect(() => {
    let live = true;
    void findUsages().then((r) => {
      if (!live) return;
      if (!r.success) setState({ kind: "failed", error: r.error });
      else if (r.data.files.length === 0) done.current.onDelete();
      else setState({ kind: "found", files: r.data.files });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (state.kind === "searching") {
    return (
      <div data-testid="checking-usages" style={{ padding: 8 }}>
        <Spinner label="Checking usages..." labelPosition="right" />
      </div>
    );
  }
  return (
    <Dialog
      hidden={false}
      onDismiss={onDismiss}
      minWidth={560}
      dialogContentProps={{ type: DialogType.normal, title: `Delete "${name}"` }}
      modalProps={{ isBlocking: true }}
    >
      {state.kind === "failed" ? (
        <Text variant="medium">{state.error}</Text>
      ) : (
        <>
          <Text variant="medium" block>{`Usages of "${name}" is found in ${state.files.length} files`}</Text>
          <div style={{ maxHeight: 360, overflowY: "auto", marginTop: 8 }}>
            <UsagesTree files={state.files} testType={testType} />
          </div>
        </>
      )}
      <DialogFooter>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
        {state.kind === "found" && (
          <Button
            variant={ButtonVariant.primary}
            text="Delete Anyways!"
            onClick={onDelete}
            styles={{ root: { background: "#d13438", borderColor: "#d13438" } }}
          />
        )}
      </DialogFooter>
    </Dialog>
  );
}
