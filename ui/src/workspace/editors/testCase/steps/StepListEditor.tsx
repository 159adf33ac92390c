// The editor of an ordered list of steps: rows, error and selection bars, footer; a virtual
// list for long lists so only the visible rows are mounted.
import { virtualRowStyle } from "../../../../kit/VirtualRows";
import { type CSSProperties, useMemo, useRef, useState } from "react";
import { errorBarText, errorLines, newStep } from "../../../../core/stepList";
import type { Step } from "../../../../core/steps";
import { type KitPalette, MessageBar, useTheme } from "../../../../kit";
import { StepListSharedContext } from "./listContext";
import { rowControlColors } from "../../../../kit/rowControls";
import { StepRow } from "./StepRow";
import { ListRow, SelectionBar, StepListFooter } from "./StepListParts";
import type { StepListEditorProps } from "./stepListTypes";
import { VIRTUAL_LIST_THRESHOLD, useStepListView } from "./useStepListView";
import { useStepListServices } from "./services";
import { stepSlots } from "./stepSlots";
import { useStepList } from "./useStepList";

export { VIRTUAL_LIST_THRESHOLD, estimateRowHeight } from "./useStepListView";
export type { StepListEditorProps } from "./stepListTypes";
export { StepListFooter } from "./StepListParts";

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

  const { handlers, shared, height, rowVirtualizer } = useStepListView({
    props,
    list,
    testType,
    readOnlyMode,
    isVirtual,
    rootRef,
    scrollRef,
    scrollToEnd,
  });

  const lines = useMemo(() => errorLines(steps), [steps]);
  const errorKey = lines.join(",");
  const showErrors = selection.size === 0 && lines.length > 0 && !props.isRecording && dismissedErrors !== errorKey;
  const canPaste = list.canPaste;
  const selectedRows = [...selection].filter((r) => r < steps.length);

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
          <SelectionBar
            list={list}
            selectedRows={selectedRows}
            testType={testType}
            currentPage={props.currentPage}
            onExtract={() => {
              setExtracting(true);
              services.trackEvent?.("extract_function_clicked", { testType });
            }}
          />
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
