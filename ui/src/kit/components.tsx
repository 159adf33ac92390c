// The presentational widgets every screen is built from, on the widget kit.
import {
  Callout,
  concatStyleSets,
  DefaultButton,
  DirectionalHint,
  Icon as FluentIcon,
  IconButton,
  MessageBar as FluentMessageBar,
  MessageBarType,
  Modal,
  PrimaryButton,
  ActionButton,
  Spinner as FluentSpinner,
  SpinnerSize,
  type IButtonStyles,
  type IIconProps,
} from "@fluentui/react";
import React, {
  type CSSProperties,
  type FocusEvent,
  type MouseEvent,
  type ReactNode,
  useEffect,
  useId,
  useRef,
  useState,
} from "react";
import { color } from "./paletteColor";
import { sharedStyles } from "./sharedStyles";
import { type KitPalette, useTheme, useThemeMode } from "./theme";
import { ButtonVariant, CODE_FONT, CodeColor, FontType, IconColor, TextVariant } from "./tokens";
import { tagSuggestions, tagsFromInput } from "./suggestions";
import { useLeaveCommit } from "./leaveCommit";

// Form inputs live in their own module, so a screen that never shows one does not load it.

export interface TextProps {
  children?: ReactNode;
  fontType?: FontType;
  variant?: keyof typeof TextVariant;
  codeVariant?: CodeColor;
  block?: boolean;
  nowrap?: boolean;
  style?: CSSProperties;
  className?: string;
  onClick?: (e: MouseEvent) => void;
  onFocus?: (e: FocusEvent) => void;
  title?: string;
}

export function Text({
  children,
  fontType = FontType.normal,
  variant = "medium",
  codeVariant,
  block,
  nowrap,
  style,
  className,
  onClick,
  onFocus,
  title,
}: TextProps) {
  const palette = useTheme();
  const css: CSSProperties = {
    ...TextVariant[variant],
    fontFamily: fontType === FontType.code ? CODE_FONT : undefined,
    fontStyle: fontType === FontType.italic || codeVariant === CodeColor.placeholder ? "italic" : undefined,
    textTransform: fontType === FontType.caps ? "uppercase" : undefined,
    color: codeVariant === CodeColor.disabled ? palette.codePlaceHolder : color(palette, codeVariant),
    textDecoration: codeVariant === CodeColor.disabled ? "line-through" : undefined,
    display: block ? "block" : undefined,
    whiteSpace: nowrap ? "nowrap" : block ? undefined : "pre-wrap",
    cursor: onClick ? "pointer" : undefined,
    ...style,
  };
  const focusable = onClick || onFocus ? { tabIndex: 0 } : {};
  return (
    <span className={className} style={css} onClick={onClick} onFocus={onFocus} title={title} {...focusable}>
      {children}
    </span>
  );
}

export interface TooltipProps {
  content?: string;
  nodeContent?: ReactNode;
  placement?: "top-start" | "top" | "bottom" | "bottom-start" | "right" | "left";
  size?: "small" | "medium" | "large";
  colorMode?: "regular" | "inverse";
  children: ReactNode;
}

const PLACEMENT: Record<NonNullable<TooltipProps["placement"]>, DirectionalHint> = {
  "top-start": DirectionalHint.topLeftEdge,
  top: DirectionalHint.topCenter,
  bottom: DirectionalHint.bottomCenter,
  "bottom-start": DirectionalHint.bottomLeftEdge,
  right: DirectionalHint.rightCenter,
  left: DirectionalHint.leftCenter,
};

// A tooltip opens on focus only when Tab moved the focus there: a dialog focusing its first
// button as it opens (after a click or an Enter) must not pop that button's tooltip.
let tabbed = false;
if (typeof document !== "undefined") {
  document.addEventListener("keydown", (e) => (tabbed = e.key === "Tab"), true);
  document.addEventListener("pointerdown", () => (tabbed = false), true);
}
const keyboardFocus = () => tabbed;

