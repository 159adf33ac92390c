// The plain-language steps of a test: action and expected result per row. A cell keeps its
// typed text to itself and hands it over on Enter or when it loses focus (or goes away).
import { ContextualMenu, type IContextualMenuItem } from "@fluentui/react";
import { type KeyboardEvent, memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { DetailedStep } from "../../../core/testCase";
import {
  type DetailedColumn,
  checkDetailedCell,
  emptyDetailedStep,
  isBlankDetailedStep,
} from "../../../core/testCaseEditor";
import { CODE_FONT, Text, Tooltip, useLeaveCommit, useTheme } from "../../../kit";

export const MULTILINE_AFTER = 50;

export interface DetailedStepsEditorProps {
  detailedSteps: DetailedStep[];
  onSave: (steps: DetailedStep[]) => void;
  readOnly?: boolean;
}

interface CellProps {
  row: number;
  column: DetailedColumn;
  value: string;
  readOnly: boolean;
  onCommit: (row: number, column: DetailedColumn, value: string) => void;
  onTabOut?: (row: number) => boolean;
}

// Pasted line breaks become blanks: one step is one line in the file.
const oneLine = (text: string) => text.replace(/\r\n|\r|\n/g, " ");

const Cell = memo(function Cell({ row, column, value, readOnly, onCommit, onTabOut }: CellProps) {
  const palette = useTheme();
  const [text, setText] = useState(value);
  const [error, setError] = useState("");
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(value);
  }, [value]);

  // The field's own text: its last keys may not have been rendered yet.
  const commit = (typed: string) => {
    const check = checkDetailedCell(oneLine(typed), column);
    if ("error" in check) {
      setError(check.error);
      return false;
    }
    setError("");
    editing.current = false;
    setText(check.value);
    if (check.value !== value.trim()) onCommit(row, column, check.value);
    return true;
  };
  // Text still in the cell when the row or list goes away, or a button is pressed, is committed.
  const leave = useLeaveCommit((typed) => {
    if (editing.current) commit(typed);
  });
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      leave.entered(e.currentTarget.value);
    } else if (e.key === "Tab" && !e.shiftKey && onTabOut) {
      const ok = commit(e.currentTarget.value);
      if (ok) leave.taken();
      if (ok && onTabOut(row)) {
        // The new row's action takes the focus once it is there.
        e.preventDefault();
        setTimeout(() => document.getElementById(`detailed-step-${row + 1}-action`)?.focus(), 0);
      }
    }
  };
  const multi = text.length > MULTILINE_AFTER;
  const area = useRef<HTMLTextAreaElement>(null);
  // A long text wraps and the cell grows to show all of it.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "28px";
    if (multi) el.style.height = `${Math.max(28, el.scrollHeight + 2)}px`;
  }, [multi, text]);
  const field = (
    <textarea
      ref={area}
      id={`detailed-step-${row}-${column}`}
      aria-label={`${column === "action" ? "Action" : "Expected Result"} ${row + 1}`}
      data-testid={`detailed-${column}`}
      value={text}
      readOnly={readOnly}
      rows={1}
      spellCheck={false}
      placeholder={column === "action" ? "Enter action" : "Enter expected result"}
      onChange={(e) => {
        editing.current = true;
        const typed = oneLine(e.target.value);
        leave.changed(typed, e.target);
        setText(typed);
        if (error) setError("");
      }}
      onFocus={(e) => leave.focused(e.currentTarget)}
      onBlur={(e) => leave.left(e.currentTarget.value)}
      onKeyDown={onKeyDown}
      style={{
        width: "100%",
        boxSizing: "border-box",
        resize: "none",
        overflow: "hidden",
        minHeight: 28,
        whiteSpace: multi ? "pre-wrap" : "nowrap",
        background: palette.inputBg,
        color: palette.neutralPrimary,
        border: `1px solid ${error ? palette.errorRed : "transparent"}`,
        borderRadius: 4,
        padding: "4px 8px",
        fontFamily: CODE_FONT,
        fontSize: 13,
        lineHeight: "18px",
        outline: "none",
      }}
    />
  );
  return error ? (
    <Tooltip content={error}>
      <div data-testid="detailed-cell-error" data-error={error}>
        {field}
      </div>
    </Tooltip>
  ) : (
    field
  );
});

