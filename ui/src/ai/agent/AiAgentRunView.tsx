// The agent run view: the run's tests on the left, the chosen one on the right with its step
// texts, the agent's execution logs polled from the run database, and its recorded steps.
import { Modal } from "@fluentui/react";
import { memo, useMemo, useRef, useState } from "react";
import { VirtualRows, useVirtualRows } from "../../kit/VirtualRows";
import {
  type AgentTest,
  type AgentTests,
  AgentTestStatus,
  agentStopName,
  finalResultText,
  isFinished,
  stepMarkOf,
  stepTextLines,
  testHeader,
} from "../../core/ai/agentRun";
import type { KestrionStepResultRow } from "../../core/commands";
import { fileTypeOfPath } from "../../core/fileTypes";
import { renumber } from "../../core/stepList";
import {
  Button,
  ButtonVariant,
  CollapsibleSection,
  Icon,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  useTheme,
} from "../../kit";
import { convertFileSrc } from "../../platform/convertFileSrc";
import { useNotify, useRecorder, StepListEditor } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { useAiAgent } from "./agentContext";
import { type Poll, useAgentRunPoll } from "./useAgentRunPoll";

export { POLL_MS, STEPS_LIMIT, type Poll } from "./useAgentRunPoll";

const ELLIPSIS = { flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" } as const;

export function StatusIcon({ status }: { status: AgentTestStatus }) {
  if (status === AgentTestStatus.IN_PROGRESS) return <Spinner size={SpinnerSize.small} />;
  if (status === AgentTestStatus.COMPLETED) return <Icon name="Completed" color="codeGreen" tooltip="Completed" />;
  if (status === AgentTestStatus.FAILED) return <Icon name="ErrorBadge" color="errorRed" tooltip="Failed" />;
  if (status === AgentTestStatus.CANCELLED) return <Icon name="Blocked2" color="codeOrange" tooltip="Cancelled" />;
  return <Icon name="action-record" color="iconGrey" size={10} tooltip="Pending" />;
}

export function VideoButton({ path, compact }: { path?: string; compact?: boolean }) {
  const [open, setOpen] = useState(false);
  if (!path) return null;
  const src = path.startsWith("http") ? path : convertFileSrc(path);
  return (
    <>
      {compact ? (
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "action-image", size: 14 }}
          tooltip="View Browser Recording"
          ariaLabel="View Browser Recording"
          onClick={() => setOpen(true)}
        />
      ) : (
        <Button
          variant={ButtonVariant.secondary}
          text="View Browser Recording"
          iconProps={{ name: "action-image" }}
          onClick={() => setOpen(true)}
        />
      )}
      {open && (
        <DialogFrame title="Browser recording video" onDismiss={() => setOpen(false)} width="60vw">
          <video src={src} controls style={{ width: "100%" }}>
            Your browser does not support the video.
          </video>
        </DialogFrame>
      )}
    </>
  );
}

/** Opens the recorder dialog on the test's recording, for review and saving. */
export function useSaveAgentRecording() {
  const rec = useRecorder();
  const notify = useNotify();
  return (t: AgentTest) => {
    // An empty review would save nothing and say nothing.
    if ((t.recorderOutput?.steps ?? []).length === 0) {
      const name = t.file.name.replace(/\.tc\.vqmx$/, "");
      return notify({ type: "warning", title: `Nothing to save: the agent recorded no steps for ${name}.` });
    }
    rec.setRecordedEvents(t.recordedEvents as never);
    rec.setRecordedResult(t.recorderOutput as never);
    rec.setTestType("web");
    rec.setSource({ test: { name: t.file.name, path: t.file.path, type: fileTypeOfPath(t.file.path) } });
    // The dialog writes recorded steps into the test only for a steps recording; an agent's is one.
    rec.setRecorderType("steps");
    rec.setRecorderMode("show_steps");
  };
}

const sameRow = (a: KestrionStepResultRow, b: KestrionStepResultRow) =>
  a.summary === b.summary && a.failure_message === b.failure_message && a.thinking === b.thinking;

// Each poll brings every row again; unchanged ones are not drawn again.
const LogRow = memo(
  function LogRow({ row: r, line }: { row: KestrionStepResultRow; line: string }) {
    return (
      <div
        data-testid="agent-log-row"
        style={{ padding: "4px 0", borderBottom: `1px solid ${line}`, whiteSpace: "pre-wrap" }}
      >
        <Text variant="small" block>
          {r.summary ?? ""}
        </Text>
        {r.failure_message && (
          <Text variant="small" codeVariant="codeRed" block>
            {r.failure_message}
          </Text>
        )}
        {r.thinking && (
          <Text variant="small" codeVariant="codeGrey" block>
            {r.thinking}
          </Text>
        )}
      </div>
    );
  },
  (a, b) => a.line === b.line && sameRow(a.row, b.row),
);