/** Shown at once, no delay or animation, above everything. */
export function Tooltip({
  content,
  nodeContent,
  placement = "top-start",
  size = "medium",
  colorMode = "regular",
  children,
}: TooltipProps) {
  const palette = useTheme();
  const ref = useRef<HTMLSpanElement>(null);
  const [open, setOpen] = useState(false);
  const maxWidth = size === "small" ? 200 : size === "medium" ? 320 : 480;
  const bg = colorMode === "inverse" ? palette.neutralPrimary : palette.tooltipBg;
  const fg = colorMode === "inverse" ? palette.white : "#f3f3f3";
  return (
    <span
      ref={ref}
      style={{ display: "inline-flex" }}
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => keyboardFocus() && setOpen(true)}
      onBlur={() => setOpen(false)}
    >
      {children}
      {open && (content || nodeContent) && (
        <Callout
          target={ref}
          isBeakVisible={false}
          gapSpace={6}
          directionalHint={PLACEMENT[placement]}
          role="tooltip"
          styles={{
            root: { zIndex: 1000000 },
            calloutMain: {
              background: bg,
              color: fg,
              padding: "6px 10px",
              borderRadius: 4,
              maxWidth,
              fontSize: 12,
              lineHeight: "16px",
            },
          }}
          preventDismissOnLostFocus
          doNotLayer={false}
          layerProps={{ eventBubblingEnabled: true }}
          calloutWidth={0}
        >
          {nodeContent ?? content}
        </Callout>
      )}
    </span>
  );
}

export interface IconProps {
  name: string;
  color?: IconColor | string;
  size?: number;
  tooltip?: string;
  rotate?: number;
  padding?: number;
  className?: string;
}

export function Icon({ name, color: c, size = 16, tooltip, rotate, padding }: IconProps) {
  const palette = useTheme();
  const resolved = name === "brand-apple" || name === "brand-ios" ? palette.codeNeutral : color(palette, c);
  const icon = (
    <FluentIcon
      iconName={name}
      aria-hidden={tooltip ? undefined : true}
      aria-label={tooltip}
      styles={sharedStyles({
        root: {
          fontSize: size,
          width: size,
          height: size,
          lineHeight: 0,
          color: resolved,
          transform: rotate ? `rotate(${rotate}deg)` : undefined,
          padding,
          display: "inline-flex",
        },
      })}
    />
  );
  return tooltip ? (
    <Tooltip content={tooltip} placement="right">
      {icon}
    </Tooltip>
  ) : (
    icon
  );
}

export function Spinner({
  size = SpinnerSize.medium,
  label,
  labelPosition,
}: {
  size?: SpinnerSize;
  label?: string;
  labelPosition?: "top" | "right" | "bottom" | "left";
}) {
  const palette = useTheme();
  return (
    <FluentSpinner
      size={size}
      label={label}
      labelPosition={labelPosition}
      styles={sharedStyles({ label: { color: palette.neutralSecondary, fontSize: 14 } })}
    />
  );
}

export type MessageBarKind = "error" | "severeWarning" | "warning" | "success" | "info";

const BAR: Record<MessageBarKind, { type: MessageBarType; bg: keyof KitPalette; code: keyof KitPalette }> = {
  error: { type: MessageBarType.error, bg: "messageBarRed", code: "codeRed" },
  severeWarning: { type: MessageBarType.severeWarning, bg: "messageBarOrange", code: "codeOrange" },
  warning: { type: MessageBarType.warning, bg: "messageBarYellow", code: "codeYellow" },
  success: { type: MessageBarType.success, bg: "messageBarGreen", code: "codeGreen" },
  info: { type: MessageBarType.info, bg: "messageBarBlue", code: "codeBlue" },
};

