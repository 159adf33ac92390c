// The state of a step part being typed into: its text, the check of what was typed, its
// suggestions and their pick, and the commit on every way out of the field.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { keptComment, keptValue } from "../../../../core/formatLimits";
import { domLocatorEngines } from "../../../../core/page";
import {
  checkTypedEntry,
  parametrisedElementPart,
  parseElementSuggestion,
  templateSuggestions,
  valueSuggestions,
} from "../../../../core/stepEntry";
import { type StepPart, StepPartType } from "../../../../core/steps";
import { type Suggestion, useChangeEffect, useLeaveCommit } from "../../../../kit";
import { useStepListShared } from "./listContext";
import type { StepPartEditorProps } from "./stepPartTypes";

export const CATEGORY_ORDER = [
  "Web",
  "Mobile",
  "Page",
  "Mobile Page",
  "Custom",
  "API",
  "Common",
  "Database",
  "Library",
];
const TEMPLATE_PARTS = new Set<string>([StepPartType.action, StepPartType.custom_function]);

export function usePartInput(props: StepPartEditorProps) {
  const { stepPart: part } = props;
  const shared = useStepListShared();
  const testType = props.testType ?? shared.testType;
  const inputId = "part-" + useId().replace(/:/g, "");
  const [text, setText] = useState(part.content ?? "");
  const [error, setError] = useState<string | undefined>(undefined);
  const [open, setOpen] = useState(false);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useChangeEffect(() => setText(part.content ?? ""), [part.content]);
  useEffect(() => () => clearTimeout(blurTimer.current), []);

  const isTemplatePart = TEMPLATE_PARTS.has(part.type) && !part.readonly && !props.noKeywords;
  const templates = useMemo(
    () => (isTemplatePart && open ? templateSuggestions(testType, shared.pageData) : []),
    [isTemplatePart, open, testType, shared.pageData],
  );
  const suggestions: Suggestion[] = useMemo(() => {
    if (!open || props.noKeywords) return [];
    if (isTemplatePart)
      return templates.map((t) => ({
        name: t.key,
        label: t.name,
        category: t.category,
        groups: t.groups,
        kind: t.type === "customFunction" ? "function" : "catalogue",
      }));
    const vars = props.localVars?.() ?? [];
    const given = props.elements ?? shared.elements;
    return valueSuggestions(part, vars, shared.pageData, given).map((name) => ({
      name,
      kind: name.startsWith("::") ? "value" : part.type === StepPartType.element ? "element" : "value",
    }));
  }, [
    open,
    isTemplatePart,
    templates,
    part,
    props.localVars,
    props.elements,
    props.noKeywords,
    shared.elements,
    shared.pageData,
  ]);

  const commit = (typed: string): boolean => {
    // Shown as the file will give it back.
    const value = part.type === StepPartType.comment ? keptComment(typed) : keptValue(typed);
    const reason = checkTypedEntry(
      value,
      { type: part.type, optional: props.optional ?? part.optional },
      {
        testType,
        noKeywords: props.noKeywords,
        paramNested: props.paramNested,
        elementNameEditable: props.elementNameEditable,
        engines: typeof document === "undefined" ? undefined : domLocatorEngines(document),
        inFunction: shared.fnName !== undefined,
        inArray: props.inArray,
        inCall: props.inCall,
      },
    );
    if (reason) {
      setError(reason);
      return false;
    }
    setError(undefined);
    if (value !== typed) setText(value);
    setOpen(false);
    let next = value;
    if (props.elementNameEditable && part.type === StepPartType.element) {
      const pieces = (part.content ?? "").split(" > ");
      pieces[pieces.length - 1] = value;
      next = pieces.join(" > ");
    }
    if (next !== (part.content ?? "")) {
      const changed: StepPart = { ...part, content: next };
      delete changed.error;
      props.onStepContentChange(changed);
    }
    // An item of an array is committed at once; its row leaves edit mode a moment later, so a press
    // on the array's add or remove button still finds it.
    clearTimeout(blurTimer.current);
    if (props.inArray) blurTimer.current = setTimeout(() => props.onEditModeChange?.(false), 150);
    else props.onEditModeChange?.(false);
    return true;
  };
  const leave = useLeaveCommit(commit);

  const pick = (s: Suggestion) => {
    leave.taken();
    setOpen(false);
    setError(undefined);
    if (isTemplatePart) {
      const template = templates.find((t) => t.key === s.name);
      if (template) props.onActionChange?.(template);
      return;
    }
    if (part.type === StepPartType.element && parseElementSuggestion(s.name).params.length > 0) {
      props.onStepContentChange(parametrisedElementPart(part, s.name));
      return;
    }
    const changed: StepPart = { ...part, content: s.name };
    delete changed.error;
    if (part.type === StepPartType.element) delete changed.customFunction;
    setText(s.name);
    props.onStepContentChange(changed);
    props.onEditModeChange?.(false);
  };

  return {
    shared,
    testType,
    inputId,
    text,
    setText,
    error,
    open,
    setOpen,
    isTemplatePart,
    suggestions,
    commit,
    leave,
    pick,
  };
}
