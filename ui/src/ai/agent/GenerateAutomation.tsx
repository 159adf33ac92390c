// "Tavik AI": starts the agent on the chosen tests after asking for the application's address
// and the parallelism, or opens the run view of the run going on.
import { lazy, Suspense, useState } from "react";
import { type AgentTests, parallelChoices } from "../../core/ai/agentRun";
import type { FileEntry } from "../../core/fileTypes";
import { validateUrl } from "../../core/stepEntry";
import type { TestCase } from "../../core/testCase";
import { DocPage, docsUrlOf } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, Dropdown, Link, MessageBar, Text, Tooltip, aiButtonStyle, useIsDark } from "../../kit";
import { openUrl } from "../../platform/opener";
import { useNotify, EnvironmentUrlPicker, analytics } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { useAiAgent } from "./agentContext";

const AiAgentRunView = lazy(() => import("./AiAgentRunView"));

export interface GenerateAutomationProps {
  filePaths: string[];
  file: FileEntry;
  source: "editor" | "preview" | "chat";
  /** Tests a preview prepared. */
  aiTests?: { test: TestCase; path: string }[];
  /** The stored tests of a chat message. */
  storedTests?: AgentTests;
  /** Shows the run's view in place of this button's own: a picker around the button closes for it. */
  onShowRunView?: () => void;
}

export const AGENT_TOOLTIP = "Tavik AI agent generates test automation from the Detailed Steps and the application URL";

function UrlDialog({
  tests,
  onCancel,
  onStart,
}: {
  tests: number;
  onCancel: () => void;
  onStart: (url: string, concurrency: string) => void;
}) {
  const agent = useAiAgent();
  const [url, setUrl] = useState("");
  const [error, setError] = useState("");
  const [chosen, setChosen] = useState(agent.concurrency || "4");
  const choices = parallelChoices(tests);
  const current = String(Math.min(tests, Number(chosen) || 1));
  return (
    <DialogFrame title="Tavik AI" onDismiss={onCancel} width={520} testId="agent-url-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <Text variant="medium">Enter URL for Tavik AI agent to automate:</Text>
        <EnvironmentUrlPicker
          onUrlChange={(v) => {
            setUrl(v);
            setError("");
          }}
          onUrlError={setError}
        />
        {error && <MessageBar type="error">{error}</MessageBar>}
        {tests > 1 && (
          <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
            <Text variant="smallSemiBold">Number of Parallel automations</Text>
            <Dropdown
              placeholder="Number of parallel automations"
              options={choices.map(String)}
              current={current}
              onOptionChange={setChosen}
              width={200}
            />
          </div>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onCancel} />
          <Button
            text="Tavik AI Automate"
            disabled={!url}
            dataTestId="agent-automate"
            onClick={() => {
              analytics.trackEvent("generate_automation_clicked");
              const bad = validateUrl(url);
              if (bad) return setError(bad);
              onStart(url, tests > 1 ? current : "1");
            }}
          />
        </div>
      </div>
    </DialogFrame>
  );
}

export default function GenerateAutomation({
  filePaths,
  file,
  source,
  aiTests,
  storedTests,
  onShowRunView,
}: GenerateAutomationProps) {
  const agent = useAiAgent();
  const notify = useNotify();
  const dark = useIsDark();
  const [dialog, setDialog] = useState(false);
  const [ownView, setView] = useState(false);
  const showView = () => (onShowRunView ? onShowRunView() : setView(true));
  const view = ownView && !onShowRunView;
  const runForThisFile = agent.isRunningFor(file.path);
  const testCount = source === "preview" ? (aiTests?.length ?? 0) : filePaths.length;

  const press = () => {
    if ((source === "editor" && filePaths.length === 0) || (source === "preview" && (aiTests?.length ?? 0) === 0))
      return notify({ type: "error", title: "No tests selected" });
    if (agent.isRunning || source === "chat") return showView();
    setDialog(true);
  };
  const start = (url: string, concurrency: string) => {
    setDialog(false);
    showView();
    void agent.onStartSuperAutomation(url, filePaths, file, source === "preview" ? aiTests : undefined, concurrency);
  };

  const chatResults = source === "chat" && !runForThisFile;
  const button = (
    <Button
      text={chatResults ? "Results" : "Tavik AI"}
      variant={chatResults ? ButtonVariant.secondary : ButtonVariant.primary}
      iconProps={chatResults ? undefined : { name: "object-sparkles" }}
      styles={chatResults ? undefined : aiButtonStyle(dark)}
      onClick={press}
      dataTestId={chatResults ? "agent-results" : "agent-generate"}
    />
  );
  return (
    <div style={{ display: "inline-flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        {source === "editor" ? (
          <Tooltip
            nodeContent={
              <div style={{ maxWidth: 280 }}>
                <div>(BETA)</div>
                <div>{AGENT_TOOLTIP}</div>
                <Link onClick={() => void openUrl(docsUrlOf(DocPage.DOCS_HOME)).catch(() => undefined)}>
                  Learn more
                </Link>
              </div>
            }
          >
            {button}
          </Tooltip>
        ) : (
          button
        )}
        {agent.isRunning && source !== "chat" && <Text variant="small">Generating Automation...</Text>}
      </div>
      {agent.error && source !== "chat" && (
        <Text variant="small" codeVariant="codeRed">
          {agent.error}
        </Text>
      )}
      {dialog && <UrlDialog tests={testCount} onCancel={() => setDialog(false)} onStart={start} />}
      {view && (
        <Suspense fallback={null}>
          <AiAgentRunView onDismiss={() => setView(false)} storedTests={chatResults ? storedTests : undefined} />
        </Suspense>
      )}
    </div>
  );
}
