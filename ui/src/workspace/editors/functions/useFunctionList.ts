// A function list's state and writes: search, edit modes, commit errors, pasted functions kept
// open, and the commits whose renames rewrite the callers in this file and the project's others.
import { useCallback, useContext, useMemo, useRef, useState } from "react";
import {
  type ListFunction,
  addFunction,
  commitFunction,
  deleteFunction,
  expandNewFunction,
  expandedFunctionNames,
  functionReference,
  isNewFunction,
  pasteFunction,
  renameExpandedFunction,
  renameFunctionReferences,
  renameReferencesInSteps,
  syncFunctionNodes,
} from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import {
  EMPTY_CLIPBOARD,
  NotificationContext,
  UserPreferenceContext,
  useClipboard,
  useProject,
  useProjectFs,
} from "../../contexts";
import { analytics } from "../../slots";
import { useProjectConstants } from "../useProjectConstants";
import type { FunctionListEditorProps } from "./functionListTypes";

export function useFunctionList(props: FunctionListEditorProps) {
  const { functions, filePath, onSave, source, sourceType, testTypeOf } = props;
  const pfs = useProjectFs();
  const project = useProject();
  const { notify } = useContext(NotificationContext);
  // The steps suggest the given variables, then the project's constants.
  const constants = useProjectConstants();
  const localVars = useMemo(() => [...(props.localVars ?? []), ...constants], [props.localVars, constants]);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { clipboard, setClipboard } = useClipboard();
  const [search, setSearch] = useState("");
  const [editMode, setEditModeState] = useState<Record<number, boolean>>({});
  const [errors, setErrors] = useState<Record<number, string>>({});
  const [fresh, setFresh] = useState<Set<string>>(new Set());
  const latest = useRef(functions);
  latest.current = functions;

  const setEditMode = useCallback((index: number, on: boolean) => setEditModeState((m) => ({ ...m, [index]: on })), []);
  const editCtx = useMemo(() => ({ editMode, setEditMode }), [editMode, setEditMode]);
  const expandedNames = expandedFunctionNames(userPreference, filePath);
  const savePrefs = (edit: (rec: typeof userPreference) => void) => {
    void updateUserPreference((latest) => {
      const rec = structuredClone(latest);
      edit(rec);
      return rec;
    }, false);
  };

  const kind = source === "api" ? ("api" as const) : ("function" as const);
  const refOf = (fn: ListFunction) =>
    functionReference(
      project.path,
      filePath,
      fn.name,
      sourceType === "custom" ? (fn as PageFunction).customType : undefined,
    );
  const testType = (fn: ListFunction) => testTypeOf?.(fn) ?? (source === "api" ? "api" : "web");

  const save = async (list: ListFunction[]) => (await onSave(list)) !== false;

  const commit = async (index: number, fn: ListFunction): Promise<boolean> => {
    const before = latest.current[index];
    const out = commitFunction(latest.current, index, fn);
    if (!out.success) {
      setErrors((e) => ({ ...e, [index]: out.error }));
      return false;
    }
    setErrors((e) => ({ ...e, [index]: "" }));
    let list = out.data;
    const renamed = out.renamed;
    const fromRef = before ? refOf(before) : "";
    const toRef = refOf(fn);
    if (renamed && source === "page") {
      // Calls inside this file: by the plain name and by the full reference.
      list = structuredClone(list);
      const type = sourceType === "custom" ? ((fn as PageFunction).customType ?? "Common") : undefined;
      const display = (r: string) => (type ? r.slice(r.indexOf("::") + 2) : r);
      for (const f of list as PageFunction[]) {
        const steps = [...(f.steps ?? []), ...(f.secondary?.steps ?? [])];
        if (!type) renameReferencesInSteps(steps, "function", [renamed.from], () => renamed.to);
        renameReferencesInSteps(steps, "function", [display(fromRef)], () => display(toRef), type);
      }
    }
    if (!(await save(list))) return false;
    // A function named for the first time stays open while it is filled in.
    if (before && isNewFunction(before, source) && fn.name !== "" && !renamed)
      savePrefs((rec) => expandNewFunction(rec, filePath, fn.name));
    if (!pfs) return true;
    const commands = pfs.env.commands;
    const log = (m: string) => console.warn(m);
    if (renamed) {
      savePrefs((rec) => renameExpandedFunction(rec, filePath, renamed.from, renamed.to));
      const report = await renameFunctionReferences(pfs, commands, project.path, {
        kind,
        filePath,
        from: fromRef,
        to: toRef,
      });
      if (!report.success)
        notify({ type: "error", title: `Calls of ${renamed.from} were not renamed: ${report.error}` });
      else if (report.data.failed.length > 0)
        notify({
          type: "error",
          title: `Calls of ${renamed.from} were not renamed in ${report.data.failed.map((f) => f.path).join(", ")}`,
        });
      if (source === "page")
        void syncFunctionNodes(
          pfs.fs,
          commands,
          project.path,
          { type: "rename", display: fromRef, newDisplay: toRef, newName: fn.name },
          log,
        );
    } else if (source === "page" && before && JSON.stringify(before.params) !== JSON.stringify(fn.params)) {
      void syncFunctionNodes(
        pfs.fs,
        commands,
        project.path,
        { type: "params", display: toRef, params: fn.params },
        log,
      );
    }
    return true;
  };

  const remove = async (index: number) => {
    const fn = latest.current[index];
    if (!(await save(deleteFunction(latest.current, index)))) return;
    setEditModeState({});
    if (pfs && fn.name && source === "page")
      void syncFunctionNodes(pfs.fs, pfs.env.commands, project.path, { type: "delete", display: refOf(fn) }, (m) =>
        console.warn(m),
      );
  };

  const add = async () => {
    const made = addFunction(latest.current, source, testType(latest.current[0] ?? ({} as ListFunction)));
    const list = props.newFunction ? [...latest.current, props.newFunction()] : made.list;
    if (await save(list)) {
      setEditMode(made.index, true);
      analytics.trackEvent(made.event.name, made.event.properties);
    }
  };

  const paste = async () => {
    const out = pasteFunction(latest.current, clipboard, source);
    if ("clear" in out) {
      setClipboard(EMPTY_CLIPBOARD);
      return;
    }
    const name = out.list[out.index].name;
    if (await save(out.list)) {
      setFresh((s) => new Set(s).add(name));
      savePrefs((rec) => expandNewFunction(rec, filePath, name));
    }
  };

  return {
    pfs,
    project,
    localVars,
    clipboard,
    setClipboard,
    search,
    setSearch,
    errors,
    fresh,
    editCtx,
    expandedNames,
    savePrefs,
    kind,
    testType,
    commit,
    remove,
    add,
    paste,
  };
}
