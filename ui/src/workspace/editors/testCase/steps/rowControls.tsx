// Plain controls for the rows: a long list mounts many of them while it scrolls, so they stay
// native elements with inline glyphs instead of the widget kit's heavier buttons.
import type { CSSProperties, MouseEvent } from "react";
import { useTheme } from "../../../../kit";

const GLYPHS: Record<string, string> = {
  up: "M8 13V3M4 7l4-4 4 4",
  down: "M8 3v10M4 9l4 4 4-4",
  more: "M3.5 8h.01M8 8h.01M12.5 8h.01",
  chevron: "M4 6l4 4 4-4",
};

export function RowButton({
  glyph,
  label,
  disabled,
  onClick,
  style,
  testId,
}: {
  glyph: keyof typeof GLYPHS;
  label: string;
  disabled?: boolean;
  onClick: (e: MouseEvent) => void;
  style?: CSSProperties;
  testId?: string;
}) {
  const palette = useTheme();
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className="step-row-button"
      data-testid={testId}
      style={{
        width: 20,
        height: 20,
        padding: 2,
        border: "none",
        borderRadius: 4,
        background: "transparent",
        color: disabled ? palette.neutralQuaternary : palette.iconGrey,
        cursor: disabled ? "default" : "pointer",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        ...style,
      }}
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
  const palette = useTheme();
  return (
    <input
      type="checkbox"
      aria-label="Select step"
      checked={checked}
      onChange={(e) => onChange(e.target.checked)}
      style={{ width: 14, height: 14, margin: "0 2px", accentColor: palette.themePrimary, cursor: "pointer" }}
    />
  );
}
