// Form inputs of the kit on the widget kit's own controls.
import {
  Checkbox as FluentCheckbox,
  ChoiceGroup as FluentChoiceGroup,
  Dropdown as FluentDropdown,
  SearchBox as FluentSearchBox,
  TextField,
  Toggle as FluentToggle,
  type IDropdownOption,
  type IRenderFunction,
  type ISelectableOption,
} from "@fluentui/react";
import type { KeyboardEvent } from "react";
import { InfoTooltip, Text } from "./components";
import { useLeaveCommit } from "./leaveCommit";
import { color } from "./paletteColor";
import { sharedStyles } from "./sharedStyles";
import { useTheme } from "./theme";
import { type CodeColor, CODE_FONT, FontType, TextVariant } from "./tokens";

export function Dropdown({
  current,
  options,
  optionValues,
  onOptionChange,
  placeholder,
  onRenderOption,
  onRenderTitle,
  transparent,
  width,
}: {
  current?: string;
  options?: string[];
  optionValues?: { key: string; text: string }[];
  onOptionChange: (key: string) => void;
  placeholder?: string;
  onRenderOption?: IRenderFunction<ISelectableOption>;
  onRenderTitle?: IRenderFunction<IDropdownOption[]>;
  transparent?: boolean;
  width?: number | string;
}) {
  const palette = useTheme();
  const items: IDropdownOption[] = optionValues ?? (options ?? []).map((o) => ({ key: o, text: o }));
  return (
    <FluentDropdown
      selectedKey={current ?? null}
      options={items}
      placeholder={placeholder}
      onChange={(_, o) => o && onOptionChange(String(o.key))}
      onRenderOption={onRenderOption}
      onRenderTitle={onRenderTitle}
      styles={sharedStyles({
        root: { width },
        title: {
          background: transparent ? "transparent" : palette.inputBg,
          border: "none",
          borderRadius: 4,
          height: 28,
          lineHeight: 26,
        },
        caretDownWrapper: { height: 28, lineHeight: 28 },
        callout: { background: palette.calloutBg },
      })}
    />
  );
}

export function Checkbox({
  checked,
  onChange,
  label,
  checkBoxSize = 16,
  disabled,
  codeFont = true,
  ariaLabel,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: string;
  checkBoxSize?: number;
  disabled?: boolean;
  codeFont?: boolean;
  ariaLabel?: string;
}) {
  return (
    <FluentCheckbox
      checked={checked}
      ariaLabel={ariaLabel}
      disabled={disabled}
      label={label}
      onChange={(_, v) => onChange(!!v)}
      styles={{
        checkbox: { width: checkBoxSize, height: checkBoxSize },
        text: { fontFamily: codeFont ? CODE_FONT : undefined },
      }}
    />
  );
}

export function Toggle({
  checked,
  onToggle,
  label,
  tooltips,
  disabled,
}: {
  checked: boolean;
  onToggle: (checked: boolean) => void;
  label?: string;
  tooltips?: string[];
  disabled?: boolean;
}) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <FluentToggle
        checked={checked}
        disabled={disabled}
        onChange={(_, v) => onToggle(!!v)}
        styles={{ root: { margin: 0 } }}
      />
      {label && <Text variant="medium">{label}</Text>}
      {tooltips && tooltips.length > 0 && <InfoTooltip messages={tooltips} />}
    </div>
  );
}

export function ChoiceGroup({
  label,
  items,
  selectedItem,
  onselectionchange,
  direction = "horizontal",
}: {
  label?: string;
  items: { key: string; label: string; iconProps?: { name: string }; disabled?: boolean }[];
  selectedItem?: string;
  onselectionchange: (key: string) => void;
  direction?: "horizontal" | "vertical";
}) {
  return (
    <FluentChoiceGroup
      label={label}
      selectedKey={selectedItem}
      options={items.map((i) => ({
        key: i.key,
        text: i.label,
        disabled: i.disabled,
        iconProps: i.iconProps ? { iconName: i.iconProps.name } : undefined,
      }))}
      onChange={(_, o) => o && onselectionchange(o.key)}
      styles={{ flexContainer: direction === "horizontal" ? { display: "flex", gap: 16 } : undefined }}
    />
  );
}

