// The list's own copy of the steps and every operation on it; each saves the whole list.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { type Variable, variableScope } from "../../../../core/stepChecks";
import { type PageData, emptyPageData } from "../../../../core/stepEntry";
import {
  clearFixedElementError,
  clipboardSteps,
  commitStep,
  copyToClipboard,
  deleteSteps,
  emptyClipboard,
  footerInsertIndex,
  insertSteps,
  moveStep,
  newCodeStep,
  newComment,
  newStep,
  pasteSteps,
  renumber,
  setStepsDisabled,
  toggleBreakpoint,
} from "../../../../core/stepList";
import type { Step } from "../../../../core/steps";
import { useClipboard } from "../../../contexts";
import { useStepListServices } from "./services";

const SUGGESTION_READ_DELAY_MS = 150;

export interface StepListOptions {
  steps: Step[];
  testType: string;
  onSave?: (steps: Step[]) => void;
  localVars?: Variable[];
  currentPage?: string;
  testFile?: string;
  fnName?: string;
  /** Called after a footer action, to bring the last row into view. */
  scrollToEnd?: () => void;
}

export function useStepList(o: StepListOptions) {
  const services = useStepListServices();
  const { clipboard, setClipboard } = useClipboard();
  const [steps, setSteps] = useState<Step[]>(o.steps);
  const [editedRowIndex, setEditedRowIndex] = useState(-1);
  const [selection, setSelection] = useState<ReadonlySet<number>>(new Set());
  const [pageData, setPageData] = useState<PageData>(emptyPageData);
  const stepsRef = useRef(steps);
  const opts = useRef(o);
  opts.current = o;

  // A new list from the host (the file was read again) replaces the copy.
  useEffect(() => {
    if (o.steps !== stepsRef.current) {
      stepsRef.current = o.steps;
      setSteps(o.steps);
    }
  }, [o.steps]);

  // Read once per list; a failed read leaves the suggestions empty. The read (every page, API
  // and query file) waits a moment, so the reads that draw the editor are not queued behind it.
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      services
        .loadPageData(o.testType, o.currentPage)
        .then((d) => live && setPageData(d))
        .catch((e) => console.error("Could not read the page data for suggestions", e));
    }, SUGGESTION_READ_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const save = useCallback((next: Step[]) => {
    stepsRef.current = next;
    setSteps(next);
    opts.current.onSave?.(next);
  }, []);

  // Worked out when a row first asks (its suggestions open), not on every change of the list.
  const scope = useMemo(() => {
    let built: ReturnType<typeof variableScope> | undefined;
    return () => (built ??= variableScope(steps, o.localVars ?? []));
  }, [steps, o.localVars]);
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const variablesOf = useCallback((row: number) => scopeRef.current().visibleTo(row), []);

  const commit = useCallback(
    (row: number, step: Step) => {
      const finish = (cleaned: Step) => {
        const current = stepsRef.current;
        // The empty row of an empty list becomes its first step.
        const base = row >= current.length ? insertSteps(current, current.length, [cleaned]) : current;
        const next = commitStep(base, Math.min(row, base.length - 1), cleaned);
        if (base !== current) save(renumber(next ?? base));
        else if (next) save(next);
      };
      const pageFile = opts.current.currentPage;
      // Only a call whose element carries an error needs the (asynchronous) element lookup.
      const stale =
        step.key === "code" &&
        step.parts.some((p) => p.customFunction?.parts.some((n) => n.type === "element" && !!n.error));
      if (stale) void clearFixedElementError(step, (ref) => services.isElementValid(ref, pageFile)).then(finish);
      else if (step.key === "code") finish(step);
      else {
        const copy = { ...step, parts: [...step.parts] };
        const at = copy.parts.findIndex((p) => p.type === "element" && !!p.content);
        if (at >= 0 && copy.parts[at].error) {
          copy.parts[at] = { ...copy.parts[at] };
          delete copy.parts[at].error;
        }
        finish(copy);
      }
    },
    [save, services],
  );

  const afterFooter = () => setTimeout(() => opts.current.scrollToEnd?.(), 50);

  const ops = useMemo(
    () => ({
      moveUp: (row: number) => {
        const next = moveStep(stepsRef.current, row, -1);
        if (next) save(next);
      },
      moveDown: (row: number) => {
        const next = moveStep(stepsRef.current, row, 1);
        if (next) save(next);
      },
      deleteStep: (row: number) => {
        if (row >= stepsRef.current.length) return;
        save(deleteSteps(stepsRef.current, new Set([row])));
        setSelection(new Set());
        setEditedRowIndex(-1);
      },
      addStep: (at: number) => {
        save(insertSteps(stepsRef.current, at, [newStep()]));
        setEditedRowIndex(at);
      },
      addComment: (at: number) => {
        save(insertSteps(stepsRef.current, at, [newComment()]));
        setEditedRowIndex(at);
      },
      addCode: (at: number) => {
        save(insertSteps(stepsRef.current, at, [newCodeStep()]));
        setEditedRowIndex(at);
      },
      paste: (at: number) => {
        const next = pasteSteps(stepsRef.current, at, clipboard, opts.current.testType);
        if (next) save(next);
        else setClipboard(emptyClipboard());
      },
      copy: (rows: number[]) => setClipboard(copyToClipboard(stepsRef.current, rows, opts.current.testType)),
      enable: (rows: ReadonlySet<number>, enabled: boolean) => save(setStepsDisabled(stepsRef.current, rows, !enabled)),
      deleteSelected: (rows: ReadonlySet<number>) => {
        save(deleteSteps(stepsRef.current, rows));
        setSelection(new Set());
      },
      toggleBreakpoint: (row: number) => {
        const next = toggleBreakpoint(stepsRef.current, row);
        save(next);
        const { testFile, currentPage, fnName } = opts.current;
        const path = testFile ?? currentPage;
        if (path) void services.saveBreakpoints?.(path, next, testFile ? undefined : fnName);
      },
      footer: (kind: "step" | "comment" | "code" | "paste") => {
        const at = footerInsertIndex(stepsRef.current);
        if (kind === "step") ops.addStep(at);
        else if (kind === "comment") ops.addComment(at);
        else if (kind === "code") ops.addCode(at);
        else ops.paste(at);
        afterFooter();
      },
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [save, clipboard, setClipboard, services],
  );

  const select = useCallback((row: number, on: boolean) => {
    setSelection((old) => {
      const next = new Set(old);
      if (on) next.add(row);
      else next.delete(row);
      return next;
    });
  }, []);

  return {
    steps,
    save,
    commit,
    ops,
    variablesOf,
    pageData,
    editedRowIndex,
    setEditedRowIndex,
    selection,
    setSelection,
    select,
    canPaste: clipboardSteps(clipboard, o.testType) !== undefined,
  };
}
