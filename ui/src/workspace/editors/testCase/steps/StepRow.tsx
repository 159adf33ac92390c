// One row of the step list: breakpoint, selection, moves, number, parts and options.
import { memo, useRef } from "react";
import { removeCodeStepPart } from "../../../../core/stepList";
import { type StepPart, StepPartType } from "../../../../core/steps";
import { useTheme } from "../../../../kit";
import { CodeStep } from "./CodeStep";
import { startsInEditMode } from "../../../../kit/partDisplay";
import type { HideOptions } from "./StepOptions";
import type { StepRowProps } from "./stepRowTypes";
import { StepPartEditor } from "./StepPartEditor";
import { CandidateBadge, ConstantBadge, StepRowControls, StepRowOptions } from "./StepRowParts";
import { StepPartsLine } from "./StepPartsLine";
import { useStepRow } from "./useStepRow";
import "./stepList.css";

export type { CandidateFunction, StepRowProps } from "./stepRowTypes";
export { isWaitingAt } from "./useStepRow";

const NESTED_HIDE: HideOptions = { add: true, comment: true, code: true, recover: true, paste: true };

function StepRowInner(props: StepRowProps) {
  const { step, rowIndex, readOnlyMode } = props;
  const palette = useTheme();
  const rowRef = useRef<HTMLDivElement>(null);
  const row = useStepRow(props, rowRef);
  const { shared, clickedPart, setClickedPart, editing, isCode, isComment, inCall, editable, testType } = row;
  const { variables, commit, setPart, pickTemplate, leave, waiting, selected, scale } = row;

  const partEditor = (part: StepPart, at: number, extra: Partial<Parameters<typeof StepPartEditor>[0]> = {}) => {
    const editMode =
      (!readOnlyMode && (clickedPart === at || startsInEditMode(part, step.key))) || extra.editMode === true;
    return (
      <StepPartEditor
        key={at}
        stepPart={part}
        testType={testType}
        editMode={editMode}
        rowIndex={rowIndex}
        isErrorRow={step.key === "invalid_step"}
        // A click on the value opens its field ready for typing.
        autoFocus={(step.dirtyFieldIndex === at && editing) || clickedPart === at}
        onActionChange={pickTemplate}
        onStepContentChange={(p) => setPart(at, p)}
        inCall={inCall}
        localVars={variables}
        elements={props.elements}
        currentPage={props.currentPage}
        readOnlyMode={readOnlyMode}
        scale={scale}
        disabled={step.disabled}
        strikethroughStep={step.markAsDeleted}
        elementNameEditable={props.elementNameEditable}
        existingElements={props.existingElements}
        canRenameElement={props.canRenameElement}
        onEditModeChange={(on) => {
          setClickedPart(on ? at : undefined);
          if (on) shared.setEditedRowIndex(rowIndex);
        }}
        {...extra}
      />
    );
  };

  let body;
  if (isCode) {
    body = (
      <CodeStep
        step={step}
        editing={editing}
        readOnlyMode={readOnlyMode}
        commitStep={commit}
        onEdit={() => shared.editedRowIndex !== rowIndex && shared.setEditedRowIndex(rowIndex)}
        renderCall={(part, at, commitCall) => (
          <StepRow
            step={part.customFunction ?? { key: "new", name: "new", parts: [] }}
            testType={testType}
            rowIndex={rowIndex}
            insideCodeBlock
            readOnlyMode={readOnlyMode}
            hideOptions={NESTED_HIDE}
            showStepOptions={!readOnlyMode}
            localVars={variables()}
            elements={props.elements}
            currentPage={props.currentPage}
            commitStep={(_, call) => commitCall(call)}
            onStepDeleted={() => commit(removeCodeStepPart(step, at))}
          />
        )}
      />
    );
  } else if (step.parts.length === 0) {
    const empty: StepPart = isComment
      ? { type: StepPartType.comment, placeholder: "Add comment (optional)" }
      : { type: StepPartType.action, placeholder: "Add step" };
    body = partEditor(empty, 0, {
      editMode: true,
      autoFocus: editing || step.dirtyFieldIndex !== undefined,
      onStepContentChange: (p) => commit({ ...step, parts: [p] }),
    });
  } else {
    body = <StepPartsLine props={props} row={row} partEditor={partEditor} />;
  }

  const background = waiting ? palette.themeLighter : selected ? palette.secondaryHover : undefined;
  return (
    <div
      ref={rowRef}
      role="row"
      className="kstep-row"
      data-testid={props.insideCodeBlock ? "nested-step-row" : "step-row"}
      data-row={rowIndex}
      data-waiting={waiting || undefined}
      aria-selected={selected}
      onBlur={leave}
      style={
        background || step.markAsDeleted ? { background, opacity: step.markAsDeleted ? 0.6 : undefined } : undefined
      }
    >
      {editable && !props.insideCodeBlock && (
        <StepRowControls props={props} selected={selected} isComment={isComment} />
      )}
      {props.isRecorder && props.candidate && (
        <CandidateBadge
          step={step}
          candidate={props.candidate}
          onExpand={() => props.onExpandFunction?.(rowIndex)}
          onReduce={() => props.onReduceFunction?.(rowIndex)}
        />
      )}
      {props.isRecorder && props.replacableConstants && (
        <ConstantBadge
          step={step}
          constants={props.replacableConstants}
          onClick={() => props.replaceConstantValues?.(rowIndex)}
        />
      )}
      {!props.insideCodeBlock && (
        <span data-testid="step-number" className={scale === 0.5 ? "kstep-number kstep-small" : "kstep-number"}>
          {isComment ? "#" : step.index !== undefined ? `${step.index}.` : ""}
        </span>
      )}
      <span className="kstep-parts">{body}</span>
      {props.showStepOptions !== false && !readOnlyMode && (
        <StepRowOptions props={props} isCode={isCode} isComment={isComment} />
      )}
    </div>
  );
}

export const StepRow = memo(StepRowInner);
