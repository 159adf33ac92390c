import {
  type CSSProperties,
  type KeyboardEvent,
  type SyntheticEvent,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
} from "react";
import { flushSync } from "react-dom";
import EditorModule from "react-simple-code-editor";
import { EditHistory, type EditRecord } from "./CodeEditorHistory";
import { CodeEditorLayer, type LayerPatch, type TextBlocks, editBlocks, lineEdit, patchLines } from "./CodeEditorLayer";
import { WINDOW_EDGE, blockAt, blockStarts, neededBlocks, planWindow, spanning } from "./CodeEditorWindow";
import { PLACEHOLDERS } from "./codeHighlight";
import "./codeEditor.css";
import { useLeaveCommit } from "./leaveCommit";
import { useTheme, useThemeMode } from "./theme";
import { CODE_FONT } from "./tokens";
import { trackKitEvent } from "./usage";

// The package is CommonJS: the production bundler hands over its whole exports object as the
// default import, the test runner the component itself.
const Editor = (EditorModule as unknown as { default?: typeof EditorModule }).default ?? EditorModule;

const PADDING = 15;
// Without an observer nothing says what is on screen: the text area holds the whole text.
const CAN_WINDOW = typeof IntersectionObserver !== "undefined";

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

/**
 * What the text area holds since the last commit: the text, and which blocks of `base` it holds
 * (`first`..`last`, from `offset`). Handlers bound by an earlier render read it too.
 */
interface Held {
  text: string;
  offset: number;
  shown: string;
  base: TextBlocks | null;
  first: number;
  last: number;
}

type Selection = { start: number; end: number; dir: "forward" | "backward" | "none" };

// What the package types for a Tab (its defaults: two spaces).
const TAB = "  ";

