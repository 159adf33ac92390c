// "Tavik AI" of a suite or a preview: choose which of its tests the agent automates.
import { lazy, Suspense, useState } from "react";
import { lastComponent } from "../../core/fileSystem";
import type { FileEntry } from "../../core/fileTypes";
import type { TestCase } from "../../core/testCase";
import { Button, ButtonVariant, Checkbox, Text, aiButtonStyle, useIsDark } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";
import { useAiAgent } from "./agentContext";
import GenerateAutomation from "./GenerateAutomation";

const AiAgentRunView = lazy(() => import("./AiAgentRunView"));

export interface AiTestsListProps {
  filepaths: string[];
  file: FileEntry;
  source: "editor" | "preview";
  aiTests?: { test: TestCase; path: string }[];
}

export default function AiTestsList({ filepaths, file, source, aiTests }: AiTestsListProps) {
  const agent = useAiAgent();
  const dark = useIsDark();
  const [open, setOpen] = useState(false);
  // The run's view replaces the picker: closing the view leaves the picker closed.
  const [view, setView] = useState(false);
  const items = source === "preview" ? (aiTests ?? []).map((t) => t.path) : filepaths;
  const [checked, setChecked] = useState<Set<string>>(new Set());
  const toggle = (p: string, on: boolean) =>
    setChecked((old) => {
      const next = new Set(old);
      if (on) next.add(p);
      else next.delete(p);
      return next;
    });
  const chosen = items.filter((p) => checked.has(p));
  return (
    <>
      <Button
        text="Tavik AI"
        iconProps={{ name: "object-sparkles" }}
        styles={aiButtonStyle(dark)}
        onClick={() => setOpen(true)}
        dataTestId="ai-tests-list"
      />
      {open && (
        <DialogFrame title="Tavik AI" onDismiss={() => setOpen(false)} width={520} testId="ai-tests-dialog">
          <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
            <Text variant="medium">
              {agent.isRunning ? "Tavik AI is Busy" : "Select the files to test and automate:"}
            </Text>
            <div style={{ maxHeight: 320, overflowY: "auto", display: "flex", flexDirection: "column", gap: 6 }}>
              {items.map((p) => (
                <Checkbox
                  key={p}
                  label={lastComponent(p)}
                  checked={checked.has(p)}
                  disabled={agent.isRunning}
                  onChange={(on) => toggle(p, on)}
                />
              ))}
            </div>
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, alignItems: "flex-start" }}>
              <Button variant={ButtonVariant.secondary} text="Close" onClick={() => setOpen(false)} />
              <GenerateAutomation
                filePaths={source === "editor" ? chosen : []}
                file={file}
                source={source}
                aiTests={source === "preview" ? (aiTests ?? []).filter((t) => checked.has(t.path)) : undefined}
                onShowRunView={() => {
                  setOpen(false);
                  setView(true);
                }}
              />
            </div>
          </div>
        </DialogFrame>
      )}
      {view && (
        <Suspense fallback={null}>
          <AiAgentRunView onDismiss={() => setView(false)} />
        </Suspense>
      )}
    </>
  );
}
