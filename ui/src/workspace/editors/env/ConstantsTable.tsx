// A table of named, typed values: the rows of one constants group, also used by other editors.
import { type CSSProperties, type ReactNode, type RefObject, memo, useEffect, useMemo, useRef, useState } from "react";
import { type Constant, emptyValueOf } from "../../../core/constants";
import { type Suggestion, useTheme } from "../../../kit";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import { useHighlight } from "../../contexts";
import { CellEditor } from "../../../kit/CellEditor";
import { RowIcon, RowTextButton, rowControlColors } from "../../../kit/rowControls";

export interface ConstantsTableProps {
  constants: Constant[];
  onUpdate: (constants: Constant[]) => void;
  /** A fixed type: hides the type column. */
  type?: string;
  labels?: { key?: string; value?: string; addAction?: string };
  styles?: CSSProperties;
  valueSuggestions?: { name: string; type: string }[];
  disableHighlight?: boolean;
  isSecrets?: boolean;
  readOnly?: boolean;
  disableVarNameCheck?: boolean;
  updateValueOnly?: boolean;
  columnWidths?: { key?: number | string; type?: number | string; value?: number | string };
  envConstantModal?: boolean;
}

export function ConstantsTable({
  constants,
  onUpdate,
  type,
  labels = {},
  styles,
  valueSuggestions = [],
  disableHighlight,
  isSecrets,
  readOnly,
  disableVarNameCheck,
  updateValueOnly,
  columnWidths = {},
}: ConstantsTableProps) {
  const palette = useTheme();
  const { highlight } = useHighlight();
  const keyWidth = columnWidths.key ?? 250;
  const typeWidth = columnWidths.type ?? 180;
  const valueWidth = columnWidths.value ?? 200;
  const editNames = !readOnly && !updateValueOnly;
  const editValues = !readOnly;
  // Kept while the list or its content is the same, so rows keep one list between renders; the
  // content is compared only when a new list comes (a project may hold many thousand constants).
  const suggestionCache = useRef<{ from?: ConstantsTableProps["valueSuggestions"]; key: string; type?: string }>({
    key: "",
  });
  const suggestionList = useRef<Suggestion[]>([]);
  const cache = suggestionCache.current;
  if (cache.from !== valueSuggestions || cache.type !== type || suggestionList.current.length === 0) {
    const key = contentKeyOf(valueSuggestions);
    if (key !== cache.key || cache.type !== type || cache.from === undefined)
      suggestionList.current = valueSuggestions
        .filter((v) => !type || v.type === type)
        .map((v) => ({ name: v.name, kind: "value" }));
    suggestionCache.current = { from: valueSuggestions, key, type };
  }
  const suggestions = suggestionList.current;
  const add = () => {
    const t = type ?? "text";
    onUpdate([...constants, { name: "", type: t, value: emptyValueOf(t) }]);
  };
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = constants.length > VIRTUAL_THRESHOLD;
  const shown = useNearScreen(scroller, virtual);
  // Rows get stable callbacks over the latest list, so a commit repaints only its own row.
  const latest = useRef({ constants, onUpdate, type });
  latest.current = { constants, onUpdate, type };
  const actions = useMemo<RowActions>(
    () => ({
      set: (index, patch) => {
        const { constants: list, onUpdate: update } = latest.current;
        update(list.map((c, i) => (i === index ? { ...c, ...patch } : c)));
      },
      remove: (index) => {
        const { constants: list, onUpdate: update } = latest.current;
        update(list.filter((_, j) => j !== index));
      },
      isDuplicate: (index, name) => latest.current.constants.some((o, j) => j !== index && o.name === name),
    }),
    [],
  );
  const rowOf = (c: Constant, i: number) => (
    <ConstantRow
      key={i}
      constant={c}
      index={i}
      actions={actions}
      type={type}
      keyWidth={keyWidth}
      typeWidth={typeWidth}
      valueWidth={valueWidth}
      editNames={editNames}
      editValues={editValues}
      disableVarNameCheck={disableVarNameCheck}
      isSecrets={isSecrets}
      suggestions={suggestions}
      highlighted={!disableHighlight && highlight !== "" && c.name === highlight}
    />
  );
  const header = (sticky: boolean) => (
    <div style={sticky ? { ...rowStyle, ...stickyHeader, background: palette.mainBg } : rowStyle} role="row">
      <CellEditor
        cellType="header"
        value={labels.key ?? "Name"}
        width={keyWidth}
        styles={keyCellStyle(keyWidth)}
        firstRow
        firstColumn
        onUpdate={noop}
      />
      {!type && (
        <CellEditor
          cellType="header"
          value="Type"
          width={typeWidth}
          styles={typeCellStyle(typeWidth)}
          firstRow
          onUpdate={noop}
        />
      )}
      <CellEditor
        cellType="header"
        value={labels.value ?? "Value"}
        width={valueWidth}
        firstRow
        onUpdate={noop}
        styles={valueCellStyle(valueWidth)}
      />
      {editNames && <div style={{ width: 32 }} />}
    </div>
  );
  return (
    <div style={{ ...rowControlColors(palette), ...styles }} data-testid="constants-table" role="table">
      {virtual ? (
        // A long table scrolls in a box of its own, its header inside it: sideways the header
        // moves with its columns, downwards it stays on top.
        <div ref={scroller} style={{ maxHeight: "60vh", overflow: "auto" }} data-testid="constants-virtual-list">
          {header(true)}
          {shown ? (
            <FixedRows count={constants.length} scroller={scroller} row={(i) => rowOf(constants[i], i)} />
          ) : (
            <div style={{ height: constants.length * ROW_HEIGHT }} />
          )}
        </div>
      ) : (
        <>
          {header(false)}
          {constants.map((c, i) => rowOf(c, i))}
        </>
      )}
      {editNames && (
        <div style={{ marginTop: 6 }}>
          <RowTextButton text={labels.addAction ?? "+ Add new variable"} onClick={add} />
        </div>
      )}
    </div>
  );
}

