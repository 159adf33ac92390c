// The options menu at the end of a row.
import { ContextualMenu, type IContextualMenuItem } from "@fluentui/react";
import { useRef, useState } from "react";
import { ConfirmDialog } from "../../../../kit";
import { RowGlyphButton as RowButton } from "../../../../kit/rowControls";

export interface HideOptions {
  add?: boolean;
  comment?: boolean;
  code?: boolean;
  delete?: boolean;
  enable?: boolean;
  disable?: boolean;
  copy?: boolean;
  paste?: boolean;
  recover?: boolean;
}

export interface StepOptionsProps {
  hide?: HideOptions;
  firstRow: boolean;
  disabled: boolean;
  /** Code steps and comments can be neither enabled nor disabled. */
  canDisable: boolean;
  canPaste: boolean;
  /** An empty row (or a read-only list) is removed without asking. */
  confirmDelete: boolean;
  deleted?: boolean;
  onAddBelow: () => void;
  onAddAbove: () => void;
  onComment: () => void;
  onCode: () => void;
  onDelete: () => void;
  onEnable: (enabled: boolean) => void;
  onCopy: () => void;
  onPaste: () => void;
  onRecover?: () => void;
}

export function StepOptions(p: StepOptionsProps) {
  const target = useRef<HTMLSpanElement>(null);
  const [open, setOpen] = useState(false);
  const [confirm, setConfirm] = useState(false);
  // Built when the menu opens: every row of a scrolled list renders this.
  const menuItems = (): IContextualMenuItem[] => {
    const hide = p.hide ?? {};
    const items: IContextualMenuItem[] = [];
    if (!hide.add) items.push({ key: "add", text: "Add step", onClick: p.onAddBelow });
    if (!hide.add && p.firstRow) items.push({ key: "above", text: "Add step above", onClick: p.onAddAbove });
    if (!hide.comment) items.push({ key: "comment", text: "Add comment", onClick: p.onComment });
    if (!hide.code) items.push({ key: "code", text: "Add advanced code block", onClick: p.onCode });
    if (!hide.delete)
      items.push({
        key: "delete",
        text: "Remove step",
        onClick: () => (p.confirmDelete ? setConfirm(true) : p.onDelete()),
      });
    if (p.canDisable && p.disabled && !hide.enable)
      items.push({ key: "enable", text: "Enable step", onClick: () => p.onEnable(true) });
    if (p.canDisable && !p.disabled && !hide.disable)
      items.push({ key: "disable", text: "Disable step", onClick: () => p.onEnable(false) });
    if (!hide.copy) items.push({ key: "copy", text: "Copy step", onClick: p.onCopy });
    if (!hide.paste && p.canPaste) items.push({ key: "paste", text: "Paste step(s) below", onClick: p.onPaste });
    if (!hide.recover && p.deleted && p.onRecover)
      items.push({ key: "recover", text: "Recover step", onClick: p.onRecover });
    return items;
  };
  return (
    <span ref={target} className="step-options">
      <RowButton glyph="more" label="Step options" testId="step-options" onClick={() => setOpen(true)} />
      {open && (
        <ContextualMenu
          target={target}
          items={menuItems()}
          onDismiss={() => setOpen(false)}
          onItemClick={() => setOpen(false)}
        />
      )}
      {confirm && (
        <ConfirmDialog
          message="Delete can't be un-done!"
          action="Delete"
          isActionRed
          onConfirm={() => {
            setConfirm(false);
            p.onDelete();
          }}
          onCancel={() => setConfirm(false)}
        />
      )}
    </span>
  );
}
