// Light controls for long tables and lists: an icon, icon buttons (a registered icon or a line
// glyph), a text button and a check box, native elements styled by class instead of the widget
// kit's per-instance style sets (a long list mounts many of them while it scrolls).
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
    "--row-icon-off": palette.neutralQuaternary,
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

const GLYPHS = {
  up: "M8 13V3M4 7l4-4 4 4",
  down: "M8 3v10M4 9l4 4 4-4",
  more: "M3.5 8h.01M8 8h.01M12.5 8h.01",
  chevron: "M4 6l4 4 4-4",
} as const;
type Glyph = keyof typeof GLYPHS;

/** A small button with a line glyph; its label shows as the native title. */
export function RowGlyphButton({
  glyph,
  label,
  disabled,
  onClick,
  style,
  testId,
}: {
  glyph: Glyph;
  label: string;
  disabled?: boolean;
  onClick: (e: MouseEvent) => void;
  style?: CSSProperties;
  testId?: string;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className="row-glyph-button"
      data-testid={testId}
      style={style}
    >
      <svg
        viewBox="0 0 16 16"
        width="14"
        height="14"
        fill="none"
        stroke="currentColor"
        strokeWidth={glyph === "more" ? 2.6 : 1.4}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
      >
        <path d={GLYPHS[glyph]} />
      </svg>
    </button>
  );
}

export function RowCheckbox({
  checked,
  label,
  onChange,
}: {
  checked: boolean;
  label: string;
  onChange: (checked: boolean) => void;
}) {
  return (
    <input
      type="checkbox"
      aria-label={label}
      className="row-check"
      checked={checked}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}
