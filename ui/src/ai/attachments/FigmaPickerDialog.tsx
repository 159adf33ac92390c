// "Enter details to fetch data from Figma": a connection, a file key and optional node ids, the
// file's pages as a tree of check boxes, and the checked nodes' pictures as attachments.
import type { ReactNode } from "react";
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
import { AttachmentDialog, Field, openOutside } from "./dialogParts";
import { figmaNodeIcon } from "./attachmentKinds";
import type { FigmaPickerDialogProps } from "./types";
import { type FigmaPickerState, useFigmaPicker } from "./useFigmaPicker";

function FigmaFooter({ picker, onDismiss }: { picker: FigmaPickerState; onDismiss: () => void }) {
  const { phase, trees, checked, fileKey, connectionId } = picker;
  const busy = phase !== "ready";
  return (
    <>
      <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
      {trees && trees.length > 0 ? (
        <Button
          text={phase === "images" ? "Getting images..." : "Get Images from figma"}
          disabled={busy || checked.size === 0}
          onClick={() => void picker.getImages()}
        />
      ) : null}
      <Button
        variant={trees && trees.length > 0 ? ButtonVariant.secondary : ButtonVariant.primary}
        text="Get Files"
        disabled={busy || !fileKey.trim() || !connectionId}
        onClick={() => void picker.getFiles()}
      />
    </>
  );
}

function HelpedField({
  label,
  help,
  page,
  children,
}: {
  label: string;
  help: string;
  page: DocPage;
  children: ReactNode;
}) {
  return (
    <Field label={label} info={<InfoTooltip messages={[help]} link={docsUrlOf(page)} onOpenLink={openOutside} />}>
      {children}
    </Field>
  );
}

function FigmaFields({ picker }: { picker: FigmaPickerState }) {
  return (
    <>
      <HelpedField
        label="Select a figma connection"
        help="Figma connections are created on the web application, under Integrations."
        page={DocPage.FIGMA_CREATE_CONNECTION}
      >
        <Dropdown
          current={picker.connectionId}
          optionValues={picker.connections.map((c) => ({ key: c.id, text: c.name || c.id }))}
          onOptionChange={picker.setConnectionId}
          placeholder="Select a connection"
        />
      </HelpedField>
      <HelpedField
        label="Figma Design Id"
        help="The file key from the Figma file's address: figma.com/design/<file key>/..."
        page={DocPage.GET_FIGMA_FILE_ID}
      >
        <TextInput value={picker.fileKey} onChange={picker.setFileKey} placeHolder="File key" />
      </HelpedField>
      <HelpedField
        label="Figma Node Id"
        help="Optional: node ids as shown in the Figma address (node-id=...), separated by commas."
        page={DocPage.GET_FIGMA_FILE_ID}
      >
        <TextInput value={picker.nodeIds} onChange={picker.setNodeIds} placeHolder="Node ids (optional)" />
      </HelpedField>
    </>
  );
}

function FigmaTree({ picker }: { picker: FigmaPickerState }) {
  return (
    <div
      data-testid="figma-tree"
      style={{ display: "flex", flexDirection: "column", gap: 2, maxHeight: "40vh", overflow: "auto" }}
    >
      {picker.rows.map(({ node, depth }) => (
        <div
          key={node.id + "@" + depth}
          style={{ display: "flex", alignItems: "center", gap: 6, paddingLeft: depth * 50, minHeight: 26 }}
        >
          <Checkbox
            checked={picker.checked.has(node.id)}
            onChange={(on) => picker.toggle(node.id, on)}
            ariaLabel={node.name || node.id}
          />
          <Icon name={figmaNodeIcon(node.type)} size={14} tooltip={node.type ?? "PAGE"} />
          <Text nowrap>{node.name || node.id}</Text>
        </div>
      ))}
    </div>
  );
}

export function FigmaPickerDialog(props: FigmaPickerDialogProps) {
  const { onDismiss } = props;
  const picker = useFigmaPicker(props);
  const { phase, connections, error } = picker;

  return (
    <AttachmentDialog
      title="Enter details to fetch data from Figma"
      onDismiss={onDismiss}
      width={720}
      footer={connections.length > 0 ? <FigmaFooter picker={picker} onDismiss={onDismiss} /> : undefined}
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
          <FigmaFields picker={picker} />
          {phase === "fetching" && <Spinner label="Fetching data..." />}
          {error && (
            <MessageBar type="error" onDismiss={() => picker.setError("")}>
              {error}
            </MessageBar>
          )}
          {picker.rows.length > 0 && <FigmaTree picker={picker} />}
        </>
      )}
    </AttachmentDialog>
  );
}
