// The Figma picker's state: the connections, the typed file key and node ids, the fetched tree
// with its checked nodes, and the checked nodes' pictures turned into attachments.
import { useEffect, useMemo, useState } from "react";
import type { FigmaTreeNode, IntegrationConnection } from "../../core/web/integrations";
import { webClient } from "../../workspace";
import { FIGMA_DUPLICATE, figmaAttachment, figmaDuplicates, flattenFigmaTrees } from "./attachmentKinds";
import type { FigmaPickerDialogProps } from "./types";

export type FigmaPhase = "loading" | "ready" | "fetching" | "images";

export function useFigmaPicker({ attachments, onAdd, onDismiss }: FigmaPickerDialogProps) {
  const integrations = webClient.integrations;
  const [phase, setPhase] = useState<FigmaPhase>("loading");
  const [connections, setConnections] = useState<IntegrationConnection[]>([]);
  const [connectionId, setConnectionId] = useState("");
  const [fileKey, setFileKey] = useState("");
  const [nodeIds, setNodeIds] = useState("");
  const [trees, setTrees] = useState<FigmaTreeNode[] | undefined>();
  const [treeKey, setTreeKey] = useState("");
  const [checked, setChecked] = useState<Set<string>>(new Set());
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    integrations.fetchIntegrations("figma").then(
      (list) => {
        if (!live) return;
        setConnections(list);
        if (list.length > 0) setConnectionId(list[0].id);
        setPhase("ready");
      },
      () => live && setPhase("ready"),
    );
    return () => {
      live = false;
    };
  }, [integrations]);

  const rows = useMemo(() => flattenFigmaTrees(trees ?? []), [trees]);

  const getFiles = async () => {
    const key = fileKey.trim();
    if (!key || !connectionId) return;
    setError("");
    setPhase("fetching");
    const result = await integrations.fetchFigmaTree(key, connectionId, nodeIds.trim() || undefined);
    setPhase("ready");
    if (typeof result === "string") {
      setError(`Error connecting to figma - ${result}`);
      return;
    }
    setTrees(result);
    setTreeKey(key);
    setChecked(new Set());
    if (result.length === 0) setError("Nothing found in this Figma file.");
  };

  const getImages = async () => {
    const picked = rows.filter((r) => checked.has(r.node.id)).map((r) => ({ id: r.node.id, name: r.node.name }));
    if (picked.length === 0) return;
    setError("");
    if (figmaDuplicates(picked, treeKey, attachments)) {
      setError(FIGMA_DUPLICATE);
      return;
    }
    setPhase("images");
    try {
      const links = await Promise.all(picked.map((n) => integrations.fetchFigmaImageUrl(treeKey, n.id, connectionId)));
      const missing = picked.filter((_, i) => !links[i]);
      if (missing.length > 0) {
        setError(`Could not get the images of ${missing.map((n) => n.name || n.id).join(", ")} from figma`);
        return;
      }
      onAdd(picked.map((n, i) => figmaAttachment({ ...n, link: links[i] }, treeKey, connectionId)));
      onDismiss();
    } finally {
      setPhase("ready");
    }
  };

  const toggle = (id: string, on: boolean) =>
    setChecked((old) => {
      const next = new Set(old);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  return {
    phase,
    connections,
    connectionId,
    setConnectionId,
    fileKey,
    setFileKey,
    nodeIds,
    setNodeIds,
    trees,
    rows,
    checked,
    toggle,
    error,
    setError,
    getFiles,
    getImages,
  };
}

export type FigmaPickerState = ReturnType<typeof useFigmaPicker>;
