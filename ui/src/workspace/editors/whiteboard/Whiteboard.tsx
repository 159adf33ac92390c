// "Test Orvane": the tree of page-function calls kept in the project's flow-graph database.
// Every change goes to the database first; a refused one shows its error and reloads the graph,
// so the picture never shows what the database does not hold.
import { IconButton } from "@fluentui/react";
import {
  Background,
  BackgroundVariant,
  Controls,
  type Edge,
  Handle,
  MiniMap,
  type NodeProps,
  Position,
  ReactFlow,
  ReactFlowProvider,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { createContext, useContext, useState } from "react";
import type { Constant } from "../../../core/constants";
import { FileType } from "../../../core/fileTypes";
import { validateName } from "../../../core/nameCheck";
import {
  type FlowNodeData,
  type FunctionArgument,
  ROOT_ID,
  cleanArgumentValue,
  nodeHasMissingArgument,
  saveFlowPathAsTest,
  shownArgumentValue,
} from "../../../core/whiteboard";
import {
  Button,
  ButtonVariant,
  Icon,
  MessageBar,
  SuggestionInput,
  Text,
  TextInput,
  Tooltip,
  useTheme,
  useChangeEffect,
} from "../../../kit";
import { CreateFileDialog } from "../../main/CreateFileDialog";
import { DialogFrame } from "../../../kit/DialogFrame";
import { ConstantsTable, useProjectConstants } from "../env";
import { slots } from "../../slots";
import { stepSlots } from "../testCase/steps/stepSlots";
import {
  type BoardActions,
  type CardData,
  type CardNode,
  NODE_H,
  NODE_W,
  ROOT_H,
  ROOT_W,
  flowDataOf,
  toFlow,
} from "./cards";
import { type BoardModel, useBoard } from "./useBoard";

const BoardContext = createContext<BoardActions | undefined>(undefined);

function RootCard() {
  const board = useContext(BoardContext);
  const palette = useTheme();
  return (
    <div
      data-testid="whiteboard-root"
      style={{
        width: ROOT_W,
        height: ROOT_H,
        borderRadius: 12,
        border: `1px solid ${palette.lineGrey}`,
        background: palette.explorerBg,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        boxSizing: "border-box",
      }}
    >
      <Text variant="mediumSemiBold">{board?.projectName ?? ""}</Text>
      <Handle type="source" position={Position.Right} isConnectable={false} />
      <AddHandle side="right" title="Add New Child Node" onClick={() => board?.addChild(ROOT_ID)} />
    </div>
  );
}

function AddHandle({ side, title, onClick }: { side: "left" | "right"; title: string; onClick: () => void }) {
  const palette = useTheme();
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className="nodrag"
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      style={{
        position: "absolute",
        top: "50%",
        [side]: -12,
        transform: "translateY(-50%)",
        width: 22,
        height: 22,
        borderRadius: 11,
        border: `1px solid ${palette.lineGrey}`,
        background: palette.calloutBg,
        cursor: "pointer",
        padding: 0,
        lineHeight: "18px",
        fontSize: 16,
        color: palette.themePrimary,
        zIndex: 2,
      }}
    >
      +
    </button>
  );
}

function borderOf(d: CardData, palette: ReturnType<typeof useTheme>): string {
  if (d.isSelected) return "3px solid #7fc4ff";
  if (d.isHighlighted) return "2px solid #2b6fd6";
  if (d.test_case_path) return "1px solid #2e9e5b";
  return d.status === "1" ? `1px solid ${palette.lineGrey}` : "1px solid #d13438";
}

