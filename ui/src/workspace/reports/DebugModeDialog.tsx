// The answer to "Enable Debug Mode"; in share mode the report dialog with the debug report.
import { Modal } from "@fluentui/react";
import { Button, CodeColor, Icon, Text, useTheme } from "../../kit";
import { ReportIssueDialog } from "./ReportIssueDialog";

export interface DebugModeDialogProps {
  mode: "start" | "share" | undefined;
  payload: string;
  onClose: () => void;
}

export function DebugModeDialog({ mode, payload, onClose }: DebugModeDialogProps) {
  const palette = useTheme();
  if (mode === "share") return <ReportIssueDialog open onClose={onClose} payload={payload} debugLogs />;
  return (
    <Modal
      isOpen={mode === "start"}
      isBlocking={false}
      onDismiss={onClose}
      styles={{ main: { width: 440, borderRadius: 12, background: palette.calloutBg } }}
    >
      <div
        data-testid="debug-mode"
        style={{
          padding: "26px 28px 22px",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          gap: 10,
          textAlign: "center",
        }}
      >
        <Icon name="action-tick" size={36} color="codeGreen" />
        <Text variant="h3">Debug Mode enabled!</Text>
        <Text variant="medium" codeVariant={CodeColor.grey}>
          Perform the actions that are not working.
        </Text>
        <Text variant="medium" codeVariant={CodeColor.grey}>
          {'Once done, choose "Share Debug Logs" from Help menu '}
        </Text>
        <div style={{ marginTop: 8 }}>
          <Button text="OK" onClick={onClose} dataTestId="debug-mode-ok" />
        </div>
      </div>
    </Modal>
  );
}

export default DebugModeDialog;
