// "Enter details to fetch data from Figma": a connection, a file key and optional node ids, the
// file's pages as a tree of check boxes, and the checked nodes' pictures as attachments.
import { useEffect, useMemo, useState } from "react";
import type { FigmaTreeNode, IntegrationConnection } from "../../core/web/integrations";
import { DocPage, WebAppPage, docsUrlOf, webAppUrlOf } from "../../core/web/serviceConfig";
import {
  Button,
  ButtonVariant,
  Checkbox,
  Dropdown,
  Icon,
  InfoTooltip,
  MessageBar,
  Spinner,
  Text,
  TextInput,
} from "../../kit";
import { webClient } from "../../workspace";
import { AttachmentDialog, Field, openOutside } from "./dialogParts";
import { FIGMA_DUPLICATE, figmaAttachment, figmaDuplicates, figmaNodeIcon, flattenFigmaTrees } from "./attachmentKinds";
import type { FigmaPickerDialogProps } from "./types";

type Phase = "loading" | "ready" | "fetching" | "images";

export function FigmaPickerDialog({ attachments, onAdd, onDismiss }: FigmaPickerDialogProps) {
  const integrations = webClient.integrations;
  const [phase, setPhase] = useState<Phase>("loading");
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

  const busy = phase !== "ready";
  const footer =
    connections.length > 0 ? (
      <>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
        {trees && trees.length > 0 ? (
          <Button
            text={phase === "images" ? "Getting images..." : "Get Images from figma"}
            disabled={busy || checked.size === 0}
            onClick={() => void getImages()}
          />
        ) : null}
        <Button
          variant={trees && trees.length > 0 ? ButtonVariant.secondary : ButtonVariant.primary}
          text="Get Files"
          disabled={busy || !fileKey.trim() || !connectionId}
          onClick={() => void getFiles()}
        />
      </>
    ) : undefined;

  return (
    <AttachmentDialog
      title="Enter details to fetch data from Figma"
      onDismiss={onDismiss}
      width={720}
      footer={footer}
      testId="figma-picker"
    >
      {phase === "loading" && <Spinner label="Loading Figma connections..." />}
      {phase !== "loading" && connections.length === 0 && (
        <>
          <MessageBar type="warning">No Figma connection available. Create connection from web portal.</MessageBar>
          <div>
            <Button text="Connect to Figma" onClick={() => openOutside(webAppUrlOf(WebAppPage.INTEGRATIONS))} />
          </div>
        </>
      )}
      {phase !== "loading" && connections.length > 0 && (
        <>
          <Field
            label="Select a figma connection"
            info={
              <InfoTooltip
                messages={["Figma connections are created on the web application, under Integrations."]}
                link={docsUrlOf(DocPage.FIGMA_CREATE_CONNECTION)}
                onOpenLink={openOutside}
              />
            }
          >
            <Dropdown
              current={connectionId}
              optionValues={connections.map((c) => ({ key: c.id, text: c.name || c.id }))}
              onOptionChange={setConnectionId}
              placeholder="Select a connection"
            />
          </Field>
          <Field
            label="Figma Design Id"
            info={
              <InfoTooltip
                messages={["The file key from the Figma file's address: figma.com/design/<file key>/..."]}
                link={docsUrlOf(DocPage.GET_FIGMA_FILE_ID)}
                onOpenLink={openOutside}
              />
            }
          >
            <TextInput value={fileKey} onChange={setFileKey} placeHolder="File key" />
          </Field>
          <Field
            label="Figma Node Id"
            info={
              <InfoTooltip
                messages={["Optional: node ids as shown in the Figma address (node-id=...), separated by commas."]}
                link={docsUrlOf(DocPage.GET_FIGMA_FILE_ID)}
                onOpenLink={openOutside}
              />
            }
          >
            <TextInput value={nodeIds} onChange={setNodeIds} placeHolder="Node ids (optional)" />
          </Field>
          {phase === "fetching" && <Spinner label="Fetching data..." />}
          {error && (
            <MessageBar type="error" onDismiss={() => setError("")}>
              {error}
            </MessageBar>
          )}
          {rows.length > 0 && (
            <div
              data-testid="figma-tree"
              style={{ display: "flex", flexDirection: "column", gap: 2, maxHeight: "40vh", overflow: "auto" }}
            >
              {rows.map(({ node, depth }) => (
                <div
                  key={node.id + "@" + depth}
                  style={{ display: "flex", alignItems: "center", gap: 6, paddingLeft: depth * 50, minHeight: 26 }}
                >
                  <Checkbox
                    checked={checked.has(node.id)}
                    onChange={(on) => toggle(node.id, on)}
                    ariaLabel={node.name || node.id}
                  />
                  <Icon name={figmaNodeIcon(node.type)} size={14} tooltip={node.type ?? "PAGE"} />
                  <Text nowrap>{node.name || node.id}</Text>
                </div>
              ))}
            </div>
          )}
        </>
      )}
    </AttachmentDialog>
  );
}