function NodeCard({ data }: NodeProps<CardNode>) {
  const board = useContext(BoardContext);
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  if (!board) return null;
  const empty = data.status === "0";
  const warning = !empty && nodeHasMissingArgument(data);
  const published = data.test_case_path !== "";
  const recordHint = !data.label
    ? "Enter name to proceed!"
    : data.hasIncompleteAncestor
      ? "Record all Parent functions to proceed!"
      : undefined;
  const recorder = () =>
    recordHint ? (
      <Button variant={ButtonVariant.action2} text="Record" disabled tooltip={recordHint} />
    ) : (
      stepSlots.RecordButton({
        recorderSource: {},
        testType: "web",
        type: "nodes",
        nodeData: flowDataOf(data),
        allNodes: board.allNodes,
      })
    );
  const menu = [
    ...(empty
      ? [{ key: "record", text: "Record", onRender: () => <div style={{ padding: "2px 8px" }}>{recorder()}</div> }]
      : []),
    ...(empty ? [] : [{ key: "show", text: "Show", onClick: () => board.show(data) }]),
    { key: "comment", text: "Comment", onClick: () => board.openComment(data) },
    ...(!empty && !published && !data.hasIncompleteAncestor
      ? [{ key: "publish", text: "Publish", onClick: () => board.publish(data) }]
      : []),
    ...(published ? [{ key: "unpublish", text: "UnPublish", onClick: () => board.unpublish(data) }] : []),
    { key: "add", text: "Add", onClick: () => board.addChild(data.id) },
    { key: "delete", text: "Delete", onClick: () => board.remove(data.id) },
  ];
  return (
    <div
      data-testid={`whiteboard-node-${data.id}`}
      data-status={data.status}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        width: NODE_W,
        height: NODE_H,
        borderRadius: 12,
        border: borderOf(data, palette),
        background: palette.calloutBg,
        boxSizing: "border-box",
        padding: 10,
        display: "flex",
        flexDirection: "column",
        gap: 6,
        position: "relative",
      }}
    >
      <Handle type="target" position={Position.Left} isConnectable={false} />
      <Handle type="source" position={Position.Right} isConnectable={false} />
      <AddHandle side="left" title="Add Middle Node" onClick={() => board.addMiddle(data.id)} />
      <AddHandle side="right" title="Add New Child Node" onClick={() => board.addChild(data.id)} />
      <div style={{ display: "flex", alignItems: "center", gap: 4, minHeight: 32 }} className="nodrag">
        <NodeName data={data} board={board} empty={empty} />
        {hover && published && (
          <button
            type="button"
            title={data.test_case_path}
            aria-label={`Open ${data.test_case_path}`}
            onClick={() => board.openTest(data)}
            style={{ border: "none", background: "transparent", cursor: "pointer", fontSize: 14 }}
          >
            🌐
          </button>
        )}
        {(hover || data.isSelected) && data.function_arguments.length > 0 && (
          <button
            type="button"
            data-testid="node-arguments"
            title={data.function_arguments.map((a) => `${a.name}: ${String(a.value ?? "")}`).join("\n")}
            onClick={() => board.openArguments(data)}
            style={{ border: "none", background: "transparent", cursor: "pointer", fontFamily: "monospace" }}
          >
            (x)
          </button>
        )}
        {(hover || data.isSelected) && !empty && !warning && (
          <IconButton
            data-testid="node-run"
            ariaLabel="Run"
            title="Run"
            onRenderIcon={() => <Icon name="action-run" size={14} color="iconGreen" />}
            onClick={(e) => {
              e.stopPropagation();
              board.run(data);
            }}
          />
        )}
        <IconButton
          data-testid="node-menu"
          ariaLabel="Node options"
          menuIconProps={{ iconName: "" }}
          onRenderIcon={() => <Icon name="action-more" size={14} />}
          menuProps={{ items: menu }}
        />
      </div>
      <NodeDetails data={data} board={board} empty={empty} warning={warning} recorder={recorder} />
    </div>
  );
}

/** The node's function name: a field while it has none (or no function yet), else its label. */
function NodeName({ data, board, empty }: { data: CardData; board: BoardActions; empty: boolean }) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(data.label);
  useChangeEffect(() => setName(data.label), [data.label]);
  const check = validateName(name, "Node");
  const commit = () => {
    setEditing(false);
    if (!check.error && name !== data.label) board.rename(data, name);
  };
  return empty || editing || !data.label ? (
    <div data-testid="node-name" style={{ flex: 1 }}>
      <Tooltip content={check.error && name !== "" ? check.reason : ""}>
        <TextInput
          value={name}
          placeHolder="Enter function name"
          autoFocus={editing}
          onChange={setName}
          onBlur={commit}
          commitOnEnter
          error={check.error && name !== "" ? true : undefined}
          width="100%"
        />
      </Tooltip>
    </div>
  ) : (
    <div
      data-testid="node-label"
      style={{ flex: 1, cursor: "pointer", overflow: "hidden", textOverflow: "ellipsis" }}
      onClick={(e) => {
        if (e.ctrlKey || e.metaKey) board.show(data);
      }}
    >
      <Text variant="mediumSemiBold">{data.label}</Text>
    </div>
  );
}

