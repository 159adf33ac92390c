// Fills the run slots: the run panel under the editors and the editors' run button. Both load
// on first use, so the start chunk carries only this table.
import { Suspense, lazy } from "react";
import { type RunButtonProps, fillSlots } from "../workspace/slots";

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

export function registerRunSlots(): void {
  fillSlots({ RunOutputPanel: RunOutputPanelSlot, RunButton: RunButtonSlot });
}
