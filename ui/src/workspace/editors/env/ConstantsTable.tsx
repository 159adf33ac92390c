// A table of named, typed values: the rows of one constants group, also used by other editors.
import type { CSSProperties } from "react";
import { type Constant, emptyValueOf } from "../../../core/constants";
import { Button, ButtonVariant, type Suggestion, useTheme } from "../../../kit";
import { useHighlight } from "../../contexts";
import { CellEditor } from "../data/CellEditor";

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
  const suggestions: Suggestion[] = valueSuggestions
    .filter((v) => !type || v.type === type)
    .map((v) => ({ name: v.name, kind: "value" }));
  const set = (index: number, patch: Partial<Constant>) =>
    onUpdate(constants.map((c, i) => (i === index ? { ...c, ...patch } : c)));
  const add = () => {
    const t = type ?? "text";
    onUpdate([...constants, { name: "", type: t, value: emptyValueOf(t) }]);
  };
  const rowStyle: CSSProperties = { display: "flex", alignItems: "stretch" };
  return (
    <div style={{ ...styles }} data-testid="constants-table" role="table">
      <div style={rowStyle} role="row">
        <CellEditor
          cellType="header"
          value={labels.key ?? "Name"}
          width={keyWidth}
          firstRow
          firstColumn
          onUpdate={noop}
        />
        {!type && <CellEditor cellType="header" value="Type" width={typeWidth} firstRow onUpdate={noop} />}
        <CellEditor
          cellType="header"
          value={labels.value ?? "Value"}
          width={valueWidth}
          firstRow
          onUpdate={noop}
          styles={{ flex: 1 }}
        />
        {editNames && <div style={{ width: 32 }} />}
      </div>
      {constants.map((c, i) => {
        const highlighted = !disableHighlight && highlight !== "" && c.name === highlight;
        return (
          <div style={rowStyle} role="row" key={i} data-testid="constant-row">
            <CellEditor
              cellType="key"
              value={c.name}
              width={keyWidth}
              firstColumn
              readOnly={!editNames}
              disableVarNameCheck={disableVarNameCheck}
              isDuplicate={(name) => constants.some((o, j) => j !== i && o.name === name)}
              colorVariant={highlighted ? "highlight" : undefined}
              onUpdate={(name) => set(i, { name })}
              ariaLabel={`Name ${i + 1}`}
            />
            {!type && (
              <CellEditor
                cellType="type"
                value={c.type}
                width={typeWidth}
                readOnly={!editNames}
                colorVariant={highlighted ? "highlight" : undefined}
                onUpdate={(t) => set(i, { type: t, value: t === c.type ? c.value : emptyValueOf(t) })}
              />
            )}
            <CellEditor
              cellType="value"
              value={c.value}
              valueType={c.type}
              width={valueWidth}
              styles={{ flex: 1 }}
              readOnly={!editValues}
              isSecrets={isSecrets}
              suggestions={isSecrets ? undefined : suggestions}
              colorVariant={highlighted ? "highlight" : undefined}
              onUpdate={(value) => set(i, { value })}
              ariaLabel={`Value ${i + 1}`}
            />
            {editNames && (
              <div style={{ width: 32, display: "flex", alignItems: "center", justifyContent: "center" }}>
                <Button
                  variant={ButtonVariant.icon}
                  iconProps={{ name: "action-delete", size: 14 }}
                  tooltip="Delete row"
                  ariaLabel="Delete row"
                  onClick={() => onUpdate(constants.filter((_, j) => j !== i))}
                />
              </div>
            )}
          </div>
        );
      })}
      {editNames && (
        <div style={{ marginTop: 6 }}>
          <Button
            variant={ButtonVariant.action}
            text={labels.addAction ?? "+ Add new variable"}
            onClick={add}
            styles={{ root: { color: palette.themePrimary } }}
          />
        </div>
      )}
    </div>
  );
}

const noop = () => undefined;
