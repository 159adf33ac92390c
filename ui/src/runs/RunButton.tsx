// The editors' run button: "RUN" (or "Run with Agent") runs at once with the user's
// environment; "Configure and Run" lets the profile dialog choose first.
import { Callout, DirectionalHint } from "@fluentui/react";
import { Button, ButtonVariant, Text, runButtonStyle, useTheme } from "../kit";
import { type RunButtonProps, slots } from "../workspace";
import { checkSiteUrl } from "../kit/siteCheck";
import { EnvDownDialog } from "./EnvDownDialog";
import { runWithEnvironmentApp } from "./environmentApp";
import { useRunButton } from "./useRunButton";

const appPathOf = (paths: Record<string, unknown> | undefined, environment: string): string | undefined => {
  const p = paths?.[environment];
  return typeof p === "string" && p !== "" ? p : undefined;
};

export default function RunButton(props: RunButtonProps) {
  const palette = useTheme();
  const b = useRunButton(props);
  const { env, project, userPreference, configuring, setConfiguring, anchor, agent, testType, allowedOs, busy } = b;
  const { showTip, appCache, setAppCache, testApp, runNow, envDown, setEnvDown, startChecked, dismissTip } = b;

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
          onClick={() => void runNow()}
        />
      </span>
      {showTip && (
        <Callout target={`#${anchor}`} directionalHint={DirectionalHint.bottomCenter} onDismiss={dismissTip}>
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
          app={testApp}
          appCache={appCache}
          onCacheUpdate={setAppCache}
          onDismiss={() => setConfiguring(false)}
          onRun={(profilePath, mobileOs) => {
            setConfiguring(false);
            void startChecked(profilePath, mobileOs);
          }}
        />
      )}
      {envDown && (
        <EnvDownDialog
          check={envDown.check}
          appPath={appPathOf(userPreference.appPaths, envDown.check.environment)}
          recheck={async () => {
            const e = await env();
            return e
              ? checkSiteUrl(e.pfs, project.path, envDown.check.environment, e.commands)
              : { up: false, address: envDown.check.status.address };
          }}
          startApp={async () => {
            const e = await env();
            const appPath = appPathOf(userPreference.appPaths, envDown.check.environment);
            if (!e || !appPath) return { success: false, error: "Set App path to run scripts!!" };
            return runWithEnvironmentApp(e, { environment: envDown.check.environment, command: "start-app", appPath });
          }}
          onDismiss={() => setEnvDown(undefined)}
          onRun={() => {
            const go = envDown.run;
            setEnvDown(undefined);
            go();
          }}
        />
      )}
    </div>
  );
}
