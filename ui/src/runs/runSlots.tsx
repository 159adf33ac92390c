// Fills the run slots: the run panel under the editors and the editors' run button. Both load
// on first use, so the start chunk carries only this table.
import { Suspense, lazy } from "react";
import { type RunButtonProps, type Slots, fillSlots } from "../workspace";
import { activeRunEnv } from "./activeEnv";

const RunPanel = lazy(() => import("./RunPanel"));
const RunButton = lazy(() => import("./RunButton"));

function RunOutputPanelSlot() {
  return (
    <Suspense fallback={null}>
      <RunPanel />
    </Suspense>
  );
}

function RunButtonSlot(props: RunButtonProps) {
  return (
    <Suspense fallback={null}>
      <RunButton {...props} />
    </Suspense>
  );
}

const runWithEnvironmentApp: Slots["runWithEnvironmentApp"] = async (args) => {
  const env = await activeRunEnv();
  if (!env) return { success: false, error: "Open a project to run its app scripts." };
  const app = await import("./environmentApp");
  return app.runWithEnvironmentApp(env, args);
};

export function registerRunSlots(): void {
  fillSlots({ RunOutputPanel: RunOutputPanelSlot, RunButton: RunButtonSlot, runWithEnvironmentApp, activeRunEnv });
}
