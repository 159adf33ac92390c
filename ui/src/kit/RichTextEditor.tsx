// Rich text on TipTap: lists with automatic bullets and numbering, indent and outdent, tables,
// automatic links, Markdown shortcuts. The content is HTML; outside HTML is sanitised first.
import { EditorContent, useEditor } from "@tiptap/react";
import { type CSSProperties, useEffect, useRef } from "react";
import { richTextExtensions, sanitizeRichText as sanitize } from "./richTextExtensions";
import { useTheme, useThemeMode } from "./theme";
import "./richText.css";

export interface RichTextEditorProps {
  content?: string;
  /** The new HTML and its plain text after every user input. */
  onChange?: (html: string, text: string) => void;
  styles?: CSSProperties;
  readOnly?: boolean;
  placeholder?: string;
  ariaLabel?: string;
}

export function RichTextEditor({
  content = "",
  onChange,
  styles,
  readOnly = false,
  placeholder,
  ariaLabel,
}: RichTextEditorProps) {
  const palette = useTheme();
  const dark = useThemeMode() !== "light";
  const changeRef = useRef(onChange);
  changeRef.current = onChange;
  const editor = useEditor({
    extensions: richTextExtensions(placeholder),
    content: sanitize(content),
    editable: !readOnly,
    editorProps: {
      attributes: {
        class: "kit-rich-text",
        role: "textbox",
        "aria-multiline": "true",
        ...(ariaLabel ? { "aria-label": ariaLabel } : {}),
      },
      // Pasted HTML comes from anywhere: sanitised before the schema parses it.
      transformPastedHTML: sanitize,
    },
    onUpdate: ({ editor: e }) => changeRef.current?.(e.getHTML(), e.getText({ blockSeparator: "\n" })),
  });

  useEffect(() => {
    editor?.setEditable(!readOnly);
  }, [editor, readOnly]);

  // A new initial content from outside replaces the text (never while it is what the editor already holds).
  useEffect(() => {
    if (!editor) return;
    const next = sanitize(content);
    if (next !== editor.getHTML()) editor.commands.setContent(next, { emitUpdate: false });
  }, [content, editor]);

  const themeVars = {
    "--rt-bg": palette.inputBg,
    "--rt-text": palette.neutralPrimary,
    "--rt-border": palette.lineGrey,
    "--rt-focus": palette.themePrimary,
    "--rt-code-bg": dark ? "rgba(255,255,255,.08)" : "rgba(0,0,0,.06)",
    "--rt-link": palette.themePrimary,
    "--rt-placeholder": palette.neutralTertiary,
  } as CSSProperties;

  return (
    <div
      data-testid="rich-text-editor"
      className={`kit-rich-text-host ${dark ? "dark" : "light"}${readOnly ? " read-only" : ""}`}
      style={{ ...themeVars, ...styles }}
    >
      <EditorContent editor={editor} />
    </div>
  );
}

export default RichTextEditor;
