// A data table: named, typed columns and rows of cells, virtualised so large tables stay quick.
import { ContextualMenu, type IContextualMenuItem } from "@fluentui/react";
import {
  type CSSProperties,
  type MouseEvent,
  memo,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { isVariableReference, shownValueOf } from "../../../core/cellChecks";
import { validateName } from "../../../core/nameCheck";
import {
  ColumnType,
  ColumnTypeLabel,
  type TableColumn,
  type TableConfig,
  readTableConfig,
  uniqueColumnName,
  writeTableConfig,
} from "../../../core/testData";
import { Button, ButtonVariant, useTheme } from "../../../kit";
import { useVirtualRows } from "../../../kit/VirtualRows";
import { RowButton, rowControlColors } from "../../../kit/rowControls";
import { CellEditor } from "../../../kit/CellEditor";
import "./dataTable.css";

// As .data-row in dataTable.css.
const ROW_HEIGHT = 31;
const CELL_WIDTH = 200;

export function TestDataTableEditor({
  tableContent,
  onDataUpdate,
  readOnly,
}: {
  tableContent: unknown;
  onDataUpdate: (table: TableConfig) => void;
  readOnly?: boolean;
}) {
  const palette = useTheme();
  // Read once per content: the scrolled list renders often and its rows compare by identity.
  const table = useMemo(() => readTableConfig(tableContent), [tableContent]);
  const scroller = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; row: number; column: number } | undefined>(undefined);
  const [typeMenu, setTypeMenu] = useState<{ target: HTMLElement; column: number } | undefined>(undefined);
  const rows = useVirtualRows({
    count: table.rows.length,
    scroller,
    rowHeight: ROW_HEIGHT,
    overscan: 4,
  });
  const save = (next: TableConfig) => onDataUpdate(writeTableConfig(next));
  const width = table.columns.length * CELL_WIDTH;

  const setCell = (r: number, c: number, value: string) =>
    save({
      ...table,
      rows: table.rows.map((row, i) =>
        i === r ? table.columns.map((_, j) => (j === c ? value : (row[j] ?? ""))) : row,
      ),
    });
  const renameColumn = (c: number, name: string) =>
    save({
      ...table,
      columns: table.columns.map((col, i) =>
        i === c ? { ...col, name: uniqueColumnName(table.columns, c, name) } : col,
      ),
    });
  const addColumn = () =>
    save({
      columns: [...table.columns, { name: `Column${table.columns.length + 1}`, type: ColumnType.text }],
      rows: table.rows.map((row) => [...table.columns.map((_, j) => row[j] ?? ""), ""]),
    });
  const addRow = () => save({ ...table, rows: [...table.rows, table.columns.map(() => "")] });
  const deleteRow = (r: number) => save({ ...table, rows: table.rows.filter((_, i) => i !== r) });
  const deleteColumn = (c: number) =>
    save({
      columns: table.columns.filter((_, i) => i !== c),
      rows: table.rows.map((row) => row.filter((_, i) => i !== c)),
    });

  // Stable for the rows, over the latest table.
  const latest = useRef({ setCell, renameColumn, addColumn, addRow, readOnly });
  latest.current = { setCell, renameColumn, addColumn, addRow, readOnly };
  const actions = useMemo<RowActions>(
    () => ({
      setCell: (r, c, value) => latest.current.setCell(r, c, value),
      menu: (r, c, x, y) => !latest.current.readOnly && setMenu({ x, y, row: r, column: c }),
      renameColumn: (c, name) => latest.current.renameColumn(c, name),
      typeMenu: (target, c) => setTypeMenu({ target, column: c }),
      addColumn: () => latest.current.addColumn(),
      addRow: () => latest.current.addRow(),
    }),
    [],
  );
  const colors = useMemo(
    () =>
      ({
        ...rowControlColors(palette),
        "--data-line": palette.lineGrey,
        "--data-text": palette.neutralPrimary,
        "--data-reference": palette.codeBlue,
      }) as CSSProperties,
    [palette],
  );

  const menuItems: IContextualMenuItem[] = menu
    ? [
        { key: "row", text: "Delete row", onClick: () => deleteRow(menu.row) },
        { key: "column", text: "Delete column", onClick: () => deleteColumn(menu.column) },
      ]
    : [];

  return (
    <div data-testid="test-data-table" style={colors}>
      <div
        ref={scroller}
        style={{ maxHeight: "60vh", overflow: "auto", border: `1px solid ${palette.lineGrey}`, borderRadius: 4 }}
      >
        <HeaderRow columns={table.columns} width={width} readOnly={readOnly} actions={actions} />
        <div style={{ height: rows.getTotalSize(), width, position: "relative" }}>
          {rows.getVirtualItems().map((v) => (
            <DataRow
              key={v.key}
              index={v.index}
              start={v.start}
              cells={table.rows[v.index]}
              columns={table.columns}
              width={width}
              readOnly={readOnly}
              actions={actions}
            />
          ))}
        </div>
      </div>
      {!readOnly && <TableButtons actions={actions} />}
      {menu && (
        <ContextualMenu
          items={menuItems}
          target={{ x: menu.x, y: menu.y }}
          onDismiss={() => setMenu(undefined)}
          onItemClick={() => setMenu(undefined)}
        />
      )}
      {typeMenu && (
        <ContextualMenu
          target={typeMenu.target}
          onDismiss={() => setTypeMenu(undefined)}
          items={(Object.keys(ColumnTypeLabel) as ColumnType[]).map((t) => ({
            key: t,
            text: ColumnTypeLabel[t],
            checked: table.columns[typeMenu.column]?.type === t,
            onClick: () => {
              const column = typeMenu.column;
              setTypeMenu(undefined);
              save({ ...table, columns: table.columns.map((col, i) => (i === column ? { ...col, type: t } : col)) });
            },
          }))}
        />
      )}
    </div>
  );
}

