// The editors' run button: "RUN" (or "Run with Agent") runs at once with the user's
// environment; "Configure and Run" lets the profile dialog choose first.
import { Callout, DirectionalHint } from "@fluentui/react";
import { useContext, useEffect, useId, useRef, useState } from "react";
import { type AppPathCache, AppPathCacheStore, hasRunnableApp, runAppCache } from "../core/mobile/apps";
import { writeNodeExecutionTest } from "../core/runner/nodeRun";
import { readTestMetaData } from "../core/testCase";
import type { FlowNode } from "../core/whiteboard";
import { Button, ButtonVariant, Text, runButtonStyle, useTheme } from "../kit";
import {
  AgentReportContext,
  ProjectContext,
  UserPreferenceContext,
  useNotify,
  useProjectFs,
  useRunState,
  type RunButtonProps,
  slots,
} from "../workspace";
import { checkSiteUrl } from "../kit/siteCheck";
import { EnvDownDialog } from "./EnvDownDialog";
import { type EnvironmentCheck, environmentDown, runWithEnvironmentApp } from "./environmentApp";
import { runAndOpenReport } from "./runSession";

const appPathOf = (paths: Record<string, unknown> | undefined, environment: string): string | undefined => {
  const p = paths?.[environment];
  return typeof p === "string" && p !== "" ? p : undefined;
};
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
  const pfs = useProjectFs();
  const mobile = testType === "mobile";

  // A mobile run takes the app from this computer's app path cache; the test names its app.
  const [appCache, setAppCache] = useState<AppPathCache | undefined>(undefined);
  const [testApp, setTestApp] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!mobile || !pfs) return;
    let live = true;
    void AppPathCacheStore.read(pfs, project.id).then((c) => live && setAppCache(c.success ? c.data : {}));
    if (props.tcPath)
      void pfs.readText(props.tcPath).then((t) => {
        if (live && t.success) setTestApp(readTestMetaData(t.data).mobileApp || undefined);
      });
    return () => {
      live = false;
    };
    // Read again each time the dialog opens: the test's app may have changed in its editor.
  }, [mobile, pfs, project.id, props.tcPath, configuring]);

  const start = (profileFile?: string, mobileOs?: string) => startWithTest(props.tcPath, profileFile, mobileOs);
  const startWithTest = async (testFile: string | undefined, profileFile?: string, mobileOs?: string) => {
    const e = await env();
    if (!e) return;
    setStarting(true);
    try {
      await runAndOpenReport(
        e,
        latest,
        {
          testType,
          testFile,
          suiteFile: props.suitePath,
          profileFile,
          environment: userPreference.environment || undefined,
          mobileOs: mobileOs ?? allowedOs?.[0],
          allowedMobileOs: allowedOs,
          appCache: mobile ? runAppCache((await currentCache()) ?? {}) : undefined,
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
  const currentCache = async () =>
    appCache ?? (pfs ? await AppPathCacheStore.read(pfs, project.id).then((c) => (c.success ? c.data : {})) : {});
  // A mobile test without a build folder or cloud versions for its OS is configured first.
  const runNow = async () => {
    if (mobile && !hasRunnableApp((await currentCache()) ?? {}, allowedOs?.[0] ?? "android"))
      return setConfiguring(true);
    void start();
  };

  // The configure-and-run dialog's run checks the preference's environment first.
  const [envDown, setEnvDown] = useState<{ check: EnvironmentCheck; run: () => void } | undefined>(undefined);
  const startChecked = async (profileFile?: string, mobileOs?: string) => {
    const environment = userPreference.environment;
    const e = environment ? await env() : undefined;
    if (!environment || !e) return start(profileFile, mobileOs);
    const down = await environmentDown(e, environment);
    if (!down) return start(profileFile, mobileOs);
    setEnvDown({ check: down, run: () => void start(profileFile, mobileOs) });
  };

  // A whiteboard node runs on mount and at every new click count: its path as a hidden test.
  const nodeRun = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (props.type !== "nodes" || !props.nodeId || nodeRun.current === props.clickCount) return;
    nodeRun.current = props.clickCount;
    void (async () => {
      const e = await env();
      if (!e) return;
      const written = await writeNodeExecutionTest(
        { pfs: e.pfs, projectDir: project.path },
        props.nodeId ?? "",
        props.nodeName ?? "",
        (props.allNodes ?? []) as FlowNode[],
      );
      if (!written.success) return notify({ type: "error", title: "Error in previous functions: " + written.error });
      await startWithTest(written.data);
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a node runs once per click count
  }, [props.type, props.nodeId, props.clickCount]);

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
