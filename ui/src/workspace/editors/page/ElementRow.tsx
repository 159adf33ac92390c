// One element of the table: a cell per field (both variants of a split mobile element), the
// backups link, the OS cell of mobile files and the options menu.
import { type CSSProperties, type ReactNode, memo, useState } from "react";
import { locatorLimit } from "../../../core/formatLimits";
import { ElementFieldTable, type PageElement } from "../../../core/page";
import {
  backupsLinkText,
  canSplit,
  commitBackups,
  removeAndMerge,
  splitImplementation,
  swapOs,
  systemsOfElement,
} from "../../../core/pageElements";
import {
  CodeColor,
  type ElementFieldName,
  FieldValueInput,
  FontType,
  FormattedTextInput,
  Link,
  NOT_A_VALID_LOCATOR,
  Text,
  Tooltip,
  locatorIsValid,
  splitVariables,
  useTheme,
} from "../../../kit";
import { BackupLocatorsDialog } from "./BackupLocatorsDialog";
import { ElementOptions } from "./ElementOptions";
import { RowButton, RowIcon } from "../../../kit/rowControls";

const REQUIRED: readonly ElementFieldName[] = ["name", "locatorType", "locator"];
const FIELDS: readonly ElementFieldName[] = ["name", "locatorType", "locator", "elementType"];

const columnWidth = (key: keyof typeof ElementFieldTable) =>
  ("width" in ElementFieldTable[key] ? ElementFieldTable[key].width : undefined) as string | undefined;

/** The options menu's column, kept free in the header too so the columns line up. */
export const OPTIONS_WIDTH = 32;

/**
 * A column of the table, the same in the header and the rows. In a narrow editor the locator
 * gives way first, then the name and the locator type.
 */
export const columnStyle = (key: keyof typeof ElementFieldTable): CSSProperties =>
  key === "locator"
    ? { flex: `1 1 ${columnWidth(key)}`, minWidth: 160, maxWidth: columnWidth(key), boxSizing: "border-box" }
    : key === "name" || key === "locatorType"
      ? { flex: `0 1 ${columnWidth(key)}`, minWidth: key === "name" ? 100 : 90, boxSizing: "border-box" }
      : { width: columnWidth(key), flexShrink: 0, boxSizing: "border-box" };

/**
 * A row (and the header) is two groups of columns: the name to the locator, then the backups to
 * the options. Where both do not fit the second goes under the first, header and rows alike, so
 * no column is pushed past the editor's edge.
 */
export const LINE: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "flex-start", gap: "4px 8px" };
const px = (key: keyof typeof ElementFieldTable) => parseInt(columnWidth(key) ?? "0", 10);
/** The first group grows up to its columns' full widths (the mobile one has a column more). */
export const leadColumns = (mobile: boolean): CSSProperties => ({
  display: "flex",
  alignItems: "flex-start",
  gap: 8,
  flex: "1 1 560px",
  minWidth: 0,
  maxWidth: px("name") + px("locatorType") + px("locator") + 16 + (mobile ? px("mobileOs") + 8 : 0),
});
export const TAIL_COLUMNS: CSSProperties = { display: "flex", alignItems: "flex-start", gap: 8, flex: "1 0 auto" };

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

const OS_LABELS: Record<string, string> = { android: "Android", ios: "iOS" };

/** The locator as the row shows it: variables in their own colour; a click puts it in edit. */
function LocatorText({ value, readOnly, onEdit }: { value: string; readOnly?: boolean; onEdit: () => void }) {
  const palette = useTheme();
  return (
    <div
      role={readOnly ? undefined : "button"}
      tabIndex={readOnly ? undefined : 0}
      onClick={() => !readOnly && onEdit()}
      onKeyDown={(e) => !readOnly && e.key === "Enter" && onEdit()}
      style={{
        minHeight: 28,
        display: "flex",
        alignItems: "center",
        padding: "0 6px",
        borderRadius: 4,
        background: palette.inputBg,
        border: "1px solid transparent",
        boxSizing: "border-box",
        cursor: readOnly ? "default" : "text",
      }}
    >
      {value === "" ? (
        <Text fontType={FontType.code} codeVariant="codePlaceHolder">
          {ElementFieldTable.locator.placeholder ?? ""}
        </Text>
      ) : (
        splitVariables(value).map((piece, i) => (
          <Text key={i} fontType={FontType.code} codeVariant={piece.variable ? "codeOrange" : "codeNeutral"}>
            {piece.text}
          </Text>
        ))
      )}
    </div>
  );
}

function variantsOf(el: PageElement): PageElement[] {
  return el.hasSecondary && el.secondary ? [el, el.secondary] : [el];
}