export function MessageBar({
  type = "info",
  noBg,
  noBorder,
  children,
  onDismiss,
  actions,
}: {
  type?: MessageBarKind;
  noBg?: boolean;
  noBorder?: boolean;
  children: ReactNode;
  onDismiss?: () => void;
  actions?: ReactNode;
}) {
  const palette = useTheme();
  const kind = BAR[type];
  const tone = color(palette, kind.code as string);
  return (
    <FluentMessageBar
      messageBarType={kind.type}
      onDismiss={onDismiss}
      dismissButtonAriaLabel="Close"
      actions={actions as React.JSX.Element | undefined}
      styles={{
        root: {
          background: noBg ? "transparent" : color(palette, kind.bg as string),
          border: noBorder ? "none" : noBg ? `0.5px solid ${tone}` : "none",
          borderRadius: 6,
          color: noBg ? tone : palette.neutralPrimary,
        },
        icon: { color: tone },
        text: { fontSize: 13, lineHeight: "18px" },
      }}
    >
      {children}
    </FluentMessageBar>
  );
}

export interface ButtonProps {
  variant?: ButtonVariant;
  text?: string;
  onClick?: (e: MouseEvent) => void;
  stopPropogation?: boolean;
  disabled?: boolean;
  iconProps?: { name: string; size?: number; color?: string; iconPlacement?: "right" };
  tooltip?: string;
  styles?: IButtonStyles;
  ariaLabel?: string;
  dataTestId?: string;
}

export function Button({
  variant = ButtonVariant.primary,
  text,
  onClick,
  stopPropogation,
  disabled,
  iconProps,
  tooltip,
  styles,
  ariaLabel,
  dataTestId,
}: ButtonProps) {
  const palette = useTheme();
  const click = (e: { stopPropagation(): void }) => {
    if (stopPropogation) e.stopPropagation();
    onClick?.(e as MouseEvent);
  };
  const icon: IIconProps | undefined = iconProps
    ? {
        iconName: iconProps.name,
        styles: sharedStyles({
          root: { fontSize: iconProps.size ?? 14, color: color(palette, iconProps.color), display: "inline-flex" },
        }),
      }
    : undefined;
  const rtl = iconProps?.iconPlacement === "right" ? { flexContainer: { flexDirection: "row-reverse" } } : {};
  const common = {
    onClick: click,
    disabled,
    iconProps: icon,
    ariaLabel: ariaLabel ?? text ?? tooltip,
    "data-testid": dataTestId,
  };
  let button: ReactNode;
  switch (variant) {
    case ButtonVariant.primary:
      button = (
        <PrimaryButton
          {...common}
          text={text}
          styles={concatStyleSets(
            {
              root: { borderRadius: 6, height: 34, padding: "0 18px", color: "#ffffff" },
              rootHovered: { color: "#ffffff" },
              rootPressed: { color: "#ffffff" },
              ...rtl,
            },
            styles,
          )}
        />
      );
      break;
    case ButtonVariant.secondary:
      button = (
        <DefaultButton
          {...common}
          text={text}
          styles={concatStyleSets(
            {
              root: {
                borderRadius: 6,
                height: 34,
                padding: "0 18px",
                background: "transparent",
                borderColor: palette.neutralQuaternary,
              },
              rootHovered: { background: palette.secondaryHover },
              ...rtl,
            },
            styles,
          )}
        />
      );
      break;
    case ButtonVariant.action:
    case ButtonVariant.action2:
      button = (
        <ActionButton
          {...common}
          text={text}
          styles={concatStyleSets(
            {
              root: {
                color: variant === ButtonVariant.action2 ? palette.themePrimary : palette.neutralPrimary,
                height: 30,
              },
              rootHovered: { color: palette.themeDarkAlt },
              ...rtl,
            },
            styles,
          )}
        />
      );
      break;
    default:
      button = (
        <IconButton
          {...common}
          styles={concatStyleSets(
            {
              root: { borderRadius: 4, color: palette.iconGrey },
              rootHovered: {
                background: variant === ButtonVariant.icon2 ? palette.secondaryHover : "transparent",
                color: palette.iconActive,
              },
            },
            styles,
          )}
        />
      );
  }
  return tooltip ? <Tooltip content={tooltip}>{button}</Tooltip> : <>{button}</>;
}

export interface InlineConfirmProps {
  onConfirm: () => void;
  onDismiss: () => void;
  actionLabel?: string;
  message?: string;
  hideOnBlur?: boolean;
  rightAlign?: boolean;
  size?: "small" | "medium";
}

