// A function panel's state: expanded, the header's edits over the newest body, the shown system
// of a two-system function, and the writes of the body, the header and the system mode.
import { useContext, useEffect, useRef, useState } from "react";
import { advancedTemplateByKey } from "../../../core/catalogue";
import { type ListFunction, preparePageFunctionForSave } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { setTabPreference, tabPreferenceOf } from "../../../core/preferences";
import type { Step } from "../../../core/steps";
import { useChangeEffect } from "../../../kit";
import { UserPreferenceContext, useHighlight } from "../../contexts";
import { type FunctionParam, headerHasError } from "./FunctionHeaderEditor";
import { FunctionEditModeContext, type FunctionPanelProps, functionHasError } from "./functionPanelShared";

export function useFunctionPanel(props: FunctionPanelProps) {
  const { pageFunction: fn, commitFunction, currentPagePath, source, functionIndex, alwaysExpand } = props;
  const { highlight } = useHighlight();
  const { editMode, setEditMode } = useContext(FunctionEditModeContext);
  const [localExpanded, setLocalExpanded] = useState(false);
  const expanded = alwaysExpand || (props.expanded ?? localExpanded);
  const setExpanded = (on: boolean) => (props.onExpandChange ? props.onExpandChange(on) : setLocalExpanded(on));
  const [draft, setDraft] = useState<ListFunction>(fn);
  // The header's edits, written by "Done" over the newest body; a body edit's write brings a new
  // `fn` while the header is still being edited.
  const headerEdits = useRef<Partial<ListFunction>>({});
  const editHeader = (change: Partial<ListFunction>) => {
    headerEdits.current = { ...headerEdits.current, ...change };
    setDraft((d) => ({ ...d, ...change }) as ListFunction);
  };
  // The newest function: the file's, or the body's last edit while its write is on the way.
  const [latest, setLatestState] = useState<ListFunction>(fn);
  const latestRef = useRef(fn);
  const setLatest = (next: ListFunction) => {
    latestRef.current = next;
    setLatestState(next);
  };
  const commitBody = (next: ListFunction) => {
    setLatest(next);
    return commitFunction(next);
  };
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [checkingUsages, setCheckingUsages] = useState(false);
  // The shown system of a function with two implementations is remembered per file and function.
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const osTabKey = `${currentPagePath}-${fn.name}`;
  const storedOsTab = tabPreferenceOf(userPreference, osTabKey);
  const [osTab, setOsTabState] = useState(typeof storedOsTab === "string" ? storedOsTab : "android");
  const setOsTab = (tab: string) => {
    setOsTabState(tab);
    void updateUserPreference((latest) => {
      const rec = structuredClone(latest);
      setTabPreference(rec, osTabKey, tab);
      return rec;
    }, false);
  };
  const ref = useRef<HTMLDivElement>(null);
  const label = source === "api" ? "API" : "Function";
  const editing = expanded && (editMode[functionIndex] === true || fn.name === "");
  // Out of edit mode (Done, or the list changed under the panel) the header holds no edits.
  if (!editing) headerEdits.current = {};
  useChangeEffect(() => {
    setDraft({ ...fn, ...headerEdits.current } as ListFunction);
    setLatest(fn);
  }, [fn]);
  const highlighted = highlight !== "" && highlight === fn.name;
  useEffect(() => {
    if (highlighted) ref.current?.scrollIntoView?.({ block: "center" });
  }, [highlighted]);

  const page = latest as PageFunction;
  const inError = functionHasError(fn);
  const prepare = (f: ListFunction): ListFunction =>
    source === "api"
      ? f
      : preparePageFunctionForSave(f as PageFunction, advancedTemplateByKey((f as PageFunction).customType));

  const done = async () => {
    const next = { ...latestRef.current, ...headerEdits.current } as ListFunction;
    const ok = await commitBody(prepare(next));
    if (ok) {
      headerEdits.current = {};
      setEditMode(functionIndex, headerHasError(next.name, next.params as FunctionParam[], label));
    }
  };

  // The header's edits of a panel that goes away in edit mode (its tab closed) are written as
  // "Done" would, once the header's own fields have handed over their text.
  const leaving = useRef<() => void>(() => undefined);
  leaving.current = () => {
    if (Object.keys(headerEdits.current).length === 0) return;
    const next = { ...latestRef.current, ...headerEdits.current } as ListFunction;
    headerEdits.current = {};
    if (!headerHasError(next.name, next.params as FunctionParam[], label)) void commitFunction(prepare(next));
  };
  useEffect(() => () => queueMicrotask(() => leaving.current()), []);

  const saveSteps = (steps: Step[], secondary: boolean) => {
    const next: PageFunction = secondary
      ? { ...page, secondary: { ...(page.secondary as PageFunction), steps } }
      : { ...page, steps };
    void commitBody(prepare(next));
  };

  const mobileModeChange = (mode: "Combined" | "Individual") => {
    const d = { ...latestRef.current, ...headerEdits.current } as PageFunction;
    const next: PageFunction =
      mode === "Combined"
        ? (() => {
            const { mobileOs: _os, secondary: _s, ...rest } = d;
            return { ...rest, mobileOs: undefined } as PageFunction;
          })()
        : { ...d, mobileOs: "android", secondary: { ...structuredClone(d), mobileOs: "ios", secondary: undefined } };
    if (mode === "Combined") delete next.mobileOs;
    headerEdits.current = {};
    setDraft(next);
    void commitBody(prepare(next));
  };

  return {
    expanded,
    setExpanded,
    editMode,
    setEditMode,
    draft,
    editHeader,
    latest,
    commitBody,
    confirmDelete,
    setConfirmDelete,
    checkingUsages,
    setCheckingUsages,
    osTab,
    setOsTab,
    ref,
    label,
    editing,
    highlighted,
    page,
    inError,
    prepare,
    done,
    saveSteps,
    mobileModeChange,
  };
}
