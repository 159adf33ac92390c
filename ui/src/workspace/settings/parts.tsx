// Small building blocks of the settings pages.
import { SpinButton } from "@fluentui/react";
import type { ReactNode } from "react";
import { Button, ButtonVariant, InfoTooltip, TagInput, Text, Toggle, useTheme } from "../../kit";

export function CategoryList({
  categories,
  current,
  onPick,
}: {
  categories: readonly string[];
  current: string;
  onPick: (c: string) => void;
}) {
  const palette = useTheme();
  return (
    <div
      role="tablist"
      style={{
        display: "flex",
        flexDirection: "column",
        gap: 2,
        minWidth: 170,
        borderRight: `1px solid ${palette.lineGrey}`,
        paddingRight: 10,
      }}
    >
      {categories.map((c) => (
        <div
          key={c}
          role="tab"
          tabIndex={0}
          aria-selected={c === current}
          data-testid={`category-${c}`}
          onClick={() => onPick(c)}
          onKeyDown={(e) => e.key === "Enter" && onPick(c)}
          style={{
            padding: "7px 10px",
            borderRadius: 6,
            cursor: "pointer",
            background: c === current ? palette.secondaryHover : "transparent",
          }}
        >
          <Text variant={c === current ? "mediumSemiBold" : "medium"}>{c}</Text>
        </div>
      ))}
    </div>
  );
}

export function Page({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div
      style={{
        flex: 1,
        minWidth: 0,
        paddingLeft: 18,
        display: "flex",
        flexDirection: "column",
        gap: 16,
        overflow: "auto",
      }}
    >
      <Text variant="largeSemilBold">{title}</Text>
      {children}
    </div>
  );
}

export function Row({ label, info, children }: { label: string; info?: string[]; children?: ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap" }}>
      <Text variant="medium" style={{ minWidth: 220 }}>
        {label}
      </Text>
      {info && <InfoTooltip messages={info} />}
      {children}
    </div>
  );
}

export function ToggleRow({
  label,
  info,
  checked,
  onToggle,
  testId,
}: {
  label: string;
  info?: string[];
  checked: boolean;
  onToggle: (on: boolean) => void;
  testId?: string;
}) {
  return (
    <div data-testid={testId}>
      <Row label={label} info={info}>
        <Toggle checked={checked} onToggle={onToggle} />
      </Row>
    </div>
  );
}

export function NumberField({
  value,
  min,
  max,
  step,
  onChange,
  suffix,
  onReset,
}: {
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (v: number) => void;
  suffix?: string;
  onReset?: () => void;
}) {
  const clamp = (v: number) => Math.min(max, Math.max(min, v));
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
      <SpinButton
        value={String(value)}
        min={min}
        max={max}
        step={step}
        styles={{ root: { width: 110 } }}
        onIncrement={(v) => String(onChange(clamp(Number(v) + step)) ?? clamp(Number(v) + step))}
        onDecrement={(v) => String(onChange(clamp(Number(v) - step)) ?? clamp(Number(v) - step))}
        onValidate={(v) => {
          const n = Number(v);
          if (!Number.isFinite(n)) return String(value);
          onChange(clamp(Math.round(n)));
          return String(clamp(Math.round(n)));
        }}
      />
      {suffix && <Text variant="small">{suffix}</Text>}
      {onReset && <Button variant={ButtonVariant.action2} text="Reset" onClick={onReset} />}
    </div>
  );
}

/** The kit's tag list over plain texts. */
export function StringTags({
  tags,
  onTagsChange,
  suggestions,
  pickerOnly,
}: {
  tags: string[];
  onTagsChange: (tags: string[]) => void;
  suggestions?: string[];
  placeholder?: string;
  pickerOnly?: boolean;
}) {
  return (
    <TagInput
      tags={tags.map((t) => ({ key: t, name: t }))}
      onTagsUpdated={(list) => onTagsChange(list.map((t) => t.name))}
      suggestions={suggestions}
      usePickerOnly={pickerOnly}
    />
  );
}
