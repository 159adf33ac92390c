// The editor of an ordered list of steps: rows, error and selection bars, footer; a virtual
// list for long lists so only the visible rows are mounted.
import { useVirtualRows, virtualRowStyle } from "../../../../kit/VirtualRows";
import { type CSSProperties, memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { AutomationType } from "../../../../core/fileTypes";
import type { Variable } from "../../../../core/stepChecks";
import { errorBarText, errorLines, newStep } from "../../../../core/stepList";
import { type Step, StepPartType } from "../../../../core/steps";
import { useEditorPreference } from "../../../contexts";
import { Button, ButtonVariant, Checkbox, type KitPalette, MessageBar, useTheme } from "../../../../kit";
import { type StepListShared, StepListSharedContext } from "./listContext";
import { rowControlColors } from "../../../../kit/rowControls";
import { type CandidateFunction, StepRow } from "./StepRow";
import { useStepListServices } from "./services";
import { stepSlots } from "./stepSlots";
import { useStepList } from "./useStepList";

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

export interface StepListEditorProps {
  steps: Step[];
  testType?: AutomationType | string;
  fileKey?: string;
  onSave?: (steps: Step[]) => void;
  showEmptyRow?: boolean;
  styles?: { root?: CSSProperties };
  localVars?: Variable[];
  elements?: string[];
  currentPage?: string;
  showFooterAlways?: boolean;
  readOnlyMode?: boolean;
  recorderEnabled?: boolean;
  /** True while a recording runs: the error bar stays hidden. */
  isRecording?: boolean;
  testFile?: string;
  reduceToFunctions?: boolean;
  paginate?: boolean;
  mobileAppData?: unknown;
  headerExpanded?: boolean;
  fnName?: string;
  functionCandidates?: Record<number, CandidateFunction>;
  replaceFunctionsWithLines?: (row: number) => void;
  replaceLinesWithFunctions?: (row: number) => void;
  replacableConstants?: { oldValue: string; newValue: string }[];
  replaceConstantValues?: (row: number) => void;
}

interface RowHandlers {
  commit: (row: number, step: Step) => void;
  ops: ReturnType<typeof useStepList>["ops"];
  select: (row: number, on: boolean) => void;
  breakpoint?: (row: number) => void;
  props: StepListEditorProps;
}

// Rows get only primitives and one stable handler record, so a change to one step renders one row.
const ListRow = memo(function ListRow({
  step,
  rowIndex,
  first,
  last,
  selected,
  canPaste,
  h,
}: {
  step: Step;
  rowIndex: number;
  first: boolean;
  last: boolean;
  selected: boolean;
  canPaste: boolean;
  h: RowHandlers;
}) {
  const { ops, props } = h;
  const reorder = useMemo(() => ({ first, last, moveUp: ops.moveUp, moveDown: ops.moveDown }), [first, last, ops]);
  const selection = useMemo(() => ({ selected, onSelection: h.select }), [selected, h.select]);
  return (
    <StepRow
      step={step}
      rowIndex={rowIndex}
      testType={props.testType}
      commitStep={h.commit}
      onStepDeleted={ops.deleteStep}
      onStepAdded={ops.addStep}
      onCodeBlockAdded={ops.addCode}
      onCommentAdded={ops.addComment}
      onPasteStep={ops.paste}
      onCopyStep={(row) => ops.copy([row])}
      onEnableStep={(row, on) => ops.enable(new Set([row]), on)}
      canPaste={canPaste}
      elements={props.elements}
      currentPage={props.currentPage}
      readOnlyMode={props.readOnlyMode}
      reorderProps={reorder}
      selectionProps={selection}
      showStepOptions
      onBreakpointToggle={h.breakpoint}
      isRecorder={props.reduceToFunctions}
      candidate={props.functionCandidates?.[step.index ?? -1]}
      onExpandFunction={props.replaceFunctionsWithLines}
      onReduceFunction={props.replaceLinesWithFunctions}
      replacableConstants={props.replacableConstants}
      replaceConstantValues={props.replaceConstantValues}
    />
  );
});

// Memoised: the list renders on every scrolled frame, the footer's buttons need not.
export const StepListFooter = memo(function StepListFooter({
  testType,
  canPaste,
  recorderEnabled,
  testFile,
  mobileAppData,
  onAction,
}: {
  testType: string;
  canPaste: boolean;
  recorderEnabled?: boolean;
  testFile?: string;
  mobileAppData?: unknown;
  onAction: (kind: "step" | "comment" | "code" | "paste") => void;
}) {
  return (
    <div
      data-testid="step-list-footer"
      style={{ display: "flex", gap: 4, alignItems: "center", padding: "6px 0 6px 70px", flexWrap: "wrap" }}
    >
      {recorderEnabled &&
        (testType === "web" || testType === "mobile") &&
        stepSlots.RecordButton({ recorderSource: { test: testFile }, testType, mobileAppData })}
      <Button variant={ButtonVariant.action2} text="+ Add Step" onClick={() => onAction("step")} />
      <Button variant={ButtonVariant.action2} text="# Add Comment" onClick={() => onAction("comment")} />
      <Button variant={ButtonVariant.action2} text=">_ Add Code Block" onClick={() => onAction("code")} />
      {canPaste && (
        <Button variant={ButtonVariant.action2} text="+ Paste Copied Step(s)" onClick={() => onAction("paste")} />
      )}
    </div>
  );
});

/** The colours the step list's own classes take from the theme, set once on the list. */
const stepListColours = (palette: KitPalette): CSSProperties =>
  ({
    "--kstep-line": palette.lineGrey,
    "--kstep-red": palette.errorRed,
    "--kstep-grey": palette.codeGrey,
  }) as CSSProperties;

export function StepListEditor(props: StepListEditorProps) {
  const { showEmptyRow = true, showFooterAlways = true, readOnlyMode = false, paginate = false } = props;
  const testType = props.testType ?? "web";
  const palette = useTheme();
  const services = useStepListServices();
  const rootRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const scrollToEnd = useRef<() => void>(() => undefined);
  const list = useStepList({
    steps: props.steps,
    testType,
    onSave: props.onSave,
    localVars: props.localVars,
    currentPage: props.currentPage,
    testFile: props.testFile,
    fnName: props.fnName,
    scrollToEnd: () => scrollToEnd.current(),
  });
  const { steps, ops, selection } = list;
  const isVirtual = paginate && steps.length > VIRTUAL_LIST_THRESHOLD;
  const [dismissedErrors, setDismissedErrors] = useState("");
  const [extracting, setExtracting] = useState(false);
  const emptyRow = useMemo(newStep, []);
  const colours = useMemo(() => ({ ...rowControlColors(palette), ...stepListColours(palette) }), [palette]);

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
  }, [isVirtual]);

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

  const lines = useMemo(() => errorLines(steps), [steps]);
  const errorKey = lines.join(",");
  const showErrors = selection.size === 0 && lines.length > 0 && !props.isRecording && dismissedErrors !== errorKey;
  const canPaste = list.canPaste;
  const selectedRows = [...selection].filter((r) => r < steps.length);
  const anyNonCode = selectedRows.some((r) => steps[r].key !== "code");

  const row = (step: Step, i: number) => (
    <ListRow
      key={(props.fileKey ?? "") + i}
      step={step}
      rowIndex={i}
      first={i === 0}
      last={i === steps.length - 1 || !!steps[i + 1]?.returnStep}
      selected={selection.has(i)}
      canPaste={canPaste}
      h={handlers}
    />
  );

  return (
    <StepListSharedContext.Provider value={shared}>
      <div
        ref={rootRef}
        data-testid="step-list"
        style={{ display: "flex", flexDirection: "column", minHeight: 0, ...colours, ...props.styles?.root }}
      >
        {showErrors && (
          <MessageBar type="error" onDismiss={() => setDismissedErrors(errorKey)}>
            <span data-testid="step-error-bar">{errorBarText(lines)}</span>
          </MessageBar>
        )}
        {selectedRows.length > 0 && (
          <div
            data-testid="selection-bar"
            style={{
              display: "flex",
              alignItems: "center",
              gap: 4,
              padding: "4px 8px",
              background: palette.explorerBg,
              borderRadius: 6,
              flexWrap: "wrap",
            }}
          >
            <Checkbox
              checked={selectedRows.length === steps.length}
              onChange={(on) => list.setSelection(on ? new Set(steps.map((_, i) => i)) : new Set())}
              label={`${selectedRows.length} selected`}
            />
            {(testType === "web" || testType === "mobile") && !props.currentPage && (
              <Button
                variant={ButtonVariant.action2}
                text="Extract selected steps as Page Function"
                onClick={() => {
                  setExtracting(true);
                  services.trackEvent?.("extract_function_clicked", { testType });
                }}
              />
            )}
            <Button
              variant={ButtonVariant.action2}
              text="Copy selected steps"
              onClick={() => {
                ops.copy(selectedRows);
                list.setSelection(new Set());
              }}
            />
            {anyNonCode && (
              <Button
                variant={ButtonVariant.action2}
                text="Enable selected steps"
                onClick={() => ops.enable(selection, true)}
              />
            )}
            {anyNonCode && (
              <Button
                variant={ButtonVariant.action2}
                text="Disable selected steps"
                onClick={() => ops.enable(selection, false)}
              />
            )}
            <Button
              variant={ButtonVariant.action2}
              text="Delete selected steps"
              onClick={() => ops.deleteSelected(selection)}
            />
            <Button variant={ButtonVariant.action} text="Cancel" onClick={() => list.setSelection(new Set())} />
          </div>
        )}
        {isVirtual ? (
          <div ref={scrollRef} data-testid="virtual-step-list" style={{ height, overflowY: "auto", contain: "strict" }}>
            <div style={{ height: rowVirtualizer.getTotalSize(), position: "relative", width: "100%" }}>
              {rowVirtualizer.getVirtualItems().map((item) => (
                <div
                  key={item.key}
                  data-index={item.index}
                  ref={rowVirtualizer.measureElement}
                  style={virtualRowStyle(item.start)}
                >
                  {row(steps[item.index], item.index)}
                </div>
              ))}
            </div>
          </div>
        ) : (
          <div ref={scrollRef} style={{ overflowY: "auto" }}>
            {steps.map(row)}
            {steps.length === 0 && showEmptyRow && !readOnlyMode && (
              <StepRow
                step={emptyRow}
                rowIndex={0}
                testType={testType}
                commitStep={list.commit}
                showStepOptions={false}
                currentPage={props.currentPage}
                elements={props.elements}
              />
            )}
          </div>
        )}
        {!readOnlyMode && (showFooterAlways || steps.length > 0) && (
          <StepListFooter
            testType={testType}
            canPaste={canPaste}
            recorderEnabled={props.recorderEnabled}
            testFile={props.testFile}
            mobileAppData={props.mobileAppData}
            onAction={ops.footer}
          />
        )}
        {extracting &&
          stepSlots.ExtractFunctionDialog({
            open: extracting,
            steps,
            rows: selectedRows,
            testType,
            testFile: props.testFile,
            onDismiss: () => setExtracting(false),
            onExtracted: (next) => {
              setExtracting(false);
              list.setSelection(new Set());
              list.save(next);
            },
          })}
      </div>
    </StepListSharedContext.Provider>
  );
}
