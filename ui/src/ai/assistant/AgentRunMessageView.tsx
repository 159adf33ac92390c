// One agent-run message of the chat: the run's line, its results button and a row per test.
import { useMemo } from "react";
import {
  type AgentTest,
  type AgentTests,
  AgentTestStatus,
  agentRunMessageText,
  storedStatus,
} from "../../core/ai/agentRun";
import type { AiChatMessage } from "../../core/ai/chatStore";
import { decryptLogLine } from "../../core/debugLog";
import { lastComponent } from "../../core/fileSystem";
import { fileTypeOfPath } from "../../core/fileTypes";
import { serviceConfig } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, Text } from "../../kit";
import { useAiAgent } from "../agent/agentContext";
import { StatusIcon, VideoButton, useSaveAgentRecording } from "../agent/AiAgentRunView";
import GenerateAutomation from "../agent/GenerateAutomation";

/** The tests a message keeps; older histories hold them encrypted like a debug-log line. */
export function storedTestsOf(data: unknown): AgentTests {
  let tests = (data as { aiTests?: unknown } | undefined)?.aiTests;
  if (typeof tests === "string") {
    try {
      tests = JSON.parse(decryptLogLine(tests, serviceConfig().debugLogPassphrase));
    } catch {
      return {};
    }
  }
  return tests && typeof tests === "object" && !Array.isArray(tests) ? (tests as AgentTests) : {};
}

export function AgentRunMessageView({ message }: { message: AiChatMessage }) {
  const agent = useAiAgent();
  const save = useSaveAgentRecording();
  const path = message.filePath ?? "";
  const live = agent.isRunningFor(path);
  const stored = useMemo(() => storedTestsOf(message.data), [message.data]);
  const tests = live ? agent.aiTests : stored;
  const statusOf = (t: AgentTest) => (live ? t.status : storedStatus(t.status));
  const file = { name: lastComponent(path), path, type: fileTypeOfPath(path) };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <Text variant="medium">{agentRunMessageText(message.status, path)}</Text>
      <div>
        <GenerateAutomation filePaths={[]} file={file} source="chat" storedTests={stored} />
      </div>
      {Object.values(tests).map((t) => {
        const status = statusOf(t);
        return (
          <div key={t.id} data-testid="agent-message-test" style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <StatusIcon status={status} />
            <Text
              variant="small"
              nowrap
              title={t.file.name}
              style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" }}
            >
              {t.file.name.replace(/\.tc\.vqmx$/, "")}
            </Text>
            <Text
              variant="small"
              codeVariant="codeGrey"
            >{`${Math.min(t.currentIndex + 1, t.detailedSteps.length)}/${t.detailedSteps.length}`}</Text>
            <VideoButton path={t.videoPath} compact />
            <Button
              variant={ButtonVariant.icon2}
              iconProps={{ name: "action-add-file", size: 14 }}
              tooltip="Save"
              ariaLabel="Save"
              disabled={status === AgentTestStatus.PENDING || status === AgentTestStatus.IN_PROGRESS}
              onClick={() => save(t)}
            />
          </div>
        );
      })}
    </div>
  );
}
