// A text field that takes literal text or a variable: typing "::" (or focusing it empty) offers
// the given variables; a pick is committed at once.
import { type KeyboardEvent, useId, useState } from "react";
import { SuggestionList, TextInput, useChangeEffect } from "../../../kit";

export type Variable = { name: string; type: string };

export function VariableInput({
  value,
  variables,
  onCommit,
  placeholder,
  multiline,
  autoFocus,
  error,
  onBlur,
}: {
  value: string;
  variables: readonly Variable[];
  onCommit: (value: string) => void;
  placeholder?: string;
  multiline?: boolean;
  autoFocus?: boolean;
  /** Shown under the field for the current text. */
  error?: (text: string) => string | undefined;
  /** Called after a commit by leaving the field. */
  onBlur?: () => void;
}) {
  const id = `var-input-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const [text, setText] = useState(value);
  const [open, setOpen] = useState(false);
  useChangeEffect(() => setText(value), [value]);
  const commit = (v: string) => {
    setOpen(false);
    if (v !== value) onCommit(v);
  };
  const showList = open && variables.length > 0 && (text === "" || text.startsWith("::"));
  return (
    <>
      <TextInput
        id={id}
        value={text}
        placeHolder={placeholder}
        multiline={multiline}
        autoFocus={autoFocus}
        error={error?.(text)}
        onChange={(v) => {
          setText(v);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onBlur={(v) => {
          commit(v);
          onBlur?.();
        }}
        commitOnEnter
        onKeyDown={(e: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
          if (e.key === "Escape") setOpen(false);
        }}
      />
      {showList && (
        <SuggestionList
          inputId={id}
          type="value"
          suggestions={variables.map((v) => ({ name: "::" + v.name, kind: "value" }))}
          search={text}
          onSuggestionClick={(s) => {
            setText(s.name);
            commit(s.name);
          }}
          onDismiss={() => setOpen(false)}
        />
      )}
    </>
  );
}
