// The step list's pieces: a row fed only primitives and one handler record, the selection bar
// and the footer.
import { memo, useMemo } from "react";
import type { Step } from "../../../../core/steps";
import { Button, ButtonVariant, Checkbox, useTheme } from "../../../../kit";
import type { StepListEditorProps } from "./stepListTypes";
import { StepRow } from "./StepRow";
import { stepSlots } from "./stepSlots";
import type { useStepList } from "./useStepList";

export interface RowHandlers {
  commit: (row: number, step: Step) => void;
  ops: ReturnType<typeof useStepList>["ops"];
  select: (row: number, on: boolean) => void;
  breakpoint?: (row: number) => void;
  props: StepListEditorProps;
}

// Rows get only primitives and one stable handler record, so a change to one step renders one row.
export const ListRow = memo(function ListRow({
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

/** The actions on the selected steps. */
export function SelectionBar({
  list,
  selectedRows,
  testType,
  currentPage,
  onExtract,
}: {
  list: ReturnType<typeof useStepList>;
  selectedRows: number[];
  testType: string;
  currentPage?: string;
  onExtract: () => void;
}) {
  const palette = useTheme();
  const { steps, ops, selection } = list;
  const anyNonCode = selectedRows.some((r) => steps[r].key !== "code");
  return (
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
      {(testType === "web" || testType === "mobile") && !currentPage && (
        <Button variant={ButtonVariant.action2} text="Extract selected steps as Page Function" onClick={onExtract} />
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
  );
}
