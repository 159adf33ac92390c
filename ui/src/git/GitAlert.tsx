// The "Git Alert": a failed git command's message (as text, never markup).
import { Modal } from "@fluentui/react";
import { Button, Icon, Text, useTheme } from "../kit";

export function GitAlert({ text, onClose }: { text: string; onClose: () => void }) {
  const palette = useTheme();
  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onClose}
      styles={{ main: { width: 460, minHeight: 0, borderRadius: 8, background: palette.calloutBg } }}
    >
      <div data-testid="git-alert" style={{ padding: "20px 24px", display: "flex", flexDirection: "column", gap: 12 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Icon name="action-warning" size={18} color="messageBarOrange" />
          <Text variant="large">Git Alert</Text>
        </div>
        <Text variant="medium" block>
          {text}
        </Text>
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <Button text="Close" onClick={onClose} />
        </div>
      </div>
    </Modal>
  );
}
