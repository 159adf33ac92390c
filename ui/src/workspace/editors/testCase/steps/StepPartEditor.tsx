// The editor of one part of a step: shown as coloured text, typed into with suggestions.
import {
  type CSSProperties,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  useContext,
  useId,
  useState,
} from "react";
import { type StepPart, StepPartType } from "../../../../core/steps";
import { delimitersOf } from "../../../../core/testCase";
import {
  Button,
  ButtonVariant,
  CODE_FONT,
  CodeColor,
  FontType,
  KeyCombinationInput,
  type KitPalette,
  SuggestionList,
  Text,
  Tooltip,
  useTheme,
} from "../../../../kit";
import { FileOpenContext, useEditorPreference, useHighlight } from "../../../contexts";
import { useStepListShared } from "./listContext";
import { inputWidth, isReferencePart, partColour, partText } from "../../../../kit/partDisplay";
import { type ReferenceKind, useStepListServices } from "./services";
import type { AddingState, StepPartEditorProps } from "./stepPartTypes";
import { stepSlots } from "./stepSlots";
import { CATEGORY_ORDER, usePartInput } from "./usePartInput";

export type { StepPartEditorProps } from "./stepPartTypes";

export function StepPartEditor(props: StepPartEditorProps) {
  const { stepPart: part, editMode, readOnlyMode } = props;
  // "Use Existing Element" turns a shown element into an edited one.
  const [adding, setAdding] = useState(false);
  const shown =
    readOnlyMode ||
    !editMode ||
    (props.elementNameEditable &&
      part.type === StepPartType.element &&
      !(props.canRenameElement?.(part.content ?? "") ?? false) &&
      !adding);
  return shown ? (
    <PartView {...props} adding={adding} setAdding={setAdding} />
  ) : (
    <PartInput {...props} adding={adding} setAdding={setAdding} />
  );
}

/** Ctrl/Cmd+click on a reference opens the file that defines it; true when the click was taken. */
function useOpenReference(part: StepPart, currentPage: string | undefined) {
  const shared = useStepListShared();
  const services = useStepListServices();
  const { onFileOpen } = useContext(FileOpenContext);
  const { setHighlight } = useHighlight();
  return async (e: MouseEvent) => {
    const content = part.content ?? "";
    if (!(e.ctrlKey || e.metaKey) || content === "") return false;
    e.preventDefault();
    const kind: ReferenceKind | undefined = content.startsWith("::")
      ? "variable"
      : isReferencePart(part)
        ? (part.type as ReferenceKind)
        : undefined;
    if (!kind) return true;
    const entry = await services.resolveReference?.(kind, content, currentPage ?? shared.currentPage);
    if (entry) {
      onFileOpen(entry);
      setHighlight(content.startsWith("::") ? content.slice(2) : content.slice(content.lastIndexOf(">") + 1).trim());
    }
    return true;
  };
}

/** The kit's code text, as one style: a long list draws thousands of these while it scrolls. */
function codeTextStyle(palette: KitPalette, variant: CodeColor): CSSProperties {
  if (variant === CodeColor.disabled) return { color: palette.codePlaceHolder, textDecoration: "line-through" };
  const color = (palette as unknown as Record<string, string>)[variant] ?? variant;
  return variant === CodeColor.placeholder ? { color, fontStyle: "italic" } : { color };
}