interface RowActions {
  setCell: (row: number, column: number, value: string) => void;
  menu: (row: number, column: number, x: number, y: number) => void;
  renameColumn: (column: number, name: string) => void;
  typeMenu: (target: HTMLElement, column: number) => void;
  addColumn: () => void;
  addRow: () => void;
}

// The list renders the table on every scrolled frame; the buttons under it stay as they are.
const TableButtons = memo(function TableButtons({ actions }: { actions: RowActions }) {
  return (
    <div style={{ display: "flex", gap: 8, marginTop: 8 }}>
      <Button variant={ButtonVariant.secondary} text="Add Column" onClick={actions.addColumn} />
      <Button variant={ButtonVariant.secondary} text="Add Row" onClick={actions.addRow} />
    </div>
  );
});

const checkColumnName = (name: string) => {
  const v = validateName(name, "Column header");
  return v.error ? v.reason : undefined;
};

// The header stays as it is while the rows scroll under it.
const HeaderRow = memo(function HeaderRow({
  columns,
  width,
  readOnly,
  actions,
}: {
  columns: TableColumn[];
  width: number;
  readOnly?: boolean;
  actions: RowActions;
}) {
  const palette = useTheme();
  return (
    <div style={{ width, position: "sticky", top: 0, zIndex: 1, display: "flex", background: palette.explorerBg }}>
      {columns.map((col, c) => {
        const label = `type: ${ColumnTypeLabel[col.type as ColumnType] ?? col.type}`;
        return (
          <div key={c} style={{ display: "flex", alignItems: "center", width: CELL_WIDTH }} role="columnheader">
            <CellEditor
              cellType="key"
              value={col.name}
              width={CELL_WIDTH - 34}
              readOnly={readOnly}
              colorVariant="header"
              ariaLabel={`Column header ${c + 1}`}
              validate={checkColumnName}
              onUpdate={(name) => actions.renameColumn(c, name)}
            />
            <div style={{ width: 34, display: "flex", justifyContent: "center" }}>
              <RowButton
                icon={`type-${col.type}`}
                label={label}
                disabled={readOnly}
                onClick={(e) => actions.typeMenu(e.currentTarget, c)}
              />
            </div>
          </div>
        );
      })}
    </div>
  );
});

// One row of cells; memoised, so scrolling mounts the rows that come into view and leaves the rest.
const DataRow = memo(function DataRow({
  index,
  start,
  cells,
  columns,
  width,
  readOnly,
  actions,
}: {
  index: number;
  start: number;
  cells: string[];
  columns: TableColumn[];
  width: number;
  readOnly?: boolean;
  actions: RowActions;
}) {
  return (
    <div data-testid="test-data-row" className="data-row" style={{ top: start, width }}>
      {columns.map((col, c) => (
        <DataCell
          key={c}
          row={index}
          column={c}
          value={cells[c] ?? ""}
          type={col.type}
          name={col.name}
          readOnly={readOnly}
          actions={actions}
        />
      ))}
    </div>
  );
});

