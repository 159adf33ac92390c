// A choice among many options with a search field: the list is filtered as the user types and
// only its first rows are drawn, so thousands of options cost nothing per keystroke.
import { useMemo, useState } from "react";
import { Button, ButtonVariant, Text, TextInput, useTheme, useChangeEffect } from "../../kit";

export interface PickerOption {
  key: string;
  text: string;
}

const SHOWN = 50;

export function filterOptions(options: readonly PickerOption[], query: string): PickerOption[] {
  const q = query.trim().toLowerCase();
  const out: PickerOption[] = [];
  for (const o of options) {
    if (q === "" || o.text.toLowerCase().includes(q)) out.push(o);
    if (out.length >= SHOWN) break;
  }
  return out;
}

export function SearchPicker({
  options,
  current,
  onPick,
  placeholder,
  width = 240,
  onRemove,
  removeTip,
  testId,
}: {
  options: readonly PickerOption[];
  current: string;
  onPick: (key: string) => void;
  placeholder: string;
  width?: number;
  onRemove?: () => void;
  removeTip?: string;
  testId?: string;
}) {
  const palette = useTheme();
  const currentText = options.find((o) => o.key === current)?.text ?? current;
  const [query, setQuery] = useState(currentText);
  const [open, setOpen] = useState(false);
  useChangeEffect(() => setQuery(currentText), [currentText]);
  const shown = useMemo(
    () => (open ? filterOptions(options, query === currentText ? "" : query) : []),
    [open, options, query, currentText],
  );
  return (
    <div data-testid={testId} style={{ position: "relative", display: "flex", gap: 4, alignItems: "center" }}>
      <TextInput
        value={query}
        placeHolder={placeholder}
        width={width}
        onChange={(t) => {
          setQuery(t);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "Backspace" && query === currentText && current !== "") {
            e.preventDefault();
            setQuery("");
            onPick("");
          }
        }}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
      />
      <Button
        variant={ButtonVariant.icon2}
        tooltip={placeholder}
        iconProps={{ name: "action-chevron" }}
        onClick={() => setOpen(!open)}
      />
      {onRemove && (
        <Button
          variant={ButtonVariant.icon2}
          tooltip={removeTip}
          iconProps={{ name: "action-delete" }}
          onClick={onRemove}
        />
      )}
      {shown.length > 0 && (
        <div
          role="listbox"
          style={{
            position: "absolute",
            top: 32,
            left: 0,
            zIndex: 10,
            width: width + 20,
            maxHeight: 240,
            overflowY: "auto",
            background: palette.calloutBg,
            border: `1px solid ${palette.lineGrey}`,
            borderRadius: 4,
          }}
        >
          {shown.map((o) => (
            <div
              key={o.key}
              role="option"
              aria-selected={o.key === current}
              style={{ padding: "4px 8px", cursor: "pointer" }}
              onMouseDown={(e) => {
                e.preventDefault();
                onPick(o.key);
                setQuery(o.text);
                setOpen(false);
              }}
            >
              <Text variant="small">{o.text}</Text>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
