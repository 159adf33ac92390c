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
  MarkerType,
  MiniMap,
  type Node,
  type NodeChangeset,
  type NodeProps,
  Position,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { Constant } from "../../../core/constants";
import { FileType } from "../../../core/fileTypes";
import { ProjectStepLookup, listPageFunctions } from "../../../core/page";
import { setTabPreference } from "../../../core/preferences";
import { validateName } from "../../../core/stepChecks";
import type { StepTemplate } from "../../../core/steps";
import {
  type FlowEdge,
  type FlowNode,
  type FlowNodeData,
  type FunctionArgument,
  NodeIdClock,
  ROOT_ID,
  WhiteboardService,
  argumentsOfTemplate,
  cleanArgumentValue,
  drawableEdges,
  edgeId,
  emptyNodeData,
  hasIncompleteAncestor,
  insertMiddle,
  localRoot,
  nodeHasMissingArgument,
  planDelete,
  publishedTestPath,
  relatedOf,
  saveFlowPathAsTest,
  shownArgumentValue,
} from "../../../core/whiteboard";
import { layoutFlow } from "../../../core/whiteboardLayout";
import {
  Button,
  ButtonVariant,
  Icon,
  MessageBar,
  SuggestionInput,
  Text,
  TextInput,
  Tooltip,
  useCommands,
  useTheme,
  useChangeEffect,
} from "../../../kit";
import {
  FileOpenContext,
  FileTreeVersionContext,
  HighlightContext,
  ProjectContext,
  ProjectFsContext,
  UserPreferenceContext,
} from "../../contexts";
import { CreateFileDialog } from "../../main/CreateFileDialog";
import { DialogFrame } from "../../../kit/DialogFrame";
import { ConstantsTable, useProjectConstants } from "../env";
import { slots } from "../../slots";
import { stepSlots } from "../testCase/steps/stepSlots";

const NODE_W = 325;
const NODE_H = 180;
const ROOT_W = 200;
const ROOT_H = 75;

type CardData = FlowNodeData & {
  isSelected?: boolean;
  isHighlighted?: boolean;
  hasIncompleteAncestor?: boolean;
} & Record<string, unknown>;
type CardNode = Node<CardData>;

