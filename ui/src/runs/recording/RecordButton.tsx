// "Record steps" / "Pick element" / "Record": starts a session on the web (with the recorder
// options beside it) or, for mobile, after a run profile is chosen.
import { useContext, useState } from "react";
import type { FlowNode, FlowNodeData } from "../../core/whiteboard";
import { Button, ButtonVariant } from "../../kit";
import { UserPreferenceContext, useNotify, useRecorder, slots } from "../../workspace";
import { entryOfPath, startMobileSession, startNodeSession, startWebSession, trackRecordClick } from "./start";
import RunSettingsDialog from "./RunSettingsDialog";

export interface RecordButtonProps {
  type?: "steps" | "element" | "nodes";
  disabled?: boolean;
  recorderSource: { test?: string; page?: string };
  inlinePickUrl?: string;
  testType: string;
  mobileAppData?: unknown;
  /** The whiteboard node a "nodes" recording fills, and the nodes of its board. */
  nodeData?: FlowNodeData;
  allNodes?: readonly FlowNode[];
}

const LABELS = { steps: "Record steps", element: "Pick element", nodes: "Record" } as const;

export default function RecordButton({
  type = "steps",
  disabled,
  recorderSource,
  inlinePickUrl,
  testType,
  mobileAppData,
  nodeData,
  allNodes,
}: RecordButtonProps) {
  const notify = useNotify();
  const recorder = useRecorder();
  const { userPreference } = useContext(UserPreferenceContext);
  const [picking, setPicking] = useState(false);
  const busy = recorder.recorderMode !== undefined;
  const mobile = testType === "mobile";
  const source = {
    test: recorderSource.test ? entryOfPath(recorderSource.test) : undefined,
    page: recorderSource.page ? entryOfPath(recorderSource.page) : undefined,
  };
  const app = (mobileAppData ?? {}) as { app?: string; os?: string };

  const click = () => {
    trackRecordClick(testType);
    if (mobile) return setPicking(true);
    const environment = userPreference.environment || "default";
    if (type === "nodes" && nodeData && allNodes) {
      void startNodeSession({ node: nodeData, allNodes, environment }).then(
        (r) => !r.success && notify({ type: "error", title: "Error in previous functions: " + r.error }),
      );
      return;
    }
    void startWebSession({
      type,
      inline: !!inlinePickUrl,
      environment,
      ...source,
    });
  };

  return (
    <div style={{ display: "inline-flex", alignItems: "center", gap: 4 }} data-testid="record-button">
      <Button
        variant={ButtonVariant.secondary}
        text={LABELS[type]}
        iconProps={{ name: type === "element" ? "action-locate-element" : "action-record" }}
        disabled={disabled || busy}
        onClick={click}
        dataTestId={`record-${type}`}
      />
      {!mobile && type !== "nodes" && <RunSettingsDialog />}
      {picking && (
        <slots.ProfilePickerDialog
          title={type === "element" ? "Pick Element" : "Record Steps"}
          allowedOs={app.os ? [app.os] : ["android", "ios"]}
          onDismiss={() => setPicking(false)}
          onPicked={(choice) => {
            setPicking(false);
            const chosen = (choice.app ?? app.app) as string | { name: string; path?: string } | undefined;
            if (!chosen || typeof choice.profile !== "string") return;
            const appInfo = typeof chosen === "string" ? { name: chosen } : chosen;
            void startMobileSession({
              type: type === "element" ? "element" : "steps",
              os: choice.os,
              profilePath: choice.profile,
              app: appInfo,
              inline: !!inlinePickUrl,
              ...source,
            });
          }}
        />
      )}
    </div>
  );
}
