// The parts of a step row that has some: a returned variable, then each part, a call's
// parameters after its name.
import type { ReactElement } from "react";
import { defaultReturnName } from "../../../../core/stepChecks";
import { type Step, type StepPart, StepPartType } from "../../../../core/steps";
import { CodeColor, FontType, Text } from "../../../../kit";
import type { StepPartEditor } from "./StepPartEditor";
import { CallParams } from "./StepRowParts";
import type { StepRowProps } from "./stepRowTypes";
import type { useStepRow } from "./useStepRow";

const CALL_TYPES = new Set<string>([StepPartType.element, StepPartType.api, StepPartType.db_query_function]);

type PartEditor = (part: StepPart, at: number, extra?: Partial<Parameters<typeof StepPartEditor>[0]>) => ReactElement;

export function StepPartsLine({
  props,
  row,
  partEditor,
}: {
  props: StepRowProps;
  row: ReturnType<typeof useStepRow>;
  partEditor: PartEditor;
}) {
  const { step, rowIndex, readOnlyMode } = props;
  const { shared, clickedPart, setClickedPart, inCall, testType, variables, commit, setNested, scale } = row;
  return (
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
            <CallParams
              call={call}
              at={at}
              step={step}
              testType={testType}
              rowIndex={rowIndex}
              readOnlyMode={readOnlyMode}
              inCall={inCall}
              variables={variables}
              scale={scale}
              clickedPart={clickedPart}
              setClickedPart={setClickedPart}
              setNested={setNested}
              onEditing={() => shared.setEditedRowIndex(rowIndex)}
            />
            <Text fontType={FontType.code}>)</Text>
          </span>
        );
      })}
    </>
  );
}