/**
 * The rows of a long table, only those in view mounted. Every row is one line of fixed-height
 * cells: no row is measured, so opening a file of many groups lays the page out once.
 */
function FixedRows({
  count,
  scroller,
  row,
}: {
  count: number;
  scroller: RefObject<HTMLDivElement | null>;
  row: (index: number) => ReactNode;
}) {
  const rows = useVirtualRows({
    count,
    scroller,
    rowHeight: ROW_HEIGHT,
    overscan: 4,
  });
  return (
    <div style={{ height: count * ROW_HEIGHT, position: "relative" }}>
      {rows.getVirtualItems().map((v) => (
        <div key={v.key} data-index={v.index} style={{ ...virtualRowStyle(v.start), height: ROW_HEIGHT }}>
          {row(v.index)}
        </div>
      ))}
    </div>
  );
}

/**
 * Whether the element has come near the screen once. A file of many groups stacks many tables
 * and only the ones the user scrolls to need their rows; where the browser cannot tell, all do.
 */
function useNearScreen(ref: RefObject<HTMLElement | null>, enabled: boolean): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const el = ref.current;
    if (!enabled || near || !el) return;
    const io = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), {
      rootMargin: "300px 0px",
    });
    io.observe(el);
    return () => io.disconnect();
  }, [ref, enabled, near]);
  return near;
}

/** A list's content as one text, once per list: the tables of one editor share their list. */
const contentKeys = new WeakMap<NonNullable<ConstantsTableProps["valueSuggestions"]>, string>();
function contentKeyOf(list: NonNullable<ConstantsTableProps["valueSuggestions"]>): string {
  let key = contentKeys.get(list);
  if (key === undefined) {
    key = list.map((v) => `${v.type}:${v.name}`).join("\n");
    contentKeys.set(list, key);
  }
  return key;
}