/** A part as coloured text; a click starts its edit. No state of its own, so rows mount cheaply. */
function PartView(props: StepPartEditorProps & AddingState) {
  const { stepPart: part, editMode, readOnlyMode, scale = 1, adding, setAdding } = props;
  const palette = useTheme();
  const prefs = useEditorPreference().editorPreference;
  const openReference = useOpenReference(part, props.currentPage);
  const colour = props.colorVariant ?? partColour(part, { disabled: props.disabled });
  const shown = partText(part, prefs, scale, props.elementNameEditable);
  const label = part.showLabel && part.placeholder ? part.placeholder + ":" : "";
  const placeholderShown = shown === "" ? (part.defaultValue ?? (editMode ? "" : (part.placeholder ?? ""))) : "";
  const existing = props.elementNameEditable && part.type === StepPartType.element && adding && props.existingElements;
  // A plain part is one element: its text straight in the clickable span.
  const plain = !label && !part.error && !existing;
  const textStyle = codeTextStyle(palette, shown === "" ? CodeColor.placeholder : colour);
  return (
    <span
      data-testid="step-part"
      data-part-type={part.type}
      className="kstep-part"
      data-readonly={readOnlyMode || part.readonly || undefined}
      data-struck={props.strikethroughStep || undefined}
      role={readOnlyMode ? undefined : "button"}
      tabIndex={readOnlyMode ? undefined : 0}
      onClick={async (e) => {
        if (await openReference(e)) return;
        if (!readOnlyMode && !part.readonly) props.onEditModeChange?.(true);
        if (props.elementNameEditable && part.type === StepPartType.element) setAdding(true);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter" && !readOnlyMode && !part.readonly) props.onEditModeChange?.(true);
      }}
      style={plain ? textStyle : undefined}
    >
      {plain ? (
        shown || placeholderShown
      ) : (
        <>
          {label && <span style={codeTextStyle(palette, CodeColor.grey)}>{label}</span>}
          {part.error ? (
            <Tooltip content={part.error}>
              <span style={codeTextStyle(palette, CodeColor.red)}>{shown || placeholderShown || part.placeholder}</span>
            </Tooltip>
          ) : (
            <span style={textStyle}>{shown || placeholderShown}</span>
          )}
          {existing && (
            <UseExistingElement
              elements={existing}
              onPick={(reference) => {
                setAdding(false);
                props.onStepContentChange({ ...part, content: reference });
              }}
              onDismiss={() => setAdding(false)}
            />
          )}
        </>
      )}
    </span>
  );
}

/** A part being typed into, with its suggestions and the check of what was typed. */
function PartInput(props: StepPartEditorProps & AddingState) {
  const { stepPart: part, scale = 1, adding, setAdding } = props;
  const palette = useTheme();
  const entry = usePartInput(props);
  const { text, error, leave } = entry;
  const colour = props.colorVariant ?? partColour(part, { disabled: props.disabled });
  const fontSize = scale === 0.5 ? 11 : 13;

  if (part.type === StepPartType.keyboard_keys) {
    return <KeyCombinationInput value={part.content} placeHolder={part.placeholder} onSave={(v) => entry.commit(v)} />;
  }
  if (part.type === StepPartType.array) return <ArrayPartEditor {...props} />;

  const width = inputWidth(part, !!props.isErrorRow);
  const typed = (field: HTMLInputElement | HTMLTextAreaElement) => {
    leave.changed(field.value, field);
    entry.setText(field.value);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    if (e.key === "Backspace" && text.startsWith("::") && !props.noKeywords) {
      e.preventDefault();
      entry.setText("");
      props.onStepContentChange({ ...part, content: "" });
      return;
    }
    if ((e.key === "Enter" && !(props.multiLine && e.shiftKey)) || e.key === "Escape") {
      e.preventDefault();
      leave.entered(e.currentTarget.value);
    }
  };
  const common = {
    id: entry.inputId,
    "data-testid": "step-part-input",
    "data-part-type": part.type,
    "aria-label": part.placeholder ?? part.type,
    "aria-invalid": error ? true : undefined,
    value: text,
    placeholder: part.placeholder ?? (part.type === StepPartType.comment ? "Add comment (optional)" : undefined),
    autoFocus: props.autoFocus,
    onFocus: (e: FocusEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      leave.focused(e.currentTarget);
      entry.setOpen(true);
    },
    onKeyDown,
    onBlur: (e: FocusEvent<HTMLInputElement | HTMLTextAreaElement>) => leave.left(e.currentTarget.value),
    style: {
      width,
      maxWidth: "100%",
      fontFamily: CODE_FONT,
      fontSize,
      background: palette.inputBg,
      color: palette[colour as keyof typeof palette] as string,
      border: `1px solid ${error ? palette.errorRed : "transparent"}`,
      borderRadius: 4,
      padding: "3px 6px",
      outline: "none",
    },
  };
  return (
    <span style={{ display: "inline-flex", flexDirection: "column", position: "relative" }}>
      {part.showLabel && part.placeholder && (
        <Text fontType={FontType.code} variant="small" codeVariant={CodeColor.grey}>
          {part.placeholder}:
        </Text>
      )}
      {props.multiLine || part.type === StepPartType.comment ? (
        <textarea rows={1} {...common} onChange={(e) => (typed(e.target), entry.setOpen(true))} />
      ) : (
        <input {...common} onChange={(e) => (typed(e.target), entry.setOpen(true))} />
      )}
      {error && (
        <span
          role="alert"
          data-testid="part-error"
          style={{ color: palette.errorRed, fontSize: 11, fontFamily: CODE_FONT }}
        >
          {error}
        </span>
      )}
      {entry.open && entry.suggestions.length > 0 && (
        <SuggestionList
          inputId={entry.inputId}
          suggestions={entry.suggestions}
          type={entry.isTemplatePart ? "action" : part.type === StepPartType.element ? "element" : "value"}
          search={text === (part.content ?? "") ? "" : text}
          categoryOrder={CATEGORY_ORDER}
          onSuggestionClick={entry.pick}
          onDismiss={() => entry.setOpen(false)}
          hasInlineAdd={
            part.type === StepPartType.element && !props.hideInlineAdd && !props.elements && !entry.shared.elements
          }
          onInlineAdd={() => setAdding(true)}
        />
      )}
      {adding && part.type === StepPartType.element && (
        <>
          {stepSlots.AddRecordedElementDialog({
            open: adding,
            testType: entry.testType,
            onDismiss: () => setAdding(false),
            onElementAdded: (reference) => {
              setAdding(false);
              props.onStepContentChange({ ...part, content: reference });
            },
          })}
        </>
      )}
    </span>
  );
}

