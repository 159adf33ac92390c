// Places in the step list that the recording and extract-function screens fill; until then
// each has a harmless default.
import type { ReactNode } from "react";
import type { Step } from "../../../../core/steps";
import type { FlowNode, FlowNodeData } from "../../../../core/whiteboard";

export interface StepSlots {
  /** The record button of the list footer. */
  RecordButton: (props: {
    recorderSource: { test?: string; page?: string };
    testType: string;
    mobileAppData?: unknown;
    type?: "steps" | "element" | "nodes";
    /** A whiteboard node's recording: the node and the nodes of its board. */
    nodeData?: FlowNodeData;
    allNodes?: readonly FlowNode[];
  }) => ReactNode;
  /** The dialog that turns the selected steps into a page function. */
  ExtractFunctionDialog: (props: {
    open: boolean;
    steps: Step[];
    rows: number[];
    testType: string;
    testFile?: string;
    onDismiss: () => void;
    onExtracted: (steps: Step[]) => void;
  }) => ReactNode;
  /** The inline form that adds a new element while a part is edited. */
  AddRecordedElementDialog: (props: {
    open: boolean;
    testType: string;
    onDismiss: () => void;
    onElementAdded: (reference: string) => void;
  }) => ReactNode;
}

export const stepSlots: StepSlots = {
  RecordButton: () => null,
  ExtractFunctionDialog: () => null,
  AddRecordedElementDialog: () => null,
};

export function fillStepSlots(partial: Partial<StepSlots>): void {
  Object.assign(stepSlots, partial);
}
