// The pieces of a step row around its parts: the row controls, the recorder's badges, a call's
// parameters and the options menu.
import { carryOverParts, defaultReturnName, setDirtyFieldIndex } from "../../../../core/stepChecks";
import type { Variable } from "../../../../core/stepChecks";
import { type Step, type StepPart, StepPartType, type StepTemplate, cloneStep } from "../../../../core/steps";
import { Button, ButtonVariant, FontType, Text, Tooltip } from "../../../../kit";
import { RowCheckbox, RowGlyphButton as RowButton } from "../../../../kit/rowControls";
import { startsInEditMode } from "../../../../kit/partDisplay";
import { StepOptions } from "./StepOptions";
import { StepPartEditor } from "./StepPartEditor";
import type { CandidateFunction, StepRowProps } from "./stepRowTypes";

const CONSTANT_TYPES = new Set<string>([StepPartType.url, StepPartType.text, StepPartType.email]);

export function stepOfTemplate(template: StepTemplate, old: Step): Step {
  const next = cloneStep(template) as Step;
  if (old.index !== undefined) next.index = old.index;
  carryOverParts(next, old);
  if (next.returnData && !next.returnData.varName)
    next.returnData.varName = old.returnData?.varName || defaultReturnName(next, old.index);
  return setDirtyFieldIndex(next);
}

export function ConstantBadge({
  step,
  constants,
  onClick,
}: {
  step: Step;
  constants: { oldValue: string; newValue: string }[];
  onClick: () => void;
}) {
  const values = step.parts.filter((p) => CONSTANT_TYPES.has(p.type)).map((p) => (p.content ?? "").replace(/^::/, ""));
  const olds = constants.filter((c) => values.includes(c.oldValue));
  const replaced = constants.some((c) => values.includes(c.newValue));
  if (olds.length === 0 && !replaced) return null;
  const text =
    olds.length > 0
      ? ["Constants to replace:", ...olds.map((c) => `${c.oldValue} → ${c.newValue}`)].join("\n")
      : "Value replaced with saved constant. Click to reset";
  return (
    <Tooltip content={text}>
      <Button
        variant={ButtonVariant.icon}
        iconProps={{ name: "action-refresh", size: 12, color: "codeOrange" }}
        ariaLabel={text}
        onClick={onClick}
      />
    </Tooltip>
  );
}

export function CandidateBadge({
  step,
  candidate,
  onExpand,
  onReduce,
}: {
  step: Step;
  candidate: CandidateFunction;
  onExpand: () => void;
  onReduce: () => void;
}) {
  const hover = (
    <div style={{ whiteSpace: "pre-wrap" }}>
      {"Function\n" +
        candidate.funcName.slice(candidate.funcName.lastIndexOf(">") + 1).trim() +
        "(" +
        (candidate.params ?? []).map((p) => `${p.name}:${p.type}`).join(", ") +
        ")"}
      {candidate.steps && candidate.steps.length > 0 && "\nSteps\n" + candidate.steps.map((s) => s.name).join("\n")}
    </div>
  );
  if (step.extractedFnCall) {
    return (
      <Tooltip nodeContent={hover}>
        <Button
          variant={ButtonVariant.action2}
          text={`This function will be replaced by the actual recorded steps (${candidate.steps?.length ?? 0} steps) `}
          onClick={onExpand}
        />
      </Tooltip>
    );
  }
  if (step.index !== candidate.startIdx) return null;
  return (
    <Tooltip nodeContent={hover}>
      <Button
        variant={ButtonVariant.action2}
        text={`Lines ${candidate.startIdx} - ${candidate.endIdx - 1} will be replaced by ${candidate.funcName}`}
        onClick={onReduce}
      />
    </Tooltip>
  );
}

