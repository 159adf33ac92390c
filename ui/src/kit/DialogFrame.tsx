// The one dialog frame: a title with a close button, the body and an optional footer of buttons;
// non-blocking and movable unless told otherwise.
import { ContextualMenu, type IDragOptions, Modal } from "@fluentui/react";
import { type ReactNode, useId } from "react";
import { Button, Text } from "./components";
import { useTheme } from "./theme";
import { ButtonVariant } from "./tokens";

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
  footer,
  testId,
  movable = true,
  blocking = false,
}: {
  title: string;
  onDismiss: () => void;
  width?: number | string;
  height?: number | string;
  children: ReactNode;
  /** Buttons at the bottom right, outside the scrolling body. */
  footer?: ReactNode;
  testId?: string;
  movable?: boolean;
  blocking?: boolean;
}) {
  const palette = useTheme();
  const titleId = useId();
  return (
    <Modal
      isOpen
      titleAriaId={titleId}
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
          <span id={titleId}>
            <Text variant="mediumSemiBold">{title}</Text>
          </span>
          <Button
            variant={ButtonVariant.icon2}
            ariaLabel="Close"
            tooltip="Close"
            iconProps={{ name: "action-close" }}
            onClick={onDismiss}
          />
        </div>
        <div style={{ padding: "4px 18px 18px", flex: 1, minHeight: 0, overflow: "auto" }}>{children}</div>
        {footer && (
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, padding: "0 18px 18px" }}>{footer}</div>
        )}
      </div>
    </Modal>
  );
}
