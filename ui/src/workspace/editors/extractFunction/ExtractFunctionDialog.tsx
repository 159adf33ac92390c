// "Save Steps as Functions": the selected steps as new page functions, one per page, with the
// call that replaces them. Opened from a step list and for a whiteboard node.
import { useContext, useEffect, useMemo, useState } from "react";
import { reuseFunctionsInSteps } from "../../../core/candidates";
import {
  type ExtractParam,
  type Extraction,
  type ExtractedFunction,
  buildExtraction,
  choosePage,
  pageDisplayOf,
  removeArgument,
  renameArgument,
  renameFunction,
  replaceSelection,
  saveExtraction,
} from "../../../core/extractFunction";
import { FileType } from "../../../core/fileTypes";
import { ProjectStepLookup } from "../../../core/page";
import type { Step } from "../../../core/steps";
import { Button, ButtonVariant, MessageBar, PagePicker, Text, useCommands, useTheme } from "../../../kit";
import { FileTreeVersionContext, ProjectContext, ProjectFsContext, useRecorder } from "../../contexts";
import { CreateFileDialog } from "../../main/CreateFileDialog";
import { DialogFrame } from "../../../kit/DialogFrame";
import { analytics } from "../../slots";
import { FunctionHeaderEditor, type FunctionParam } from "../functions/FunctionHeaderEditor";
import { StepListEditor } from "../testCase/steps";

export interface ExtractFunctionDialogProps {
  steps: Step[];
  selectedIndices: number[];
  onDismiss: () => void;
  /** The new whole list (step list), or nothing (whiteboard node). */
  onSave: (steps: Step[]) => void | Promise<void>;
  testType: string;
  /** Set when opened for a whiteboard node: the main function takes its name, the node is stored. */
  node?: { label: string };
  /** Saves for a whiteboard node instead of replacing the selection; returns an error text. */
  saveForNode?: (ex: Extraction) => Promise<string | undefined>;
}

const GREEN = "#2e9e5b";
const GREY = "#8a8886";

export function ExtractedFunctionPanel({
  pageFunction,
  onNameUpdate,
  onPageUpdate,
  onParamsUpdate,
  highlightColor,
  testType,
}: {
  pageFunction: ExtractedFunction;
  onNameUpdate: (name: string) => void;
  onPageUpdate: (page: string) => void;
  onParamsUpdate: (params: FunctionParam[]) => void;
  highlightColor: string;
  testType: string;
}) {
  const project = useContext(ProjectContext);
  const pfs = useContext(ProjectFsContext);
  const palette = useTheme();
  const [creating, setCreating] = useState(false);
  const [pickerVersion, setPickerVersion] = useState(0);
  const source = useMemo(() => (pfs ? { fs: pfs.fs, projectDir: project.path } : undefined), [pfs, project.path]);
  const fn = pageFunction;
  return (
    <div
      data-testid="extracted-function-panel"
      style={{ border: `2px solid ${highlightColor}`, borderRadius: 8, padding: 8, background: palette.explorerBg }}
    >
      {fn.page ? (
        <Text variant="smallSemiBold" block>{`Page: ${pageDisplayOf(project.path, fn.page)}`}</Text>
      ) : (
        <div style={{ display: "flex", alignItems: "flex-end", gap: 8 }}>
          <PagePicker
            key={pickerVersion}
            label="Save function to"
            source={source}
            testType={testType}
            onPagePicked={(p) => p && onPageUpdate(p.path)}
          />
          <Button variant={ButtonVariant.action2} text="New Page" onClick={() => setCreating(true)} />
        </div>
      )}
      <FunctionHeaderEditor
        functionKey={String(fn.index)}
        name={fn.name}
        comment={fn.comment}
        params={fn.params.map((p) => ({ name: p.name, type: p.type, value: p.value }))}
        onNameEdit={onNameUpdate}
        onCommentEdit={() => undefined}
        onParamsEdit={onParamsUpdate}
        source="page"
        extractMode
        disableFeatures={{ returnType: true }}
      />
      <StepListEditor steps={fn.steps} testType={testType} readOnlyMode fileKey={`extract-${fn.index}`} />
      {creating && (
        <CreateFileDialog
          fileType={FileType.PAGE}
          dontOpen
          onDismiss={() => setCreating(false)}
          onCreated={(entry) => {
            setPickerVersion((v) => v + 1);
            onPageUpdate(entry.path);
          }}
        />
      )}
    </div>
  );
}

/** The argument edits a header change stands for: a rename or a removal. */
function paramEdit(
  before: readonly ExtractParam[],
  after: readonly FunctionParam[],
): { rename?: [string, string]; remove?: string } {
  if (after.length < before.length) {
    const gone = before.find((p) => !after.some((a) => a.name === p.name));
    return gone ? { remove: gone.name } : {};
  }
  const i = before.findIndex((p, j) => after[j] && after[j].name !== p.name);
  return i >= 0 ? { rename: [before[i].name, after[i].name] } : {};
}

