// Plain controls for the rows: a long list mounts many of them while it scrolls, so they stay
// native elements styled by class instead of the widget kit's heavier buttons.
import type { CSSProperties, MouseEvent } from "react";
import type { KitPalette } from "../../../../kit";

const GLYPHS = {
  up: "M8 13V3M4 7l4-4 4 4",
  down: "M8 3v10M4 9l4 4 4-4",
  more: "M3.5 8h.01M8 8h.01M12.5 8h.01",
  chevron: "M4 6l4 4 4-4",
} as const;
type Glyph = keyof typeof GLYPHS;

/** The colours the row classes take from the theme, set once on the list. */
export function rowControlColours(palette: KitPalette): CSSProperties {
  return {
    "--kstep-line": palette.lineGrey,
    "--kstep-red": palette.errorRed,
    "--kstep-accent": palette.themePrimary,
    "--kstep-grey": palette.codeGrey,
    "--kstep-icon": palette.iconGrey,
    "--kstep-icon-off": palette.neutralQuaternary,
  } as CSSProperties;
}

export function RowButton({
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
      className="step-row-button"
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

export function RowCheckbox({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <input
      type="checkbox"
      aria-label="Select step"
      className="kstep-check"
      checked={checked}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}
