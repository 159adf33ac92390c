// The recorder's panel beside the browser (or beside the device view): what the session is
// doing, the recorded steps as they arrive, the extra actions, and the review before saving.
import { Suspense, lazy, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { joinPath, relativePath } from "../../core/fileSystem";
import { environmentNames } from "../../core/constants";
import type { RecordedEvent, RecordedResult } from "../../core/recording/model";
import { commentStep, mathRandom, stepOf, unnamedReference } from "../../core/recording/model";
import { elementReference } from "../../core/recording/elements";
import { elementNameOfLabel } from "../../core/recording/names";
import { windowTabOf } from "../../core/recording/recorderIo";
import { recordedLiterals } from "../../core/recording/constants";
import { addRenamePair, elementNameError, renameRecordedElement } from "../../core/recording/review";
import { chooseTemplate } from "../../core/recording/templates";
import type { Step } from "../../core/steps";
import { ProjectStepLookup } from "../../core/page";
import { type DetailedStep, readTestCaseFile } from "../../core/testCase";
import type { Extraction } from "../../core/extractFunction";
import { type FlowNodeData, WhiteboardService, saveExtractionForNode } from "../../core/whiteboard";
import { Button, ButtonVariant, CollapsibleSection, MessageBar, Spinner, Text, useCommands, useTheme } from "../../kit";
import {
  UserPreferenceContext,
  ZoomOverrideContext,
  useProject,
  useProjectFs,
  useRecorder,
  analytics,
  loadExtractFunctionDialog,
  slots,
} from "../../workspace";
import { RunOutputView } from "../RunOutputView";
import { recorderNow, recordingEnv } from "./bridge";
import MobileDeviceView from "./MobileDeviceView";
import { RecordedConstantsDialog } from "./RecordedConstantsDialog";
import { RecordedElementsView } from "./RecordedElementsView";
import { RecordedStepRows } from "./RecordedStepRows";
import { RecordedTestView } from "./RecordedTestView";
import { RecorderToolbar } from "./RecorderToolbar";
import { type NamedConstants, saveNamedConstants, saveRecording, stepsToSave } from "./saveRecording";
import { addRecordedEvent, recomputeRecording, sendMobileCommand, writeRecorderCommand } from "./session";
import StorageStateDialog from "./StorageStateDialog";

export { stepText } from "./RecordedStepRows";

const SaveFunctionsDialog = lazy(loadExtractFunctionDialog);

const SPINNERS: Record<string, string> = {
  loading: "Loading Pages and Components...",
  inline_loading: "Loading Pages and Components...",
  running_test: "Executing test...",
};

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
  const rec = useRecorder();
  const pfs = useProjectFs();
  const project = useProject();
  const commands = useCommands();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { setZoomOverride } = useContext(ZoomOverrideContext);
  const [error, setError] = useState("");
  const [hint, setHint] = useState(true);
  const [saving, setSaving] = useState(false);
  const [searching, setSearching] = useState(false);
  const [comment, setComment] = useState<string | undefined>();
  const [storage, setStorage] = useState<"save" | "load" | "cookie" | undefined>();
  const [constants, setConstants] = useState<
    { urls: string[]; others: string[]; hasEnvironment: boolean } | undefined
  >();
  const [detailed, setDetailed] = useState<DetailedStep[]>([]);
  const [pending, setPending] = useState<Step | undefined>();
  /** A node's recording: once its pages are written, its steps become page functions. */
  const [nodeSteps, setNodeSteps] = useState<Step[] | undefined>();
  const [picking, setPicking] = useState(false);
  const [target, setTarget] = useState<{ window: number; tab: number } | undefined>();
  const mode = rec.recorderMode;
  const mobile = rec.testType === "mobile";
  const type = rec.recorderType ?? "steps";
  const result = rec.recordedResult as RecordedResult | undefined;
  const steps = result?.steps ?? [];
  const deleted = useMemo(() => new Set(rec.deletedStepIndexes), [rec.deletedStepIndexes]);
  const actions = (rec.recordedEvents.actions ?? []) as RecordedEvent[];
  const bottom = useRef<HTMLDivElement>(null);
  const stepCount = steps.length;
  useEffect(() => {
    bottom.current?.scrollIntoView?.({ block: "end" });
    setPending(undefined);
  }, [stepCount]);
  const pageStates = rec.recordedEvents.pageStates;
  const windows = pageStates.allWindows;
  const win = target?.window ?? pageStates.currentWindow;
  const tab = target?.tab ?? pageStates.currentTab;
  const where = windowTabOf(win, tab);
  const pageDir = joinPath(project.path, "page");
  const environment = userPreference.environment || "default";
  const source = rec.source;

  useEffect(() => {
    const test = source?.test;
    if (!pfs || !test) return;
    void readTestCaseFile(pfs, test, { lookup: new ProjectStepLookup(pfs.fs, project.path) }).then(
      (r) => r.success && setDetailed(r.data.detailedSteps ?? []),
    );
  }, [pfs, project.path, source?.test]);

  const addStep = async (step: Step | undefined, extra: Partial<RecordedEvent> = {}) => {
    const env = await recordingEnv();
    if (env && step) await addRecordedEvent(env, recorderNow, { action: step.key, step, time: Date.now(), ...extra });
  };

  const device = async (command: string, args?: Record<string, unknown>, failure = "Unable to connect to device!") => {
    const env = await recordingEnv();
    if (!env) return false;
    rec.setMobileData((d) => ({ ...d, loading: true }));
    const sent = await sendMobileCommand(env, rec.mobileData.commandFile, command, args);
    if (!sent.success) {
      rec.setMobileData((d) => ({ ...d, loading: false }));
      setError(failure);
    }
    return sent.success;
  };

  const chooseTemplateKey = async (key: string) => {
    const chosen = chooseTemplate(key, mobile ? "mobile" : "web", steps.length);
    if (!chosen) return;
    const { step, effect } = chosen;
    if (effect.kind === "record") {
      await addStep(step);
      if (effect.send) await device(effect.send, { isWebView: !!rec.mobileData.isWebView });
      return;
    }
    setPending(step);
    if (effect.kind === "pick_on_device") return setPicking(true);
    if (effect.kind === "page_title") return void writeRecorderCommand(rec.recorderChild, "page_title", key, where);
    rec.setHoverAndPick(true);
    void writeRecorderCommand(rec.recorderChild, "pick_element", key, where);
  };

  const rename = useCallback(
    (ref: string, name: string): string | undefined => {
      if (!result) return "Nothing is recorded";
      const refused = elementNameError(result, ref, name, pageDir);
      if (refused) return refused;
      const renamed = renameRecordedElement(result, ref, name, pageDir);
      if (!renamed) return "Only new elements can be renamed";
      const pairs = addRenamePair(rec.renamedElements, ref, renamed.to);
      rec.setRenamedElements(pairs);
      rec.setRecordedResult(renamed.result as never);
      // Later events are matched again with the new pairs.
      if (mode !== "show_steps")
        void recordingEnv().then((env) => env && recomputeRecording(env, { ...recorderNow(), renamedElements: pairs }));
      return undefined;
    },
    [result, pageDir, rec, mode],
  );

  const stop = async () => {
    await writeRecorderCommand(rec.recorderChild, "stop_recording");
    await rec.recorderChild?.kill().catch(() => undefined);
    if (type === "element") return void save();
    if (steps.length > 0) {
      setZoomOverride(false);
      rec.setRecorderMode("show_steps");
    } else rec.dismissRecorder();
  };

  const save = async (named?: NamedConstants) => {
    if (!pfs) return;
    setConstants(undefined);
    setSaving(true);
    setError("");
    if (named) {
      const stored = await saveNamedConstants(pfs, project.path, named);
      if (!stored.success) {
        setSaving(false);
        return setError(stored.error);
      }
    }
    const saved = await saveRecording(
      {
        pfs,
        projectDir: project.path,
        projectId: project.id,
        random: mathRandom,
        trackEvent: (name) => analytics.trackEvent(name),
        clearFirstRecording: () =>
          setTimeout(
            () =>
              void updateUserPreference(
                (p) => ({ ...p, behaviourTracking: { ...p.behaviourTracking, firstTimeRecording: false } }),
                false,
              ),
            2000,
          ),
        suggestFunctionReuse: ({ filePath }) =>
          slots.suggestFunctionReuse({ filePath: relativePath(filePath, project.path) ?? filePath }),
      },
      {
        type,
        result: result ?? { steps: [], pages: [], unMappedElements: [] },
        deletedStepIndexes: rec.deletedStepIndexes,
        actions,
        test: source?.test,
        page: source?.page,
        updateElement: rec.updateElement,
        named,
      },
    );
    setSaving(false);
    if (!saved.success) return setError(saved.error);
    if (type === "nodes" && result) return setNodeSteps(stepsToSave(result, rec.deletedStepIndexes));
    rec.dismissRecorder();
  };

  const startSave = async () => {
    if (!pfs || !result) return;
    const kept = result.steps.filter((_, i) => !deleted.has(i));
    const literals = recordedLiterals(kept);
    const hasEnvironment = (await environmentNames(pfs, project.path)).length > 0;
    const first = userPreference.behaviourTracking?.firstTimeRecording === true;
    // A node's steps become function parameters, not constants.
    if (!first && type !== "nodes" && (literals.urls.length + literals.others.length > 0 || !hasEnvironment))
      return setConstants({ ...literals, hasEnvironment });
    await save();
  };

  // A node's functions are saved to their pages and the node then calls the main one.
  const node = type === "nodes" ? (rec.nodeData as Partial<FlowNodeData>) : undefined;
  const saveForNode =
    node?.fn_id !== undefined && pfs
      ? async (ex: Extraction) => {
          const service = new WhiteboardService(commands, (p) => pfs.exists(p), project.path);
          const saved = await saveExtractionForNode(
            { pfs, projectDir: project.path, service },
            { fn_id: node.fn_id ?? "" },
            ex,
          );
          return saved.success ? undefined : saved.error;
        }
      : undefined;

  const toggle = (i: number) =>
    rec.setDeletedStepIndexes((d) => (d.includes(i) ? d.filter((x) => x !== i) : [...d, i]));
  const newRefs = useMemo(
    () =>
      new Set([
        ...(result?.pages ?? []).flatMap((p) =>
          p.elements.filter((e) => e.unsaved).map((e) => elementReference(p, e.name, pageDir)),
        ),
        ...(result?.unMappedElements ?? []).map((e) => unnamedReference(e.name)),
      ]),
    [result, pageDir],
  );
  const unsavedCount = useMemo(
    () => (result?.pages ?? []).reduce((n, p) => n + p.elements.filter((e) => e.unsaved).length, 0),
    [result],
  );

  const spinner =
    mode === "opening_browser" ? (mobile ? "Opening App..." : "Opening browser...") : mode ? SPINNERS[mode] : undefined;
  const recording = mode === "recording";
  const pickingMode = mode === "picking";
  const review = mode === "show_steps";
  const unmapped = result?.unMappedElements.length ?? 0;
  const showDevice = mobile && !review;
  const logs = rec.execLogs as Parameters<typeof RunOutputView>[0]["logs"];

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
      {(error || rec.recorderError) && (
        <MessageBar
          type="error"
          onDismiss={mode === "error" ? undefined : () => (error ? setError("") : rec.setRecorderError(""))}
        >
          <span data-testid="recorder-error">{error || rec.recorderError}</span>
        </MessageBar>
      )}
      {(recording || pickingMode) && steps.length === 0 && actions.length === 0 && hint && (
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
      {logs.length > 0 && (
        <CollapsibleSection title="Logs" defaultExpanded={false}>
          <div data-testid="recorder-logs" style={{ height: 200 }}>
            <RunOutputView
              logs={logs}
              version={logs.length}
              running={mode === "running_test"}
              projectDir={project.path}
              actions={{
                onLink: () => undefined,
                onOpenTest: () => undefined,
                onOpenFile: () => undefined,
                onCopy: (text) => void navigator.clipboard?.writeText(text).catch(() => undefined),
              }}
            />
          </div>
        </CollapsibleSection>
      )}
      {!review && <DetailedSteps steps={detailed} />}
      {recording && (
        <>
          <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
            <Text variant="mediumSemiBold">In progress...</Text>
            <Button text="Save Test" onClick={() => void stop()} dataTestId="recorder-save-test" />
          </div>
          {steps.length === 0 && !mobile && (
            <Text variant="small">
              {(source?.replayedSteps ? "In the browser opened " : "Enter the URL in the browser opened and ") +
                "perform the actions, which will be recorderd and listed below."}
            </Text>
          )}
          {steps.length === 0 && mobile && (
            <Text variant="small">
              In the device view perform the actions, which will be recorderd and listed below.
            </Text>
          )}
          {pending && (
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
            window={win}
            tab={tab}
            onWindow={(w) => setTarget({ window: w, tab: windows.find((x) => x.id === w)?.tabs[0]?.id ?? 1 })}
            onTab={(t) => setTarget({ window: win, tab: t })}
            onTemplate={(k) => void chooseTemplateKey(k)}
            onNewWindow={() => {
              void writeRecorderCommand(rec.recorderChild, "launch_new_window");
              void addStep(stepOf("open_new_window"));
            }}
            onComment={() => setComment("")}
            onStorage={setStorage}
            onCoordinates={(m) => void writeRecorderCommand(rec.recorderChild, "canvas_mode", m, where)}
          />
          {comment !== undefined && (
            <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              <Text variant="small">Enter Comment:</Text>
              <textarea
                data-testid="recorder-comment-input"
                placeholder="Enter comment"
                value={comment}
                onChange={(e) => setComment(e.target.value)}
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
                    void addStep(commentStep(comment.trim()));
                    setComment(undefined);
                  }}
                  dataTestId="recorder-comment-add"
                />
                <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setComment(undefined)} />
              </div>
            </div>
          )}
          {(steps.length > 0 || mobile) && <Text variant="smallSemiBold">Automation:</Text>}
          <RecordedStepRows
            steps={steps}
            deleted={deleted}
            onToggle={toggle}
            onRename={rename}
            canRename={(r) => newRefs.has(r)}
          />
          {pending && (
            <div data-testid="recorded-step-pending" style={{ fontSize: 11, opacity: 0.6, paddingLeft: 28 }}>
              {pending.parts.map((p) => (p.type === "action" ? p.content : `<${p.placeholder}>`)).join(" ")}
            </div>
          )}
          <div ref={bottom} />
        </>
      )}
      {pickingMode && (
        <>
          <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
            <Text variant="mediumSemiBold">Last picked element will be saved</Text>
            <Button
              text={saving ? "Saving..." : "Save"}
              disabled={saving || !actions.some((a) => a.action === "click" && a.target)}
              onClick={() => void stop()}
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
      )}
      {review && type === "element" && (
        <div data-testid="recorder-review" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <PickedElements actions={actions} />
          <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
            <Button variant={ButtonVariant.secondary} text="Discard" onClick={() => rec.dismissRecorder()} />
            <Button text="Save Element" onClick={() => void save()} dataTestId="recorder-save" />
          </div>
        </div>
      )}
      {review && type !== "element" && result && pfs && (
        <div data-testid="recorder-review" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
          <RecordedElementsView
            pfs={pfs}
            projectDir={project.path}
            mobile={mobile}
            result={result}
            setResult={(r) => rec.setRecordedResult(r as never)}
            onError={setError}
          />
          <RecordedTestView
            pfs={pfs}
            projectDir={project.path}
            testType={mobile ? "mobile" : "web"}
            environment={environment}
            result={result}
            deleted={rec.deletedStepIndexes}
            setResult={(r) => rec.setRecordedResult(r as never)}
            setDeleted={(d) => rec.setDeletedStepIndexes(d)}
            onBusy={setSearching}
          />
          <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
            <Button variant={ButtonVariant.secondary} text="Discard" onClick={() => rec.dismissRecorder()} />
            <Button
              text={saving ? "Saving..." : unsavedCount > 0 || unmapped > 0 ? "Save Pages and Steps" : "Save Steps"}
              disabled={saving || searching || unmapped > 0}
              onClick={() => void startSave()}
              dataTestId="recorder-save"
            />
          </div>
        </div>
      )}
      {nodeSteps && (
        <Suspense fallback={<Spinner />}>
          <SaveFunctionsDialog
            steps={nodeSteps}
            selectedIndices={nodeSteps.map((_, i) => i)}
            testType={mobile ? "mobile" : "web"}
            node={node ? { label: node.label ?? "" } : undefined}
            saveForNode={saveForNode}
            onDismiss={() => rec.dismissRecorder()}
            onSave={() => rec.dismissRecorder()}
          />
        </Suspense>
      )}
      {storage && <StorageStateDialog kind={storage} target={where} onClose={() => setStorage(undefined)} />}
      {constants && pfs && (
        <RecordedConstantsDialog
          pfs={pfs}
          projectDir={project.path}
          urls={constants.urls}
          others={constants.others}
          hasEnvironment={constants.hasEnvironment}
          onSave={(named) => void save(named)}
          onClose={() => void save()}
        />
      )}
    </div>
  );

  if (!showDevice) return panel;
  return (
    <div style={{ display: "flex", width: "100%", height: "100%" }}>
      {panel}
      <div style={{ flex: 1, minWidth: 0, borderLeft: `1px solid ${palette.lineGrey}` }}>
        <MobileDeviceView
          picking={picking}
          onPickingChange={setPicking}
          pending={pending}
          onError={setError}
          device={device}
        />
      </div>
    </div>
  );
}