function UseExistingElement({
  elements,
  onPick,
  onDismiss,
}: {
  elements: string[];
  onPick: (reference: string) => void;
  onDismiss: () => void;
}) {
  const id = "existing-" + useId().replace(/:/g, "");
  const [show, setShow] = useState(false);
  return (
    <span style={{ marginLeft: 6 }}>
      <span id={id}>
        <Button variant={ButtonVariant.action2} text="Use Existing Element" onClick={() => setShow(true)} />
      </span>
      {show && (
        <SuggestionList
          inputId={id}
          suggestions={elements.map((name) => ({ name, kind: "element" }))}
          type="element"
          searchInput
          onSuggestionClick={(s) => onPick(s.name)}
          onDismiss={() => (setShow(false), onDismiss())}
        />
      )}
    </span>
  );
}

/** Items of an array part: each wrapped in its item type's keys, joined by ",". */
export function splitArrayItems(content: string, itemType: string): string[] {
  const [start, end] = delimitersOf(itemType);
  if (content.trim() === "" || !end) return content.trim() === "" ? [] : [content];
  const items: string[] = [];
  let rest = content.trim();
  while (rest.startsWith(start)) {
    const close = rest.indexOf(end, start.length);
    if (close < 0) break;
    items.push(rest.slice(start.length, close));
    rest = rest.slice(close + end.length).replace(/^\s*,\s*/, "");
  }
  return items;
}

export function joinArrayItems(items: readonly string[], itemType: string): string {
  const [start, end] = delimitersOf(itemType);
  return items.map((i) => start + i + (end ?? "")).join(",");
}

export function ArrayPartEditor(props: StepPartEditorProps) {
  const { stepPart: part } = props;
  const itemType = part.arrayType ?? part.metadata?.arrayType ?? StepPartType.text;
  const [items, setItems] = useState(() => {
    const found = splitArrayItems(part.content ?? "", itemType);
    return found.length > 0 ? found : [""];
  });
  const save = (next: string[]) => {
    setItems(next);
    props.onStepContentChange({
      ...part,
      content: joinArrayItems(
        next.filter((i) => i !== ""),
        itemType,
      ),
    });
  };
  return (
    <span data-testid="array-part" style={{ display: "inline-flex", gap: 4, alignItems: "center", flexWrap: "wrap" }}>
      {items.map((item, i) => (
        <span key={i} style={{ display: "inline-flex", alignItems: "center" }}>
          <StepPartEditor
            {...props}
            inArray
            editMode
            stepPart={{ type: itemType, content: item, placeholder: part.placeholder }}
            onStepContentChange={(p) => save(items.map((x, j) => (j === i ? (p.content ?? "") : x)))}
          />
          {items.length > 1 && (
            <Button
              variant={ButtonVariant.icon}
              iconProps={{ name: "action-close", size: 10 }}
              tooltip="Remove"
              ariaLabel="Remove"
              onClick={() => save(items.filter((_, j) => j !== i))}
            />
          )}
        </span>
      ))}
      <Button
        variant={ButtonVariant.icon}
        iconProps={{ name: "action-plus", size: 12 }}
        tooltip={"Add " + (part.placeholder || "item")}
        ariaLabel={"Add " + (part.placeholder || "item")}
        onClick={() => setItems([...items, ""])}
      />
    </span>
  );
}
