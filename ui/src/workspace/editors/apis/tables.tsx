// A key-value table with the props of the shared constants table, each row always editable, as the
// request editors want it.
import { useEffect, useState } from "react";
import type { KeyValue } from "../../../core/apiCollection";
import { Button, ButtonVariant, Text, TextInput, useTheme } from "../../../kit";

function Cell({ value, placeholder, onCommit }: { value: string; placeholder: string; onCommit: (v: string) => void }) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  return (
    <TextInput value={text} placeHolder={placeholder} onChange={setText} onBlur={(v) => v !== value && onCommit(v)} />
  );
}

export function ConstantsTable({
  constants,
  onUpdate,
  type = "text",
  labels = {},
}: {
  constants: KeyValue[];
  onUpdate: (constants: KeyValue[]) => void;
  type?: string;
  labels?: { key?: string; value?: string; addAction?: string };
  valueSuggestions?: { name: string; type: string }[];
  disableVarNameCheck?: boolean;
}) {
  const palette = useTheme();
  const rows = constants.length === 0 ? [{ name: "", value: "", type }] : constants;
  const set = (i: number, row: KeyValue) => onUpdate(rows.map((r, j) => (j === i ? row : r)));
  return (
    <div data-testid="key-value-table" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "grid", gridTemplateColumns: "240px 1fr 32px", gap: 6 }}>
        <Text variant="smallSemiBold">{labels.key ?? "Key"}</Text>
        <Text variant="smallSemiBold">{labels.value ?? "Value"}</Text>
        <span />
        {rows.map((r, i) => (
          <div key={i} style={{ display: "contents" }}>
            <div data-testid="kv-key">
              <Cell value={r.name} placeholder={labels.key ?? "Key"} onCommit={(v) => set(i, { ...r, name: v })} />
            </div>
            <div data-testid="kv-value">
              <Cell
                value={r.value}
                placeholder={labels.value ?? "Value"}
                onCommit={(v) => set(i, { ...r, value: v })}
              />
            </div>
            <Button
              variant={ButtonVariant.icon}
              iconProps={{ name: "action-delete", color: palette.codeGrey }}
              ariaLabel="Remove row"
              onClick={() => onUpdate(rows.filter((_, j) => j !== i))}
            />
          </div>
        ))}
      </div>
      <div>
        <Button
          variant={ButtonVariant.action2}
          text={labels.addAction ?? "+ key - value"}
          onClick={() => onUpdate([...rows, { name: "", value: "", type }])}
        />
      </div>
    </div>
  );
}

/** The saved configurations of a kind below a base folder, chosen by display name. */
