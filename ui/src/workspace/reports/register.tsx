// Fills the report slots; the dialogs load on first use, outside the start chunk.
import { Suspense, lazy } from "react";
import { fillSlots } from "../slots";

const ReportIssueDialog = lazy(() => import("./ReportIssueDialog"));
const DebugModeDialog = lazy(() => import("./DebugModeDialog"));

fillSlots({
  ReportIssueDialog: (p) =>
    p.open ? (
      <Suspense fallback={null}>
        <ReportIssueDialog open={p.open} payload={p.payload} onClose={p.onClose} />
      </Suspense>
    ) : null,
  DebugModeDialog: (p) =>
    p.mode ? (
      <Suspense fallback={null}>
        <DebugModeDialog mode={p.mode} payload={p.payload} onClose={p.onClose} />
      </Suspense>
    ) : null,
});