export function ExtractFunctionDialog({
  steps,
  selectedIndices,
  onDismiss,
  onSave,
  testType,
  node,
  saveForNode,
}: ExtractFunctionDialogProps) {
  const project = useContext(ProjectContext);
  const pfs = useContext(ProjectFsContext);
  const commands = useCommands();
  const recorder = useRecorder();
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [ex, setEx] = useState<Extraction | undefined>(undefined);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const files = useMemo(
    () => (pfs ? { pfs, projectDir: project.path, lookup: new ProjectStepLookup(pfs.fs, project.path) } : undefined),
    [pfs, project.path],
  );

  useEffect(() => {
    if (!files) return;
    let live = true;
    const timer = setTimeout(async () => {
      const selected = [...selectedIndices].sort((a, b) => a - b).map((i) => steps[i]);
      const reused = await reuseFunctionsInSteps({ ...files, commands }, selected, testType);
      // A recording's pages and unmapped elements stay; only its steps become the reused ones.
      recorder.setRecordedResult?.((r) => ({
        pages: [],
        unMappedElements: [],
        ...r,
        steps: reused.newSteps,
        candidates: reused.newCandidates,
      }));
      const built = await buildExtraction(reused.newSteps, {
        projectDir: project.path,
        fs: files.pfs.fs,
        mainName: node?.label,
      });
      if (live) setEx(built);
    }, 100);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // Built once, on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const edit = (next: Extraction) => {
    setEx(next);
    setError("");
  };
  const onParams = (current: Extraction, fn: ExtractedFunction, params: FunctionParam[]) => {
    const change = paramEdit(fn.params, params);
    if (change.rename) edit(renameArgument(current, change.rename[0], change.rename[1]));
    else if (change.remove) edit(removeArgument(current, change.remove));
  };

  const save = async () => {
    if (!ex || !files) return;
    setSaving(true);
    try {
      analytics.trackEvent("save_functions_in_extract_modal_clicked", { testType });
      if (saveForNode) {
        const problem = await saveForNode(ex);
        if (problem) return setError(problem);
        setFileTreeVersion((v) => v + 1);
        await onSave(steps);
        return;
      }
      const saved = await saveExtraction(files, ex);
      if (!saved.success) return setError(saved.error);
      setFileTreeVersion((v) => v + 1);
      await onSave(replaceSelection(steps, selectedIndices, ex.callerStep));
    } finally {
      setSaving(false);
    }
  };

  if (!ex)
    return (
      <div data-testid="extract-loading" style={{ padding: 24 }}>
        <Text variant="medium">Loading...</Text>
      </div>
    );
  const panels = [ex.mainFunction, ...ex.functions];
  return (
    <div
      data-testid="extract-function-dialog"
      style={{ display: "flex", flexDirection: "column", gap: 10, minHeight: 0 }}
    >
      <div data-testid="extract-caller-step">
        <Text variant="smallSemiBold" block>
          Selected steps will be replaced by
        </Text>
        <StepListEditor steps={[ex.callerStep]} testType={testType} readOnlyMode fileKey="extract-caller" />
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 10, overflow: "auto", flex: 1 }}>
        {panels.map((fn) => (
          <ExtractedFunctionPanel
            key={fn.index}
            pageFunction={fn}
            testType={testType}
            highlightColor={fn === ex.mainFunction ? GREEN : GREY}
            onNameUpdate={(name) => edit(renameFunction(ex, fn.index, name))}
            onPageUpdate={(page) => edit(choosePage(ex, fn.index, page, project.path))}
            onParamsUpdate={(params) => onParams(ex, fn, params)}
          />
        ))}
      </div>
      {error && (
        <MessageBar type="error" onDismiss={() => setError("")}>
          {error}
        </MessageBar>
      )}
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
        <Button
          variant={ButtonVariant.primary}
          text="Save Functions"
          disabled={saving || error !== ""}
          dataTestId="save-functions"
          onClick={() => void save()}
        />
      </div>
    </div>
  );
}

/** The dialog in a blocking modal of 90 % of the window. */
export function SaveFunctionsDialog(props: ExtractFunctionDialogProps) {
  return (
    <DialogFrame
      title="Save Steps as Functions"
      onDismiss={props.onDismiss}
      width="90vw"
      height="90vh"
      blocking
      movable={false}
      testId="save-functions-dialog"
    >
      <ExtractFunctionDialog {...props} />
    </DialogFrame>
  );
}

export default SaveFunctionsDialog;