/** Where a selection point falls in `root`'s text: inside it by characters, else before or after it. */
function offsetIn(root: HTMLElement, node: Node, offset: number, length: number): number {
  if (!root.contains(node)) return root.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_PRECEDING ? 0 : length;
  const before = document.createRange();
  before.setStart(root, 0);
  before.setEnd(node, offset);
  return Math.min(before.toString().length, length);
}

// A clip costs the browser an element, a paint chunk and a property node per cell (it was most of
// a scrolled frame's paint), so only text that may not fit is clipped. Printable ASCII in a
// monospace font is 0.6em wide: 20 characters at 13px take 156 of the cell's 184 pixels.
const fits = (text: string) => text.length <= 20 && /^[\x20-\x7e]*$/.test(text);

interface Selected {
  start: number;
  end: number;
  direction: "forward" | "backward";
}

/** The part of the page's selection that lies in `root`, as an input would hold it. */
function selectionIn(root: HTMLElement, length: number): Selected {
  const s = document.getSelection();
  if (!s || !s.anchorNode || !s.focusNode) return { start: length, end: length, direction: "forward" };
  const anchor = offsetIn(root, s.anchorNode, s.anchorOffset, length);
  const focus = offsetIn(root, s.focusNode, s.focusOffset, length);
  return anchor <= focus
    ? { start: anchor, end: focus, direction: "forward" }
    : { start: focus, end: anchor, direction: "backward" };
}

// Idle cells are text drawn as the editor draws it: scrolling mounts some 65 cells a frame, and
// an input costs the browser several times a text's style, layout and paint. The cell editor
// (checks, errors, references) takes the cell's place when it is clicked or focused, with the
// caret or selection the click made, or all of its text when Tab brought the focus, as in an input.
function DataCell({
  row,
  column,
  value,
  type,
  name,
  readOnly,
  actions,
}: {
  row: number;
  column: number;
  value: string;
  type: string;
  name: string;
  readOnly?: boolean;
  actions: RowActions;
}) {
  const [live, setLive] = useState(false);
  const host = useRef<HTMLDivElement>(null);
  const handOff = useRef<Selected | null>(null);
  // The release of a press that began on the idle cell; the selection is known only then.
  const release = useRef<(() => void) | null>(null);
  useEffect(() => () => release.current?.(), []);
  useLayoutEffect(() => {
    const selected = handOff.current;
    handOff.current = null;
    const input = host.current?.querySelector("input");
    if (!live || !selected || !input) return;
    input.focus();
    input.setSelectionRange(selected.start, selected.end, selected.direction);
  }, [live]);
  const label = `Row ${row + 1} ${name}`;
  const onContextMenu = (e: MouseEvent) => {
    if (readOnly) return;
    e.preventDefault();
    actions.menu(row, column, e.clientX, e.clientY);
  };
  if (live)
    return (
      <div ref={host} onContextMenu={onContextMenu}>
        <CellEditor
          cellType="value"
          value={value}
          valueType={type}
          width={CELL_WIDTH}
          readOnly={readOnly}
          ariaLabel={label}
          onUpdate={(next) => actions.setCell(row, column, next)}
        />
      </div>
    );
  const shown = shownValueOf(value);
  const goLive = (selected: Selected) => {
    handOff.current = selected;
    setLive(true);
  };
  return (
    <div
      ref={host}
      className={isVariableReference(value) ? "data-cell reference" : "data-cell"}
      role="textbox"
      aria-label={label}
      aria-readonly={readOnly || undefined}
      tabIndex={0}
      onContextMenu={onContextMenu}
      onMouseDown={(e) => {
        if (readOnly || release.current) return;
        // Other buttons leave the cell as it is (the context menu opens over it).
        if (e.button !== 0) {
          e.preventDefault();
          return;
        }
        const up = () => {
          document.removeEventListener("mouseup", up, true);
          release.current = null;
          if (host.current) goLive(selectionIn(host.current, shown.length));
        };
        release.current = () => document.removeEventListener("mouseup", up, true);
        document.addEventListener("mouseup", up, true);
      }}
      onFocus={() => {
        if (readOnly || release.current) return;
        goLive({ start: 0, end: shown.length, direction: "forward" });
      }}
    >
      {fits(shown) ? shown : <div className="data-cell-clip">{shown}</div>}
    </div>
  );
}
