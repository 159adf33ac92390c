// Light controls for long tables: an icon, an icon button and a text button drawn from the
// registered icon set without the widget kit's per-instance style sets.
import { getIcon } from "@fluentui/react";
import type { CSSProperties, MouseEvent } from "react";
import "./rowControls.css";
import { Tooltip } from "./components";
import type { KitPalette } from "./theme";

/** The custom properties the controls take their colours from; set on the table's root. */
export const rowControlColors = (palette: KitPalette): CSSProperties =>
  ({
    "--row-icon": palette.iconGrey,
    "--row-icon-active": palette.iconActive,
    "--row-hover": palette.secondaryHover,
    "--row-action": palette.themePrimary,
    "--row-action-hover": palette.themeDarkAlt,
  }) as CSSProperties;

export function RowIcon({ name, size = 14, color }: { name: string; size?: number; color?: string }) {
  return (
    <span className="row-icon" aria-hidden="true" style={{ fontSize: size, color }}>
      {getIcon(name)?.code}
    </span>
  );
}

export function RowButton({
  icon,
  label,
  small,
  disabled,
  onClick,
}: {
  icon: string;
  label: string;
  small?: boolean;
  disabled?: boolean;
  onClick: (e: MouseEvent<HTMLButtonElement>) => void;
}) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        className={small ? "row-icon-button small" : "row-icon-button"}
        disabled={disabled}
        onClick={onClick}
      >
        <RowIcon name={icon} size={small ? 12 : 14} />
      </button>
    </Tooltip>
  );
}

export function RowTextButton({ text, onClick }: { text: string; onClick: () => void }) {
  return (
    <button type="button" className="row-text-button" onClick={onClick}>
      {text}
    </button>
  );
}
