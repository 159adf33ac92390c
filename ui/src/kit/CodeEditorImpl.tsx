import { type CSSProperties, type KeyboardEvent, type SyntheticEvent, useEffect, useRef, useState } from "react";
import EditorModule from "react-simple-code-editor";
import { CodeEditorLayer } from "./CodeEditorLayer";
import { PLACEHOLDERS } from "./codeHighlight";
import "./codeEditor.css";
import { useTheme, useThemeMode } from "./theme";
import { CODE_FONT } from "./tokens";
import { trackKitEvent } from "./usage";

// The package is CommonJS: the production bundler hands over its whole exports object as the
// default import, the test runner the component itself.
const Editor = (EditorModule as unknown as { default?: typeof EditorModule }).default ?? EditorModule;

export interface CodeEditorProps {
  content: string;
  language?: string;
  onUpdateContent?: (text: string) => void;
  onChange?: (text: string, event: SyntheticEvent | undefined) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
  styles?: CSSProperties;
  placeHolder?: string;
  readOnly?: boolean;
  autoFocus?: boolean;
  /** Overrides the preference's colour mode. */
  theme?: "dark" | "light";
}

export default function CodeEditorImpl({
  content,
  language = "plaintext",
  onUpdateContent,
  onChange,
  onKeyDown,
  styles,
  placeHolder,
  readOnly,
  autoFocus,
  theme,
}: CodeEditorProps) {
  const palette = useTheme();
  const preferred = useThemeMode();
  const mode = theme ?? preferred;
  const [text, setText] = useState(content);
  const lastEvent = useRef<SyntheticEvent | undefined>(undefined);
  // What the caller has last been given, so unmounting hands over only unsaved text.
  const handed = useRef(content);
  const live = useRef({ text, onUpdateContent });
  live.current = { text, onUpdateContent };

  useEffect(
    () => () => {
      const { text: last, onUpdateContent: update } = live.current;
      if (update && last !== handed.current) {
        handed.current = last;
        update(last);
      }
    },
    [],
  );

  return (
    <div
      className={`kcode kcode-${mode === "light" ? "light" : "dark"}`}
      data-testid="code-editor"
      onInputCapture={(e) => (lastEvent.current = e)}
      onKeyDownCapture={(e) => (lastEvent.current = e)}
      style={{
        width: "95%",
        border: `0.5px solid ${palette.lineGrey}`,
        borderRadius: 4,
        boxSizing: "border-box",
        ...styles,
      }}
    >
      <Editor
        value={text}
        onValueChange={(next) => {
          if (next === text) return;
          setText(next);
          onChange?.(next, lastEvent.current);
        }}
        highlight={(code) => <CodeEditorLayer text={code} language={language} />}
        padding={15}
        readOnly={readOnly}
        autoFocus={autoFocus}
        placeholder={placeHolder ?? PLACEHOLDERS[language]}
        onKeyDown={onKeyDown}
        onClick={() => trackKitEvent("interacting_with_code_editor")}
        onBlur={() => {
          handed.current = text;
          onUpdateContent?.(text);
        }}
        textareaClassName="kcode-input"
        style={{ fontFamily: CODE_FONT, fontSize: 12, lineHeight: "180%", minHeight: 40 }}
      />
    </div>
  );
}
