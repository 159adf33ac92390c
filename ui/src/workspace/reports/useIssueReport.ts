// The report form's state: the typed fields, who is signed in, and the submit with its phases.
import { useContext, useEffect, useRef, useState } from "react";
import {
  DEBUG_LOGS_ISSUE_TYPE,
  ISSUE_TYPES,
  type IssueType,
  isReportEmail,
  reportComment,
  requesterOf,
} from "../../core/issueReport";
import { projectIdOf } from "../../core/project";
import type { SessionUser } from "../../core/web/client";
import { ProjectContext, UserPreferenceContext } from "../contexts";
import { appStores, webClient } from "../services";
import { debugLog, machineName, submitIssue } from "./debugLogService";

export type Phase = { kind: "form" } | { kind: "submitting" } | { kind: "done" } | { kind: "failed"; error: string };

export function useIssueReport(open: boolean, payload: string, debugLogs: boolean) {
  const project = useContext(ProjectContext);
  const { userPreference } = useContext(UserPreferenceContext);
  const [user, setUser] = useState<SessionUser | undefined>(undefined);
  const [issueType, setIssueType] = useState<IssueType>(ISSUE_TYPES[0]);
  const [title, setTitle] = useState("");
  const [email, setEmail] = useState("");
  const [steps, setSteps] = useState("");
  const [includeSystem, setIncludeSystem] = useState(false);
  const [phase, setPhase] = useState<Phase>({ kind: "form" });
  const [editorKey, setEditorKey] = useState(0);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  useEffect(() => {
    if (!open) return;
    let current = true;
    webClient.fetchSessionUser().then(
      (check) => current && setUser(check.status === "success" ? check.user : undefined),
      () => current && setUser(undefined),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const reset = () => {
    setIssueType(ISSUE_TYPES[0]);
    setTitle("");
    setEmail("");
    setSteps("");
    setIncludeSystem(false);
    setPhase({ kind: "form" });
    setEditorKey((k) => k + 1);
  };

  const signedIn = !!user && typeof user.email === "string" && user.email !== "";
  const canSubmit = steps.trim() !== "" && (signedIn || isReportEmail(email)) && phase.kind !== "submitting";

  const submit = async () => {
    setPhase({ kind: "submitting" });
    await new Promise((r) => setTimeout(r, 100));
    try {
      let logContent = "";
      if (debugLogs) {
        let projectId = project.id;
        if (!projectId && userPreference.lastOpenProject)
          projectId = (await projectIdOf((await appStores()).pfs, userPreference.lastOpenProject)) ?? "";
        logContent = await (await debugLog()).collectEncrypted(payload, projectId);
      }
      const result = await submitIssue({
        summary: title || "NO_TITLE",
        comment: reportComment(steps, debugLogs, includeSystem ? payload : ""),
        requester: requesterOf(signedIn ? user : undefined, email, await machineName()),
        issueType: debugLogs ? DEBUG_LOGS_ISSUE_TYPE : issueType,
        logContent,
      });
      if (!live.current) return;
      setPhase(result.success ? { kind: "done" } : { kind: "failed", error: result.error });
    } catch (e) {
      console.error("Reporting the issue failed:", e);
      if (live.current) setPhase({ kind: "failed", error: "" });
    }
  };

  const fields = {
    issueType,
    setIssueType,
    title,
    setTitle,
    email,
    setEmail,
    setSteps,
    includeSystem,
    setIncludeSystem,
  };
  return { ...fields, signedIn, phase, editorKey, reset, canSubmit, submit };
}
