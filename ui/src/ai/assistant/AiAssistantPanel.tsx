// The assistant in the lower right corner: a round button, or the chat of the project's
// agent-run and function-reuse messages.
import { useContext, useEffect, useRef, useState } from "react";
import { type AiChatMessage, AiMessageStatus, AiMessageType } from "../../core/ai/chatStore";
import { Button, ButtonVariant, Icon, Text, useTheme } from "../../kit";
import { PANEL_HEADER_HEIGHT } from "../../core/runner/panel";
import { ProjectContext, RunContext, useRecorder } from "../../workspace";
import { AgentRunMessageView } from "./AgentRunMessageView";
import { setActiveChatProject, useAiChat } from "./chatService";
import { FunctionReuseMessageView } from "./FunctionReuseMessageView";

export const EMPTY_CHAT_TEXT =
  "Hi! I'm Kestrion AI Assistant. Once you record a test automation, I will help you optimise the test.";

/** The diameter of the chat button: it sits at the right end of the run panel's header, over no field. */
export const CHAT_BUTTON_SIZE = 20;

export function ChatButton({ onClick }: { onClick: () => void }) {
  const palette = useTheme();
  const { logsHeight } = useContext(RunContext);
  const inset = (PANEL_HEADER_HEIGHT - CHAT_BUTTON_SIZE) / 2;
  return (
    <button
      type="button"
      data-testid="ai-chat-button"
      aria-label="Kestrion AI Assistant"
      title="Kestrion AI Assistant"
      onClick={onClick}
      style={{
        position: "fixed",
        right: 10,
        bottom: Math.max(0, logsHeight - PANEL_HEADER_HEIGHT) + inset,
        width: CHAT_BUTTON_SIZE,
        height: CHAT_BUTTON_SIZE,
        padding: 0,
        borderRadius: "50%",
        border: `1px solid ${palette.lineGrey}`,
        background: palette.themePrimary,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        cursor: "pointer",
        zIndex: 20,
      }}
    >
      <Icon name="ai-chatbot" size={12} color="#ffffff" />
    </button>
  );
}

function MessageRow({
  message,
  onDelete,
  children,
}: {
  message: AiChatMessage;
  onDelete: () => void;
  children: React.ReactNode;
}) {
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  return (
    <div
      data-testid="ai-chat-message"
      data-status={message.status}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        position: "relative",
        padding: "8px 28px 8px 10px",
        borderRadius: 8,
        background: palette.explorerBg,
        border: `1px solid ${palette.lineGrey}`,
        opacity: message.read ? 0.6 : 1,
        wordBreak: "break-word",
      }}
    >
      {children}
      {hover && message.status !== AiMessageStatus.ANALYSING && (
        <div style={{ position: "absolute", top: 2, right: 2 }}>
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "action-delete", size: 14 }}
            ariaLabel="Delete message"
            tooltip="Delete"
            dataTestId="ai-chat-delete"
            onClick={onDelete}
          />
        </div>
      )}
    </div>
  );
}

export default function AiAssistantPanel() {
  const project = useContext(ProjectContext);
  const { recorderMode } = useRecorder();
  const palette = useTheme();
  const chat = useAiChat(project.id);
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setActiveChatProject({ id: project.id, path: project.path });
    return () => setActiveChatProject(undefined);
  }, [project.id, project.path]);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [chat.messages, chat.isChatVisible]);

  if (recorderMode !== undefined) return null;
  if (!chat.isChatVisible) return <ChatButton onClick={() => chat.toggleChat(true)} />;
  return (
    <div
      data-testid="ai-assistant-panel"
      style={{
        position: "fixed",
        right: 16,
        bottom: 30,
        width: "25vw",
        minWidth: 300,
        maxHeight: "75vh",
        display: "flex",
        flexDirection: "column",
        background: palette.calloutBg,
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 10,
        boxShadow: "0 6px 24px rgba(0,0,0,0.4)",
        zIndex: 20,
      }}
    >
      <div
        style={{
          display: "flex",
          alignItems: "center",
          gap: 8,
          padding: "8px 8px 8px 12px",
          borderBottom: `1px solid ${palette.lineGrey}`,
        }}
      >
        <Icon name="ai-chatbot" size={18} color="themePrimary" />
        <div style={{ flex: 1 }}>
          <Text variant="mediumSemiBold">Kestrion AI Assistant</Text>
        </div>
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "action-close" }}
          ariaLabel="Close"
          tooltip="Close"
          dataTestId="ai-chat-close"
          onClick={() => chat.toggleChat(false)}
        />
      </div>
      <div style={{ overflowY: "auto", padding: 10, display: "flex", flexDirection: "column", gap: 8, minHeight: 80 }}>
        {chat.messages.length === 0 ? (
          <Text variant="medium">{EMPTY_CHAT_TEXT}</Text>
        ) : (
          chat.messages.map((m) => (
            <MessageRow key={String(m.id)} message={m} onDelete={() => void chat.deleteMessage(m)}>
              {m.type === AiMessageType.FUNCTION_REUSE ? (
                <FunctionReuseMessageView message={m} />
              ) : (
                <AgentRunMessageView message={m} />
              )}
            </MessageRow>
          ))
        )}
        <div ref={end} />
      </div>
    </div>
  );
}
