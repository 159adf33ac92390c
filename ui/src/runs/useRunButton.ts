// The run button's state: the app cache of a mobile run, the run started now or after the
// configure dialog and the environment check, and a whiteboard node's run at each click.
import { useContext, useEffect, useId, useRef, useState } from "react";
import { type AppPathCache, AppPathCacheStore, hasRunnableApp, runAppCache } from "../core/mobile/apps";
import { writeNodeExecutionTest } from "../core/runner/nodeRun";
import { readTestMetaData } from "../core/testCase";
import type { FlowNode } from "../core/whiteboard";
import {
  AgentReportContext,
  ProjectContext,
  UserPreferenceContext,
  useNotify,
  useProjectFs,
  useRunState,
  type RunButtonProps,
} from "../workspace";
import { type EnvironmentCheck, environmentDown } from "./environmentApp";
import { runAndOpenReport } from "./runSession";
import { useRunEnv } from "./useRunEnv";

export function useRunButton(props: RunButtonProps) {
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

  return {
    env,
    project,
    userPreference,
    configuring,
    setConfiguring,
    anchor,
    agent,
    testType,
    allowedOs,
    busy,
    showTip,
    appCache,
    setAppCache,
    testApp,
    runNow,
    envDown,
    setEnvDown,
    startChecked,
    dismissTip,
  };
}
