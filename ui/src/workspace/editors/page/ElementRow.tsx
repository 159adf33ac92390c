// One element of the table: a cell per field (both variants of a split mobile element), the
// backups link, the OS cell of mobile files and the options menu.
import { type ReactNode, memo, useState } from "react";
import type { PageElement } from "../../../core/page";
import { commitBackups } from "../../../core/pageElements";
import { CodeColor, type ElementFieldName, FontType, Text, useTheme } from "../../../kit";
import { BackupLocatorsDialog } from "./BackupLocatorsDialog";
import { ElementOptions } from "./ElementOptions";
import { BackupsLink, ElementCell, FIELDS, OsCell, REQUIRED, variantsOf, withVariant } from "./ElementRowCells";
import { LINE, OPTIONS_WIDTH, TAIL_COLUMNS, columnStyle, leadColumns } from "./elementColumns";

export { LINE, OPTIONS_WIDTH, TAIL_COLUMNS, columnStyle, leadColumns } from "./elementColumns";

/** What a row asks of its table; stable between renders, so an unchanged row is not rendered again. */
export interface ElementRowActions {
  commit: (element: PageElement, rowIndex: number) => void;
  nameClick: (rowIndex: number) => void;
  pick: (rowIndex: number) => void;
  add: () => void;
  addAbove: (rowIndex: number) => void;
  copy: (rowIndex: number) => void;
  paste: (rowIndex: number) => void;
  move: (rowIndex: number) => void;
  remove: (rowIndex: number) => void;
}

export interface ElementRowProps {
  element: PageElement;
  rowIndex: number;
  testType: string;
  allowedOs: string[];
  readOnly?: boolean;
  /** The row put in edit (a new row): every field edits. */
  edited: boolean;
  highlighted: boolean;
  /** The last commit's refusal. */
  error?: string;
  canPick: boolean;
  canPaste: boolean;
  actions: ElementRowActions;
}

export const ElementRow = memo(function ElementRow(p: ElementRowProps) {
  const palette = useTheme();
  const { element: el, rowIndex, testType, readOnly, actions } = p;
  const [editing, setEditing] = useState<string | undefined>(undefined);
  const [backupsOf, setBackupsOf] = useState<number | undefined>(undefined);
  const variants = variantsOf(el);
  const mobile = testType === "mobile";

  const firstEmpty = FIELDS.find((f) => REQUIRED.includes(f) && (el[f] ?? "") === "");
  const commit = (v: number, field: ElementFieldName, value: string) => {
    setEditing(undefined);
    actions.commit(withVariant(el, v, { [field]: value }), rowIndex);
  };

  const cell = (v: number, f: ElementFieldName) => (
    <ElementCell
      value={(variants[v][f] ?? "") as string}
      variant={v}
      field={f}
      rowIndex={rowIndex}
      testType={testType}
      readOnly={readOnly}
      edited={p.edited}
      editing={editing}
      firstEmpty={firstEmpty}
      setEditing={setEditing}
      onCommit={commit}
      onNameClick={() => actions.nameClick(rowIndex)}
    />
  );

  const stack = (render: (v: number) => ReactNode) => (
    <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {variants.map((_, v) => (
        <div key={v}>{render(v)}</div>
      ))}
    </div>
  );

  return (
    <div
      data-testid="element-row"
      data-name={el.name}
      style={{
        display: "flex",
        flexDirection: "column",
        borderBottom: `1px solid ${palette.lineGrey}`,
        background: p.highlighted ? palette.themeDark : undefined,
        transition: "background 0.4s",
      }}
    >
      <div style={{ ...LINE, padding: "3px 0" }}>
        <div style={leadColumns(mobile)}>
          <div style={columnStyle("name")}>{cell(0, "name")}</div>
          {mobile && (
            <OsCell
              element={el}
              allowedOs={p.allowedOs}
              readOnly={readOnly}
              onCommit={(next) => actions.commit(next, rowIndex)}
            />
          )}
          <div style={columnStyle("locatorType")}>{stack((v) => cell(v, "locatorType"))}</div>
          <div style={columnStyle("locator")} data-testid="element-locator">
            {stack((v) => cell(v, "locator"))}
          </div>
        </div>
        <div style={TAIL_COLUMNS}>
          <div style={columnStyle("backup")}>
            {stack((v) => (
              <BackupsLink
                variant={variants[v]}
                rowIndex={rowIndex}
                readOnly={readOnly}
                onOpen={() => setBackupsOf(v)}
              />
            ))}
          </div>
          <div style={columnStyle("elementType")}>{stack((v) => cell(v, "elementType"))}</div>
          {el.error && (
            <div style={{ flex: 1, minWidth: 120 }}>
              <Text variant="small" codeVariant={CodeColor.red}>
                {el.error}
              </Text>
            </div>
          )}
          <div style={{ marginLeft: "auto", flexShrink: 0, width: OPTIONS_WIDTH }}>
            <ElementOptions
              canPick={p.canPick}
              canAddAbove
              canPaste={p.canPaste}
              readOnly={readOnly}
              onPick={() => actions.pick(rowIndex)}
              onAdd={actions.add}
              onAddAbove={() => actions.addAbove(rowIndex)}
              onCopy={() => actions.copy(rowIndex)}
              onPaste={() => actions.paste(rowIndex)}
              onMove={() => actions.move(rowIndex)}
              onRemove={() => actions.remove(rowIndex)}
            />
          </div>
        </div>
      </div>
      {p.error && (
        <div data-testid="element-row-error" style={{ padding: "0 0 4px 6px" }}>
          <Text variant="small" fontType={FontType.normal} codeVariant={CodeColor.red}>
            {p.error}
          </Text>
        </div>
      )}
      {backupsOf !== undefined && (
        <BackupLocatorsDialog
          backups={variants[backupsOf].backupLocators ?? []}
          testType={testType}
          readOnly={readOnly}
          onDismiss={() => setBackupsOf(undefined)}
          onSave={(backups) => {
            const variant = commitBackups(variants[backupsOf], backups);
            actions.commit(
              withVariant(el, backupsOf, { locator: variant.locator, backupLocators: variant.backupLocators }),
              rowIndex,
            );
          }}
        />
      )}
    </div>
  );
});
