// The body of an advanced custom function: the template's text block or one field per datum.
import { useState } from "react";
import { textBlockLimit } from "../../../core/formatLimits";
import { advancedShownValue as shownValue, advancedStoredValue as storedValue } from "../../../core/customFunctions";
import type { AdvancedTemplate } from "../../../core/steps";
import { CodeEditor, Link, Text, TextInput, useChangeEffect } from "../../../kit";

type Data = string | Record<string, unknown> | undefined;

export function AdvancedFunctionDataEditor({
  advancedFn,
  data,
  onSaveData,
}: {
  advancedFn: AdvancedTemplate;
  data: Data;
  onSaveData: (data: Data) => void;
  functionParams?: { name: string; type: string }[];
}) {
  const record = typeof data === "object" && data !== null ? data : {};
  const [text, setText] = useState(typeof data === "string" ? data : "");
  useChangeEffect(() => setText(typeof data === "string" ? data : ""), [data]);
  const [refused, setRefused] = useState<string | undefined>(undefined);
  return (
    <div
      data-testid="advanced-function-data"
      style={{ display: "flex", flexDirection: "column", gap: 8, padding: "4px 12px 10px" }}
    >
      <Text variant="mediumSemiBold">{advancedFn.summary || advancedFn.name}</Text>
      {advancedFn.description.map((d) => (
        <Text key={d} variant="small" codeVariant="codeGrey">
          {d}
        </Text>
      ))}
      {advancedFn.helpLink && <Link href={advancedFn.helpLink}>Learn more</Link>}
      {advancedFn.blockData ? (
        <>
          <Text variant="smallSemiBold">{advancedFn.blockData.label + ":"}</Text>
          <CodeEditor
            content={text}
            language={advancedFn.blockData.dataType}
            onUpdateContent={(t) => {
              setText(t);
              const reason = textBlockLimit(t);
              setRefused(reason);
              if (!reason && t !== data) onSaveData(t);
            }}
            styles={{ minHeight: 120 }}
          />
          {refused && (
            <Text variant="small" codeVariant="codeRed" block>
              <span role="alert" data-testid="advanced-text-error">
                {refused}
              </span>
            </Text>
          )}
        </>
      ) : (
        advancedFn.data.map((field) => (
          <div key={field.name} style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <div style={{ width: 200 }}>
              <Text variant="small">{field.name}</Text>{" "}
              {field.optional && (
                <Text variant="small" codeVariant="codeGrey">
                  (Optional)
                </Text>
              )}
              {field.description?.map((d) => (
                <Text key={d} variant="small" codeVariant="codeGrey" block>
                  {d}
                </Text>
              ))}
            </div>
            <TextInput
              width={320}
              value={undefined}
              defaultValue={shownValue(field, record[field.name])}
              placeHolder={field.defaultValue === undefined ? "null" : String(field.defaultValue)}
              onBlur={(v) => {
                const next = v === "" ? undefined : storedValue(field, v);
                if (JSON.stringify(next) === JSON.stringify(record[field.name])) return;
                const out = { ...record };
                if (next === undefined) delete out[field.name];
                else out[field.name] = next;
                onSaveData(out);
              }}
            />
          </div>
        ))
      )}
    </div>
  );
}
