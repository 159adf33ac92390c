// Renaming an element: its usages first, then every other using file rewritten (all or none),
// then the element itself; the page's own functions follow in the page editor's save.
import { useContext, useEffect, useState } from "react";
import { relativePath } from "../../../core/fileSystem";
import { FileWriteError } from "../../../core/projectFs";
import { renameReferences } from "../../../core/references";
import { validateName } from "../../../core/nameCheck";
import type { UsageFile } from "../../../core/usages";
import { Button, ButtonVariant, CodeColor, MessageBar, Spinner, Text, TextInput } from "../../../kit";
import { FileErrorContext } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";
import { UsagesTree } from "../testCase/steps";
import { usePageEditor } from "./pageServices";

export type DuplicateCheck = (name: string) => { duplicate: boolean; reason?: string };

type Phase =
  | { kind: "checking" }
  | { kind: "ready"; files: UsageFile[] }
  | { kind: "failed"; error: string }
  | { kind: "updating"; files: UsageFile[] };

export function RenameElementDialog({
  name,
  checkDuplicate,
  onRename,
  onDismiss,
}: {
  name: string;
  checkDuplicate: DuplicateCheck;
  /** Gives the element (and its secondary variant) the new name. */
  onRename: (newName: string) => void | Promise<void>;
  onDismiss: () => void;
}) {
  const services = usePageEditor();
  const { setFileError } = useContext(FileErrorContext);
  const [phase, setPhase] = useState<Phase>({ kind: "checking" });
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const [updateError, setUpdateError] = useState("");
  const display = services?.displayNameOf(name) ?? name;

  useEffect(() => {
    let live = true;
    if (!services) {
      setPhase({ kind: "ready", files: [] });
      return;
    }
    void services.findElementUsages(name).then((r) => {
      if (!live) return;
      setPhase(r.success ? { kind: "ready", files: r.data.files } : { kind: "failed", error: r.error });
    });
    return () => {
      live = false;
    };
  }, [name, services]);

  const files = phase.kind === "ready" || phase.kind === "updating" ? phase.files : [];
  const hasUsages = files.length > 0;
  const check = (value: string) => {
    const v = validateName(value, "Element");
    setError(v.error ? v.reason || "Not a valid name!" : "");
  };

  const rename = async () => {
    if (text === "") return setError("Not a vaid name");
    const v = validateName(text, "Element");
    if (v.error) return setError(v.reason || "Not a valid name!");
    const dup = checkDuplicate(text);
    if (dup.duplicate) return setError(dup.reason || "Error checking duplicates!");
    setUpdateError("");
    const others = files.filter((f) => f.path !== services?.file.path);
    if (others.length > 0 && services) {
      setPhase({ kind: "updating", files });
      const r = await renameReferences(services.files.pfs, services.projectDir, others, {
        scope: "page",
        from: display,
        to: services.displayNameOf(text),
        prefix: false,
      });
      if (!r.success) {
        // Nothing was renamed (written files got their old text back), so the element keeps its name.
        setFileError({ errorCode: FileWriteError.UNKNOWN, filePath: r.paths.join(", ") });
        setPhase({ kind: "ready", files });
        setUpdateError(
          `Failed to update element usages in ${r.paths.map((p) => relativePath(p, services.projectDir) ?? p).join(", ")}` +
            (r.restored ? "" : " (some files could not be put back)"),
        );
        return;
      }
    }
    await onRename(text);
    onDismiss();
  };

  return (
    <DialogFrame title={`Rename Element "${name}"`} onDismiss={onDismiss} width={620} testId="rename-element-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        {phase.kind === "checking" && <Spinner label="Checking element usages..." labelPosition="right" />}
        {phase.kind === "failed" && <MessageBar type="error">{phase.error}</MessageBar>}
        {updateError && <MessageBar type="error">{updateError}</MessageBar>}
        {(phase.kind === "ready" || phase.kind === "updating") &&
          (hasUsages ? (
            <div>
              <Text variant="medium" block>
                {`Usages of the element "${display}" is found in ${files.length} files`}
              </Text>
              <div style={{ maxHeight: 260, overflowY: "auto", marginTop: 6 }}>
                <UsagesTree files={files} testType={services?.testType} />
              </div>
            </div>
          ) : (
            <Text variant="medium">{`No usage of the element "${display}" is found`}</Text>
          ))}
        <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
          <Text variant="smallSemiBold">New name:</Text>
          <TextInput
            value={text}
            autoFocus
            placeHolder="Enter element name"
            onChange={(v) => {
              setText(v);
              if (error) setError("");
            }}
            onBlur={check}
            onKeyDown={(e) => e.key === "Enter" && void rename()}
            error={error}
          />
        </div>
        <Text variant="small" codeVariant={CodeColor.grey}>
          Element usage within page functions will be updated automatically
        </Text>
        <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 10 }}>
          {phase.kind === "updating" && <Spinner label="Updating element usages..." labelPosition="right" />}
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button
            variant={ButtonVariant.primary}
            text={hasUsages ? "Update Usages and Rename Element" : "Rename Element"}
            disabled={phase.kind === "checking" || phase.kind === "updating" || error !== ""}
            onClick={() => void rename()}
          />
        </div>
      </div>
    </DialogFrame>
  );
}
