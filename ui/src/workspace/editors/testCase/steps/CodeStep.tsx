// A code step: its blocks of JavaScript (checked by parsing only) and the calls between them.
import { type MouseEvent, type ReactNode, useEffect, useMemo, useRef, useState } from "react";
import { codeLimit, keptCode } from "../../../../core/formatLimits";
import { type CodeError, codeTextToParts, emptyNestedCall, validateCodeBlocks } from "../../../../core/stepChecks";
import { type Step, type StepPart, StepPartType } from "../../../../core/steps";
import { CODE_FONT, CodeEditor, Text, useTheme, useThemeMode } from "../../../../kit";
import { useEditorPreference } from "../../../contexts";
import { useStepListShared } from "./listContext";
import { RowGlyphButton as RowButton } from "../../../../kit/rowControls";
// The preview colours its tokens as the editor does.
import "../../../../kit/codeEditor.css";
import "./stepList.css";

export const CODE_UPDATE_DELAY_MS = 2000;

// A long list mounts code steps again and again while it scrolls: each step is parsed once.
const NO_ERRORS: CodeError[] = [];
const checkedSteps = new WeakMap<Step, CodeError[]>();
function codeErrorsOf(step: Step): CodeError[] {
  let errors = checkedSteps.get(step);
  if (!errors) {
    validateCodeBlocks(step, (e) => (errors = e.length === 0 ? NO_ERRORS : e));
    checkedSteps.set(step, errors ?? NO_ERRORS);
  }
  return errors ?? NO_ERRORS;
}

const hasCallLine = (text: string) => text.split("\n").some((l) => l.trim().startsWith("::"));
const colons = (text: string) => text.split(":").length - 1;

// The colouring is loaded on the first preview, without the editor; until then a preview shows
// plain text.
type Highlighter = (text: string) => string;
let highlighter: Highlighter | undefined;
let highlighterLoad: Promise<Highlighter> | undefined;
const loadHighlighter = () =>
  (highlighterLoad ??= import("../../../../kit/codeTokens").then((m) => (highlighter = m.highlightJs)));
const previewHtml = new Map<string, string>();
function highlighted(text: string, colour: Highlighter): string {
  let html = previewHtml.get(text);
  if (html === undefined) {
    if (previewHtml.size > 2000) previewHtml.clear();
    html = colour(text) + "\n";
    previewHtml.set(text, html);
  }
  return html;
}

/** Where in `root`'s text a click landed, when the browser can tell. */
function textOffsetAt(root: HTMLElement, x: number, y: number): number | undefined {
  const range = document.caretRangeFromPoint?.(x, y);
  if (!range || !root.contains(range.startContainer)) return undefined;
  const before = document.createRange();
  before.setStart(root, 0);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString().length;
}

/**
 * A block's text drawn as the code editor draws it, without the editor: a long list mounts
 * code steps on every scrolled frame, and an editor (a text area, its overlay and style
 * element) costs several times a row. A click or focus opens the editor at that place.
 */
function CodePreview({ content, onOpen }: { content: string; onOpen: (caret: number | undefined) => void }) {
  const palette = useTheme();
  const mode = useThemeMode();
  const [colour, setColour] = useState<Highlighter | undefined>(() => highlighter);
  useEffect(() => {
    if (colour) return;
    let live = true;
    void loadHighlighter().then((h) => live && setColour(() => h));
    return () => {
      live = false;
    };
  }, [colour]);
  const pre = useRef<HTMLPreElement>(null);
  const open = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    onOpen(pre.current ? textOffsetAt(pre.current, e.clientX, e.clientY) : undefined);
  };
  return (
    <div
      className={`kcode kcode-${mode === "light" ? "light" : "dark"}`}
      data-testid="code-preview"
      role="textbox"
      aria-multiline
      aria-label="Code"
      tabIndex={0}
      onMouseDown={open}
      onFocus={() => onOpen(undefined)}
      style={{
        width: "100%",
        border: `0.5px solid ${palette.lineGrey}`,
        borderRadius: 4,
        boxSizing: "border-box",
        cursor: "text",
        fontFamily: CODE_FONT,
        fontSize: 12,
        lineHeight: "180%",
        minHeight: 40,
      }}
    >
      {colour ? (
        <pre ref={pre} className="kcode-preview" dangerouslySetInnerHTML={{ __html: highlighted(content, colour) }} />
      ) : (
        <pre ref={pre} className="kcode-preview">
          {content + "\n"}
        </pre>
      )}
    </div>
  );
}

