// One cell of the constants, test-data and database tables. Secret cells hold only protected
// text; the clear text lives in this cell's state while it is being edited, nowhere else.
import { type CSSProperties, useEffect, useRef, useState } from "react";
import { type CellType, referenceOf } from "../core/cellChecks";
import { SuggestionList } from "./SuggestionList";
import { Icon, Text, Tooltip } from "./components";
import type { Suggestion } from "./suggestions";
import { useTheme } from "./theme";
import { CODE_FONT } from "./tokens";
import { useTextCell } from "./useTextCell";
import { PlatformBadge, ValueTypePicker } from "./widgets";

export const SECRET_MASK = "************";

export interface CellEditorProps {
  value: string;
  onUpdate: (value: string) => void;
  cellType: CellType;
  valueType?: string;
  width?: number | string;
  firstRow?: boolean;
  firstColumn?: boolean;
  styles?: CSSProperties;
  suggestions?: Suggestion[];
  isDuplicate?: (value: string) => boolean;
  isSecrets?: boolean;
  isDBType?: boolean;
  readOnly?: boolean;
  colorVariant?: "highlight" | "header";
  disableVarNameCheck?: boolean;
  maskingNeeded?: boolean;
  ariaLabel?: string;
  /** A check of its own in place of the one by cell and value type. */
  validate?: (value: string) => string | undefined;
}

export function CellEditor(props: CellEditorProps) {
  const {
    value,
    cellType,
    width = 200,
    firstRow,
    firstColumn,
    styles,
    readOnly,
    colorVariant,
    valueType = "text",
    isDBType,
    onUpdate,
  } = props;
  const palette = useTheme();
  const frame: CSSProperties = {
    width,
    minWidth: width,
    boxSizing: "border-box",
    borderRight: `1px solid ${palette.lineGrey}`,
    borderBottom: `1px solid ${palette.lineGrey}`,
    borderTop: firstRow ? `1px solid ${palette.lineGrey}` : undefined,
    borderLeft: firstColumn ? `1px solid ${palette.lineGrey}` : undefined,
    background:
      colorVariant === "highlight" ? palette.themeLighter : colorVariant === "header" ? palette.explorerBg : undefined,
    minHeight: 30,
    display: "flex",
    alignItems: "center",
    ...styles,
  };
  if (cellType === "header")
    return (
      <div style={{ ...frame, padding: "0 8px", background: palette.explorerBg }} role="columnheader">
        <Text variant="smallSemiBold">{value}</Text>
      </div>
    );
  if (cellType === "type" || cellType === "db_type")
    return (
      <TypeCell
        frame={frame}
        value={value}
        isDBType={isDBType || cellType === "db_type"}
        readOnly={readOnly}
        onUpdate={onUpdate}
      />
    );
  return <TextCell {...props} frame={frame} valueType={valueType} />;
}

// A table shows hundreds of type cells at once and the picker is a heavy widget: each cell shows
// its type as plain text until it is used, then mounts the picker and opens it.
function TypeCell({
  frame,
  value,
  isDBType,
  readOnly,
  onUpdate,
}: {
  frame: CSSProperties;
  value: string;
  isDBType: boolean;
  readOnly?: boolean;
  onUpdate: (value: string) => void;
}) {
  const palette = useTheme();
  const [live, setLive] = useState(false);
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!live) return;
    const picker = host.current?.querySelector<HTMLElement>(".ms-Dropdown");
    picker?.focus();
    picker?.click();
  }, [live]);
  const picker = readOnly || live;
  return (
    <div ref={host} style={{ ...frame, padding: "0 4px" }}>
      {picker ? (
        <ValueTypePicker
          current={value}
          isDBType={isDBType}
          readOnly={readOnly}
          onDataTypeChange={(t) => t !== value && onUpdate(t)}
        />
      ) : (
        <button
          type="button"
          aria-haspopup="listbox"
          aria-label={`Type: ${value}`}
          data-testid="type-cell"
          onClick={() => setLive(true)}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " " || e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              setLive(true);
            }
          }}
          style={{
            flex: 1,
            minWidth: 0,
            height: 28,
            display: "flex",
            alignItems: "center",
            justifyContent: "space-between",
            padding: "0 8px",
            border: "none",
            borderRadius: 4,
            background: palette.inputBg,
            color: palette.neutralPrimary,
            cursor: "pointer",
            font: "inherit",
          }}
        >
          <PlatformBadge item={value} />
          <Icon name="action-chevron" size={12} color="iconGrey" />
        </button>
      )}
    </div>
  );
}

function TextCell(props: CellEditorProps & { frame: CSSProperties; valueType: string }) {
  const { onUpdate, suggestions, readOnly, frame, ariaLabel } = props;
  const palette = useTheme();
  const cell = useTextCell(props);
  const { shown, text, setText, error, setError, open, setOpen, busy, input, id, masked, reveal, leave } = cell;
  return (
    <div style={{ ...frame, position: "relative" }}>
      {masked ? (
        <div
          role="button"
          tabIndex={readOnly ? -1 : 0}
          aria-label={ariaLabel ? `${ariaLabel} (hidden)` : "Hidden value"}
          data-testid="secret-mask"
          onClick={() => void reveal()}
          onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && void reveal()}
          style={{
            flex: 1,
            padding: "0 8px",
            cursor: readOnly ? "default" : "pointer",
            fontFamily: CODE_FONT,
            color: palette.neutralSecondary,
            letterSpacing: 1,
          }}
        >
          {SECRET_MASK}
        </div>
      ) : (
        <input
          ref={input}
          id={id}
          aria-label={ariaLabel}
          value={text}
          readOnly={readOnly || busy}
          type="text"
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => {
            leave.changed(e.target.value, e.target);
            setText(e.target.value);
            if (error) setError("");
          }}
          // Open even before the suggestions are read: the list shows under the cell when they come.
          onFocus={(e) => {
            leave.focused(e.currentTarget);
            if (!readOnly) setOpen(true);
          }}
          onBlur={(e) => leave.left(e.currentTarget.value)}
          onKeyDown={cell.onKeyDown}
          style={{
            flex: 1,
            minWidth: 0,
            height: 28,
            border: "none",
            outline: "none",
            background: "transparent",
            padding: "0 8px",
            fontFamily: CODE_FONT,
            fontSize: 13,
            color: cell.reference ? palette.codeBlue : palette.neutralPrimary,
          }}
        />
      )}
      {error && (
        <span style={{ paddingRight: 6 }} data-testid="cell-error">
          <Tooltip content={error}>
            <Icon name="action-warning" color="codeRed" size={14} />
          </Tooltip>
        </span>
      )}
      {open && suggestions && suggestions.length > 0 && (
        <SuggestionList
          inputId={id}
          suggestions={suggestions}
          type="value"
          search={text === shown ? "" : text}
          onSuggestionClick={(s) => {
            setOpen(false);
            setError("");
            setText(s.name);
            onUpdate(referenceOf(s.name));
          }}
          onDismiss={() => setOpen(false)}
        />
      )}
    </div>
  );
}
