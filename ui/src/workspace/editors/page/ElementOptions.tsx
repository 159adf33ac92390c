// The options menu of an element row: a light button; the menu is built only when opened.
import { ContextualMenu, type IContextualMenuItem } from "@fluentui/react";
import { useRef, useState } from "react";
import { ConfirmDialog } from "../../../kit";
import { RowButton } from "../../../kit/rowControls";

export interface ElementOptionsProps {
  canPick: boolean;
  canAddAbove: boolean;
  canPaste: boolean;
  readOnly?: boolean;
  onPick: () => void;
  onAdd: () => void;
  onAddAbove: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onMove: () => void;
  /** After the confirmation; the usage check is the caller's. */
  onRemove: () => void;
}

export function ElementOptions(p: ElementOptionsProps) {
  const target = useRef<HTMLSpanElement>(null);
  const [open, setOpen] = useState(false);
  const [confirm, setConfirm] = useState(false);
  const items: IContextualMenuItem[] = [];
  if (p.canPick) items.push({ key: "pick", text: "Pick and Update element", onClick: p.onPick });
  if (!p.readOnly) {
    items.push({ key: "add", text: "Add element", onClick: p.onAdd });
    if (p.canAddAbove) items.push({ key: "above", text: "Add element above", onClick: p.onAddAbove });
  }
  items.push({ key: "copy", text: "Copy element", onClick: p.onCopy });
  if (!p.readOnly) {
    if (p.canPaste) items.push({ key: "paste", text: "Paste element", onClick: p.onPaste });
    items.push({ key: "move", text: "Move element", onClick: p.onMove });
    items.push({ key: "remove", text: "Remove element", onClick: () => setConfirm(true) });
  }
  return (
    <span ref={target} data-testid="element-options">
      <RowButton icon="action-more" label="Element options" onClick={() => setOpen(true)} />
      {open && (
        <ContextualMenu
          target={target}
          items={items}
          onDismiss={() => setOpen(false)}
          onItemClick={() => setOpen(false)}
        />
      )}
      {confirm && (
        <ConfirmDialog
          message="Delete can't be undone!!"
          action="Remove Element"
          isActionRed
          onConfirm={() => {
            setConfirm(false);
            p.onRemove();
          }}
          onCancel={() => setConfirm(false)}
        />
      )}
    </span>
  );
}
