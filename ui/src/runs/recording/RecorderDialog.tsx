// The recorder's panel beside the browser (or beside the device view): what the session is
// doing, the recorded steps as they arrive, the extra actions, and the review before saving.
import { type RefObject, Suspense, lazy, useEffect, useRef } from "react";
import type { RecordedEvent } from "../../core/recording/model";
import { commentStep } from "../../core/recording/model";
import { elementNameOfLabel } from "../../core/recording/names";
import { recorderSpinner, reviewSaveLabel } from "../../core/recording/recorderPanel";
import type { DetailedStep } from "../../core/testCase";
import { Button, ButtonVariant, CollapsibleSection, MessageBar, Spinner, Text, useTheme } from "../../kit";
import { RunOutputView } from "../RunOutputView";
import MobileDeviceView from "./MobileDeviceView";
import { RecordedConstantsDialog } from "./RecordedConstantsDialog";
import { RecordedElementsView } from "./RecordedElementsView";
import { RecordedStepRows } from "./RecordedStepRows";
import { RecordedTestView } from "./RecordedTestView";
import { RecorderToolbar } from "./RecorderToolbar";
import StorageStateDialog from "./StorageStateDialog";
import { type RecorderPanel, useRecorderPanel } from "./useRecorderPanel";
import { loadExtractFunctionDialog } from "../../workspace";

export { stepText } from "./RecordedStepRows";

const SaveFunctionsDialog = lazy(loadExtractFunctionDialog);

type RunLogs = Parameters<typeof RunOutputView>[0]["logs"];

function DetailedSteps({ steps }: { steps: DetailedStep[] }) {
  const palette = useTheme();
  if (steps.length === 0) return null;
  return (
    <CollapsibleSection title="Detailed Steps" defaultExpanded>
      <ol data-testid="recorder-detailed-steps" style={{ margin: 0, paddingLeft: 18, fontSize: 12 }}>
        {steps.map((s, i) => (
          <li key={i} style={{ marginBottom: 4 }}>
            <div>{s.action}</div>
            {s.expectedResult && <div style={{ color: palette.neutralSecondary }}>→ {s.expectedResult}</div>}
          </li>
        ))}
      </ol>
    </CollapsibleSection>
  );
}

/** The last clicked element as a read-only form, and every picked one, newest first. */
function PickedElements({ actions }: { actions: RecordedEvent[] }) {
  const palette = useTheme();
  const picked = actions.filter((a) => a.action === "click" && a.target).reverse();
  if (picked.length === 0) return null;
  const last = picked[0];
  const field = (label: string, value: string | undefined) => (
    <div style={{ display: "flex", gap: 8, fontSize: 12 }}>
      <span style={{ width: 110, color: palette.neutralSecondary }}>{label}</span>
      <span style={{ fontFamily: "monospace", wordBreak: "break-all" }}>{value ?? ""}</span>
    </div>
  );
  return (
    <div data-testid="picked-element" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 6, padding: 8 }}>
        {field("Name", elementNameOfLabel(last.name, { int: () => 0, id: () => "" }))}
        {field("Locator type", last.locatorType ?? "CSS")}
        {field("Locator", last.target)}
        {field("Element type", last.elementType)}
        {field("Backup locators", (last.backupLocators ?? []).map((b) => `${b.locatorType}: ${b.locator}`).join(", "))}
      </div>
      {picked.length > 1 && (
        <>
          <Text variant="smallSemiBold">Picked elements:</Text>
          {picked.map((p, i) => (
            <div key={i} style={{ fontSize: 11, fontFamily: "monospace", color: palette.neutralSecondary }}>
              {p.name ?? ""} — {p.target}
            </div>
          ))}
        </>
      )}
    </div>
  );
}