export function InlineConfirm({
  onConfirm,
  onDismiss,
  actionLabel,
  message,
  hideOnBlur,
  rightAlign,
  size = "medium",
}: InlineConfirmProps) {
  const ref = useRef<HTMLDivElement>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    const t = setTimeout(() => ref.current?.focus(), 100);
    return () => {
      clearTimeout(t);
      clearTimeout(blurTimer.current);
    };
  }, []);
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!hideOnBlur) return;
    if (e.relatedTarget && ref.current?.contains(e.relatedTarget as Node)) return;
    blurTimer.current = setTimeout(onDismiss, 400);
  };
  const onFocus = () => clearTimeout(blurTimer.current);
  return (
    <div
      ref={ref}
      tabIndex={-1}
      onBlur={onBlur}
      onFocus={onFocus}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 4,
        justifyContent: rightAlign ? "flex-end" : "flex-start",
        outline: "none",
      }}
      data-testid="inline-confirm"
    >
      <Text variant={size === "small" ? "small" : "medium"}>Are you sure?</Text>
      {message && <Text variant="small" codeVariant={CodeColor.grey}>{`(${message})`}</Text>}
      <Button
        variant={ButtonVariant.icon2}
        tooltip={actionLabel ?? "Confirm"}
        iconProps={{ name: "action-tick", color: "codeGreen" }}
        onClick={() => {
          onConfirm();
          onDismiss();
        }}
      />
      <Button variant={ButtonVariant.icon2} tooltip="Cancel" iconProps={{ name: "action-close" }} onClick={onDismiss} />
    </div>
  );
}

export function ConfirmDialog({
  message = "Are you sure?",
  action = "Confirm",
  isActionRed,
  onConfirm,
  onCancel,
  showCancel = true,
  cancelLabel = "Cancel",
}: {
  message?: string;
  action?: string;
  isActionRed?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  showCancel?: boolean;
  cancelLabel?: string;
}) {
  const palette = useTheme();
  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onCancel}
      styles={{ main: { width: 500, minHeight: 0, borderRadius: 8, background: palette.calloutBg } }}
    >
      <div style={{ padding: "22px 24px 18px" }}>
        <Text variant="large" block>
          {message}
        </Text>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, marginTop: 24 }}>
          {showCancel && <Button variant={ButtonVariant.secondary} text={cancelLabel} onClick={onCancel} />}
          <Button
            variant={ButtonVariant.primary}
            text={action}
            onClick={onConfirm}
            styles={
              isActionRed
                ? {
                    root: { background: palette.errorRed, borderColor: palette.errorRed },
                    rootHovered: { background: palette.redDark, borderColor: palette.redDark },
                  }
                : undefined
            }
          />
        </div>
      </div>
    </Modal>
  );
}

export function Link({
  onClick,
  href,
  underline,
  disabled,
  children,
}: {
  onClick?: () => void;
  href?: string;
  underline?: boolean;
  disabled?: boolean;
  children: ReactNode;
}) {
  const palette = useTheme();
  const style: CSSProperties = {
    color: disabled ? palette.neutralTertiary : palette.themePrimary,
    textDecoration: underline ? "underline" : "none",
    cursor: disabled ? "default" : "pointer",
  };
  if (href && !onClick) {
    return (
      <a href={disabled ? undefined : href} target="_blank" rel="noreferrer noopener" style={style}>
        {children}
      </a>
    );
  }
  return (
    <a
      role="link"
      tabIndex={disabled ? -1 : 0}
      style={style}
      onClick={() => !disabled && onClick?.()}
      onKeyDown={(e) => e.key === "Enter" && !disabled && onClick?.()}
    >
      {children}
    </a>
  );
}

export function InfoTooltip({
  messages,
  link,
  linkLabel = "Learn more",
  onOpenLink,
}: {
  messages: string[];
  link?: string;
  linkLabel?: string;
  onOpenLink?: (url: string) => void;
}) {
  return (
    <Tooltip
      nodeContent={
        <div>
          {messages.map((m) => (
            <div key={m}>{m}</div>
          ))}
          {link && (
            <div style={{ marginTop: 6 }}>
              <Link onClick={() => onOpenLink?.(link)}>{linkLabel}</Link>
            </div>
          )}
        </div>
      }
    >
      <Icon name="Info" color="iconGrey" size={14} />
    </Tooltip>
  );
}