/** The rows in their own scrolling box, only those in view drawn: a session may hold thousands. */
function LogRows({ rows, line }: { rows: KestrionStepResultRow[]; line: string }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller: scrollRef,
    rowHeight: 56,
    overscan: 8,
  });
  return (
    <div ref={scrollRef} data-testid="agent-log-rows" style={{ maxHeight: 420, overflow: "auto" }}>
      <VirtualRows
        list={virtual}
        measured
        width="100%"
        rowKey={(item) => `${rows[item.index].browser_session_id}-${rows[item.index].step_number}`}
      >
        {(item) => <LogRow row={rows[item.index]} line={line} />}
      </VirtualRows>
    </div>
  );
}

export function ExecutionLogs({ poll, sessionId }: { poll: Poll; sessionId?: string }) {
  const palette = useTheme();
  let body;
  if (!sessionId) body = <Text variant="small">No Kestrion test session id available.</Text>;
  else if (!poll.loaded) body = <Text variant="small">Loading step results...</Text>;
  else {
    const final = finalResultText(poll.status);
    body = (
      <>
        {poll.error && <MessageBar type="error">{poll.error}</MessageBar>}
        {!poll.rows && !poll.error && <Text variant="small">Connecting to Kestrion Browser Agent</Text>}
        {poll.rows && poll.rows.length === 0 && <Text variant="small">No execution logs found yet.</Text>}
        {poll.reason && (
          <Text variant="small" codeVariant="codeRed" block>
            {poll.reason}
          </Text>
        )}
        {final && (
          <Text variant="smallSemiBold" block>
            {final}
          </Text>
        )}
        {poll.rows && poll.rows.length > 0 && <LogRows rows={poll.rows} line={palette.lineGrey} />}
      </>
    );
  }
  return (
    <CollapsibleSection title="Execution Logs">
      <div data-testid="agent-execution-logs" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
        {body}
      </div>
    </CollapsibleSection>
  );
}

function StepMark({ test, index, running }: { test: AgentTest; index: number; running: boolean }) {
  const mark = stepMarkOf(test, index, running);
  if (mark === "done") return <Icon name="CheckMark" color="codeGreen" size={12} />;
  if (mark === "stopped") return <Icon name="Cancel" color="errorRed" size={12} />;
  if (mark === "running") return <Spinner size={SpinnerSize.xSmall} />;
  return <span style={{ width: 12, display: "inline-block" }} />;
}

const shownStatusOf = (t: AgentTest, finishedChatRun: boolean) =>
  finishedChatRun && t.status !== AgentTestStatus.COMPLETED ? AgentTestStatus.CANCELLED : t.status;

function AgentTestList({
  list,
  selectedId,
  finishedChatRun,
  onSelect,
  onStopAll,
}: {
  list: AgentTest[];
  selectedId: string | undefined;
  finishedChatRun: boolean;
  onSelect: (id: string) => void;
  /** Shown as "Stop All" while a run of several tests goes on. */
  onStopAll?: () => void;
}) {
  const palette = useTheme();
  return (
    <div
      style={{
        width: 260,
        borderRight: `1px solid ${palette.lineGrey}`,
        padding: 12,
        display: "flex",
        flexDirection: "column",
        gap: 6,
        background: palette.explorerBg,
      }}
    >
      <Text variant="mediumSemiBold">Tavik AI</Text>
      <div style={{ flex: 1, overflowY: "auto", display: "flex", flexDirection: "column", gap: 2 }}>
        {list.map((t) => (
          <div
            key={t.id}
            role="button"
            tabIndex={0}
            data-testid="agent-test-item"
            data-status={shownStatusOf(t, finishedChatRun)}
            onClick={() => onSelect(t.id)}
            onKeyDown={(e) => e.key === "Enter" && onSelect(t.id)}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 8,
              padding: "6px 8px",
              borderRadius: 6,
              cursor: "pointer",
              background: selectedId === t.id ? palette.neutralLighter : undefined,
            }}
          >
            <StatusIcon status={shownStatusOf(t, finishedChatRun)} />
            <Text variant="small" nowrap title={t.file.name} style={ELLIPSIS}>
              {t.file.name}
            </Text>
          </div>
        ))}
      </div>
      {onStopAll && (
        <Button variant={ButtonVariant.secondary} text="Stop All" dataTestId="agent-stop-all" onClick={onStopAll} />
      )}
    </div>
  );
}

