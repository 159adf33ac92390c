import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { Annotation, Compartment, EditorSelection, EditorState, type Extension, Prec } from "@codemirror/state";
import {
  type Command,
  EditorView,
  type KeyBinding,
  ViewPlugin,
  keymap,
  placeholder as placeholderText,
} from "@codemirror/view";
import {
  type CSSProperties,
  type KeyboardEvent,
  type RefObject,
  type SyntheticEvent,
  useEffect,
  useLayoutEffect,
  useRef,
} from "react";
import { PLACEHOLDERS, colouringOf } from "./codeLanguages";
import "./codeEditor.css";
import { useLeaveCommit } from "./leaveCommit";
import { useTheme, useThemeMode } from "./theme";
import { CODE_FONT } from "./tokens";
import { trackKitEvent } from "./usage";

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
  /** Where the caret goes when the editor opens focused (a click on a preview of the text). */
  caret?: number;
}

const INDENT = "  ";
// In a longer text the caller hears of an edit once its frame is painted: reading the whole text
// and the caller's render would otherwise hold up every keystroke's paint.
const LONG_TEXT = 20_000;

// Tab types an indent at the caret, or indents the selected lines.
const tab: Command = (view) => {
  if (view.state.readOnly) return false;
  if (!view.state.selection.ranges.every((r) => r.empty)) return indentMore(view);
  view.dispatch(view.state.replaceSelection(INDENT), { scrollIntoView: true, userEvent: "input" });
  return true;
};

// Enter starts the new line at the indent of the one it leaves, and keeps the text after the caret.
const enter: Command = (view) => {
  const { state } = view;
  if (state.readOnly) return false;
  view.dispatch(
    state.changeByRange((r) => {
      const line = state.doc.lineAt(r.from);
      const insert = "\n" + (/^\s*/.exec(line.text.slice(0, r.from - line.from))?.[0] ?? "");
      return { changes: { from: r.from, to: r.to, insert }, range: EditorSelection.cursor(r.from + insert.length) };
    }),
    { scrollIntoView: true, userEvent: "input" },
  );
  return true;
};

// Plain arrows move the browser's own caret; the editor reads the selection back.
const ARROWS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]);
const KEYS: readonly KeyBinding[] = [
  { key: "Tab", run: tab, shift: indentLess },
  { key: "Enter", run: enter, shift: enter },
  ...historyKeymap,
  ...defaultKeymap.filter((b) => b.key !== "Enter" && !ARROWS.has(b.key ?? "")),
];

const frame = EditorView.theme({
  "&": { minHeight: "40px" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: CODE_FONT, fontSize: "12px", lineHeight: "180%", overflow: "visible" },
  ".cm-content": { padding: "15px", minHeight: "10px" },
  ".cm-line": { padding: "0", contain: "layout style" },
});

const editOf = (ro: boolean | undefined, hint: string | undefined): Extension => [
  EditorState.readOnly.of(!!ro),
  hint ? placeholderText(hint) : [],
];

// The caller's own changes (a read-only text replaced) are no edit to report.
const fromCaller = Annotation.define<boolean>();

// A key its caller handled (the event's default prevented) goes no further.
const callerKeys = EditorView.domEventHandlers({ keydown: (e) => e.defaultPrevented });

// Whether the editor's selection is the page's: one moved in the same task (a script's select-all
// before its typing) is not read yet, and the letter then goes where the page's selection is.
function selectionRead(view: EditorView): boolean {
  const dom = view.dom.ownerDocument.getSelection();
  if (!dom?.anchorNode || !dom.focusNode || !view.contentDOM.contains(dom.anchorNode)) return true;
  const anchor = view.posAtDOM(dom.anchorNode, dom.anchorOffset);
  const head = view.posAtDOM(dom.focusNode, dom.focusOffset);
  const main = view.state.selection.main;
  return Math.min(anchor, head) === main.from && Math.max(anchor, head) === main.to;
}

// A typed letter goes straight into the text: the browser's own typing into an editable element
// lays out and searches the element before the editor sees the change.
const typing = EditorView.domEventHandlers({
  beforeinput(e, view) {
    if (e.inputType !== "insertText" || !e.data || e.isComposing || view.composing || view.state.readOnly) return false;
    if (!selectionRead(view)) return false;
    view.dispatch(view.state.replaceSelection(e.data), { scrollIntoView: true, userEvent: "input.type" });
    return true;
  },
});

// WebKit repaints the whole window when an edit takes away the text node that holds the caret (an
// indent deleted, a token drawn anew), which made such a key cost twice a letter's. The caret is let
// go of before the editor redraws its lines; the editor reads the page's selection again after a
// redraw, finds none and sets its own.
const caretLetGo = ViewPlugin.define((view) => ({
  update(u) {
    if (!u.docChanged || view.composing || view.compositionStarted || !view.hasFocus) return;
    const sel = view.dom.ownerDocument.getSelection();
    if (sel?.rangeCount === 1 && sel.isCollapsed && view.contentDOM.contains(sel.focusNode)) sel.removeAllRanges();
  },
}));

type Parts = { lang: Compartment; edit: Compartment; look: Compartment };
type Later = { lang: string; readOnly?: boolean; hint?: string; mode: string; content: string };

