// The cells of an element row: a field shown or in edit, the OS column of mobile files and the
// backups link.
import { locatorLimit } from "../../../core/formatLimits";
import { ElementFieldTable, type PageElement } from "../../../core/page";
import {
  backupsLinkText,
  canSplit,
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
import { RowButton, RowIcon } from "../../../kit/rowControls";
import { columnStyle } from "./elementColumns";

export const REQUIRED: readonly ElementFieldName[] = ["name", "locatorType", "locator"];
export const FIELDS: readonly ElementFieldName[] = ["name", "locatorType", "locator", "elementType"];

const OS_LABELS: Record<string, string> = { android: "Android", ios: "iOS" };

export function variantsOf(el: PageElement): PageElement[] {
  return el.hasSecondary && el.secondary ? [el, el.secondary] : [el];
}

export function withVariant(el: PageElement, v: number, patch: Partial<PageElement>): PageElement {
  if (v === 0 || !el.secondary) return { ...el, ...patch };
  return { ...el, secondary: { ...el.secondary, ...patch } };
}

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

export interface ElementCellProps {
  /** The variant's value of the field. */
  value: string;
  variant: number;
  field: ElementFieldName;
  rowIndex: number;
  testType: string;
  readOnly?: boolean;
  /** The whole row is in edit (a new row). */
  edited: boolean;
  /** The cell put in edit by a click, as "variant:field". */
  editing: string | undefined;
  /** The row's first empty required field, which takes the focus. */
  firstEmpty: ElementFieldName | undefined;
  setEditing: (cell: string | undefined) => void;
  onCommit: (variant: number, field: ElementFieldName, value: string) => void;
  onNameClick: () => void;
}

/** One field of one variant: its text, or its input while it is in edit or required and empty. */
export function ElementCell(p: ElementCellProps) {
  const { value, variant: v, field: f, readOnly, editing, setEditing } = p;
  const editable = !readOnly && ((REQUIRED.includes(f) && value === "") || p.edited || editing === `${v}:${f}`);
  if (f === "locator" && editable) {
    return (
      <FormattedTextInput
        key={`${v}-${value}`}
        text={value}
        editOnly
        autoFocus={editing === `${v}:${f}` || (p.firstEmpty === "locator" && v === 0)}
        placeholder={ElementFieldTable.locator.placeholder}
        validateContent={(t) => t === "" || locatorIsValid(t, p.testType)}
        validationErrorMessage={NOT_A_VALID_LOCATOR}
        checkContent={(t) => locatorLimit(t)}
        onUpdate={(t) => (t !== value ? p.onCommit(v, f, t) : setEditing(undefined))}
      />
    );
  }
  if (f === "locator") return <LocatorText value={value} readOnly={readOnly} onEdit={() => setEditing(`${v}:${f}`)} />;
  if (editable) {
    return (
      <FieldValueInput
        key={`${v}-${value}`}
        field={f}
        value={value}
        rowIndex={p.rowIndex}
        testType={p.testType}
        autoFocus={p.firstEmpty === f && v === 0}
        onFieldValueUpdated={(field, next) => p.onCommit(v, field, next)}
      />
    );
  }
  return (
    <div
      role="button"
      tabIndex={readOnly ? -1 : 0}
      data-testid={`cell-${f}-${p.rowIndex}`}
      onClick={() => {
        if (readOnly) return;
        if (f === "name") p.onNameClick();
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
}

/** The systems of each variant of a mobile element, with its split, merge and swap buttons. */
export function OsCell({
  element: el,
  allowedOs,
  readOnly,
  onCommit,
}: {
  element: PageElement;
  allowedOs: string[];
  readOnly?: boolean;
  onCommit: (element: PageElement) => void;
}) {
  const palette = useTheme();
  return (
    <div style={{ ...columnStyle("mobileOs"), display: "flex", flexDirection: "column", gap: 2 }}>
      {variantsOf(el).map((variant, v) => (
        <div key={v} style={{ display: "flex", alignItems: "center", gap: 4, minHeight: 28 }}>
          {systemsOfElement(v === 0 && el.hasSecondary ? { ...variant, hasSecondary: false } : variant, allowedOs).map(
            (os) => (
              <Tooltip key={os} content={OS_LABELS[os] ?? os} placement="right">
                <RowIcon
                  name={os === "ios" ? "brand-ios" : "brand-android"}
                  color={os === "ios" ? palette.codeNeutral : undefined}
                />
              </Tooltip>
            ),
          )}
          {!readOnly && v === 0 && canSplit(el, allowedOs) && (
            <RowButton
              small
              icon="action-split"
              label="Split Implementation"
              onClick={() => onCommit(splitImplementation(el))}
            />
          )}
          {!readOnly && el.hasSecondary && (
            <>
              <RowButton
                small
                icon="action-join"
                label="Rmove and Merge"
                onClick={() => onCommit(removeAndMerge(el, v === 0 ? "main" : "secondary"))}
              />
              {v === 0 && (
                <RowButton small icon="action-refresh" label="Swap OS" onClick={() => onCommit(swapOs(el))} />
              )}
            </>
          )}
        </div>
      ))}
    </div>
  );
}

/** The link that opens a variant's backup locators. */
export function BackupsLink({
  variant,
  rowIndex,
  readOnly,
  onOpen,
}: {
  variant: PageElement;
  rowIndex: number;
  readOnly?: boolean;
  onOpen: () => void;
}) {
  const text = backupsLinkText(variant, !!readOnly);
  return (
    <div style={{ minHeight: 28, display: "flex", alignItems: "center" }} data-testid={`backups-link-${rowIndex}`}>
      {readOnly && text === "No backups" ? (
        <Text variant="small" codeVariant={CodeColor.grey}>
          {text}
        </Text>
      ) : (
        <Link onClick={onOpen}>{text}</Link>
      )}
    </div>
  );
}
