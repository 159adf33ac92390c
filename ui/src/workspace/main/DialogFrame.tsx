// A non-blocking, movable dialog with a title and a close button.
import { ContextualMenu, type IDragOptions, Modal } from "@fluentui/react";
import type { ReactNode } from "react";
import { Button, ButtonVariant, Text, useTheme } from "../../kit";

const DRAG: IDragOptions = {
  moveMenuItemText: "Move",
  closeMenuItemText: "Close",
  menu: ContextualMenu,
  dragHandleSelector: ".kdialog-title",
};

export function DialogFrame({
  title,
  onDismiss,
  width,
  height,
  children,
  testId,
  movable = true,
  blocking = false,
}: {
  title: string;
  onDismiss: () => void;
  width?: number | string;
  height?: number | string;
  children: ReactNode;
  testId?: string;
  movable?: boolean;
  blocking?: boolean;
}) {
  const palette = useTheme();
  return (
    <Modal
      isOpen
      isBlocking={blocking}
      onDismiss={onDismiss}
      dragOptions={movable ? DRAG : undefined}
      styles={{
        main: { width, height, minWidth: 360, borderRadius: 10, background: palette.calloutBg, display: "flex" },
        scrollableContent: { display: "flex", flexDirection: "column", width: "100%", height: "100%" },
      }}
    >
      <div data-testid={testId} style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
        <div
          className="kdialog-title"
          style={{
            display: "flex",
            alignItems: "center",
            justifyContent: "space-between",
            padding: "10px 12px 6px 18px",
            cursor: movable ? "move" : undefined,
          }}
        >
          <Text variant="mediumSemiBold">{title}</Text>
          <Button
            variant={ButtonVariant.icon2}
            ariaLabel="Close"
            tooltip="Close"
            iconProps={{ name: "action-close" }}
            onClick={onDismiss}
          />
        </div>
        <div style={{ padding: "4px 18px 18px", flex: 1, minHeight: 0, overflow: "auto" }}>{children}</div>
      </div>
    </Modal>
  );
}