// Later props reach the view through its compartments; what it was made with is not made again.
function useLaterProps(
  view: RefObject<EditorView | null>,
  parts: RefObject<Parts | null>,
  { lang, readOnly, hint, mode, content }: Later,
  { shown, typed, handed }: { shown: RefObject<string>; typed: RefObject<string>; handed: RefObject<string> },
) {
  const made = useRef({ lang, readOnly, hint, mode });
  useEffect(() => {
    const v = view.current;
    const c = parts.current;
    const was = made.current;
    if (!v || !c) return;
    made.current = { lang, readOnly, hint, mode };
    const effects = [
      was.lang !== lang && c.lang.reconfigure(colouringOf(lang)),
      (was.readOnly !== readOnly || was.hint !== hint) && c.edit.reconfigure(editOf(readOnly, hint)),
      was.mode !== mode && c.look.reconfigure(EditorView.darkTheme.of(mode !== "light")),
    ].filter((e) => e !== false);
    if (effects.length) v.dispatch({ effects });
  }, [view, parts, lang, readOnly, hint, mode]);

  // Nobody types into a read-only editor: its text is the caller's (a second run's output).
  useEffect(() => {
    const v = view.current;
    if (!readOnly || !v || content === shown.current) return;
    shown.current = content;
    typed.current = handed.current = content;
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: content }, annotations: fromCaller.of(true) });
  }, [view, shown, typed, handed, content, readOnly]);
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
  caret,
}: CodeEditorProps) {
  const palette = useTheme();
  const preferred = useThemeMode();
  const mode = theme ?? preferred;
  const box = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  // The text as last handed to `onChange`, and to `onUpdateContent`.
  const typed = useRef(content);
  const handed = useRef(content);
  const shown = useRef(content);
  const lastEvent = useRef<SyntheticEvent | undefined>(undefined);
  const live = useRef({ onUpdateContent, onChange });
  live.current = { onUpdateContent, onChange };
  const pending = useRef(false);
  const parts = useRef<Parts | null>(null);
  parts.current ??= { lang: new Compartment(), edit: new Compartment(), look: new Compartment() };

  // Hands a waiting edit to the caller (a long text's waits for its frame, or a key or a way out).
  const settleRef = useRef(() => {});
  settleRef.current = () => {
    if (!pending.current) return;
    pending.current = false;
    const next = view.current?.state.doc.toString() ?? typed.current;
    if (next === typed.current) return;
    typed.current = next;
    live.current.onChange?.(next, lastEvent.current);
  };
  const settle = () => settleRef.current();

  // The text is handed over on every way out, blur or not (a press on a button of the form, a flush).
  const leave = useLeaveCommit(
    onUpdateContent &&
      (() => {
        settle();
        handed.current = typed.current;
        live.current.onUpdateContent?.(typed.current);
      }),
  );
  const leaveRef = useRef(leave);
  leaveRef.current = leave;

  const hint = placeHolder ?? PLACEHOLDERS[language];

  useLayoutEffect(() => {
    const host = box.current;
    const c = parts.current;
    if (!host || !c) return;
    // Read once when a flush asks: the text may be long, and flushes are rare.
    const field = {
      get value() {
        settleRef.current();
        return typed.current;
      },
    };
    const at = caret === undefined ? 0 : Math.max(0, Math.min(caret, content.length));
    const v = new EditorView({
      parent: host,
      state: EditorState.create({
        doc: content,
        selection: EditorSelection.cursor(at),
        extensions: [
          history(),
          Prec.highest(callerKeys),
          Prec.high(typing),
          caretLetGo,
          keymap.of(KEYS),
          indentUnit.of(INDENT),
          EditorView.lineWrapping,
          frame,
          c.lang.of(colouringOf(language)),
          c.edit.of(editOf(readOnly, hint)),
          c.look.of(EditorView.darkTheme.of(mode !== "light")),
          EditorView.updateListener.of((u) => {
            if (!u.docChanged || u.transactions.every((tr) => tr.annotation(fromCaller))) return;
            leaveRef.current.changed(typed.current, field);
            const wasPending = pending.current;
            pending.current = true;
            if (u.state.doc.length < LONG_TEXT) settleRef.current();
            else if (!wasPending) requestAnimationFrame(() => setTimeout(() => settleRef.current()));
          }),
        ],
      }),
    });
    view.current = v;
    if (autoFocus) v.focus();
    return () => {
      settleRef.current();
      view.current = null;
      v.destroy();
    };
    // The view is made once; later props reach it through its compartments.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(
    () => () => {
      const update = live.current.onUpdateContent;
      if (update && typed.current !== handed.current) {
        handed.current = typed.current;
        update(typed.current);
      }
    },
    [],
  );

  const lang = language.toLowerCase();
  useLaterProps(view, parts, { lang, readOnly, hint, mode, content }, { shown, typed, handed });

  return (
    <div
      ref={box}
      className={`kcode kcode-${mode === "light" ? "light" : "dark"}${lang === "json" ? " kcode-json" : ""}`}
      data-testid="code-editor"
      onInputCapture={(e) => (lastEvent.current = e)}
      onKeyDownCapture={(e) => {
        lastEvent.current = e;
        settle();
        onKeyDown?.(e);
      }}
      onClick={() => trackKitEvent("interacting_with_code_editor")}
      onFocus={() => leave.focused(box.current)}
      onBlur={(e) => {
        if (e.relatedTarget instanceof Node && box.current?.contains(e.relatedTarget)) return;
        settle();
        leave.left(typed.current);
      }}
      style={{
        width: "95%",
        border: `0.5px solid ${palette.lineGrey}`,
        borderRadius: 4,
        boxSizing: "border-box",
        ...styles,
      }}
    />
  );
}