interface CodeBlockProps {
  content: string;
  /** Shows a preview until the block is clicked or focused (long lists). */
  preview?: boolean;
  readOnly?: boolean;
  onCommit: (text: string) => void;
  onConvert: (text: string) => void;
  onInsertCall: (text: string) => void;
  onFocus?: () => void;
}

/** One block of code. Pending text is committed on blur, after 2 s of quiet, and when it goes away. */
export function CodeBlock({ content, preview, readOnly, onCommit, onConvert, onInsertCall, onFocus }: CodeBlockProps) {
  // An empty block is there to be typed in: it opens as an editor.
  const [opened, setOpened] = useState(!preview || content === "");
  // The editor opened by a click takes the caret where the click was.
  const [caret, setCaret] = useState<number | undefined>(undefined);
  const text = useRef(content);
  const pending = useRef<string | undefined>(undefined);
  // Once turned into parts the block is replaced; what it still holds is not committed again.
  const replaced = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const live = useRef({ onCommit, onConvert });
  live.current = { onCommit, onConvert };
  const palette = useTheme();
  const place = { inFunction: useStepListShared().fnName !== undefined };
  const [refused, setRefused] = useState<string | undefined>(undefined);
  // Bumped to show the text as the file keeps it (a function's lines are read trimmed).
  const [shownAs, setShownAs] = useState(0);
  const flush = () => {
    clearTimeout(timer.current);
    const t = pending.current;
    pending.current = undefined;
    if (t === undefined || replaced.current) return;
    const reason = codeLimit(t, place);
    setRefused(reason);
    if (reason) return;
    if (hasCallLine(t)) {
      replaced.current = true;
      live.current.onConvert(place.inFunction ? keptCode(t, place) : t);
    } else live.current.onCommit(keptCode(t, place));
  };
  // The row or the whole list may go away with a change still waiting for its timer.
  useEffect(() => () => flush(), []);

  const change = (value: string) => {
    const typedColon = value.length > text.current.length && colons(value) > colons(text.current);
    text.current = value;
    pending.current = value;
    clearTimeout(timer.current);
    if (hasCallLine(value)) {
      if (typedColon) flush();
      return;
    }
    timer.current = setTimeout(flush, CODE_UPDATE_DELAY_MS);
  };

  return (
    <div data-testid="code-block" style={{ margin: "2px 0" }} onFocus={() => onFocus?.()}>
      {!opened ? (
        <CodePreview
          content={content}
          onOpen={(at) => {
            setCaret(at);
            setOpened(true);
          }}
        />
      ) : (
        <CodeEditor
          key={shownAs}
          content={shownAs === 0 ? content : text.current}
          language="js"
          autoFocus={shownAs === 0 && preview && content !== ""}
          caret={shownAs === 0 ? caret : undefined}
          readOnly={readOnly}
          styles={{ width: "100%" }}
          onChange={(value) => change(value)}
          onUpdateContent={(value) => {
            if (value !== text.current) change(value);
            flush();
            const kept = keptCode(text.current, place);
            if (!replaced.current && kept !== text.current && !codeLimit(text.current, place)) {
              text.current = kept;
              setShownAs((n) => n + 1);
            }
          }}
          onKeyDown={(e) => {
            if ((e.ctrlKey || e.metaKey) && (e.key === "t" || e.key === "T")) {
              e.preventDefault();
              clearTimeout(timer.current);
              pending.current = undefined;
              replaced.current = true;
              onInsertCall(text.current);
            }
          }}
        />
      )}
      {refused && (
        <div
          role="alert"
          data-testid="code-format-error"
          style={{ color: palette.errorRed, fontFamily: CODE_FONT, fontSize: 12 }}
        >
          {refused}
        </div>
      )}
    </div>
  );
}

