// One line per element field, for the recorder screens: editable while empty, else shown as text.
import { useState } from "react";
import { ElementFieldTable, type PageElement } from "../core/page";
import { Text } from "./components";
import { type ElementFieldName, FieldValueInput } from "./elementInputs";
import { FontType } from "./tokens";

const FORM_FIELDS: readonly ElementFieldName[] = ["name", "locatorType", "locator", "elementType"];

export function ElementFieldsForm({
  element,
  onValueUpdated,
  readOnly,
  testType = "web",
}: {
  element: PageElement;
  onValueUpdated: (field: ElementFieldName, value: string) => void;
  readOnly?: boolean;
  testType?: string;
}) {
  const [editing, setEditing] = useState<ElementFieldName | undefined>(undefined);
  const first = FORM_FIELDS.find((f) => (element[f] ?? "") === "");
  return (
    <div
      data-testid="element-fields-form"
      style={{ display: "grid", gridTemplateColumns: "120px 1fr", gap: 6, alignItems: "center" }}
    >
      {FORM_FIELDS.map((f) => {
        const value = (element[f] ?? "") as string;
        const edit = !readOnly && (value === "" || editing === f);
        return (
          <div key={f} style={{ display: "contents" }}>
            <Text variant="smallSemiBold">{`${ElementFieldTable[f].label}:`}</Text>
            {edit ? (
              <FieldValueInput
                key={value}
                field={f}
                value={value}
                rowIndex={0}
                testType={testType}
                autoFocus={first === f}
                onFieldValueUpdated={(field, v) => {
                  setEditing(undefined);
                  onValueUpdated(field, v);
                }}
              />
            ) : (
              <div role="button" tabIndex={readOnly ? -1 : 0} onClick={() => !readOnly && setEditing(f)}>
                <Text fontType={FontType.code}>{value}</Text>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
