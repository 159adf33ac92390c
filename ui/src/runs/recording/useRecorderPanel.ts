// The recorder panel's state and operations: the extra actions sent to the recorder or device,
// renames in the review, stopping, and saving (with the constants offer first).
import { useCallback, useContext, useEffect, useMemo, useReducer } from "react";
import { environmentNames } from "../../core/constants";
import type { Extraction } from "../../core/extractFunction";
import { joinPath, relativePath } from "../../core/fileSystem";
import { ProjectStepLookup } from "../../core/page";
import { recordedLiterals } from "../../core/recording/constants";
import type { RecordedEvent, RecordedResult } from "../../core/recording/model";
import { mathRandom, stepOf } from "../../core/recording/model";
import { windowTabOf } from "../../core/recording/recorderIo";
import {
  asksForConstants,
  initialRecorderPanel,
  newElementRefs,
  recorderPanelReducer,
  recorderTarget,
} from "../../core/recording/recorderPanel";
import { addRenamePair, elementNameError, renameRecordedElement } from "../../core/recording/review";
import { chooseTemplate } from "../../core/recording/templates";
import type { Step } from "../../core/steps";
import { readTestCaseFile } from "../../core/testCase";
import { type FlowNodeData, WhiteboardService, saveExtractionForNode } from "../../core/whiteboard";
import { useCommands } from "../../kit";
import { UserPreferenceContext, ZoomOverrideContext, useProject, useProjectFs, useRecorder } from "../../workspace";
import { analytics, slots } from "../../workspace";
import { recorderNow, recordingEnv } from "./bridge";
import { type NamedConstants, saveNamedConstants, saveRecording, stepsToSave } from "./saveRecording";
import { addRecordedEvent, recomputeRecording, sendMobileCommand, writeRecorderCommand } from "./session";

export function useRecorderPanel() {
  const rec = useRecorder();
  const pfs = useProjectFs();
  const project = useProject();
  const commands = useCommands();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { setZoomOverride } = useContext(ZoomOverrideContext);
  const [state, dispatch] = useReducer(recorderPanelReducer, undefined, initialRecorderPanel);
  const mode = rec.recorderMode;
  const mobile = rec.testType === "mobile";
  const type = rec.recorderType ?? "steps";
  const result = rec.recordedResult as RecordedResult | undefined;
  const steps = result?.steps ?? [];
  const deleted = useMemo(() => new Set(rec.deletedStepIndexes), [rec.deletedStepIndexes]);
  const actions = (rec.recordedEvents.actions ?? []) as RecordedEvent[];
  const pageStates = rec.recordedEvents.pageStates;
  const target = recorderTarget(state, pageStates);
  const where = windowTabOf(target.window, target.tab);
  const pageDir = joinPath(project.path, "page");
  const source = rec.source;

  useEffect(() => {
    const test = source?.test;
    if (!pfs || !test) return;
    void readTestCaseFile(pfs, test, { lookup: new ProjectStepLookup(pfs.fs, project.path) }).then(
      (r) => r.success && dispatch({ type: "detailedRead", steps: r.data.detailedSteps ?? [] }),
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
      dispatch({ type: "error", error: failure });
    }
    return sent.success;
  };

  const chooseTemplateKey = async (key: string) => {
    const chosen = chooseTemplate(key, mobile ? "mobile" : "web", steps.length);
    if (!chosen) return;
    const { step, effect } = chosen;
    dispatch({ type: "templateChosen", step, effect });
    if (effect.kind === "record") {
      await addStep(step);
      if (effect.send) await device(effect.send, { isWebView: !!rec.mobileData.isWebView });
      return;
    }
    if (effect.kind === "pick_on_device") return;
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

  const save = async (named?: NamedConstants) => {
    if (!pfs) return;
    dispatch({ type: "saveStarted" });
    if (named) {
      const stored = await saveNamedConstants(pfs, project.path, named);
      if (!stored.success) return dispatch({ type: "saveFailed", error: stored.error });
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
    if (!saved.success) return dispatch({ type: "saveFailed", error: saved.error });
    if (type === "nodes" && result)
      return dispatch({ type: "saved", nodeSteps: stepsToSave(result, rec.deletedStepIndexes) });
    dispatch({ type: "saved" });
    rec.dismissRecorder();
  };

  const stop = async () => {
    await writeRecorderCommand(rec.recorderChild, "stop_recording");
    await rec.recorderChild?.kill().catch(() => undefined);
    if (type === "element") return void save();
    if (steps.length > 0) {
      setZoomOverride(false);
      rec.setRecorderMode("show_steps");
    } else rec.dismissRecorder();
  };

  const startSave = async () => {
    if (!pfs || !result) return;
    const literals = recordedLiterals(result.steps.filter((_, i) => !deleted.has(i)));
    const hasEnvironment = (await environmentNames(pfs, project.path)).length > 0;
    const ask = asksForConstants({
      firstRecording: userPreference.behaviourTracking?.firstTimeRecording === true,
      type,
      urls: literals.urls.length,
      others: literals.others.length,
      hasEnvironment,
    });
    if (ask) return dispatch({ type: "askConstants", ask: { ...literals, hasEnvironment } });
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

  const newWindow = () => {
    void writeRecorderCommand(rec.recorderChild, "launch_new_window");
    void addStep(stepOf("open_new_window"));
  };
  const canvasMode = (m: string) => void writeRecorderCommand(rec.recorderChild, "canvas_mode", m, where);

  const toggle = (i: number) =>
    rec.setDeletedStepIndexes((d) => (d.includes(i) ? d.filter((x) => x !== i) : [...d, i]));
  const newRefs = useMemo(() => newElementRefs(result, pageDir), [result, pageDir]);

  return {
    rec,
    pfs,
    project,
    state,
    dispatch,
    mode,
    mobile,
    type,
    result,
    steps,
    deleted,
    actions,
    windows: pageStates.allWindows,
    target,
    where,
    environment: userPreference.environment || "default",
    source,
    node,
    saveForNode,
    addStep,
    device,
    chooseTemplateKey,
    rename,
    save,
    stop,
    startSave,
    newWindow,
    canvasMode,
    toggle,
    newRefs,
  };
}

export type RecorderPanel = ReturnType<typeof useRecorderPanel>;