function withClosingBlock(parts: StepPart[]): StepPart[] {
  if (parts.length === 0 || parts[parts.length - 1].type !== StepPartType.code_block)
    parts.push({ type: StepPartType.code_block, content: "" });
  return parts;
}

export interface CodeStepProps {
  step: Step;
  editing: boolean;
  readOnlyMode?: boolean;
  commitStep: (step: Step) => void;
  onEdit: () => void;
  /** The nested row of a call part. */
  renderCall: (part: StepPart, partIndex: number, commitCall: (call: Step) => void) => ReactNode;
}

export function CodeStep({ step, editing, readOnlyMode, commitStep, onEdit, renderCall }: CodeStepProps) {
  const palette = useTheme();
  const { previewCode } = useStepListShared();
  const prefs = useEditorPreference().editorPreference;
  const [collapsed, setCollapsed] = useState(!!prefs.alwaysCollapseCodeblocks);
  // Bumped when the parts are rebuilt, so each block editor starts from its new content.
  const [generation, setGeneration] = useState(0);
  const stepRef = useRef(step);
  stepRef.current = step;
  const errors = useMemo(() => codeErrorsOf(step), [step]);
  const open = editing || !collapsed;

  const replace = (at: number, parts: StepPart[]) => {
    const current = stepRef.current;
    const next = [...current.parts.slice(0, at), ...parts, ...current.parts.slice(at + 1)];
    setGeneration((g) => g + 1);
    commitStep({ ...current, parts: withClosingBlock(next) });
  };
  const setBlock = (at: number, content: string) => {
    const current = stepRef.current;
    if (current.parts[at]?.content === content) return;
    commitStep({ ...current, parts: current.parts.map((p, i) => (i === at ? { ...p, content } : p)) });
  };

  return (
    <div
      data-testid="code-step"
      style={{
        flex: 1,
        minWidth: 0,
        border: `1px solid ${errors.length > 0 ? palette.errorRed : palette.lineGrey}`,
        borderRadius: 6,
        padding: "4px 8px",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Text variant="smallSemiBold">Code Block</Text>
        <RowButton
          glyph="chevron"
          label={open ? "collapse" : "expand"}
          onClick={() => setCollapsed(open)}
          style={{ transform: open ? undefined : "rotate(-90deg)" }}
        />
      </div>
      {open &&
        step.parts.map((part, i) =>
          part.type === StepPartType.code_block ? (
            <CodeBlock
              key={`${generation}-${i}`}
              content={part.content ?? ""}
              preview={previewCode}
              readOnly={readOnlyMode}
              onFocus={onEdit}
              onCommit={(text) => setBlock(i, text)}
              onConvert={(text) => replace(i, codeTextToParts(text))}
              onInsertCall={(text) =>
                replace(i, [
                  { type: StepPartType.code_block, content: text.trim() },
                  { type: StepPartType.custom_function, customFunction: emptyNestedCall() },
                ])
              }
            />
          ) : (
            <div key={`${generation}-${i}`} style={{ paddingLeft: 12 }}>
              {renderCall(part, i, (call) => {
                const current = stepRef.current;
                commitStep({
                  ...current,
                  parts: current.parts.map((p, j) => (j === i ? { ...p, customFunction: call } : p)),
                });
              })}
            </div>
          ),
        )}
      {errors.map((e, i) => (
        <div
          key={i}
          role="alert"
          data-testid="code-error"
          style={{ color: palette.errorRed, fontFamily: CODE_FONT, fontSize: 12 }}
        >
          {`Line ${e.line}:${e.column} :${e.message}`}
        </div>
      ))}
    </div>
  );
}