/** Breakpoint, selection and moves in front of an editable row. */
export function StepRowControls({
  props,
  selected,
  isComment,
}: {
  props: StepRowProps;
  selected: boolean;
  isComment: boolean;
}) {
  const { step, rowIndex } = props;
  return (
    <span className="kstep-controls">
      {props.onBreakpointToggle && !isComment && !step.disabled ? (
        <button
          type="button"
          aria-label={step.breakpoint ? "Remove breakpoint" : "Add breakpoint"}
          title={step.breakpoint ? "Remove breakpoint" : "Add breakpoint"}
          data-testid="breakpoint"
          className="kstep-bp"
          data-on={step.breakpoint || undefined}
          onClick={() => props.onBreakpointToggle?.(rowIndex)}
        />
      ) : (
        <span className="kstep-bp-space" />
      )}
      {props.selectionProps && (
        <RowCheckbox
          checked={selected}
          label="Select step"
          onChange={(c) => props.selectionProps?.onSelection(rowIndex, c)}
        />
      )}
      {props.reorderProps && (
        <>
          <RowButton
            glyph="up"
            label="Move Up"
            disabled={props.reorderProps.first}
            onClick={() => props.reorderProps?.moveUp(rowIndex)}
          />
          <RowButton
            glyph="down"
            label="Move Down"
            disabled={props.reorderProps.last}
            onClick={() => props.reorderProps?.moveDown(rowIndex)}
          />
        </>
      )}
    </span>
  );
}

export function StepRowOptions({
  props,
  isCode,
  isComment,
}: {
  props: StepRowProps;
  isCode: boolean;
  isComment: boolean;
}) {
  const { step, rowIndex, readOnlyMode } = props;
  return (
    <StepOptions
      hide={props.hideOptions}
      firstRow={rowIndex === 0}
      disabled={!!step.disabled}
      canDisable={!isCode && !isComment}
      canPaste={!!props.canPaste}
      confirmDelete={step.parts.length > 0 && !readOnlyMode}
      deleted={step.markAsDeleted}
      onAddBelow={() => props.onStepAdded?.(rowIndex + 1)}
      onAddAbove={() => props.onStepAdded?.(rowIndex)}
      onComment={() => props.onCommentAdded?.(rowIndex + 1)}
      onCode={() => props.onCodeBlockAdded?.(rowIndex + 1)}
      onDelete={() => props.onStepDeleted?.(rowIndex)}
      onEnable={(on) => props.onEnableStep?.(rowIndex, on)}
      onCopy={() => props.onCopyStep?.(rowIndex)}
      onPaste={() => props.onPasteStep?.(rowIndex + 1)}
      onRecover={props.onStepRecovered ? () => props.onStepRecovered?.(rowIndex) : undefined}
    />
  );
}

/** A call's parameters after its name; each opens for typing on its own. */
export function CallParams({
  call,
  at,
  step,
  testType,
  rowIndex,
  readOnlyMode,
  inCall,
  variables,
  scale,
  clickedPart,
  setClickedPart,
  setNested,
  onEditing,
}: {
  call: Step;
  at: number;
  step: Step;
  testType: string | undefined;
  rowIndex: number;
  readOnlyMode: boolean | undefined;
  inCall: boolean;
  variables: () => Variable[];
  scale: number;
  clickedPart: number | undefined;
  setClickedPart: (at: number | undefined) => void;
  setNested: (at: number, nestedAt: number, part: StepPart) => void;
  onEditing: () => void;
}) {
  return (
    <>
      {call.parts.slice(1).map((np, j) => (
        <span key={j} style={{ display: "inline-flex", alignItems: "center" }}>
          {j > 0 && <Text fontType={FontType.code}>, </Text>}
          <StepPartEditor
            stepPart={np}
            testType={testType}
            editMode={!readOnlyMode && (clickedPart === 1000 * (at + 1) + j || startsInEditMode(np, step.key))}
            rowIndex={rowIndex}
            paramNested
            inCall={inCall}
            localVars={variables}
            readOnlyMode={readOnlyMode}
            scale={scale}
            disabled={step.disabled}
            onStepContentChange={(p) => setNested(at, j + 1, p)}
            onEditModeChange={(on) => {
              setClickedPart(on ? 1000 * (at + 1) + j : undefined);
              if (on) onEditing();
            }}
          />
        </span>
      ))}
    </>
  );
}
