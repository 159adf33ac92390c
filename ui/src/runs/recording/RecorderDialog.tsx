// The recorder's panel beside the browser: what the session is doing, the recorded steps as
// they arrive, the extra actions, and the review before saving.
import { useEffect, useMemo, useRef, useState } from "react";
import type { RecordedEvent, RecordedResult } from "../../core/recording/model";
import { commentStep, stepOf } from "../../core/recording/model";
import { windowTabOf } from "../../core/recording/recorderIo";
import type { Step } from "../../core/steps";
import { Button, ButtonVariant, CollapsibleSection, MessageBar, Spinner, Text, useTheme } from "../../kit";
import { useProject, useProjectFs, useRecorder } from "../../workspace/contexts";
import { recorderNow, recordingEnv } from "./bridge";
import { saveRecordedSteps } from "./saveRecording";
import { addRecordedEvent, writeRecorderCommand } from "./session";
import StorageStateDialog from "./StorageStateDialog";

const SPINNERS: Record<string, string> = {
  loading: "Loading Pages and Components...",
  inline_loading: "Loading Pages and Components...",
  running_test: "Executing test...",
};

/** A step as one line of text: the template's words with the recorded values. */
export function stepText(step: Step): string {
  if (step.key === "comment") return `# ${step.parts[0]?.content ?? ""}`;
  const words = step.parts.map((p) => (p.type === "action" ? (p.content ?? "") : `"${p.content ?? ""}"`));
  return (step.returnData?.varName ? `${step.returnData.varName} = ` : "") + words.join(" ");
}

