// Fills the report and Jira-import slots; each screen loads on first use, outside the start chunk.
import { Suspense, lazy } from "react";
import { fillSlots } from "../slots";

const ReportIssueDialog = lazy(() => import("./ReportIssueDialog"));
const DebugModeDialog = lazy(() => import("./DebugModeDialog"));
const JiraImportEditor = lazy(() => import("../editors/jiraImport/JiraImportEditor"));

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
  JiraImportEditor: (p) => (
    <Suspense fallback={null}>
      <JiraImportEditor file={p.file} />
    </Suspense>
  ),
});