function withVariant(el: PageElement, v: number, patch: Partial<PageElement>): PageElement {
  if (v === 0 || !el.secondary) return { ...el, ...patch };
  return { ...el, secondary: { ...el.secondary, ...patch } };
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
  const inEdit = (v: number, f: ElementFieldName, value: string) =>
    !readOnly && ((REQUIRED.includes(f) && value === "") || p.edited || editing === `${v}:${f}`);

  const cell = (v: number, f: ElementFieldName) => {
    const variant = variants[v];
    const value = (variant[f] ?? "") as string;
    const editable = inEdit(v, f, value);
    if (f === "locator" && editable) {
      return (
        <FormattedTextInput
          key={`${v}-${value}`}
          text={value}
          editOnly
          autoFocus={editing === `${v}:${f}` || (firstEmpty === "locator" && v === 0)}
          placeholder={ElementFieldTable.locator.placeholder}
          validateContent={(t) => t === "" || locatorIsValid(t, testType)}
          validationErrorMessage={NOT_A_VALID_LOCATOR}
          checkContent={(t) => locatorLimit(t)}
          onUpdate={(t) => (t !== value ? commit(v, f, t) : setEditing(undefined))}
        />
      );
    }
    if (f === "locator")
      return <LocatorText value={value} readOnly={readOnly} onEdit={() => setEditing(`${v}:${f}`)} />;
    if (editable) {
      return (
        <FieldValueInput
          key={`${v}-${value}`}
          field={f}
          value={value}
          rowIndex={rowIndex}
          testType={testType}
          autoFocus={firstEmpty === f && v === 0}
          onFieldValueUpdated={(field, next) => commit(v, field, next)}
        />
      );
    }
    return (
      <div
        role="button"
        tabIndex={readOnly ? -1 : 0}
        data-testid={`cell-${f}-${rowIndex}`}
        onClick={() => {
          if (readOnly) return;
          if (f === "name") actions.nameClick(rowIndex);
          else setEditing(`${v}:${f}`);
        }}
        style={{
          minHeight: 28,
          display: "flex",
          alignItems: "center",
          padding: "0 6px",
          cursor: readOnly ? "default" : "pointer",
        }}
      >
        <Text fontType={FontType.code} codeVariant={value === "" ? CodeColor.placeholder : CodeColor.neutral} nowrap>
          {value === "" ? (ElementFieldTable[f].label as string) : value}
        </Text>
      </div>
    );
  };

  const stack = (render: (v: number) => ReactNode) => (
    <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {variants.map((_, v) => (
        <div key={v}>{render(v)}</div>
      ))}
    </div>
  );

  const osCell = () => (
    <div style={{ ...columnStyle("mobileOs"), display: "flex", flexDirection: "column", gap: 2 }}>
      {variants.map((variant, v) => (
        <div key={v} style={{ display: "flex", alignItems: "center", gap: 4, minHeight: 28 }}>
          {systemsOfElement(
            v === 0 && el.hasSecondary ? { ...variant, hasSecondary: false } : variant,
            p.allowedOs,
          ).map((os) => (
            <Tooltip key={os} content={OS_LABELS[os] ?? os} placement="right">
              <RowIcon
                name={os === "ios" ? "brand-ios" : "brand-android"}
                color={os === "ios" ? palette.codeNeutral : undefined}
              />
            </Tooltip>
          ))}
          {!readOnly && v === 0 && canSplit(el, p.allowedOs) && (
            <RowButton
              small
              icon="action-split"
              label="Split Implementation"
              onClick={() => actions.commit(splitImplementation(el), rowIndex)}
            />
          )}
          {!readOnly && el.hasSecondary && (
            <>
              <RowButton
                small
                icon="action-join"
                label="Rmove and Merge"
                onClick={() => actions.commit(removeAndMerge(el, v === 0 ? "main" : "secondary"), rowIndex)}
              />
              {v === 0 && (
                <RowButton
                  small
                  icon="action-refresh"
                  label="Swap OS"
                  onClick={() => actions.commit(swapOs(el), rowIndex)}
                />
              )}
            </>
          )}
        </div>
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
          {mobile && osCell()}
          <div style={columnStyle("locatorType")}>{stack((v) => cell(v, "locatorType"))}</div>
          <div style={columnStyle("locator")} data-testid="element-locator">
            {stack((v) => cell(v, "locator"))}
          </div>
        </div>
        <div style={TAIL_COLUMNS}>
          <div style={columnStyle("backup")}>
            {stack((v) => {
              const text = backupsLinkText(variants[v], !!readOnly);
              return (
                <div
                  style={{ minHeight: 28, display: "flex", alignItems: "center" }}
                  data-testid={`backups-link-${rowIndex}`}
                >
                  {readOnly && text === "No backups" ? (
                    <Text variant="small" codeVariant={CodeColor.grey}>
                      {text}
                    </Text>
                  ) : (
                    <Link onClick={() => setBackupsOf(v)}>{text}</Link>
                  )}
                </div>
              );
            })}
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