export default function RecorderDialog() {
  const palette = useTheme();
  const rec = useRecorder();
  const pfs = useProjectFs();
  const project = useProject();
  const [error, setError] = useState("");
  const [hint, setHint] = useState(true);
  const [saving, setSaving] = useState(false);
  const [comment, setComment] = useState<string | undefined>();
  const [storage, setStorage] = useState<"save" | "load" | "cookie" | undefined>();
  const mode = rec.recorderMode;
  const mobile = rec.testType === "mobile";
  const result = rec.recordedResult as RecordedResult | undefined;
  const steps = result?.steps ?? [];
  const deleted = new Set(rec.deletedStepIndexes);
  const actions = (rec.recordedEvents.actions ?? []) as RecordedEvent[];
  const bottom = useRef<HTMLDivElement>(null);
  useEffect(() => {
    bottom.current?.scrollIntoView?.({ block: "end" });
  }, [steps.length]);
  const windows = rec.recordedEvents.pageStates.allWindows;
  const target = windowTabOf(rec.recordedEvents.pageStates.currentWindow, rec.recordedEvents.pageStates.currentTab);

  const addStep = async (step: Step | undefined) => {
    const env = await recordingEnv();
    if (env && step) await addRecordedEvent(env, recorderNow, { action: step.key, step, time: Date.now() });
  };
  const stop = async () => {
    await writeRecorderCommand(rec.recorderChild, "stop_recording");
    await rec.recorderChild?.kill().catch(() => undefined);
    if (steps.length > 0) rec.setRecorderMode("show_steps");
    else rec.dismissRecorder();
  };
  const save = async () => {
    if (!pfs || !result) return;
    setSaving(true);
    const saved = await saveRecordedSteps(pfs, project.path, result, rec.deletedStepIndexes, rec.source?.test);
    setSaving(false);
    if (!saved.success) return setError(saved.error);
    rec.dismissRecorder();
  };
  const toggle = (i: number) =>
    rec.setDeletedStepIndexes((d) => (d.includes(i) ? d.filter((x) => x !== i) : [...d, i]));
  const unsavedCount = useMemo(
    () => (result?.pages ?? []).reduce((n, p) => n + p.elements.filter((e) => e.unsaved).length, 0),
    [result],
  );

  const spinner =
    mode === "opening_browser" ? (mobile ? "Opening App..." : "Opening browser...") : mode ? SPINNERS[mode] : undefined;
  const recording = mode === "recording" || mode === "picking";
  const review = mode === "show_steps";

  return (
    <div
      data-testid="recorder-dialog"
      style={{ display: "flex", flexDirection: "column", gap: 10, padding: 14, width: "100%", height: "100%", overflow: "auto", color: palette.neutralPrimary }}
    >
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
        <Text variant="large">{review ? "Review recording" : "Recorder"}</Text>
        <span title={actions.length > 0 ? "Steps and Elements will be lost on dismiss!!!" : undefined}>
          <Button variant={ButtonVariant.secondary} text="Dismiss" onClick={() => rec.dismissRecorder()} dataTestId="recorder-dismiss" />
        </span>
      </div>
      {(error || rec.recorderError) && (
        <MessageBar type="error" onDismiss={mode === "error" ? undefined : () => (error ? setError("") : rec.setRecorderError(""))}>
          <span data-testid="recorder-error">{error || rec.recorderError}</span>
        </MessageBar>
      )}
      {recording && steps.length === 0 && hint && (
        <MessageBar type="info" onDismiss={() => setHint(false)}>
          {mobile
            ? "Perform actions in the device view to the right. Actions performed on device / emulator are not captured!"
            : "Recorder captures events ONLY AFTER PAGE IS LOADED COMPLETELY!"}
        </MessageBar>
      )}
      {spinner && (
        <div data-testid="recorder-spinner" style={{ display: "flex", gap: 8, alignItems: "center" }}>
          <Spinner />
          <Text>{spinner}</Text>
        </div>
      )}
      {rec.execLogs.length > 0 && (
        <CollapsibleSection title="Logs" defaultExpanded={false}>
          <div data-testid="recorder-logs" style={{ fontFamily: "monospace", fontSize: 12 }}>
            {(rec.execLogs as { name?: string; status?: string }[]).map((n, i) => (
              <div key={i}>
                {n.status ?? ""} {n.name ?? ""}
              </div>
            ))}
          </div>
        </CollapsibleSection>
      )}
      {recording && (
        <>
          <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
            <Text variant="mediumSemiBold">In progress...</Text>
            <Button text="Save Test" onClick={() => void stop()} dataTestId="recorder-save-test" />
          </div>
          {steps.length === 0 && (
            <Text variant="small">
              {(mobile
                ? "In the device view "
                : rec.source?.replayedSteps
                  ? "In the browser opened "
                  : "Enter the URL in the browser opened and ") +
                "perform the actions, which will be recorderd and listed below."}
            </Text>
          )}
          {!mobile && (
            <div data-testid="recorder-toolbar" style={{ display: "flex", flexWrap: "wrap", gap: 6, alignItems: "center" }}>
              {windows.length > 1 && <Text variant="small">Window {rec.recordedEvents.pageStates.currentWindow}</Text>}
              {steps.length > 0 && (
                <Button
                  variant={ButtonVariant.action}
                  text="Open New Window"
                  onClick={() => {
                    void writeRecorderCommand(rec.recorderChild, "launch_new_window");
                    void addStep(stepOf("open_new_window"));
                  }}
                />
              )}
              <Button variant={ButtonVariant.action} text="Add comment" onClick={() => setComment("")} dataTestId="recorder-add-comment" />
              <Button variant={ButtonVariant.action} text="Save storage state" disabled={steps.length === 0} onClick={() => setStorage("save")} dataTestId="storage-save" />
              <Button variant={ButtonVariant.action} text="Load storage state" onClick={() => setStorage("load")} dataTestId="storage-load" />
              <Button variant={ButtonVariant.action} text="Add cookie" onClick={() => setStorage("cookie")} dataTestId="storage-cookie" />
            </div>
          )}
          {comment !== undefined && (
            <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              <Text variant="small">Enter Comment:</Text>
              <textarea
                data-testid="recorder-comment-input"
                placeholder="Enter comment"
                value={comment}
                onChange={(e) => setComment(e.target.value)}
                rows={3}
                style={{ background: palette.inputBg, color: palette.neutralPrimary, border: `1px solid ${palette.lineGrey}`, borderRadius: 4, padding: 6 }}
              />
              <div style={{ display: "flex", gap: 6 }}>
                <Button
                  text="Add Comment"
                  disabled={comment.trim() === ""}
                  onClick={() => {
                    void addStep(commentStep(comment.trim()));
                    setComment(undefined);
                  }}
                />
                <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setComment(undefined)} />
              </div>
            </div>
          )}
          {steps.length > 0 && <Text variant="smallSemiBold">Automation:</Text>}
        </>
      )}
      {review && (
        <div data-testid="recorder-review" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <Text variant="mediumSemiBold">Recorded Page Element(s):</Text>
          {(result?.unMappedElements.length ?? 0) > 0 && (
            <MessageBar type="error">
              Following are Elements appearing in multiple pages. Save them to a common component / page:{" "}
              {result!.unMappedElements.map((e) => e.name).join(", ")}
            </MessageBar>
          )}
          {(result?.pages ?? []).map((p) => (
            <div key={p.filePath} data-testid="recorded-page" style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 6, padding: 8 }}>
              <Text variant="smallSemiBold">{p.unsaved ? `+ ${p.fileName}` : `Adding Elements to: ${p.fileName}`}</Text>
              {p.elements
                .filter((e) => e.unsaved)
                .map((e) => (
                  <div key={e.name} style={{ display: "flex", gap: 8, fontSize: 12, paddingLeft: 8 }}>
                    <span style={{ minWidth: 120 }}>{e.name}</span>
                    <span style={{ color: palette.neutralSecondary }}>
                      {e.locatorType}: {e.locator}
                    </span>
                  </div>
                ))}
            </div>
          ))}
          <Text variant="mediumSemiBold">Test Steps:</Text>
        </div>
      )}
      {(recording || review) && (
        <div data-testid="recorded-steps" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
          {steps.map((s, i) => (
            <div
              key={i}
              data-testid="recorded-step"
              style={{
                display: "flex",
                alignItems: "center",
                gap: 6,
                fontSize: 12,
                padding: "3px 6px",
                borderRadius: 4,
                background: palette.neutralLighter,
                opacity: deleted.has(i) ? 0.45 : 1,
                textDecoration: deleted.has(i) ? "line-through" : undefined,
              }}
            >
              <span style={{ width: 22, color: palette.neutralSecondary }}>{s.index !== undefined ? s.index + 1 : ""}</span>
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={stepText(s)}>
                {stepText(s)}
              </span>
              <Button
                variant={ButtonVariant.icon2}
                tooltip={deleted.has(i) ? "Recover step" : "Delete step"}
                iconProps={{ name: deleted.has(i) ? "action-reset" : "action-delete" }}
                onClick={() => toggle(i)}
              />
            </div>
          ))}
          <div ref={bottom} />
        </div>
      )}
      {review && (
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
          <Button variant={ButtonVariant.secondary} text="Discard" onClick={() => rec.dismissRecorder()} />
          <Button
            text={saving ? "Saving..." : unsavedCount > 0 || (result?.unMappedElements.length ?? 0) > 0 ? "Save Pages and Steps" : "Save Steps"}
            disabled={saving || (result?.unMappedElements.length ?? 0) > 0}
            onClick={() => void save()}
            dataTestId="recorder-save"
          />
        </div>
      )}
      {storage && <StorageStateDialog kind={storage} target={target} onClose={() => setStorage(undefined)} />}
    </div>
  );
}
