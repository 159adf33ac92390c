// The common frame of the attachment dialogs: a title, a close button, the body and a footer;
// links inside open in the system browser, never in the app's own view.
import { Modal } from "@fluentui/react";
import type { MouseEvent, ReactNode } from "react";
import { Button, ButtonVariant, Text, useTheme } from "../../kit";
import { openUrl } from "../../platform/opener";

export function openOutside(url: string): void {
  if (!/^(https?:|mailto:)/i.test(url)) return;
  openUrl(url).catch((e: unknown) => console.error("The link could not be opened:", e));
}

/** Catches clicks on links of the content (rich text included) and opens them outside. */
export function onLinkClick(e: MouseEvent) {
  const anchor = (e.target as HTMLElement | null)?.closest?.("a[href]");
  if (!anchor) return;
  e.preventDefault();
  e.stopPropagation();
  openOutside(anchor.getAttribute("href") ?? "");
}

export function DialogFrame({
  title,
  onDismiss,
  width = 640,
  children,
  footer,
  testId,
}: {
  title: string;
  onDismiss: () => void;
  width?: number | string;
  children: ReactNode;
  footer?: ReactNode;
  testId?: string;
}) {
  const palette = useTheme();
  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onDismiss}
      styles={{
        main: { width, maxWidth: "92vw", maxHeight: "90vh", borderRadius: 8, background: palette.calloutBg },
        scrollableContent: { maxHeight: "90vh", display: "flex", flexDirection: "column" },
      }}
    >
      <div
        data-testid={testId}
        role="dialog"
        aria-label={title}
        onClickCapture={onLinkClick}
        style={{ display: "flex", flexDirection: "column", maxHeight: "90vh", padding: "18px 22px", gap: 14 }}
      >
        <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 12 }}>
          <Text variant="largeSemilBold">{title}</Text>
          <Button
            variant={ButtonVariant.icon2}
            ariaLabel="Close"
            iconProps={{ name: "action-close" }}
            onClick={onDismiss}
          />
        </div>
        <div style={{ flex: 1, minHeight: 0, overflow: "auto", display: "flex", flexDirection: "column", gap: 12 }}>
          {children}
        </div>
        {footer && <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>{footer}</div>}
      </div>
    </Modal>
  );
}

export function Field({ label, info, children }: { label: string; info?: ReactNode; children: ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Text variant="smallSemiBold">{label}</Text>
        {info}
      </div>
      {children}
    </div>
  );
}