export interface TextInputProps {
  value?: string;
  defaultValue?: string;
  onChange?: (value: string) => void;
  /** The commit of a field left: called once on every way out (blur, a press elsewhere, unmount). */
  onBlur?: (value: string) => void;
  /** Enter in a one-line field is a way out too. */
  commitOnEnter?: boolean;
  onFocus?: () => void;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => void;
  placeHolder?: string;
  fontType?: FontType;
  codeVariant?: CodeColor;
  textVariant?: keyof typeof TextVariant;
  error?: string | boolean;
  multiline?: boolean;
  readOnly?: boolean;
  disabled?: boolean;
  iconProps?: { name: string };
  autoFocus?: boolean;
  width?: number | string;
  id?: string;
}

export function TextInput({
  value,
  defaultValue,
  onChange,
  onBlur,
  commitOnEnter,
  onFocus,
  onKeyDown,
  placeHolder,
  fontType = FontType.code,
  codeVariant,
  textVariant = "medium",
  error,
  multiline,
  readOnly,
  disabled,
  iconProps,
  autoFocus,
  width,
  id,
}: TextInputProps) {
  const palette = useTheme();
  const leave = useLeaveCommit(onBlur);
  return (
    <TextField
      id={id}
      value={value}
      defaultValue={defaultValue}
      onChange={(e, v) => {
        leave.changed(v ?? "", e.target as HTMLInputElement);
        onChange?.(v ?? "");
      }}
      onBlur={(e) => leave.left(e.target.value)}
      onFocus={(e) => {
        leave.focused(e.target);
        onFocus?.();
      }}
      onKeyDown={(e) => {
        onKeyDown?.(e);
        if (commitOnEnter && !multiline && e.key === "Enter" && !e.defaultPrevented)
          leave.entered(e.currentTarget.value);
      }}
      placeholder={placeHolder}
      multiline={multiline}
      autoAdjustHeight={multiline}
      resizable={false}
      readOnly={readOnly}
      disabled={disabled}
      autoFocus={autoFocus}
      iconProps={iconProps ? { iconName: iconProps.name } : undefined}
      errorMessage={typeof error === "string" && error !== "" ? error : undefined}
      borderless
      autoComplete="off"
      spellCheck={false}
      autoCorrect="off"
      autoCapitalize="off"
      styles={sharedStyles({
        root: { width },
        fieldGroup: {
          background: palette.inputBg,
          minHeight: 28,
          height: multiline ? "auto" : 28,
          borderRadius: 4,
          border: error ? `1px solid ${palette.errorRed}` : "1px solid transparent",
        },
        field: {
          ...TextVariant[textVariant],
          fontFamily: fontType === FontType.code ? CODE_FONT : undefined,
          color: color(palette, codeVariant) ?? palette.neutralPrimary,
          selectors: { "::placeholder": { fontStyle: "italic", color: palette.codePlaceHolder } },
        },
        errorMessage: { color: palette.errorRed },
      })}
    />
  );
}

export function SearchBox({
  onTextChange,
  placeholder = "Enter keyword to search...",
  autoFocus,
}: {
  onTextChange: (text: string) => void;
  placeholder?: string;
  autoFocus?: boolean;
}) {
  const palette = useTheme();
  return (
    <FluentSearchBox
      placeholder={placeholder}
      autoFocus={autoFocus}
      onChange={(_, v) => onTextChange(v ?? "")}
      onClear={() => onTextChange("")}
      styles={{
        root: { borderRadius: 16, background: palette.inputBg, border: "none", height: 30 },
        field: { fontSize: 13 },
      }}
    />
  );
}
