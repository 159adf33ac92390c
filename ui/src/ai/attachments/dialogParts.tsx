// The attachment dialogs' parts: links inside open in the system browser, never in the app's own view.
import type { MouseEvent, ReactNode } from "react";
import { Text } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";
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

/** An attachment dialog: the kit's frame, fixed in place, its body a column whose links open outside. */
export function AttachmentDialog({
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
  return (
    <DialogFrame title={title} onDismiss={onDismiss} width={width} footer={footer} testId={testId} movable={false}>
      <div onClickCapture={onLinkClick} style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        {children}
      </div>
    </DialogFrame>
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
