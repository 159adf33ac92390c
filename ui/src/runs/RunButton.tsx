// The editors' run button: "RUN" (or "Run with Agent") runs at once with the user's
// environment; "Configure and Run" lets the profile dialog choose first.
import { Callout, DirectionalHint } from "@fluentui/react";
import { useContext, useId, useState } from "react";
import { Button, ButtonVariant, Text, runButtonStyle, useTheme } from "../kit";
import {
  AgentReportContext,
  ProjectContext,
  UserPreferenceContext,
  useNotify,
  useRunState,
} from "../workspace/contexts";
import { type RunButtonProps, slots } from "../workspace/slots";
import { runAndOpenReport } from "./runSession";
import { useRunEnv } from "./useRunEnv";

export default function RunButton(props: RunButtonProps) {
  const palette = useTheme();
  const run = useRunState();
  const project = useContext(ProjectContext);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { agentReportServerChild, setAgentReportServerChild } = useContext(AgentReportContext);
  const notify = useNotify();
  const { env, run: latest } = useRunEnv();
  const [configuring, setConfiguring] = useState(false);
  const [starting, setStarting] = useState(false);
  const anchor = `run-button-${useId().replace(/:/g, "")}`;
  const agent = project.mode === "agent";
  const testType = props.testType ?? "web";
  const allowedOs = props.mobileOs?.length ? props.mobileOs : undefined;
  const busy = run.isRunning || starting;
  const tracking = userPreference.behaviourTracking;
  const showTip = tracking !== undefined && tracking.runTooltipShown === false && props.type !== "nodes";

  const start = async (profileFile?: string, mobileOs?: string) => {
    const e = await env();
    if (!e) return;
    setStarting(true);
    try {
      await runAndOpenReport(
        e,
        latest,
        {
          testType,
          testFile: props.tcPath,
          suiteFile: props.suitePath,
          profileFile,
          environment: userPreference.environment || undefined,
          mobileOs: mobileOs ?? allowedOs?.[0],
          allowedMobileOs: allowedOs,
          agent,
        },
        agent ? { child: agentReportServerChild, setChild: setAgentReportServerChild } : undefined,
      );
    } catch (err) {
      notify({ type: "error", title: err instanceof Error ? err.message : String(err) });
    } finally {
      setStarting(false);
    }
  };
  const dismissTip = () =>
    void updateUserPreference(
      (latest) => ({ ...latest, behaviourTracking: { ...latest.behaviourTracking, runTooltipShown: true } }),
      false,
    );

  if (props.type === "nodes") return null;
  return (
    <div style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
      {props.showConfigAndRun && (
        <Button
          text="Configure and Run"
          variant={ButtonVariant.secondary}
          dataTestId="configure-and-run"
          iconProps={{ name: "action-config-run" }}
          disabled={busy || props.disabled}
          onClick={() => setConfiguring(true)}
        />
      )}
      <span id={anchor}>
        <Button
          text={agent ? "Run with Agent" : "RUN"}
          dataTestId="run-button"
          iconProps={{ name: "action-run" }}
          styles={runButtonStyle(palette)}
          disabled={busy || props.disabled}
          onClick={() => void start()}
        />
      </span>
      {showTip && (
        <Callout
          target={`#${anchor}`}
          directionalHint={DirectionalHint.bottomCenter}
          onDismiss={dismissTip}
          setInitialFocus
        >
          <div
            data-testid="run-tip"
            style={{ padding: 14, maxWidth: 260, display: "flex", flexDirection: "column", gap: 8 }}
          >
            <Text variant="h3">Ready to run?</Text>
            <Text variant="medium">Click Run to see your test execute in a browser in real time.</Text>
            <div>
              <Button text="Dismiss" variant={ButtonVariant.secondary} onClick={dismissTip} />
            </div>
          </div>
        </Callout>
      )}
      {configuring && (
        <slots.MobileRunDialog
          testType={testType}
          allowedMobileOs={allowedOs}
          onDismiss={() => setConfiguring(false)}
          onRun={(profilePath, mobileOs) => {
            setConfiguring(false);
            void start(profilePath, mobileOs);
          }}
        />
      )}
    </div>
  );
}