const isKey = (e: KeyboardEvent, letter: string) =>
  e.key.toLowerCase() === letter || e.keyCode === letter.toUpperCase().charCodeAt(0);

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
  // The text as last typed. A keystroke inside one block of a long JSON text is written straight
  // to the layer and React catches up after the frame (`quickEdit`), so every render reads it here.
  const typed = useRef(content);
  // Nobody types into a read-only editor: its text is the caller's (a second run's output).
  if (readOnly && typed.current !== content) typed.current = content;
  const text = typed.current;
  const [, recheck] = useReducer((n: number) => n + 1, 0);
  const held = useRef<Held | null>(null);
  const lastEvent = useRef<SyntheticEvent | undefined>(undefined);
  // What the caller has last been given, so unmounting hands over only unsaved text.
  const handed = useRef(content);
  const live = useRef({ onUpdateContent, onChange });
  live.current = { onUpdateContent, onChange };
  // A quick edit's `onChange`, not yet given, and what it changed in the layer behind React's back.
  const pending = useRef<{ event: SyntheticEvent | undefined } | null>(null);
  const patched = useRef<LayerPatch | null>(null);
  // The layer goes back to what React last rendered before React renders it again: React updates
  // the elements it made, and would otherwise skip a text back at what it last rendered.
  patched.current?.undo();
  patched.current = null;

  // Each edit changes the blocks it touched; the others keep their text and their elements.
  const cutText = useRef<TextBlocks | null>(null);
  const { blocks, ids } = useMemo(() => {
    // A typed edit says which of the held blocks it changed: the whole text is never read.
    const now = held.current;
    const edit = now?.text === text && now.base ? { ...now, base: now.base } : undefined;
    return (cutText.current = editBlocks(cutText.current, text, edit));
  }, [text]);
  const starts = useMemo(() => blockStarts(blocks), [blocks]);
  const count = blocks.length;
  // The blocks on screen (one either side), as the coloured layer sees them.
  const [view, setView] = useState<[number, number]>([0, 1]);
  const seen = useRef(view);
  // The blocks the text area holds, for a long text.
  const [win, setWin] = useState<[number, number]>(() => planWindow(count, [0, 1], null));
  const w: [number, number] = [Math.min(win[0], count - 1), Math.min(win[1], count - 1)];
  const windowed = CAN_WINDOW && count > 1 && (w[0] > 0 || w[1] < count - 1);
  const offset = windowed ? starts[w[0]] : 0;
  // From the blocks: a slice of the text would make the browser build the whole new text first.
  const shown = windowed ? blocks.slice(w[0], w[1] + 1).join("\n") : text;
  const firstHeld = windowed ? w[0] : 0;
  const lastHeld = windowed ? w[1] : count - 1;

  const box = useRef<HTMLDivElement>(null);
  // The selection in the whole text; the text area's own is this less `offset`.
  const sel = useRef<Selection>({ start: 0, end: 0, dir: "none" });
  held.current ??= { text, offset, shown, base: cutText.current, first: firstHeld, last: lastHeld };
  const committed = held as { current: Held };
  // A window made for a key (select all, to the start or end, back to a caret left far off) stays
  // until the screen moves or the mouse goes down: the key's own scrolling is reported later.
  const hold = useRef(false);
  const pressed = useRef(false);
  const placed = useRef("");
  // The text and selection the last layout placed the window and the text area for.
  const placedFor = useRef({ text: "", start: -1, end: -1 });
  const history = useRef<EditHistory | null>(null);
  history.current ??= new EditHistory({ value: content, selectionStart: 0, selectionEnd: 0 });

  // Looked up once: a search of the editor's markup on every key shows in its cost.
  const areaEl = useRef<HTMLTextAreaElement | null>(null);
  const area = () => {
    if (!areaEl.current?.isConnected) areaEl.current = box.current?.querySelector("textarea") ?? null;
    return areaEl.current;
  };
  const selBlocks = (): [number, number] => [blockAt(starts, sel.current.start), blockAt(starts, sel.current.end)];
  // While the selection is outside what the text area holds (scrolled far off), the text area's
  // own selection is a stand-in put there by the layout below; it is not read back until the user
  // or a script moves it.
  const standIn = useRef<[number, number] | null>(null);
  const readSelection = (ta: HTMLTextAreaElement, force = false) => {
    const { offset: at } = committed.current;
    const kept = standIn.current;
    if (!force && kept && ta.selectionStart === kept[0] && ta.selectionEnd === kept[1]) return;
    standIn.current = null;
    sel.current = { start: ta.selectionStart + at, end: ta.selectionEnd + at, dir: ta.selectionDirection ?? "none" };
  };

  // React catches up with a quick edit: the layer and the text area are rendered from the text,
  // and the caller is told of the change.
  const settle = useCallback(() => {
    const waiting = pending.current;
    if (!waiting) return;
    pending.current = null;
    flushSync(recheck);
    live.current.onChange?.(typed.current, waiting.event);
  }, []);

  // The text is handed over on every way out, blur or not (a press on a button of the form, a flush).
  const leave = useLeaveCommit(
    onUpdateContent &&
      (() => {
        settle();
        handed.current = typed.current;
        live.current.onUpdateContent?.(typed.current);
      }),
  );

  useEffect(
    () => () => {
      const { onUpdateContent: update, onChange: change } = live.current;
      const last = typed.current;
      if (pending.current) change?.(last, pending.current.event);
      pending.current = null;
      if (update && last !== handed.current) {
        handed.current = last;
        update(last);
      }
    },
    [],
  );

  // After every render: the window follows the screen and the selection, then the text area is
  // placed over its blocks. A new window renders again; planning it twice gives the same one.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const ta = area();
    if (!ta) return;
    const before = committed.current;
    // The text area kept its text: its selection is the one to keep (a script may have set it).
    if (before.offset === offset && before.shown === shown) readSelection(ta);
    if (CAN_WINDOW && count > 1 && !pressed.current) {
      const needed = neededBlocks(view, selBlocks(), hold.current);
      const next = planWindow(count, needed, w, hold.current);
      if (next[0] !== w[0] || next[1] !== w[1]) {
        setWin(next);
        return;
      }
    }
    committed.current = { text, offset, shown, base: cutText.current, first: firstHeld, last: lastHeld };
    placeArea(ta);
    const { start, end, dir } = sel.current;
    const from = Math.max(0, Math.min(start - offset, shown.length));
    const to = Math.max(from, Math.min(end - offset, shown.length));
    if (ta.selectionStart !== from || ta.selectionEnd !== to) ta.setSelectionRange(from, to, dir);
    standIn.current = start < offset || end > offset + shown.length ? [from, to] : null;
    placedFor.current = { text, start, end };
  });

  // The text area over its blocks of the coloured layer, which has the whole text's height.
  const placeArea = (ta: HTMLTextAreaElement) => {
    let place = "";
    const pre = ta.previousElementSibling;
    const first = pre?.children[w[0]];
    const last = pre?.children[w[1]];
    if (windowed && first && last && ta.parentElement) {
      const top = first.getBoundingClientRect().top - ta.parentElement.getBoundingClientRect().top;
      place = `${top}px ${last.getBoundingClientRect().bottom - top - ta.parentElement.getBoundingClientRect().top}px`;
    }
    if (place === placed.current) return;
    placed.current = place;
    const [top, height] = place ? place.split(" ") : ["0px", "100%"];
    ta.style.top = top;
    ta.style.height = height;
    ta.style.paddingTop = place ? "0px" : `${PADDING}px`;
    ta.style.paddingBottom = place ? "0px" : `${PADDING}px`;
  };

  const take = (next: string, event: SyntheticEvent | undefined) => {
    // The render this asks for takes a quick edit's layer change back first; this change's
    // `onChange` covers the quick one's.
    pending.current = null;
    typed.current = next;
    leave.changed(next);
    recheck();
    onChange?.(next, event);
  };

  // A keystroke that changes lines of one block of a long JSON text (a letter, an Enter, a
  // Backspace that joins two lines): the text area has its edit, so the layer's lines take it
  // (one token's text node where the tokens stay) and React renders after the frame. Its render
  // of the whole editor would otherwise be half of the keystroke's time in WebKitGTK.
  const quickEdit = useRef<(ta: HTMLTextAreaElement, next: string) => boolean>(() => false);
  quickEdit.current = (ta: HTMLTextAreaElement, next: string) => {
    if (readOnly || !CAN_WINDOW || count < 2 || language.toLowerCase() !== "json") return false;
    if (patched.current) return false;
    const now = committed.current;
    if (next === now.shown) return false;
    const line = lineEdit(now.shown, next);
    const at = now.offset + line.start;
    const b = blockAt(starts, at);
    if (at - starts[b] + line.before.length > blocks[b].length) return false;
    const block = ta.previousElementSibling?.children[b];
    if (!(block instanceof HTMLElement) || block.dataset.block !== String(b)) return false;
    let row = 0;
    for (let i = blocks[b].indexOf("\n"); i !== -1 && i < at - starts[b]; i = blocks[b].indexOf("\n", i + 1)) row++;
    const patch = patchLines(block, row, line.before, line.after);
    if (!patch) return false;
    patched.current = patch;
    typed.current = holdEdit(now, next, ta);
    leave.changed(typed.current);
    pending.current = { event: lastEvent.current };
    // Laid out now (WebKitGTK draws a change left for the frame a frame later), the text area over
    // its blocks as they have grown or shrunk.
    void ta.offsetTop;
    placeArea(ta);
    requestAnimationFrame(() => setTimeout(settle));
    return true;
  };

  // The text area holds the user's edit now, whatever React sets next: the whole new text, with
  // its selection, in the record and the history.
  function holdEdit(now: Held, next: string, ta: HTMLTextAreaElement | null) {
    const whole = now.text.slice(0, now.offset) + next + now.text.slice(now.offset + now.shown.length);
    committed.current = { ...now, text: whole, shown: next };
    if (ta) readSelection(ta, true);
    history.current?.record({ value: whole, selectionStart: sel.current.start, selectionEnd: sel.current.end });
    return whole;
  }

  // The text area's edit, given whole (the package's own edits call this too).
  const typedValue = (next: string) => {
    // The package may call this from a handler of an earlier render, after the window moved.
    const now = committed.current;
    if (next !== now.shown) take(holdEdit(now, next, area()), lastEvent.current);
  };
  const typedRef = useRef(typedValue);
  typedRef.current = typedValue;
  useLayoutEffect(() => {
    const ta = area();
    if (!ta) return;
    // The text area's input is taken here and never reaches React's change handling: after a
    // quick edit, React's record of the value is behind, and an edit back to it would seem no change.
    const listener = (e: Event) => {
      e.stopPropagation();
      if (!quickEdit.current(ta, ta.value)) typedRef.current(ta.value);
    };
    // The change event comes when the text area loses focus, before the blur; React then sets the
    // value it last rendered, so a quick edit is rendered first.
    ta.addEventListener("input", listener);
    ta.addEventListener("change", settle);
    return () => {
      ta.removeEventListener("input", listener);
      ta.removeEventListener("change", settle);
    };
  }, [settle]);

  const restore = (record: EditRecord | undefined, event: SyntheticEvent) => {
    if (!record) return;
    sel.current = { start: record.selectionStart, end: record.selectionEnd, dir: "none" };
    if (record.value === committed.current.text) recheck();
    else take(record.value, event);
  };

  const keyDown = (e: KeyboardEvent<HTMLElement>) => {
    settle();
    onKeyDown?.(e);
    if (e.defaultPrevented) return;
    const ta = e.currentTarget as unknown as HTMLTextAreaElement;
    readSelection(ta);
    const edits = history.current as EditHistory;
    edits.keepSelection(sel.current.start, sel.current.end);
    const mod = (e.ctrlKey || e.metaKey) && !e.altKey;
    if (mod && isKey(e, "z")) {
      // The package's own undo keeps only what the text area held.
      e.preventDefault();
      if (!readOnly) restore(e.shiftKey ? edits.redo() : edits.undo(), e);
      return;
    }
    if (windowed) placeForKey(e, mod);
    if (!readOnly) typeNatively(e, ta);
  };

  // The package types an Enter's indent, a Tab's spaces and an indent's Backspace by setting the
  // text area's whole value, which WebKitGTK lays out and draws again from scratch; the same edits
  // typed as the browser's own are as cheap as a letter.
  const typeNatively = (e: KeyboardEvent<HTMLElement>, ta: HTMLTextAreaElement) => {
    if (e.ctrlKey || e.metaKey || e.altKey || typeof document.execCommand !== "function") return;
    const { selectionStart: start, selectionEnd: end, value } = ta;
    const before = value.slice(value.lastIndexOf("\n", start - 1) + 1, start);
    let done = false;
    if (e.key === "Enter" && start === end) {
      const indent = before.match(/^\s+/)?.[0];
      if (indent) done = document.execCommand("insertText", false, "\n" + indent);
    } else if (e.key === "Tab" && !e.shiftKey && start === end) {
      done = document.execCommand("insertText", false, TAB);
    } else if (e.key === "Backspace" && start === end && value.slice(0, start).endsWith(TAB)) {
      ta.setSelectionRange(start - TAB.length, start);
      done = document.execCommand("delete");
      if (!done) ta.setSelectionRange(start, start);
    }
    if (done) e.preventDefault();
  };

  // The window for a key, before the key moves the caret.
  const placeForKey = (e: KeyboardEvent<HTMLElement>, mod: boolean) => {
    const [lo, hi] = selBlocks();
    if (mod && !e.shiftKey && isKey(e, "a")) {
      e.preventDefault();
      hold.current = true;
      sel.current = { start: 0, end: typed.current.length, dir: "none" };
      flushSync(() => setWin([0, count - 1]));
      return;
    }
    if (mod && (e.key === "Home" || e.key === "End")) {
      // The text area holds everything from the selection to that end while the key moves the caret.
      hold.current = true;
      const edge: [number, number] = e.key === "Home" ? [0, 0] : [count - 1, count - 1];
      flushSync(() => setWin(spanning(planWindow(count, neededBlocks(view, [lo, hi], true), null), edge)));
      return;
    }
    if (sel.current.start < offset || sel.current.end > offset + shown.length) {
      // The caret was left far off by scrolling: the key goes to it.
      hold.current = true;
      flushSync(() => setWin(planWindow(count, [lo, hi], null)));
      return;
    }
    // A caret near the window's edge: move the window before the key moves the caret.
    if ((w[0] > 0 && lo - w[0] < WINDOW_EDGE) || (w[1] < count - 1 && w[1] - hi < WINDOW_EDGE))
      flushSync(() => setWin(planWindow(count, neededBlocks(view, [lo, hi], true), null)));
  };

  const settled = (target: EventTarget, force = false) => {
    if (!(target instanceof HTMLTextAreaElement)) return;
    readSelection(target, force);
    // A key that typed has been laid out by its edit's render already; one that moved the caret has not.
    const last = placedFor.current;
    const { start, end } = sel.current;
    if (!force && last.text === committed.current.text && last.start === start && last.end === end) return;
    if (CAN_WINDOW && count > 1) recheck();
  };

  return (
    <div
      ref={box}
      className={`kcode kcode-${mode === "light" ? "light" : "dark"}`}
      data-testid="code-editor"
      onInputCapture={(e) => (lastEvent.current = e)}
      onKeyDownCapture={(e) => (lastEvent.current = e)}
      onKeyUpCapture={(e) => {
        if (!["Control", "Shift", "Alt", "Meta"].includes(e.key)) settled(e.target);
      }}
      onSelectCapture={(e) => {
        if (e.target instanceof HTMLTextAreaElement) readSelection(e.target, pressed.current);
      }}
      onMouseDownCapture={(e) => {
        if (!(e.target instanceof HTMLTextAreaElement)) return;
        settle();
        // While a mouse selects, the text area keeps its text; the window follows once it is up.
        pressed.current = true;
        hold.current = false;
        const up = () => {
          pressed.current = false;
          settled(e.target, true);
        };
        document.addEventListener("mouseup", up, { once: true, capture: true });
      }}
      style={{
        width: "95%",
        border: `0.5px solid ${palette.lineGrey}`,
        borderRadius: 4,
        boxSizing: "border-box",
        ...styles,
      }}
    >
      <Editor
        value={shown}
        onValueChange={typedValue}
        highlight={() => (
          <CodeEditorLayer
            text={text}
            blocks={blocks}
            ids={ids}
            language={language}
            onNear={(next) => {
              const prev = seen.current;
              if (prev[0] === next[0] && prev[1] === next[1]) return;
              seen.current = next;
              hold.current = false;
              setView(next);
            }}
          />
        )}
        padding={PADDING}
        readOnly={readOnly}
        autoFocus={autoFocus}
        placeholder={placeHolder ?? PLACEHOLDERS[language]}
        onKeyDown={keyDown}
        onClick={() => trackKitEvent("interacting_with_code_editor")}
        onFocus={() => leave.focused(box.current)}
        onBlur={() => leave.left(typed.current)}
        textareaClassName="kcode-input"
        style={{ fontFamily: CODE_FONT, fontSize: 12, lineHeight: "180%", minHeight: 40 }}
      />
    </div>
  );
}
