import { Modal } from "@fluentui/react";
import { useState } from "react";
import { dependenciesDir, targetDir } from "../../core/companions";
import { Button, ButtonVariant, Text, useTheme } from "../../kit";
import { removeDir } from "../../platform/fs";
import { relaunchApp } from "../../platform/os";
import { appDataDir } from "../../platform/path";

export interface ResetDependenciesDialogProps {
  open: boolean;
  onClose: () => void;
  onCloseProject: () => void | Promise<void>;
}

async function removeIfPresent(path: string): Promise<void> {
  await removeDir(path, { recursive: true }).catch(() => undefined);
}

/** Closes the project, removes the installed programs and the run output, and starts the app again. */
export default function ResetDependenciesDialog({ open, onClose, onCloseProject }: ResetDependenciesDialogProps) {
  const palette = useTheme();
  const [busy, setBusy] = useState(false);
  const reset = async () => {
    setBusy(true);
    try {
      // The closed project must be written before the process is replaced.
      await onCloseProject();
      const dir = await appDataDir();
      await Promise.all([removeIfPresent(dependenciesDir(dir)), removeIfPresent(targetDir(dir))]);
      await relaunchApp();
    } catch (e) {
      console.error("Resetting the dependencies failed:", e);
      setBusy(false);
    }
  };
  return (
    <Modal
      isOpen={open}
      isBlocking={busy}
      onDismiss={busy ? undefined : onClose}
      styles={{ main: { width: 500, minHeight: 0, borderRadius: 8, background: palette.calloutBg } }}
    >
      <div
        data-testid="reset-dependencies"
        style={{ padding: "22px 24px 18px", display: "flex", flexDirection: "column", gap: 12 }}
      >
        <Text variant="h3" block>
          Reset Dependencies
        </Text>
        <Text variant="medium" block>
          Resetting dependencies will remove cached files, dependant files and download the files again.
        </Text>
        <Text variant="medium" block>
          Are you sure?
        </Text>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, marginTop: 12 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onClose} disabled={busy} />
          <Button
            variant={ButtonVariant.primary}
            text="Reset"
            disabled={busy}
            onClick={() => void reset()}
            styles={{
              root: { background: palette.errorRed, borderColor: palette.errorRed },
              rootHovered: { background: palette.redDark, borderColor: palette.redDark },
            }}
          />
        </div>
      </div>
    </Modal>
  );
}
