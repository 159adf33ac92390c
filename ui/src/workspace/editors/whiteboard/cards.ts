// The whiteboard's cards: the view's node records beside the stored flow nodes, and what a card
// may ask of the board.
import type { Node } from "@xyflow/react";
import type { StepTemplate } from "../../../core/steps";
import { type FlowNode, type FlowNodeData, type FunctionArgument, ROOT_ID } from "../../../core/whiteboard";

export const NODE_W = 325;
export const NODE_H = 180;
export const ROOT_W = 200;
export const ROOT_H = 75;

export type CardData = FlowNodeData & {
  isSelected?: boolean;
  isHighlighted?: boolean;
  hasIncompleteAncestor?: boolean;
} & Record<string, unknown>;
export type CardNode = Node<CardData>;

export interface BoardActions {
  projectName: string;
  suggestions: StepTemplate[];
  allNodes: FlowNode[];
  addChild: (id: string) => void;
  addMiddle: (id: string) => void;
  remove: (id: string) => void;
  rename: (data: FlowNodeData, label: string) => void;
  pick: (data: FlowNodeData, template: StepTemplate) => void;
  openArguments: (data: FlowNodeData) => void;
  openComment: (data: FlowNodeData) => void;
  publish: (data: FlowNodeData) => void;
  unpublish: (data: FlowNodeData) => void;
  show: (data: FlowNodeData) => void;
  openTest: (data: FlowNodeData) => void;
  run: (data: FlowNodeData) => void;
}
export const toCard = (n: FlowNode): CardNode => ({
  id: n.id,
  type: n.id === ROOT_ID ? "initialNode" : "customNode",
  position: n.position ?? { x: 0, y: 0 },
  data: { ...n.data },
  draggable: false,
  style: { opacity: 0 },
});
/** The stored members of a card's data, without the view's flags. */
export const flowDataOf = (d: CardData): FlowNodeData => ({
  id: d.id,
  label: d.label,
  fn_id: d.fn_id,
  node_id: d.node_id,
  parent_id: d.parent_id,
  status: d.status,
  file_path: d.file_path,
  function_arguments: d.function_arguments,
  test_case_path: d.test_case_path,
  comment: d.comment,
});
export const toFlow = (n: CardNode): FlowNode => ({
  id: n.id,
  type: n.id === ROOT_ID ? "initialNode" : "customNode",
  position: n.position,
  data: flowDataOf(n.data),
});

export type Dialog =
  | { kind: "comment"; data: FlowNodeData }
  | { kind: "arguments"; data: FlowNodeData; args: FunctionArgument[]; pick?: StepTemplate }
  | { kind: "publish"; data: FlowNodeData };