export function CollapsibleSection({
  title,
  defaultExpanded = true,
  onExpandCollapse,
  children,
}: {
  title: ReactNode;
  defaultExpanded?: boolean;
  onExpandCollapse?: (expanded: boolean) => void;
  children: ReactNode;
}) {
  const [expanded, setExpanded] = useState(defaultExpanded);
  const toggle = () => {
    setExpanded(!expanded);
    onExpandCollapse?.(!expanded);
  };
  return (
    <div>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={expanded}
        onClick={toggle}
        onKeyDown={(e) => e.key === "Enter" && toggle()}
        style={{ display: "flex", alignItems: "center", gap: 6, cursor: "pointer", padding: "4px 0" }}
      >
        <Icon name={expanded ? "ChevronDown" : "ChevronRight"} size={12} color="iconGrey" />
        {typeof title === "string" ? <Text variant="mediumSemiBold">{title}</Text> : title}
      </div>
      {expanded && <div>{children}</div>}
    </div>
  );
}

export function SwitchToggle({
  leftLabel,
  rightLabel,
  leftIcon,
  rightIcon,
  current,
  onToggle,
}: {
  leftLabel: string;
  rightLabel: string;
  leftIcon?: string;
  rightIcon?: string;
  current: "left" | "right" | "none";
  onToggle: (side: "left" | "right") => void;
}) {
  const side = (which: "left" | "right", label: string, icon?: string) => {
    const active = current === which;
    const radius = which === "left" ? { borderRadius: "6px 0 0 6px" } : { borderRadius: "0 6px 6px 0" };
    return (
      <Button
        variant={active ? ButtonVariant.primary : ButtonVariant.secondary}
        text={label}
        iconProps={icon ? { name: icon } : undefined}
        onClick={() => !active && onToggle(which)}
        styles={{ root: { ...radius, height: 30, minWidth: 0 } }}
      />
    );
  };
  return (
    <div style={{ display: "inline-flex" }}>
      {side("left", leftLabel, leftIcon)}
      {side("right", rightLabel, rightIcon)}
    </div>
  );
}

