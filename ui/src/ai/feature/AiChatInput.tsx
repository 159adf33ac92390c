// The feature's chat input: pending items as tiles, a one-line message, the tools that add
// requirements, files, Figma frames and Jira tickets, and send or stop.
import { useState } from "react";
import type { FeatureAnswer, FeatureAttachment } from "../../core/feature/featureFile";
import { Button, ButtonVariant, Spinner, SpinnerSize, useTheme } from "../../kit";
import { open as openDialog } from "../../platform/dialog";
import { AttachmentTile, FigmaPickerDialog, JiraPickerDialog, RequirementTextDialog } from "../attachments";
import { ScopeDialog } from "./dialogs";

export const ATTACH_FILTER = {
  name: "QZP imageconfig",
  extensions: ["jpeg", "jpg", "png", "txt", "csv", "html", "docx", "pdf"],
};

export interface AiChatInputProps {
  featurePath: string;
  /** Attachments the feature already has (pickers refuse duplicates). */
  featureAttachments: readonly FeatureAttachment[];
  attachments: FeatureAttachment[];
  onAttachments: (a: FeatureAttachment[]) => void;
  scope: string[];
  scopeChanged: boolean;
  onScope: (lines: string[]) => void;
  /** Drops the pending scope change. */
  onResetScope?: () => void;
  pendingAnswers: FeatureAnswer[];
  onClearAnswers?: () => void;
  /** Opens the questions dialog; absent in the detached form. */
  onAnswerGaps?: () => void;
  text: string;
  onText: (t: string) => void;
  /** Absent in the detached form (no send button). */
  onSend?: () => void;
  onStop?: () => void;
  /** A generation runs somewhere: tools and sending are off. */
  busy: boolean;
  /** The running generation is this feature's. */
  generatingHere: boolean;
  stopReady: boolean;
  /** Files are picked through the shell's dialog; tests replace it. */
  pickFiles?: () => Promise<string[] | null>;
}

type Picker = "text" | "figma" | "jira" | "scope" | undefined;

export function AiChatInput(p: AiChatInputProps) {
  const palette = useTheme();
  const [picker, setPicker] = useState<Picker>();
  const add = (items: FeatureAttachment[]) => p.onAttachments([...p.attachments, ...items]);
  const pick = p.pickFiles ?? (() => openDialog({ title: "Select files", multiple: true, filters: [ATTACH_FILTER] }));
  const attachFiles = async () => {
    const picked = await pick();
    if (!picked || picked.length === 0) return;
    add(picked.map((link) => ({ type: "file", link, tempFile: true })));
  };
  const tool = (label: string, icon: string, onClick: () => void) => (
    <Button
      key={label}
      variant={ButtonVariant.action}
      text={label}
      iconProps={{ name: icon, size: 14 }}
      disabled={p.busy}
      onClick={onClick}
      dataTestId={`chat-tool-${label}`}
    />
  );
  const send = () => {
    if (!p.busy) p.onSend?.();
  };
  const all = [...p.featureAttachments, ...p.attachments];
  return (
    <div
      data-testid="ai-chat-input"
      style={{
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 14,
        background: palette.messageInputBg,
        padding: "8px 10px",
        display: "flex",
        flexDirection: "column",
        gap: 6,
      }}
    >
      {(p.scopeChanged || p.pendingAnswers.length > 0 || p.attachments.length > 0) && (
        <div data-testid="chat-tiles" style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
          {p.scopeChanged && (
            <AttachmentTile
              attachment={{ type: "scope", payload: { lines: p.scope } }}
              featurePath={p.featurePath}
              onOpenScope={() => setPicker("scope")}
              onRemove={() => p.onResetScope?.()}
            />
          )}
          {p.pendingAnswers.length > 0 && (
            <AttachmentTile
              attachment={{ type: "answers", payload: { answers: p.pendingAnswers } }}
              featurePath={p.featurePath}
              onOpenAnswers={() => p.onAnswerGaps?.()}
              onRemove={() => p.onClearAnswers?.()}
            />
          )}
          {p.attachments.map((a, i) => (
            <AttachmentTile
              key={i}
              attachment={a}
              featurePath={p.featurePath}
              onRemove={() => p.onAttachments(p.attachments.filter((_, k) => k !== i))}
            />
          ))}
        </div>
      )}
      <input
        aria-label="Message"
        value={p.text}
        onChange={(e) => p.onText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && p.onSend) {
            e.preventDefault();
            send();
          }
        }}
        placeholder="Type your message (e.g., create test cases)"
        style={{
          border: "none",
          outline: "none",
          background: "transparent",
          color: "inherit",
          font: "inherit",
          fontSize: 14,
          padding: "6px 2px",
        }}
      />
      <div style={{ display: "flex", alignItems: "center", gap: 2, flexWrap: "wrap" }}>
        {p.onAnswerGaps && tool("Answer Gaps", "object-question", p.onAnswerGaps)}
        {tool("Define Scope", "object-scope", () => setPicker("scope"))}
        {tool("Add Feature specification", "action-add-file", () => setPicker("text"))}
        {tool("Attach files", "object-attachment", () => void attachFiles())}
        {tool("Figma", "brand-figma", () => setPicker("figma"))}
        {tool("JIRA", "brand-jira", () => setPicker("jira"))}
        <div style={{ flex: 1 }} />
        {p.onSend &&
          (p.generatingHere ? (
            p.stopReady ? (
              <Button
                variant={ButtonVariant.icon2}
                iconProps={{ name: "action-stop", color: "errorRed" }}
                ariaLabel="Stop generating"
                tooltip="Stop generating"
                onClick={() => p.onStop?.()}
                dataTestId="chat-stop"
              />
            ) : (
              <div data-testid="chat-spinner" style={{ padding: "0 8px" }}>
                <Spinner size={SpinnerSize.small} />
              </div>
            )
          ) : (
            <Button
              variant={ButtonVariant.icon2}
              iconProps={{ name: "action-arrow-up" }}
              ariaLabel="Send"
              tooltip="Send"
              disabled={p.busy}
              onClick={send}
              dataTestId="chat-send"
            />
          ))}
      </div>
      {picker === "scope" && <ScopeDialog scope={p.scope} onDone={p.onScope} onDismiss={() => setPicker(undefined)} />}
      {picker === "text" && (
        <RequirementTextDialog
          text=""
          buttonLabel="Add"
          onSave={(html) => add([{ type: "text", payload: { content: html } }])}
          onDismiss={() => setPicker(undefined)}
        />
      )}
      {picker === "figma" && <FigmaPickerDialog attachments={all} onAdd={add} onDismiss={() => setPicker(undefined)} />}
      {picker === "jira" && <JiraPickerDialog attachments={all} onAdd={add} onDismiss={() => setPicker(undefined)} />}
    </div>
  );
}