interface BoardActions {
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
const BoardContext = createContext<BoardActions | undefined>(undefined);

const toCard = (n: FlowNode): CardNode => ({
  id: n.id,
  type: n.id === ROOT_ID ? "initialNode" : "customNode",
  position: n.position ?? { x: 0, y: 0 },
  data: { ...n.data },
  draggable: false,
  style: { opacity: 0 },
});
/** The stored members of a card's data, without the view's flags. */
const flowDataOf = (d: CardData): FlowNodeData => ({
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
const toFlow = (n: CardNode): FlowNode => ({
  id: n.id,
  type: n.id === ROOT_ID ? "initialNode" : "customNode",
  position: n.position,
  data: flowDataOf(n.data),
});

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
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(data.label);
  const [hover, setHover] = useState(false);
  useChangeEffect(() => setName(data.label), [data.label]);
  if (!board) return null;
  const empty = data.status === "0";
  const check = validateName(name, "Node");
  const commit = () => {
    setEditing(false);
    if (!check.error && name !== data.label) board.rename(data, name);
  };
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
        {empty || editing || !data.label ? (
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
        )}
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
      {empty ? (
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
      )}
    </div>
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

type Dialog =
  | { kind: "comment"; data: FlowNodeData }
  | { kind: "arguments"; data: FlowNodeData; args: FunctionArgument[]; pick?: StepTemplate }
  | { kind: "publish"; data: FlowNodeData };

function Board() {
  const project = useContext(ProjectContext);
  const pfs = useContext(ProjectFsContext);
  const commands = useCommands();
  const { onFileOpen } = useContext(FileOpenContext);
  const { updateUserPreference } = useContext(UserPreferenceContext);
  const { setHighlight } = useContext(HighlightContext) as { setHighlight?: (h: string) => void };
  const { fileTreeVersion, setFileTreeVersion } = useContext(FileTreeVersionContext);
  const flow = useReactFlow();
  const palette = useTheme();
  const service = useMemo(
    () => new WhiteboardService(commands, (p) => (pfs ? pfs.exists(p) : Promise.resolve(false)), project.path),
    [commands, pfs, project.path],
  );
  const files = useMemo(
    () => (pfs ? { pfs, projectDir: project.path, lookup: new ProjectStepLookup(pfs.fs, project.path) } : undefined),
    [pfs, project.path],
  );
  const clock = useRef(new NodeIdClock());
  const [nodes, setNodes] = useState<CardNode[]>([]);
  const [edges, setEdges] = useState<FlowEdge[]>([]);
  const [selected, setSelected] = useState<string | undefined>(undefined);
  const [markedEdge, setMarkedEdge] = useState<string | undefined>(undefined);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(true);
  const [suggestions, setSuggestions] = useState<StepTemplate[]>([]);
  const [dialog, setDialog] = useState<Dialog | undefined>(undefined);
  /** The node last run; the run button runs it at each new count, so it stays mounted. */
  const [nodeRun, setNodeRun] = useState<{ id: string; name: string; count: number } | undefined>(undefined);
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;
  const edgesRef = useRef(edges);
  edgesRef.current = edges;

  const load = useCallback(async () => {
    const loaded = await service.loadFlowNodes();
    if (!loaded.success) {
      setError(`The whiteboard database could not be read: ${loaded.error}`);
      setNodes([]);
      setEdges([]);
      return;
    }
    let list = loaded.data;
    if (list.length === 0) {
      list = [localRoot()];
      const made = await service.createRootNode();
      if (!made.success) setError(`The whiteboard root could not be stored: ${made.error}`);
    }
    const loadedEdges = await service.loadFlowEdges();
    if (!loadedEdges.success) setError(`The whiteboard links could not be read: ${loadedEdges.error}`);
    setNodes(list.map(toCard));
    setEdges(loadedEdges.success ? loadedEdges.data : []);
  }, [service]);

  /** Shows a refused change and puts the picture back to what the database holds. */
  const refused = useCallback(
    async (what: string, e: string) => {
      setError(`${what}: ${e}`);
      await load();
    },
    [load],
  );

  useEffect(() => {
    if (!pfs) return;
    void listPageFunctions(pfs.fs, project.path, "web").then((all) =>
      setSuggestions(all.filter((t) => t.category !== "Custom" && t.key.includes(" > "))),
    );
    let live = true;
    void load().then(() => {
      setLoading(false);
      // Set again once mounted so every node is measured and laid out.
      setTimeout(() => live && setNodes((ns) => ns.map((n) => ({ ...n }))), 500);
    });
    return () => {
      live = false;
    };
  }, [pfs, project.path, load]);

  // A page renamed or deleted in the explorer rewrites function rows: show what they hold now.
  const seenVersion = useRef(fileTreeVersion);
  useEffect(() => {
    if (seenVersion.current === fileTreeVersion) return;
    seenVersion.current = fileTreeVersion;
    void load();
    if (pfs)
      void listPageFunctions(pfs.fs, project.path, "web").then((all) =>
        setSuggestions(all.filter((t) => t.category !== "Custom" && t.key.includes(" > "))),
      );
  }, [fileTreeVersion, load, pfs, project.path]);

  // Lay out once per batch of measured sizes or edge change.
  const sizeKey = nodes.map((n) => `${n.id}:${n.measured?.width ?? 0}x${n.measured?.height ?? 0}`).join(",");
  const edgeKey = edges.map((e) => e.id).join(",");
  const fitted = useRef(0);
  useEffect(() => {
    if (nodes.length === 0 || nodes.some((n) => !n.measured?.width)) return;
    const at = layoutFlow(
      nodes.map((n) => ({ id: n.id, width: n.measured?.width ?? NODE_W, height: n.measured?.height ?? NODE_H })),
      drawableEdges(nodes.map(toFlow), edges),
    );
    setNodes((ns) =>
      ns.map((n) => ({ ...n, position: at.get(n.id) ?? n.position, style: { ...n.style, opacity: 1 } })),
    );
    // Fit once on opening, and again when nodes come or go so a new node is in view.
    if (fitted.current !== nodes.length) {
      const first = fitted.current === 0;
      fitted.current = nodes.length;
      setTimeout(
        () =>
          void flow.fitView({
            // A bare number is pixels here (0.1 floors to none): a tenth of the view on each side.
            padding: "10%",
            includeHiddenNodes: true,
            duration: first ? 800 : 300,
            ...(nodesRef.current.length === 1 ? { maxZoom: 2 } : {}),
          }),
        first ? 400 : 50,
      );
    }
    // Positions are the output; only sizes and edges start a layout.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sizeKey, edgeKey]);

  const flowNodes = useMemo(() => nodes.map(toFlow), [nodes]);
  const related = useMemo(() => (selected ? relatedOf(selected, edges) : undefined), [selected, edges]);
  const shownNodes = useMemo(
    () =>
      nodes.map((n) => ({
        ...n,
        data: {
          ...n.data,
          isSelected: n.id === selected,
          isHighlighted: !!related && related.nodes.has(n.id) && n.id !== selected,
          hasIncompleteAncestor: hasIncompleteAncestor(n.id, flowNodes),
        },
      })),
    [nodes, selected, related, flowNodes],
  );
  const shownEdges: Edge[] = useMemo(
    () =>
      drawableEdges(flowNodes, edges).map((e) => {
        const marked = e.id === markedEdge;
        const lit = related?.edges.has(e.id);
        return {
          ...e,
          type: "smoothstep",
          markerEnd: { type: MarkerType.ArrowClosed },
          style: marked
            ? { stroke: "#8b0000", strokeWidth: 4 }
            : lit
              ? { stroke: "#2b6fd6", strokeWidth: 2 }
              : { stroke: "#8a8886", strokeWidth: 1 },
        };
      }),
    [flowNodes, edges, markedEdge, related],
  );

  const patchNode = (id: string, data: Partial<FlowNodeData>) =>
    setNodes((ns) => ns.map((n) => (n.id === id ? { ...n, data: { ...n.data, ...data } } : n)));

  const createUnder = async (parentId: string): Promise<CardNode | undefined> => {
    const time = clock.current.next();
    const made = await service.createChildNode(time, parentId);
    if (!made.success) {
      await refused("The node could not be added", made.error);
      return undefined;
    }
    return toCard({
      id: made.data.id,
      type: "customNode",
      position: { x: 0, y: 0 },
      data: emptyNodeData(made.data.id, parentId, made.data.fnId, time),
    });
  };

  const republish = async (data: FlowNodeData, all: FlowNode[]) => {
    if (!files || !data.test_case_path) return;
    const saved = await saveFlowPathAsTest(
      { ...files, service },
      data.id,
      { display: data.test_case_path },
      false,
      undefined,
      all,
    );
    if (!saved.success) setError(saved.error);
  };

  const storeFunction = async (data: FlowNodeData, patch: Partial<FlowNodeData>) => {
    const r = await service.updateFunctionNode({ ...patch, fn_id: Number(data.fn_id) });
    if (!r.success) return refused("The node could not be stored", r.error);
    patchNode(data.id, patch);
    const all = nodesRef.current
      .map(toFlow)
      .map((n) => (n.id === data.id ? { ...n, data: { ...n.data, ...patch } } : n));
    if (data.test_case_path && patch.function_arguments) await republish({ ...data, ...patch }, all);
  };

  const actions: BoardActions = {
    projectName: project.name || project.id,
    suggestions,
    allNodes: flowNodes,
    addChild: (id) =>
      void createUnder(id).then((n) => {
        if (!n) return;
        setNodes((ns) => [...ns, n]);
        setEdges((es) => [...es, { id: edgeId(id, n.id), source: id, target: n.id }]);
      }),
    addMiddle: (id) => {
      const child = nodesRef.current.find((n) => n.id === id);
      if (!child) return;
      const parentId = child.data.parent_id;
      void createUnder(parentId).then(async (n) => {
        if (!n) return;
        const moved = await service.reparentFlowNodes(n.id, [id]);
        if (!moved.success) return refused("The node could not be moved", moved.error);
        const next = insertMiddle(nodesRef.current.map(toFlow), edgesRef.current, id, toFlow(n));
        setNodes(
          next.nodes.map((f) => ({ ...toCard(f), measured: nodesRef.current.find((o) => o.id === f.id)?.measured })),
        );
        setEdges(next.edges);
      });
    },
    remove: (id) => {
      if (id === ROOT_ID) return;
      void (async () => {
        const victim = nodesRef.current.find((n) => n.id === id);
        if (!victim) return;
        const plan = planDelete(id, nodesRef.current.map(toFlow), edgesRef.current);
        if (plan.children.length > 0) {
          const moved = await service.reparentFlowNodes(plan.parentId, plan.children);
          if (!moved.success) return refused("The node could not be deleted", moved.error);
        }
        const gone = await service.deleteFlowNode(victim.data.node_id);
        if (!gone.success) return refused("The node could not be deleted", gone.error);
        const test = publishedTestPath(project.path, victim.data.test_case_path);
        if (test && pfs && (await pfs.exists(test))) {
          await pfs.deletePath({ path: test, type: FileType.WEB_TEST_CASE });
          setFileTreeVersion((v) => v + 1);
        }
        setSelected((s) => (s === id ? undefined : s));
        setNodes((ns) =>
          ns
            .filter((n) => n.id !== id)
            .map((n) => (plan.children.includes(n.id) ? { ...n, data: { ...n.data, parent_id: plan.parentId } } : n)),
        );
        setEdges(plan.edges);
      })();
    },
    rename: (data, label) => void storeFunction(data, { label }),
    pick: (data, template) => {
      const args = argumentsOfTemplate(template.parts);
      const label = template.key.split(" > ").pop() ?? template.key;
      if (args.length > 0)
        setDialog({ kind: "arguments", data: { ...data, label: data.label || label }, args, pick: template });
      else void storeFunction(data, { label: data.label || label, status: "1", file_path: template.key });
    },
    openArguments: (data) => setDialog({ kind: "arguments", data, args: data.function_arguments }),
    openComment: (data) => setDialog({ kind: "comment", data }),
    publish: (data) => setDialog({ kind: "publish", data }),
    unpublish: (data) =>
      void service.updateFlowNodeValue(data.id, "test_case_path", "").then((r) => {
        if (!r.success) return refused("The node could not be unpublished", r.error);
        patchNode(data.id, { test_case_path: "" });
      }),
    show: (data) => {
      if (!pfs || !data.file_path) return;
      const pieces = data.file_path.split(" > ");
      const stem = [project.path, "page", ...pieces.slice(0, -1)].join("/");
      void (async () => {
        for (const [ext, type] of [
          [".page.vqmx", FileType.PAGE],
          [".component.vqmx", FileType.COMPONENT],
        ] as const)
          if (await pfs.exists(stem + ext)) {
            const path = stem + ext;
            setHighlight?.(pieces[pieces.length - 1]);
            onFileOpen({ name: (pieces.at(-2) ?? "") + ext, path, type });
            // The page editor opens on the tab stored for its file; built on the opening's record.
            void updateUserPreference((p) => ({ ...p, ...setTabPreference({ ...p }, path, "functions") }), false);
            return;
          }
        setError(`Page of ${data.file_path} is missing`);
      })();
    },
    run: (data) => setNodeRun((r) => ({ id: data.id, name: data.label, count: r?.id === data.id ? r.count + 1 : 1 })),
    openTest: (data) => {
      const path = publishedTestPath(project.path, data.test_case_path);
      if (path) onFileOpen({ name: path.split("/").pop() ?? path, path, type: FileType.WEB_TEST_CASE });
    },
  };

  // Only measured sizes come back from the view: positions are the layout's, selection is ours.
  const onNodesChange = useCallback((changes: NodeChangeset<CardNode>) => {
    const sizes = new Map<string, { width: number; height: number }>();
    for (const c of changes.getByType("dimensions")) if (c.dimensions) sizes.set(c.id, c.dimensions);
    if (sizes.size === 0) return;
    setNodes((ns) => ns.map((n) => (sizes.has(n.id) ? { ...n, measured: sizes.get(n.id) } : n)));
  }, []);

  return (
    <BoardContext.Provider value={actions}>
      <div data-testid="whiteboard" style={{ width: "100%", height: "100%", position: "relative" }}>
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
          nodes={shownNodes}
          edges={shownEdges}
          nodeTypes={NODE_TYPES}
          onNodesChange={onNodesChange}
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
    </BoardContext.Provider>
  );
}

export default function Whiteboard() {
  return (
    <ReactFlowProvider>
      <Board />
    </ReactFlowProvider>
  );
}
