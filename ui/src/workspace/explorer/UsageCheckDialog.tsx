// The usage check before a rename or delete: who refers to the file, and what to do about it.
import type { UsageFile } from "../../core/usages";
import { Button, ButtonVariant, CodeColor, Link, Spinner, Text } from "../../kit";
import { UsagesTree } from "../editors/testCase/steps/UsagesTree";
import { DialogFrame } from "../../kit/DialogFrame";

export type UsageAction = "rename" | "delete";

export interface UsageCheckDialogProps {
  /** The file's name as the explorer shows it. */
  name: string;
  action: UsageAction;
  usages: readonly UsageFile[];
  checking: boolean;
  skipAllowed?: boolean;
  /** The search was skipped: the plain operation is all that is offered. */
  skipped?: boolean;
  busy?: boolean;
  error?: string;
  testType?: string;
  onSkip: () => void;
  onCancel: () => void;
  /** "Rename anyways" / "Delete anyways!": the plain operation. */
  onAnyways: () => void;
  /** "Update usages and rename"; offered for a rename whose usages were found. */
  onUpdateAndRename?: () => void;
}

export function usageTitle(name: string, checking: boolean, usages: readonly UsageFile[]): string {
  if (checking) return `Usages of ${name}`;
  const steps = usages.reduce((n, f) => n + f.steps.length, 0);
  return `${name} file has ${steps} usages in ${usages.length} files`;
}

export function UsageCheckDialog(props: UsageCheckDialogProps) {
  const { name, action, usages, checking, skipAllowed = true, skipped, busy, error, testType } = props;
  const searching = checking && !skipped;
  return (
    <DialogFrame
      title={usageTitle(name, searching || !!skipped, usages)}
      onDismiss={() => !busy && props.onCancel()}
      width={720}
      testId="usage-check-dialog"
      blocking
    >
      <div style={{ padding: "0 18px", display: "flex", flexDirection: "column", gap: 8, minHeight: 0, flex: 1 }}>
        {searching && (
          <div data-testid="usage-checking" style={{ display: "flex", alignItems: "center", gap: 12 }}>
            <Spinner label="Checking for usages..." labelPosition="right" />
            {skipAllowed && <Link onClick={props.onSkip}>Skip usage check</Link>}
          </div>
        )}
        {skipped && (
          <Text variant="medium" codeVariant={CodeColor.orange} block>
            Checking usages is skipped!
          </Text>
        )}
        {!searching && !skipped && usages.length > 0 && (
          <div style={{ maxHeight: 420, overflowY: "auto" }}>
            <UsagesTree files={usages} testType={testType} />
          </div>
        )}
        {error && (
          <div data-testid="usage-check-error">
            <Text variant="small" codeVariant={CodeColor.red} block>
              {error}
            </Text>
          </div>
        )}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "12px 18px 16px" }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" disabled={busy} onClick={props.onCancel} />
        {!searching && (
          <Button
            variant={ButtonVariant.secondary}
            text={action === "rename" ? "Rename anyways" : "Delete anyways!"}
            iconProps={{ name: "action-warning", size: 14, color: "codeOrange" }}
            disabled={busy}
            onClick={props.onAnyways}
          />
        )}
        {!searching && !skipped && action === "rename" && usages.length > 0 && props.onUpdateAndRename && (
          <Button
            variant={ButtonVariant.primary}
            text="Update usages and rename"
            disabled={busy}
            onClick={props.onUpdateAndRename}
          />
        )}
      </div>
    </DialogFrame>
  );
}

export default UsageCheckDialog;
