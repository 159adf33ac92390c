// The step list's view state: the rows' handler record, what the rows share, and the virtual
// list's height, row estimates and scroll to the end.
import { type MutableRefObject, type RefObject, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { type Step, StepPartType } from "../../../../core/steps";
import { useVirtualRows } from "../../../../kit/VirtualRows";
import { useEditorPreference } from "../../../contexts";
import type { StepListShared } from "./listContext";
import type { RowHandlers } from "./StepListParts";
import type { StepListEditorProps } from "./stepListTypes";
import type { useStepList } from "./useStepList";

export const VIRTUAL_LIST_THRESHOLD = 20;
const FOOTER_SPACE = 55;

// Estimates close to the painted heights: every wrong one is corrected by a measurement, which
// moves the rows below and costs another render while the list scrolls.
const ROW_HEIGHT = 29;
const CODE_LINE = 21.59375;
const CODE_STEP_CHROME = 36;
const openCodeHeights = new WeakMap<Step, number>();
export function estimateRowHeight(step: Step, collapseCode: boolean): number {
  if (step.key !== "code") return ROW_HEIGHT;
  if (collapseCode) return CODE_STEP_CHROME;
  const known = openCodeHeights.get(step);
  if (known !== undefined) return known;
  let h = CODE_STEP_CHROME;
  for (const p of step.parts) {
    if (p.type !== StepPartType.code_block) h += ROW_HEIGHT;
    else h += Math.max(40, (p.content ?? "").split("\n").length * CODE_LINE + 32) + 4;
  }
  // Measured heights come back rounded: an estimate with a fraction would always be corrected.
  h = Math.round(h);
  openCodeHeights.set(step, h);
  return h;
}

export function useStepListView({
  props,
  list,
  testType,
  readOnlyMode,
  isVirtual,
  rootRef,
  scrollRef,
  scrollToEnd,
}: {
  props: StepListEditorProps;
  list: ReturnType<typeof useStepList>;
  testType: string;
  readOnlyMode: boolean;
  isVirtual: boolean;
  rootRef: RefObject<HTMLDivElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  scrollToEnd: MutableRefObject<() => void>;
}) {
  const { steps, ops } = list;
  const breakpointsAllowed = !!props.testFile || (!!props.currentPage && !!props.fnName);
  const handlers: RowHandlers = useMemo(
    () => ({
      commit: list.commit,
      ops,
      select: list.select,
      breakpoint: breakpointsAllowed ? ops.toggleBreakpoint : undefined,
      props,
    }),
    // Rows need fresh list props only when these change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      list.commit,
      ops,
      list.select,
      breakpointsAllowed,
      props.testType,
      props.elements,
      props.currentPage,
      props.readOnlyMode,
      props.reduceToFunctions,
      props.functionCandidates,
      props.replacableConstants,
    ],
  );

  const shared: StepListShared = useMemo(
    () => ({
      editedRowIndex: list.editedRowIndex,
      setEditedRowIndex: list.setEditedRowIndex,
      pageData: list.pageData,
      variablesOf: list.variablesOf,
      testType,
      readOnlyMode,
      elements: props.elements,
      currentPage: props.currentPage,
      testFile: props.testFile,
      fnName: props.fnName,
      previewCode: isVirtual,
    }),
    [
      list.editedRowIndex,
      list.setEditedRowIndex,
      list.pageData,
      list.variablesOf,
      testType,
      readOnlyMode,
      props.elements,
      props.currentPage,
      props.testFile,
      props.fnName,
      isVirtual,
    ],
  );

  // The virtual list fills the list area less the footer, again on each window resize.
  const [height, setHeight] = useState(600);
  useLayoutEffect(() => {
    if (!isVirtual) return;
    const measure = () => {
      const area = rootRef.current?.parentElement?.clientHeight ?? 0;
      setHeight(Math.max(200, (area || window.innerHeight) - FOOTER_SPACE));
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [isVirtual, rootRef]);

  const collapseCode = !!useEditorPreference().editorPreference.alwaysCollapseCodeblocks;
  const stepsRef = useRef(steps);
  stepsRef.current = steps;
  const rowVirtualizer = useVirtualRows({
    count: isVirtual ? steps.length : 0,
    // A short list has no virtualizer to feed: measuring it would force a layout on every open.
    scroller: () => (isVirtual ? scrollRef.current : null),
    rowHeight: (i) => (stepsRef.current[i] ? estimateRowHeight(stepsRef.current[i], collapseCode) : ROW_HEIGHT),
    overscan: 6,
    initialRect: { width: 800, height },
  });

  useEffect(() => {
    scrollToEnd.current = () => {
      if (isVirtual) rowVirtualizer.scrollToIndex(stepsCount.current - 1, { align: "end" });
      else
        rootRef.current?.querySelector("[data-testid=step-row]:last-of-type")?.scrollIntoView?.({ block: "nearest" });
    };
  });
  const stepsCount = useRef(steps.length);
  stepsCount.current = steps.length;

  return { handlers, shared, height, rowVirtualizer };
}