const noop = () => undefined;
const px = (w: number | string) => (typeof w === "number" ? `${w}px` : w);
// In a narrow editor the name and the type give way before the value, down to what still reads:
// the value stays inside the table's box rather than past its edge.
const shrinking = (w: number | string, least: number): CSSProperties => ({
  flex: `0 1 ${px(w)}`,
  minWidth: typeof w === "number" ? Math.min(w, least) : least,
});
const keyCellStyle = (w: number | string) => shrinking(w, 110);
const typeCellStyle = (w: number | string) => shrinking(w, 96);
const valueCellStyle = (w: number | string): CSSProperties => ({ flex: `1 1 ${px(w)}`, minWidth: 140 });
const rowStyle: CSSProperties = { display: "flex", alignItems: "stretch" };
// As wide as the rows, and as their least cells when they pass the box: its background covers
// the rows under it when scrolled sideways too.
const stickyHeader: CSSProperties = { position: "sticky", top: 0, zIndex: 1, width: "100%", minWidth: "min-content" };
/** Past this many rows only the visible ones are mounted. */
const VIRTUAL_THRESHOLD = 50;
const ROW_HEIGHT = 30;

interface RowActions {
  set: (index: number, patch: Partial<Constant>) => void;
  remove: (index: number) => void;
  isDuplicate: (index: number, name: string) => boolean;
}

const ConstantRow = memo(function ConstantRow({
  constant: c,
  index: i,
  actions,
  type,
  keyWidth,
  typeWidth,
  valueWidth,
  editNames,
  editValues,
  disableVarNameCheck,
  isSecrets,
  suggestions,
  highlighted,
}: {
  constant: Constant;
  index: number;
  actions: RowActions;
  type?: string;
  keyWidth: number | string;
  typeWidth: number | string;
  valueWidth: number | string;
  editNames: boolean;
  editValues: boolean;
  disableVarNameCheck?: boolean;
  isSecrets?: boolean;
  suggestions: Suggestion[];
  highlighted: boolean;
}) {
  return (
    <div style={rowStyle} role="row" data-testid="constant-row">
      <CellEditor
        cellType="key"
        value={c.name}
        width={keyWidth}
        styles={keyCellStyle(keyWidth)}
        firstColumn
        readOnly={!editNames}
        disableVarNameCheck={disableVarNameCheck}
        isDuplicate={(name) => actions.isDuplicate(i, name)}
        colorVariant={highlighted ? "highlight" : undefined}
        onUpdate={(name) => actions.set(i, { name })}
        ariaLabel={`Name ${i + 1}`}
      />
      {!type && (
        <CellEditor
          cellType="type"
          value={c.type}
          width={typeWidth}
          styles={typeCellStyle(typeWidth)}
          readOnly={!editNames}
          colorVariant={highlighted ? "highlight" : undefined}
          onUpdate={(t) => actions.set(i, { type: t, value: t === c.type ? c.value : emptyValueOf(t) })}
        />
      )}
      <CellEditor
        cellType="value"
        value={c.value}
        valueType={c.type}
        width={valueWidth}
        styles={valueCellStyle(valueWidth)}
        readOnly={!editValues}
        isSecrets={isSecrets}
        suggestions={isSecrets ? undefined : suggestions}
        colorVariant={highlighted ? "highlight" : undefined}
        onUpdate={(value) => actions.set(i, { value })}
        ariaLabel={`Value ${i + 1}`}
      />
      {editNames && (
        <div style={{ width: 32, display: "flex", alignItems: "center", justifyContent: "center" }}>
          {/* A plain button: every mounted row has one. */}
          <button
            type="button"
            aria-label="Delete row"
            title="Delete row"
            className="row-icon-button small"
            onClick={() => actions.remove(i)}
          >
            <RowIcon name="action-delete" />
          </button>
        </div>
      )}
    </div>
  );
});
