// Inputs of the element table and the operating-system pickers of mobile files.
import { Pivot, PivotItem } from "@fluentui/react";
import { useMemo, useState } from "react";
import { locatorLimit } from "../core/formatLimits";
import { ElementFieldTable, ElementType, LocatorType, domLocatorEngines, isValidLocator } from "../core/page";
import { validateName } from "../core/nameCheck";
import { Checkbox, Dropdown, TextInput } from "./inputs";
import { Icon, Text } from "./components";
import { FontType } from "./tokens";
import { FormattedTextInput } from "./widgets";

export type ElementFieldName = "name" | "locatorType" | "locator" | "elementType";

export const NOT_A_VALID_LOCATOR = "Not a valid locator";
export const NOT_A_VALID_NAME = "Not a valid name!";

/** The locator types a test type offers: "accessibilityId" only in mobile tests. */
export function offeredLocatorTypes(testType: string): string[] {
  return Object.values(LocatorType).filter((t) => testType === "mobile" || t !== LocatorType.accessibilityId);
}

/** The reason a name is refused, or undefined. */
export function elementNameError(name: string): string | undefined {
  const v = validateName(name, "Element");
  return v.error ? v.reason || NOT_A_VALID_NAME : undefined;
}

let engines: ReturnType<typeof domLocatorEngines> | undefined;
export function locatorIsValid(locator: string, testType: string): boolean {
  engines ??= domLocatorEngines(document);
  return isValidLocator(locator, testType, engines);
}

export interface FieldValueInputProps {
  field: ElementFieldName;
  value: string;
  rowIndex: number;
  onFieldValueUpdated: (field: ElementFieldName, value: string, rowIndex: number) => void;
  testType: string;
  autoFocus?: boolean;
}

/** One cell of the element table in edit mode; Enter commits. */
export function FieldValueInput({
  field,
  value,
  rowIndex,
  onFieldValueUpdated,
  testType,
  autoFocus,
}: FieldValueInputProps) {
  const [text, setText] = useState(value);
  const [error, setError] = useState("");
  const options = useMemo(
    () => (field === "locatorType" ? offeredLocatorTypes(testType) : Object.values(ElementType)),
    [field, testType],
  );
  const testId = `field-${field}-${rowIndex}`;
  if (field === "locatorType" || field === "elementType") {
    return (
      <div data-testid={testId}>
        <Dropdown
          current={value || undefined}
          options={options}
          placeholder={ElementFieldTable[field].label}
          onOptionChange={(v) => onFieldValueUpdated(field, v, rowIndex)}
        />
      </div>
    );
  }
  if (field === "locator") {
    return (
      <div data-testid={testId}>
        <FormattedTextInput
          text={value}
          editOnly
          autoFocus={!!autoFocus}
          placeholder={ElementFieldTable.locator.placeholder}
          validateContent={(t) => t === "" || locatorIsValid(t, testType)}
          validationErrorMessage={NOT_A_VALID_LOCATOR}
          checkContent={(t) => locatorLimit(t)}
          onUpdate={(t) => t !== value && onFieldValueUpdated(field, t, rowIndex)}
        />
      </div>
    );
  }
  const commit = () => {
    if (text === value && text !== "") return;
    const refused = elementNameError(text);
    setError(refused ?? "");
    if (!refused) onFieldValueUpdated(field, text, rowIndex);
  };
  return (
    <div data-testid={testId}>
      <TextInput
        value={text}
        autoFocus={autoFocus}
        placeHolder="Enter element name"
        onChange={(v) => {
          setText(v);
          if (error) setError("");
        }}
        onBlur={() => text !== "" && commit()}
        commitOnEnter
        // An empty name is refused on Enter, not on leaving.
        onKeyDown={(e) => e.key === "Enter" && text === "" && commit()}
        error={error}
      />
    </div>
  );
}

const OS_LABELS: Record<string, string> = { android: "Android", ios: "iOS" };

export function OsIcon({ os, size = 14 }: { os: string; size?: number }) {
  return <Icon name={os === "ios" ? "brand-ios" : "brand-android"} size={size} tooltip={OS_LABELS[os] ?? os} />;
}

/** Tabs "Android" and "iOS" with their brand icons. */
export function OsTabs({
  currentTab,
  setCurrentTab,
  allowedOs = ["android", "ios"],
}: {
  currentTab: string;
  setCurrentTab: (os: string) => void;
  allowedOs?: string[];
}) {
  return (
    <Pivot selectedKey={currentTab} onLinkClick={(item) => item?.props.itemKey && setCurrentTab(item.props.itemKey)}>
      {allowedOs.map((os) => (
        <PivotItem
          key={os}
          itemKey={os}
          headerText={OS_LABELS[os] ?? os}
          onRenderItemLink={(p) => (
            <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
              <OsIcon os={os} />
              {p?.headerText}
            </span>
          )}
        />
      ))}
    </Pivot>
  );
}

export const AT_LEAST_ONE_OS = "At least one OS required!";

/** One check box per system among the allowed ones; a selected one is always shown. */
export function OsMultiSelect({
  selected,
  allowedOs = ["android", "ios"],
  includeAll,
  allowEmpty,
  onUpdate,
  label = "OS:",
  hideLabel,
}: {
  selected: readonly string[];
  allowedOs?: readonly string[];
  includeAll?: boolean;
  allowEmpty?: boolean;
  onUpdate: (selected: string[]) => void;
  label?: string;
  hideLabel?: boolean;
}) {
  const [error, setError] = useState("");
  const shown = ["android", "ios"].filter((os) => includeAll || allowedOs.includes(os) || selected.includes(os));
  return (
    <div data-testid="os-multi-select" style={{ display: "flex", alignItems: "center", gap: 12 }}>
      {!hideLabel && <Text variant="smallSemiBold">{label}</Text>}
      {shown.map((os) => (
        <Checkbox
          key={os}
          label={OS_LABELS[os]}
          checked={selected.includes(os)}
          onChange={(on) => {
            const next = on ? [...selected.filter((s) => s !== os), os] : selected.filter((s) => s !== os);
            if (!on && next.length === 0 && !allowEmpty) {
              setError(AT_LEAST_ONE_OS);
              return;
            }
            setError("");
            onUpdate(["android", "ios"].filter((s) => next.includes(s)));
          }}
        />
      ))}
      {error && (
        <Text variant="small" fontType={FontType.normal} codeVariant="codeRed">
          {error}
        </Text>
      )}
    </div>
  );
}