export function TagInput({
  tags,
  onTagsUpdated,
  suggestions = [],
  suggestionExcludes = [],
  usePickerOnly,
  readonly,
  placeholder,
}: {
  tags: { key: string; name: string }[];
  onTagsUpdated: (tags: { key: string; name: string }[]) => void;
  suggestions?: string[];
  suggestionExcludes?: string[];
  usePickerOnly?: boolean;
  readonly?: boolean;
  placeholder?: string;
}) {
  const palette = useTheme();
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const inputId = useId();
  const ref = useRef<HTMLDivElement>(null);
  const names = tags.map((t) => t.name);
  const add = (value: string) => {
    const added = tagsFromInput(value, names).filter((tag) => !usePickerOnly || suggestions.includes(tag));
    setText("");
    if (added.length === 0) return;
    onTagsUpdated([...tags, ...added.map((tag) => ({ key: tag, name: tag }))]);
  };
  const leave = useLeaveCommit(usePickerOnly ? undefined : add);
  const shown = tagSuggestions(suggestions, names, suggestionExcludes, text);
  const hint = placeholder ?? (usePickerOnly ? "Input text to search" : "Input text and press Space/Enter to add tag");
  return (
    <div
      ref={ref}
      style={{
        display: "flex",
        flexWrap: "wrap",
        alignItems: "center",
        gap: 4,
        background: palette.inputBg,
        borderRadius: 4,
        padding: "3px 6px",
        minHeight: 28,
      }}
    >
      {tags.map((t) => (
        <span
          key={t.key}
          style={{
            display: "inline-flex",
            alignItems: "center",
            gap: 2,
            background: palette.neutralLight,
            borderRadius: 10,
            padding: "1px 4px 1px 8px",
            fontSize: 12,
          }}
        >
          {t.name}
          {!readonly && (
            <Button
              variant={ButtonVariant.icon}
              ariaLabel={`Remove ${t.name}`}
              iconProps={{ name: "action-close", size: 10 }}
              onClick={() => onTagsUpdated(tags.filter((o) => o.key !== t.key))}
              styles={{ root: { width: 18, height: 18 } }}
            />
          )}
        </span>
      ))}
      {!readonly && (
        <input
          id={inputId}
          value={text}
          placeholder={hint}
          // A narrow field ends its hint with an ellipsis and shows it whole on hover.
          title={text === "" ? hint : undefined}
          onChange={(e) => {
            leave.changed(e.target.value, e.target);
            setText(e.target.value);
          }}
          onFocus={(e) => {
            leave.focused(e.target);
            setFocused(true);
          }}
          onBlur={(e) => {
            setFocused(false);
            leave.left(e.target.value);
          }}
          onKeyDown={(e) => {
            if (!usePickerOnly && (e.key === "Enter" || e.key === " " || e.key === ",")) {
              e.preventDefault();
              add(e.currentTarget.value + (e.key === "," ? "," : ""));
            }
          }}
          autoComplete="off"
          spellCheck={false}
          style={{
            flex: 1,
            minWidth: 120,
            textOverflow: "ellipsis",
            border: "none",
            outline: "none",
            background: "transparent",
            color: palette.neutralPrimary,
            fontFamily: CODE_FONT,
            fontSize: 13,
          }}
        />
      )}
      {focused && text !== "" && suggestions.length > 0 && (
        <Callout
          target={ref}
          isBeakVisible={false}
          directionalHint={DirectionalHint.bottomLeftEdge}
          gapSpace={2}
          styles={{ calloutMain: { background: palette.calloutBg, padding: 4, minWidth: 200 } }}
        >
          {shown.length === 0 ? (
            <div style={{ padding: "4px 8px" }}>
              <Text variant="small" codeVariant={CodeColor.placeholder}>
                No matching results
              </Text>
            </div>
          ) : (
            shown.map((s) => (
              <div
                key={s}
                role="option"
                aria-selected={false}
                onMouseDown={(e) => (e.preventDefault(), add(s))}
                style={{ padding: "4px 8px", cursor: "pointer", fontSize: 13 }}
              >
                {s}
              </div>
            ))
          )}
        </Callout>
      )}
    </div>
  );
}

export const runButtonStyle = (p: KitPalette): IButtonStyles => ({
  root: { background: p.runButtonGreen, borderColor: p.runButtonGreen, color: "#fff" },
  rootHovered: { background: p.runButtonGreenHover, borderColor: p.runButtonGreenHover, color: "#fff" },
  rootPressed: { background: p.runButtonGreenActive, borderColor: p.runButtonGreenActive, color: "#fff" },
});
export const stopButtonStyle = (p: KitPalette): IButtonStyles => ({
  root: { background: p.errorRed, borderColor: p.errorRed, color: "#fff" },
  rootHovered: { background: p.redDark, borderColor: p.redDark, color: "#fff" },
});
export const aiButtonStyle = (dark: boolean): IButtonStyles => ({
  root: {
    background: dark ? "linear-gradient(45deg, #5b3fd0, #1d8ee6)" : "linear-gradient(45deg, #7c5cf2, #4aa8f0)",
    border: "none",
    color: "#fff",
  },
  rootHovered: {
    background: dark ? "linear-gradient(45deg, #6a4fe0, #2d9af0)" : "linear-gradient(45deg, #8b6cf7, #5ab4f4)",
    color: "#fff",
  },
});
export const purpleButtonStyle: IButtonStyles = {
  root: { background: "#7c4dff", borderColor: "#7c4dff", color: "#fff", borderRadius: 16 },
  rootHovered: { background: "#6a3df0", color: "#fff" },
};
export const IconButtonStyle = (p: KitPalette): IButtonStyles => ({
  root: { width: 24, height: 24, borderRadius: 4 },
  rootHovered: { background: p.secondaryHover },
});

export const useIsDark = () => useThemeMode() === "dark";
export { SpinnerSize };