const Row = memo(function Row({
  step,
  row,
  last,
  readOnly,
  onCommit,
  onTabOut,
  onMenu,
}: {
  step: DetailedStep;
  row: number;
  last: boolean;
  readOnly: boolean;
  onCommit: CellProps["onCommit"];
  onTabOut: (row: number) => boolean;
  onMenu: (row: number, x: number, y: number) => void;
}) {
  return (
    <tr
      data-testid="detailed-step-row"
      onContextMenu={(e) => {
        if (readOnly) return;
        e.preventDefault();
        onMenu(row, e.clientX, e.clientY);
      }}
    >
      <td style={{ width: 36, verticalAlign: "top", paddingTop: 6, textAlign: "right", paddingRight: 8 }}>
        <Text variant="small" codeVariant="codeGrey">{`${row + 1}.`}</Text>
      </td>
      <td style={{ verticalAlign: "top", padding: 2 }}>
        <Cell row={row} column="action" value={step.action} readOnly={readOnly} onCommit={onCommit} />
      </td>
      <td style={{ verticalAlign: "top", padding: 2 }}>
        <Cell
          row={row}
          column="expectedResult"
          value={step.expectedResult ?? ""}
          readOnly={readOnly}
          onCommit={onCommit}
          onTabOut={last && !readOnly ? onTabOut : undefined}
        />
      </td>
    </tr>
  );
});

export function DetailedStepsEditor({ detailedSteps, onSave, readOnly = false }: DetailedStepsEditorProps) {
  const palette = useTheme();
  const stepsRef = useRef(detailedSteps);
  stepsRef.current = detailedSteps;
  const save = useRef(onSave);
  save.current = onSave;
  const [menu, setMenu] = useState<{ row: number; x: number; y: number } | undefined>(undefined);

  const onCommit = useCallback((row: number, column: DetailedColumn, value: string) => {
    const next = [...stepsRef.current];
    next[row] = { ...(next[row] ?? emptyDetailedStep()), [column]: value };
    stepsRef.current = next;
    save.current(next);
  }, []);
  const onTabOut = useCallback((row: number) => {
    const current = stepsRef.current;
    if (row !== current.length - 1 || isBlankDetailedStep(current[row])) return false;
    const next = [...current, emptyDetailedStep()];
    stepsRef.current = next;
    save.current(next);
    return true;
  }, []);
  const onMenu = useCallback((row: number, x: number, y: number) => setMenu({ row, x, y }), []);

  const insertAt = (at: number) => {
    const next = [...stepsRef.current];
    next.splice(at, 0, emptyDetailedStep());
    save.current(next);
  };
  const items: IContextualMenuItem[] = menu
    ? [
        { key: "above", text: "Add step above", onClick: () => insertAt(menu.row) },
        { key: "below", text: "Add step below", onClick: () => insertAt(menu.row + 1) },
        {
          key: "delete",
          text: "Delete row",
          disabled: detailedSteps.length === 0,
          onClick: () => save.current(stepsRef.current.filter((_, i) => i !== menu.row)),
        },
      ]
    : [];

  return (
    <div data-testid="detailed-steps-editor">
      <table style={{ width: "100%", borderCollapse: "collapse", tableLayout: "fixed" }}>
        <thead>
          <tr>
            <th style={{ width: 36 }} />
            {["Action", "Expected Result"].map((h) => (
              <th
                key={h}
                style={{
                  textAlign: "left",
                  padding: "4px 10px",
                  borderBottom: `1px solid ${palette.lineGrey}`,
                  fontWeight: 600,
                }}
              >
                <Text variant="mediumSemiBold">{h}</Text>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {detailedSteps.map((s, i) => (
            <Row
              key={i}
              step={s}
              row={i}
              last={i === detailedSteps.length - 1}
              readOnly={readOnly}
              onCommit={onCommit}
              onTabOut={onTabOut}
              onMenu={onMenu}
            />
          ))}
        </tbody>
      </table>
      {menu && (
        <ContextualMenu
          items={items}
          target={{ left: menu.x, top: menu.y }}
          onDismiss={() => setMenu(undefined)}
          onItemClick={() => setMenu(undefined)}
        />
      )}
    </div>
  );
}
