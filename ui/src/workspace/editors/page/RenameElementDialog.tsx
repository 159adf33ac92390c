// Renaming an element: its usages first, then the tests rewritten, then the element itself.
import { useContext, useEffect, useState } from "react";
import { FileWriteError } from "../../../core/projectFs";
import { validateName } from "../../../core/stepChecks";
import { type UsageFile, renameElementInTests } from "../../../core/usages";
import { Button, ButtonVariant, CodeColor, MessageBar, Spinner, Text, TextInput } from "../../../kit";
import { FileErrorContext } from "../../contexts";
import { DialogFrame } from "../../main/DialogFrame";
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
    if (hasUsages && services) {
      setPhase({ kind: "updating", files });
      const outcome = await renameElementInTests(
        services.files.pfs,
        services.projectDir,
        files,
        display,
        services.displayNameOf(text),
      );
      const failed = outcome.filter((o) => o.error).map((o) => o.path);
      if (failed.length > 0) setFileError({ errorCode: FileWriteError.UNKNOWN, filePath: failed.join(", ") });
    }
    await onRename(text);
    onDismiss();
  };

  return (
    <DialogFrame title={`Rename Element "${name}"`} onDismiss={onDismiss} width={620} testId="rename-element-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        {phase.kind === "checking" && <Spinner label="Checking element usages..." labelPosition="right" />}
        {phase.kind === "failed" && <MessageBar type="error">{phase.error}</MessageBar>}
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
