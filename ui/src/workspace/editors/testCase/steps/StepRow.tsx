// One row of the step list: breakpoint, selection, moves, number, parts and options.
import { type FocusEvent, memo, useCallback, useContext, useRef, useState } from "react";
import { carryOverParts, defaultReturnName, setDirtyFieldIndex } from "../../../../core/stepChecks";
import type { Variable } from "../../../../core/stepChecks";
import { removeCodeStepPart } from "../../../../core/stepList";
import { type Step, type StepPart, StepPartType, type StepTemplate, cloneStep } from "../../../../core/steps";
import { Button, ButtonVariant, CodeColor, FontType, Text, Tooltip, useTheme } from "../../../../kit";
import { RowCheckbox, RowGlyphButton as RowButton } from "../../../../kit/rowControls";
import { RunContext } from "../../../contexts";
import { CodeStep } from "./CodeStep";
import { useStepListShared } from "./listContext";
import { startsInEditMode } from "../../../../kit/partDisplay";
import { type HideOptions, StepOptions } from "./StepOptions";
import { StepPartEditor } from "./StepPartEditor";
import "./stepList.css";

export interface CandidateFunction {
  funcName: string;
  startIdx: number;
  endIdx: number;
  params?: { name: string; type: string }[];
  steps?: Step[];
}

export interface StepRowProps {
  step: Step;
  testType?: string;
  rowIndex: number;
  commitStep: (row: number, step: Step) => void;
  onStepDeleted?: (row: number) => void;
  onStepAdded?: (row: number) => void;
  onCodeBlockAdded?: (row: number) => void;
  onCommentAdded?: (row: number) => void;
  onPasteStep?: (row: number) => void;
  onCopyStep?: (row: number) => void;
  onEnableStep?: (row: number, enabled: boolean) => void;
  canPaste?: boolean;
  localVars?: Variable[];
  elements?: string[];
  currentPage?: string;
  readOnlyMode?: boolean;
  hideOptions?: HideOptions;
  scale?: number;
  reorderProps?: { first: boolean; last: boolean; moveUp: (row: number) => void; moveDown: (row: number) => void };
  selectionProps?: { selected: boolean; onSelection: (row: number, selected: boolean) => void };
  onStepRecovered?: (row: number) => void;
  showStepOptions?: boolean;
  elementNameEditable?: boolean;
  onElementNameEdited?: (row: number, oldName: string, newName: string) => void;
  existingElements?: string[];
  canRenameElement?: (reference: string) => boolean;
  candidate?: CandidateFunction;
  onExpandFunction?: (row: number) => void;
  onReduceFunction?: (row: number) => void;
  isRecorder?: boolean;
  insideCodeBlock?: boolean;
  onBreakpointToggle?: (row: number) => void;
  waitingOnBreakPoint?: boolean;
  replacableConstants?: { oldValue: string; newValue: string }[];
  replaceConstantValues?: (row: number) => void;
}

const CALL_TYPES = new Set<string>([StepPartType.element, StepPartType.api, StepPartType.db_query_function]);
const CONSTANT_TYPES = new Set<string>([StepPartType.url, StepPartType.text, StepPartType.email]);
const NESTED_HIDE: HideOptions = { add: true, comment: true, code: true, recover: true, paste: true };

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

function stepOfTemplate(template: StepTemplate, old: Step): Step {
  const next = cloneStep(template) as Step;
  if (old.index !== undefined) next.index = old.index;
  carryOverParts(next, old);
  if (next.returnData && !next.returnData.varName)
    next.returnData.varName = old.returnData?.varName || defaultReturnName(next, old.index);
  return setDirtyFieldIndex(next);
}

function ConstantBadge({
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

function CandidateBadge({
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

function StepRowInner(props: StepRowProps) {
  const { step, rowIndex, readOnlyMode } = props;
  const palette = useTheme();
  const shared = useStepListShared();
  const run = useContext(RunContext);
  const rowRef = useRef<HTMLDivElement>(null);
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
    body = (
      <>
        {step.returnData && (
          <>
            {partEditor(
              {
                type: StepPartType.variable,
                content: step.returnData.varName ?? "",
                placeholder: step.returnData.placeHolder,
              },
              -1,
              {
                noKeywords: true,
                editMode: clickedPart === -1,
                colorVariant: CodeColor.lightBlue,
                onStepContentChange: (p) => {
                  const name = (p.content ?? "").trim() || defaultReturnName(step, step.index);
                  commit({
                    ...step,
                    returnData: { ...(step.returnData as NonNullable<Step["returnData"]>), varName: name },
                  });
                },
              },
            )}
            <Text fontType={FontType.code} codeVariant={CodeColor.neutral}>
              {" = "}
            </Text>
          </>
        )}
        {step.parts.map((part, at) => {
          if (part.type === StepPartType.error && !part.content) return null;
          const call = part.customFunction;
          const editor = partEditor(part, at);
          if (!CALL_TYPES.has(part.type) || !call || call.parts.length <= 1) return editor;
          return (
            <span key={at} style={{ display: "inline-flex", alignItems: "center", gap: 4, flexWrap: "wrap" }}>
              {editor}
              <Text fontType={FontType.code}>(</Text>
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
                      if (on) shared.setEditedRowIndex(rowIndex);
                    }}
                  />
                </span>
              ))}
              <Text fontType={FontType.code}>)</Text>
            </span>
          );
        })}
      </>
    );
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
      )}
    </div>
  );
}

export const StepRow = memo(StepRowInner);