/** Below the name: the record button and the function picker of an empty node, else its function and comment. */
function NodeDetails({
  data,
  board,
  empty,
  warning,
  recorder,
}: {
  data: CardData;
  board: BoardActions;
  empty: boolean;
  warning: boolean;
  recorder: () => React.ReactNode;
}) {
  return empty ? (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }} className="nodrag">
      {recorder()}
      <div data-testid="node-pick">
        <SuggestionInput
          placeholder="Pick"
          suggestionType="function"
          suggestions={board.suggestions.map((t) => ({ name: t.key, kind: "function" as const }))}
          onItemPicked={(key) => {
            const t = board.suggestions.find((s) => s.key === key);
            if (t) board.pick(data, t);
          }}
        />
      </div>
    </div>
  ) : (
    <>
      <Text variant="small" codeVariant="codeGrey" block>
        {data.file_path}
      </Text>
      <div
        data-testid="node-comment"
        onClick={() => board.openComment(data)}
        style={{ cursor: "pointer", flex: 1, overflow: "hidden" }}
      >
        <Text variant="small">{data.comment || " "}</Text>
      </div>
      {warning && (
        <div style={{ display: "flex", alignItems: "center", gap: 4 }}>
          <Icon name="action-warning" size={14} color="iconRed" />
          <Text variant="small"> Give function param value to all the params </Text>
        </div>
      )}
    </>
  );
}

const NODE_TYPES = { initialNode: RootCard, customNode: NodeCard };

function CommentDialog({
  value,
  onCancel,
  onSave,
}: {
  value: string;
  onCancel: () => void;
  onSave: (text: string) => void;
}) {
  const [text, setText] = useState(value);
  return (
    <DialogFrame title=" Add Comments" onDismiss={onCancel} width={440} testId="node-comment-dialog">
      <TextInput value={text} onChange={setText} placeHolder="Enter your comment" multiline width="100%" />
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 12 }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onCancel} />
        <Button text="Save" onClick={() => onSave(text)} />
      </div>
    </DialogFrame>
  );
}

function ArgumentDialog({
  data,
  args,
  onCancel,
  onSave,
}: {
  data: FlowNodeData;
  args: FunctionArgument[];
  onCancel: () => void;
  onSave: (args: FunctionArgument[]) => void;
}) {
  // The same constants the step and function editors suggest.
  const constants = useProjectConstants();
  const [rows, setRows] = useState<Constant[]>(() =>
    args.map((a) => ({ name: a.name, type: a.type, value: shownArgumentValue(a.value) })),
  );
  return (
    <DialogFrame
      title={`Updating arguments for ${data.label} node`}
      onDismiss={onCancel}
      width={560}
      testId="node-argument-dialog"
    >
      {data.status === "1" && (
        <MessageBar type="warning">Updating the parameters here will also update the test case</MessageBar>
      )}
      <div style={{ marginTop: 8 }}>
        <ConstantsTable
          constants={rows}
          onUpdate={setRows}
          updateValueOnly
          disableHighlight
          disableVarNameCheck
          valueSuggestions={constants}
          labels={{ key: "Argument", value: "Value" }}
          columnWidths={{ key: 160, type: 100, value: 220 }}
        />
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 12 }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onCancel} />
        <Button
          text="Save"
          dataTestId="node-arguments-save"
          onClick={() => onSave(args.map((a, i) => ({ ...a, value: cleanArgumentValue(rows[i]?.value ?? "") })))}
        />
      </div>
    </DialogFrame>
  );
}

