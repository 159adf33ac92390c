// Light controls for the element rows: an icon and an icon button drawn from the registered icon
// set without the widget kit's per-instance style sets.
import { getIcon } from "@fluentui/react";
import "./elementTable.css";
import { Tooltip } from "../../../kit";

export function RowIcon({ name, size = 14, color }: { name: string; size?: number; color?: string }) {
  return (
    <span className="element-row-icon" aria-hidden="true" style={{ fontSize: size, color }}>
      {getIcon(name)?.code}
    </span>
  );
}

export function RowButton({
  icon,
  label,
  small,
  onClick,
}: {
  icon: string;
  label: string;
  small?: boolean;
  onClick: () => void;
}) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        className={small ? "element-row-button small" : "element-row-button"}
        onClick={onClick}
      >
        <RowIcon name={icon} size={small ? 12 : 14} />
      </button>
    </Tooltip>
  );
}