export default function RecorderDialog() {
  const palette = useTheme();
  const p = useRecorderPanel();
  const { rec, state, dispatch, mode, mobile, type, result, actions, project, pfs } = p;
  const bottom = useRef<HTMLDivElement>(null);
  const stepCount = p.steps.length;
  useEffect(() => {
    bottom.current?.scrollIntoView?.({ block: "end" });
    dispatch({ type: "stepsArrived" });
  }, [stepCount, dispatch]);
  const spinner = recorderSpinner(mode, mobile);
  const recording = mode === "recording";
  const pickingMode = mode === "picking";
  const review = mode === "show_steps";
  const showDevice = mobile && !review;
  const logs = rec.execLogs as RunLogs;
  const error = state.error || rec.recorderError;

  const panel = (
    <div
      data-testid="recorder-dialog"
      style={{
        display: "flex",
        flexDirection: "column",
        gap: 10,
        padding: 14,
        width: showDevice ? "33%" : "100%",
        minWidth: showDevice ? 360 : undefined,
        height: "100%",
        overflow: "auto",
        boxSizing: "border-box",
        color: palette.neutralPrimary,
      }}
    >
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
        <Text variant="large">{review ? "Review recording" : pickingMode ? "Pick element" : "Recorder"}</Text>
        <span title={actions.length > 0 ? "Steps and Elements will be lost on dismiss!!!" : undefined}>
          <Button
            variant={ButtonVariant.secondary}
            text="Dismiss"
            onClick={() => rec.dismissRecorder()}
            dataTestId="recorder-dismiss"
          />
        </span>
      </div>
      {error && (
        <MessageBar
          type="error"
          onDismiss={
            mode === "error"
              ? undefined
              : () => (state.error ? dispatch({ type: "error", error: "" }) : rec.setRecorderError(""))
          }
        >
          <span data-testid="recorder-error">{error}</span>
        </MessageBar>
      )}
      {(recording || pickingMode) && p.steps.length === 0 && actions.length === 0 && state.hint && (
        <MessageBar type="info" onDismiss={() => dispatch({ type: "dismissHint" })}>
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
      {logs.length > 0 && <RecorderLogs logs={logs} running={mode === "running_test"} projectDir={project.path} />}
      {!review && <DetailedSteps steps={state.detailed} />}
      {recording && <RecordingSection p={p} bottom={bottom} />}
      {pickingMode && <PickingSection p={p} />}
      {review && type === "element" && (
        <div data-testid="recorder-review" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <PickedElements actions={actions} />
          <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
            <Button variant={ButtonVariant.secondary} text="Discard" onClick={() => rec.dismissRecorder()} />
            <Button text="Save Element" onClick={() => void p.save()} dataTestId="recorder-save" />
          </div>
        </div>
      )}
      {review && type !== "element" && result && pfs && <ReviewSection p={p} />}
      <RecorderSubDialogs p={p} />
    </div>
  );

  if (!showDevice) return panel;
  return (
    <div style={{ display: "flex", width: "100%", height: "100%" }}>
      {panel}
      <div style={{ flex: 1, minWidth: 0, borderLeft: `1px solid ${palette.lineGrey}` }}>
        <MobileDeviceView
          picking={state.picking}
          onPickingChange={(on) => dispatch({ type: "picking", on })}
          pending={state.pending}
          onError={(error) => dispatch({ type: "error", error })}
          device={p.device}
        />
      </div>
    </div>
  );
}

/** While recording: the hints, the extra actions, the comment input and the steps as they arrive. */
function RecordingSection({ p, bottom }: { p: RecorderPanel; bottom: RefObject<HTMLDivElement | null> }) {
  const { state, dispatch, mobile, steps, windows, target } = p;
  return (
    <>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <Text variant="mediumSemiBold">In progress...</Text>
        <Button text="Save Test" onClick={() => void p.stop()} dataTestId="recorder-save-test" />
      </div>
      {steps.length === 0 && !mobile && (
        <Text variant="small">
          {(p.source?.replayedSteps ? "In the browser opened " : "Enter the URL in the browser opened and ") +
            "perform the actions, which will be recorderd and listed below."}
        </Text>
      )}
      {steps.length === 0 && mobile && (
        <Text variant="small">In the device view perform the actions, which will be recorderd and listed below.</Text>
      )}
      {state.pending && (
        <MessageBar type="info">
          <span data-testid="recorder-pending">
            {mobile
              ? "Select the element for the validation step from the device view"
              : "Select the element for the validation step from the browser. The Element to be picked will be highlighted when hovered."}
          </span>
        </MessageBar>
      )}
      <RecorderToolbar
        testType={mobile ? "mobile" : "web"}
        hasSteps={steps.length > 0}
        windows={windows}
        window={target.window}
        tab={target.tab}
        onWindow={(w) => dispatch({ type: "window", window: w, windows })}
        onTab={(t) => dispatch({ type: "tab", window: target.window, tab: t })}
        onTemplate={(k) => void p.chooseTemplateKey(k)}
        onNewWindow={p.newWindow}
        onComment={() => dispatch({ type: "comment", text: "" })}
        onStorage={(kind) => dispatch({ type: "storage", kind })}
        onCoordinates={p.canvasMode}
      />
      {state.comment !== undefined && <CommentInput p={p} comment={state.comment} />}
      {(steps.length > 0 || mobile) && <Text variant="smallSemiBold">Automation:</Text>}
      <RecordedStepRows
        steps={steps}
        deleted={p.deleted}
        onToggle={p.toggle}
        onRename={p.rename}
        canRename={(r) => p.newRefs.has(r)}
      />
      {state.pending && (
        <div data-testid="recorded-step-pending" style={{ fontSize: 11, opacity: 0.6, paddingLeft: 28 }}>
          {state.pending.parts.map((x) => (x.type === "action" ? x.content : `<${x.placeholder}>`)).join(" ")}
        </div>
      )}
      <div ref={bottom} />
    </>
  );
}

function CommentInput({ p, comment }: { p: RecorderPanel; comment: string }) {
  const palette = useTheme();
  const close = () => p.dispatch({ type: "comment", text: undefined });
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <Text variant="small">Enter Comment:</Text>
      <textarea
        data-testid="recorder-comment-input"
        placeholder="Enter comment"
        value={comment}
        onChange={(e) => p.dispatch({ type: "comment", text: e.target.value })}
        rows={3}
        style={{
          background: palette.inputBg,
          color: palette.neutralPrimary,
          border: `1px solid ${palette.lineGrey}`,
          borderRadius: 4,
          padding: 6,
        }}
      />
      <div style={{ display: "flex", gap: 6 }}>
        <Button
          text="Add Comment"
          disabled={comment.trim() === ""}
          onClick={() => {
            void p.addStep(commentStep(comment.trim()));
            close();
          }}
          dataTestId="recorder-comment-add"
        />
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={close} />
      </div>
    </div>
  );
}

/** Picking one element: the last picked is saved. */
function PickingSection({ p }: { p: RecorderPanel }) {
  const { actions, mobile, state } = p;
  return (
    <>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <Text variant="mediumSemiBold">Last picked element will be saved</Text>
        <Button
          text={state.saving ? "Saving..." : "Save"}
          disabled={state.saving || !actions.some((a) => a.action === "click" && a.target)}
          onClick={() => void p.stop()}
          dataTestId="recorder-pick-save"
        />
      </div>
      <Text variant="small">
        {actions.length > 0
          ? mobile
            ? "Pick element from the device view."
            : "Click on the element in the website open in browser."
          : (mobile ? "In the device view " : "Enter the URL in the browser opened and ") +
            "perform the actions. The last picked element will be shown here."}
      </Text>
      <PickedElements actions={actions} />
    </>
  );
}

/** The review of a recording: its elements, its steps, and the save. */
function ReviewSection({ p }: { p: RecorderPanel }) {
  const { rec, state, dispatch, result, pfs, project, mobile } = p;
  if (!result || !pfs) return null;
  return (
    <div data-testid="recorder-review" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <RecordedElementsView
        pfs={pfs}
        projectDir={project.path}
        mobile={mobile}
        result={result}
        setResult={(r) => rec.setRecordedResult(r as never)}
        onError={(error) => dispatch({ type: "error", error })}
      />
      <RecordedTestView
        pfs={pfs}
        projectDir={project.path}
        testType={mobile ? "mobile" : "web"}
        environment={p.environment}
        result={result}
        deleted={rec.deletedStepIndexes}
        setResult={(r) => rec.setRecordedResult(r as never)}
        setDeleted={(d) => rec.setDeletedStepIndexes(d)}
        onBusy={(on) => dispatch({ type: "searching", on })}
      />
      <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
        <Button variant={ButtonVariant.secondary} text="Discard" onClick={() => rec.dismissRecorder()} />
        <Button
          text={reviewSaveLabel(state.saving, result)}
          disabled={state.saving || state.searching || result.unMappedElements.length > 0}
          onClick={() => void p.startSave()}
          dataTestId="recorder-save"
        />
      </div>
    </div>
  );
}

/** The session's own run output, folded away at first. */
function RecorderLogs({ logs, running, projectDir }: { logs: RunLogs; running: boolean; projectDir: string }) {
  return (
    <CollapsibleSection title="Logs" defaultExpanded={false}>
      <div data-testid="recorder-logs" style={{ height: 200 }}>
        <RunOutputView
          logs={logs}
          version={logs.length}
          running={running}
          projectDir={projectDir}
          actions={{
            onLink: () => undefined,
            onOpenTest: () => undefined,
            onOpenFile: () => undefined,
            onCopy: (text) => void navigator.clipboard?.writeText(text).catch(() => undefined),
          }}
        />
      </div>
    </CollapsibleSection>
  );
}

/** The dialogs the recorder opens over its panel: functions of a node, storage state and constants. */
function RecorderSubDialogs({ p }: { p: RecorderPanel }) {
  const { rec, state, dispatch, mobile, project, pfs } = p;
  return (
    <>
      {state.nodeSteps && (
        <Suspense fallback={<Spinner />}>
          <SaveFunctionsDialog
            steps={state.nodeSteps}
            selectedIndices={state.nodeSteps.map((_, i) => i)}
            testType={mobile ? "mobile" : "web"}
            node={p.node ? { label: p.node.label ?? "" } : undefined}
            saveForNode={p.saveForNode}
            onDismiss={() => rec.dismissRecorder()}
            onSave={() => rec.dismissRecorder()}
          />
        </Suspense>
      )}
      {state.storage && (
        <StorageStateDialog
          kind={state.storage}
          target={p.where}
          onClose={() => dispatch({ type: "storage", kind: undefined })}
        />
      )}
      {state.constants && pfs && (
        <RecordedConstantsDialog
          pfs={pfs}
          projectDir={project.path}
          urls={state.constants.urls}
          others={state.constants.others}
          hasEnvironment={state.constants.hasEnvironment}
          onSave={(named) => void p.save(named)}
          onClose={() => void p.save()}
        />
      )}
    </>
  );
}