function Board() {
  const b = useBoard();
  const palette = useTheme();
  const { actions, error, setError, loading, selected, setSelected, setMarkedEdge } = b;
  return (
    <BoardContext.Provider value={actions}>
      <div
        data-testid="whiteboard"
        data-view-resting={b.resting}
        style={{ width: "100%", height: "100%", position: "relative" }}
      >
        {error && (
          <div style={{ position: "absolute", top: 8, left: 8, right: 8, zIndex: 10 }} data-testid="whiteboard-error">
            <MessageBar type="error" onDismiss={() => setError("")}>
              {error}
            </MessageBar>
          </div>
        )}
        {loading && (
          <div style={{ position: "absolute", top: 12, left: 12 }}>
            <Text variant="small">Loading...</Text>
          </div>
        )}
        <ReactFlow<CardNode, Edge>
          nodes={b.shownNodes}
          edges={b.shownEdges}
          nodeTypes={NODE_TYPES}
          onNodesChange={b.onNodesChange}
          onNodeClick={(_e, n) => {
            setSelected(n.id);
            setMarkedEdge(undefined);
          }}
          onEdgeClick={(_e, e) => setMarkedEdge(e.id)}
          onPaneClick={() => {
            setSelected(undefined);
            setMarkedEdge(undefined);
          }}
          onKeyDown={(e) => {
            const target = e.target as HTMLElement;
            if (e.key === "Delete" && selected && target.tagName !== "INPUT" && target.tagName !== "TEXTAREA")
              actions.remove(selected);
          }}
          nodesDraggable={false}
          nodesConnectable={false}
          zoomOnDoubleClick={false}
          deleteKeyCode={null}
          minZoom={0.1}
          maxZoom={6}
          proOptions={{ hideAttribution: true }}
        >
          <Controls />
          <MiniMap
            pannable
            zoomable
            ariaLabel="Kestrion Test Orvane Mini Map"
            bgColor={palette.explorerBg}
            nodeColor={palette.lineGrey}
            maskColor="rgba(0, 0, 0, 0.25)"
          />
          <Background variant={BackgroundVariant.Cross} gap={80} />
        </ReactFlow>
      </div>
      <BoardDialogs b={b} />
    </BoardContext.Provider>
  );
}

/** The node's run, and the comment, arguments and publish dialogs. */
function BoardDialogs({ b }: { b: BoardModel }) {
  const {
    nodeRun,
    flowNodes,
    dialog,
    setDialog,
    service,
    files,
    refused,
    patchNode,
    storeFunction,
    nodesRef,
    setError,
  } = b;
  return (
    <>
      {nodeRun && (
        <slots.RunButton
          key={nodeRun.id}
          type="nodes"
          nodeId={nodeRun.id}
          nodeName={nodeRun.name}
          allNodes={flowNodes}
          clickCount={nodeRun.count}
        />
      )}
      {dialog?.kind === "comment" && (
        <CommentDialog
          value={dialog.data.comment}
          onCancel={() => setDialog(undefined)}
          onSave={(text) => {
            const data = dialog.data;
            setDialog(undefined);
            void service.updateFlowNodeValue(data.id, "comment", text).then((r) => {
              if (!r.success) return refused("The comment could not be stored", r.error);
              patchNode(data.id, { comment: text });
            });
          }}
        />
      )}
      {dialog?.kind === "arguments" && (
        <ArgumentDialog
          data={dialog.data}
          args={dialog.args}
          onCancel={() => setDialog(undefined)}
          onSave={(args) => {
            const { data, pick } = dialog;
            setDialog(undefined);
            const changed = pick || JSON.stringify(args) !== JSON.stringify(dialog.args);
            if (!changed) return;
            void storeFunction(data, {
              label: data.label,
              status: "1",
              file_path: pick ? pick.key : data.file_path,
              function_arguments: args,
            });
          }}
        />
      )}
      {dialog?.kind === "publish" && (
        <CreateFileDialog
          fileType={FileType.WEB_TEST_CASE}
          type="nodes"
          nodeId={dialog.data.id}
          allNodes={flowNodes}
          onDismiss={() => setDialog(undefined)}
          onNodeUpdate={async (nodeId, entry) => {
            if (!files) return;
            const saved = await saveFlowPathAsTest(
              { ...files, service },
              nodeId,
              { path: entry.path },
              false,
              (id, display) => patchNode(id, { test_case_path: display }),
              nodesRef.current.map(toFlow),
            );
            if (!saved.success) setError(saved.error);
          }}
        />
      )}
    </>
  );
}

export default function Whiteboard() {
  return (
    <ReactFlowProvider>
      <Board />
    </ReactFlowProvider>
  );
}
