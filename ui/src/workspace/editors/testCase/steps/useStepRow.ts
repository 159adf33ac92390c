// A step row's state: the part clicked open, whether the row is edited or waited at, and the
// changes that commit the step.
import { type FocusEvent, type RefObject, useCallback, useContext, useState } from "react";
import { setDirtyFieldIndex } from "../../../../core/stepChecks";
import type { Variable } from "../../../../core/stepChecks";
import { type Step, type StepPart, StepPartType, type StepTemplate } from "../../../../core/steps";
import { RunContext } from "../../../contexts";
import { useStepListShared } from "./listContext";
import { stepOfTemplate } from "./StepRowParts";
import type { StepRowProps } from "./stepRowTypes";

/** Whether the run waits at this step: a pending breakpoint of the same file, function and step. */
export function isWaitingAt(
  pending: unknown[] | undefined,
  filePath: string | undefined,
  fnName: string | undefined,
  index: number | undefined,
): boolean {
  if (!pending || filePath === undefined || index === undefined) return false;
  return pending.some((b) => {
    if (typeof b !== "object" || b === null) return false;
    const r = b as Record<string, unknown>;
    const at = r.stepIndex ?? r.index ?? r.step;
    return r.filePath === filePath && String(r.fnKey ?? r.fnName ?? "") === (fnName ?? "") && Number(at) === index;
  });
}

export function useStepRow(props: StepRowProps, rowRef: RefObject<HTMLDivElement | null>) {
  const { step, rowIndex, readOnlyMode } = props;
  const shared = useStepListShared();
  const run = useContext(RunContext);
  const [clickedPart, setClickedPart] = useState<number | undefined>(undefined);
  const editing = shared.editedRowIndex === rowIndex && !props.insideCodeBlock;
  const isCode = step.key === "code";
  const isComment = step.key === "comment";
  // Values of a call must not read as a disabled action when the step is disabled.
  const inCall = step.parts[0]?.type === StepPartType.custom_function;
  const editable = !readOnlyMode && !step.returnStep;
  const testType = props.testType ?? shared.testType;

  const variables = useCallback((): Variable[] => {
    if (props.localVars) return props.localVars;
    return shared.variablesOf(rowIndex);
  }, [props.localVars, shared, rowIndex]);

  const commit = (next: Step) => props.commitStep(rowIndex, next);
  const setPart = (at: number, part: StepPart) =>
    commit(setDirtyFieldIndex({ ...step, parts: step.parts.map((p, i) => (i === at ? part : p)) }));
  const setNested = (at: number, nestedAt: number, part: StepPart) => {
    const owner = step.parts[at];
    const call = owner.customFunction as Step;
    setPart(at, {
      ...owner,
      customFunction: { ...call, parts: call.parts.map((p, i) => (i === nestedAt ? part : p)) },
    });
  };
  const pickTemplate = (template: StepTemplate) => commit(stepOfTemplate(template, step));

  const leave = (e: FocusEvent) => {
    const next = e.relatedTarget as Node | null;
    if (next && (rowRef.current?.contains(next) || (next as Element).closest?.(".ms-Callout, .ms-Layer"))) return;
    if (isCode) return;
    setClickedPart(undefined);
    if (shared.editedRowIndex === rowIndex) shared.setEditedRowIndex(-1);
  };

  const waiting =
    props.waitingOnBreakPoint ||
    isWaitingAt(run.breakpointData, shared.testFile ?? shared.currentPage, shared.fnName, step.index);
  const selected = !!props.selectionProps?.selected;
  const scale = props.scale ?? 1;

  return {
    shared,
    clickedPart,
    setClickedPart,
    editing,
    isCode,
    isComment,
    inCall,
    editable,
    testType,
    variables,
    commit,
    setPart,
    setNested,
    pickTemplate,
    leave,
    waiting,
    selected,
    scale,
  };
}