function AgentTestDetails({
  test,
  header,
  running,
  poll,
  sessionId,
  steps,
}: {
  test: AgentTest;
  header: string | undefined;
  running: boolean;
  poll: Poll;
  sessionId: string | undefined;
  steps: ReturnType<typeof renumber>;
}) {
  return (
    <>
      <Text variant="large">{test.file.name}</Text>
      {header && (
        <div data-testid="agent-test-header">
          <MessageBar type={header.startsWith("Automated") ? "success" : "warning"}>{header}</MessageBar>
        </div>
      )}
      <div>
        <Text variant="mediumSemiBold" block>
          Test Steps:
        </Text>
        {test.detailedSteps.map((text, i) => (
          <div key={i} style={{ display: "flex", gap: 8, alignItems: "flex-start", padding: "2px 0" }}>
            <div style={{ width: 14, paddingTop: 3 }}>
              <StepMark test={test} index={i} running={running} />
            </div>
            <div style={{ whiteSpace: "pre-wrap" }}>
              {stepTextLines(text).map((l, j) => (
                <Text key={j} variant="small" block>
                  {l}
                </Text>
              ))}
            </div>
          </div>
        ))}
      </div>
      <div>
        <VideoButton path={test.videoPath} />
      </div>
      <ExecutionLogs poll={poll} sessionId={sessionId} />
      {steps.length > 0 && (
        <div style={{ maxHeight: 300, overflow: "auto" }}>
          <StepListEditor steps={steps} testType="web" readOnlyMode fileKey={`agent-${test.id}`} />
        </div>
      )}
    </>
  );
}

export default function AiAgentRunView({
  onDismiss,
  storedTests,
}: {
  onDismiss: () => void;
  /** The tests of a finished run, as a chat message keeps them. */
  storedTests?: AgentTests;
}) {
  const palette = useTheme();
  const agent = useAiAgent();
  const saveRecording = useSaveAgentRecording();
  const finishedChatRun = !!storedTests;
  const tests = storedTests ?? agent.aiTests;
  const list = Object.values(tests);
  const [selectedId, setSelectedId] = useState<string | undefined>(list[0]?.id);
  const selected = (selectedId && tests[selectedId]) || list[0];
  const sessionId = finishedChatRun ? undefined : agent.kestrionTestSessionId;
  const poll = useAgentRunPoll(sessionId, agent, selected);

  const runOn = !finishedChatRun && agent.isRunning;
  const header =
    selected &&
    testHeader(selected, {
      finishedChatRun,
      sessionStatus: poll.status,
      reason: poll.reason,
    });
  const recorded = selected?.recorderOutput?.steps;
  const steps = useMemo(() => renumber(recorded ?? []), [recorded]);
  const stop = async (t: AgentTest) => {
    await agent.stopKestrionExecutionByTestId(agentStopName(t.file.name)).catch(() => undefined);
    agent.stopAiAgent(t.id, AgentTestStatus.CANCELLED);
  };
  const stopAll = () => {
    void agent.onCancel();
    onDismiss();
  };

  return (
    <Modal
      isOpen
      onDismiss={onDismiss}
      isBlocking
      styles={{
        main: { width: "88vw", height: "86vh", borderRadius: 10, background: palette.calloutBg, display: "flex" },
      }}
    >
      <div data-testid="agent-run-view" style={{ display: "flex", height: "86vh", width: "88vw" }}>
        <AgentTestList
          list={list}
          selectedId={selected?.id}
          finishedChatRun={finishedChatRun}
          onSelect={setSelectedId}
          onStopAll={list.length > 1 && runOn ? stopAll : undefined}
        />
        <div style={{ flex: 1, display: "flex", flexDirection: "column", minWidth: 0 }}>
          <div style={{ flex: 1, overflowY: "auto", padding: 16, display: "flex", flexDirection: "column", gap: 12 }}>
            {agent.loading && !finishedChatRun ? (
              <Spinner label="Loading..." />
            ) : !selected ? (
              <Text variant="medium">No test case selected</Text>
            ) : (
              <AgentTestDetails
                test={selected}
                header={header}
                running={runOn}
                poll={poll}
                sessionId={sessionId}
                steps={steps}
              />
            )}
          </div>
          <div
            style={{
              display: "flex",
              justifyContent: "flex-end",
              gap: 8,
              padding: "10px 16px",
              borderTop: `1px solid ${palette.lineGrey}`,
            }}
          >
            {selected && !isFinished(selected.status) && !finishedChatRun && (
              <Button
                variant={ButtonVariant.secondary}
                text="Stop"
                dataTestId="agent-stop"
                onClick={() => void stop(selected)}
              />
            )}
            {selected && isFinished(selected.status) && steps.length > 0 && (
              <Button text="Save" dataTestId="agent-save" onClick={() => saveRecording(selected)} />
            )}
            <Button variant={ButtonVariant.secondary} text="Close" dataTestId="agent-close" onClick={onDismiss} />
          </div>
        </div>
      </div>
    </Modal>
  );
}
