// The whiteboard's graph as the database holds it: loading, laying out, and every change, each
// stored first; a refused one shows its error and reloads.
import type { Edge, NodeChangeset } from "@xyflow/react";
import { MarkerType, useReactFlow } from "@xyflow/react";
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { lastComponent } from "../../../core/fileSystem";
import { FileType } from "../../../core/fileTypes";
import { ProjectStepLookup, listPageFunctions } from "../../../core/page";
import { setTabPreference } from "../../../core/preferences";
import type { StepTemplate } from "../../../core/steps";
import {
  type FlowEdge,
  type FlowNode,
  type FlowNodeData,
  NodeIdClock,
  ROOT_ID,
  WhiteboardService,
  argumentsOfTemplate,
  drawableEdges,
  edgeId,
  emptyNodeData,
  hasIncompleteAncestor,
  insertMiddle,
  localRoot,
  planDelete,
  publishedTestPath,
  relatedOf,
  saveFlowPathAsTest,
} from "../../../core/whiteboard";
import { layoutFlow } from "../../../core/whiteboardLayout";
import { useCommands } from "../../../kit";
import {
  FileOpenContext,
  FileTreeVersionContext,
  HighlightContext,
  ProjectContext,
  ProjectFsContext,
  UserPreferenceContext,
} from "../../contexts";
import { type BoardActions, type CardNode, type Dialog, NODE_H, NODE_W, toCard, toFlow } from "./cards";

export function useBoard() {
  const project = useContext(ProjectContext);
  const pfs = useContext(ProjectFsContext);
  const commands = useCommands();
  const { onFileOpen } = useContext(FileOpenContext);
  const { updateUserPreference } = useContext(UserPreferenceContext);
  const { setHighlight } = useContext(HighlightContext) as { setHighlight?: (h: string) => void };
  const { fileTreeVersion, setFileTreeVersion } = useContext(FileTreeVersionContext);
  const flow = useReactFlow();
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
  // False while a fit is waiting or easing the view: a menu opened then is closed by the move.
  const [resting, setResting] = useState(false);
  const fits = useRef(0);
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
      const fit = ++fits.current;
      setResting(false);
      setTimeout(
        () =>
          void flow
            .fitView({
              // A bare number is pixels here (0.1 floors to none): a tenth of the view on each side.
              padding: "10%",
              includeHiddenNodes: true,
              duration: first ? 800 : 300,
              ...(nodesRef.current.length === 1 ? { maxZoom: 2 } : {}),
            })
            .finally(() => fit === fits.current && setResting(true)),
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
      if (path) onFileOpen({ name: lastComponent(path), path, type: FileType.WEB_TEST_CASE });
    },
  };

  // Only measured sizes come back from the view: positions are the layout's, selection is ours.
  const onNodesChange = useCallback((changes: NodeChangeset<CardNode>) => {
    const sizes = new Map<string, { width: number; height: number }>();
    for (const c of changes.getByType("dimensions")) if (c.dimensions) sizes.set(c.id, c.dimensions);
    if (sizes.size === 0) return;
    setNodes((ns) => ns.map((n) => (sizes.has(n.id) ? { ...n, measured: sizes.get(n.id) } : n)));
  }, []);

  return {
    resting,
    actions,
    error,
    setError,
    loading,
    selected,
    setSelected,
    setMarkedEdge,
    shownNodes,
    shownEdges,
    onNodesChange,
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
  };
}

export type BoardModel = ReturnType<typeof useBoard>;
