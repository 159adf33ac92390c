// One function of a list: its frame, the read view or header editor on top, and the body (steps,
// advanced data or the API editor) while expanded.
import { type ReactNode, createContext, useContext, useEffect, useRef, useState } from "react";
import type { ApiFunction } from "../../../core/apiCollection";
import { advancedTemplateByKey } from "../../../core/catalogue";
import { type FunctionSource, type ListFunction, preparePageFunctionForSave } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { setTabPreference, tabPreferenceOf } from "../../../core/preferences";
import type { Step } from "../../../core/steps";
import {
  Button,
  ButtonVariant,
  Icon,
  InlineConfirm,
  MessageBar,
  OsTabs,
  Text,
  useTheme,
  useChangeEffect,
} from "../../../kit";
import { UserPreferenceContext, useHighlight } from "../../contexts";
import { StepListEditor } from "../testCase/steps";
import { AdvancedFunctionDataEditor } from "./AdvancedFunctionDataEditor";
import { type DisableFeatures, type FunctionParam, FunctionHeaderEditor, headerHasError } from "./FunctionHeaderEditor";

/** Edit flags per function index, offered by each editor of a function list. */
export const FunctionEditModeContext = createContext<{
  editMode: Record<number, boolean>;
  setEditMode: (index: number, on: boolean) => void;
}>({ editMode: {}, setEditMode: () => undefined });

/** Places the dry-run screens fill beside API functions. */
export interface FunctionSlots {
  FunctionRunButton: (props: { filePath: string; fn: ApiFunction; type: "api" }) => ReactNode;
}
export const functionSlots: FunctionSlots = { FunctionRunButton: () => null };
export function fillFunctionSlots(partial: Partial<FunctionSlots>): void {
  Object.assign(functionSlots, partial);
}

export const stepsHaveError = (steps: readonly Step[] | undefined) =>
  (steps ?? []).some((s) => s.error || s.parts?.some((p) => p.type === "error"));
export const functionHasError = (fn: ListFunction) => {
  const page = fn as PageFunction;
  return stepsHaveError(page.steps) || stepsHaveError(page.secondary?.steps);
};

export interface FunctionPanelProps {
  pageFunction: ListFunction;
  functionKey: string;
  /** Stores the function; false when the list refused it. */
  commitFunction: (fn: ListFunction) => Promise<boolean> | boolean;
  onFunctionDeleted?: () => void;
  onCopy?: () => void;
  elements?: string[];
  currentPagePath: string;
  source: FunctionSource;
  functionIndex: number;
  alwaysExpand?: boolean;
  expanded?: boolean;
  onExpandChange?: (on: boolean) => void;
  disableFeatures?: DisableFeatures & { availableOs?: string[] };
  sourceType?: "custom" | "page" | "hook";
  testType: string;
  error?: string;
  /** The API editor of an expanded API function. */
  renderApiBody?: (fn: ApiFunction, onChange: (fn: ApiFunction) => void) => ReactNode;
  /** The usage check before a named function is removed. */
  renderDelete?: (name: string, onDone: (deleted: boolean) => void) => ReactNode;
  localVars?: { name: string; type: string }[];
}

function FunctionRow({
  fn,
  source,
  sourceType,
  expanded,
  onClick,
  onToggle,
  options,
  mobile,
}: {
  fn: ListFunction;
  source: FunctionSource;
  sourceType?: string;
  mobile?: boolean;
  expanded: boolean;
  onClick: () => void;
  onToggle: () => void;
  options: ReactNode;
}) {
  const palette = useTheme();
  const page = fn as PageFunction;
  const [hover, setHover] = useState(false);
  const custom =
    sourceType === "custom" ? (advancedTemplateByKey(page.customType)?.name ?? page.customType ?? "Common") : undefined;
  const rt = source === "page" ? page.returnData?.type : undefined;
  return (
    <div
      data-testid="function-row"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={onClick}
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 8px", cursor: "pointer", minHeight: 30 }}
    >
      <span
        data-testid="function-expand"
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        <Icon name={expanded ? "ChevronDown" : "ChevronRight"} size={12} />
      </span>
      <div style={{ display: "flex", flexDirection: "column", flex: 1, minWidth: 0 }}>
        {fn.comment && (
          <Text variant="small" codeVariant="codeGrey">
            {`# ${fn.comment}`}
          </Text>
        )}
        <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}>
          {custom && (
            <span
              style={{
                fontSize: 11,
                padding: "1px 6px",
                borderRadius: 8,
                background: palette.inputBg,
                color: palette.codeTurquoise,
              }}
            >
              {custom}
            </span>
          )}
          {(mobile || page.mobileOs !== undefined) && (
            <Icon
              name={page.secondary ? "action-split" : "action-join"}
              tooltip={
                page.secondary
                  ? "Individual implementation for Android and iOS"
                  : "Common implementation for both Android and iOS"
              }
            />
          )}
          <Text variant="medium" codeVariant="codeYellow">
            {fn.name || "(unnamed)"}
          </Text>
          <Text variant="medium" codeVariant="codeGrey">
            {"(" + (fn.params ?? []).map((p) => `${p.name}: ${p.type}`).join(", ") + ")"}
          </Text>
          {rt && rt !== "none" && (
            <Text variant="medium" codeVariant="codeBlue">
              {` -> ${rt}`}
            </Text>
          )}
        </div>
      </div>
      <div
        onClick={(e) => e.stopPropagation()}
        style={{ visibility: hover ? "visible" : "hidden", display: "flex", gap: 4 }}
      >
        {options}
      </div>
    </div>
  );
}

export function FunctionPanel(props: FunctionPanelProps) {
  const {
    pageFunction: fn,
    functionKey,
    commitFunction,
    onFunctionDeleted,
    onCopy,
    elements,
    currentPagePath,
    source,
    functionIndex,
    alwaysExpand,
    disableFeatures = {},
    sourceType,
    testType,
    error,
    renderApiBody,
    renderDelete,
    localVars = [],
  } = props;
  const palette = useTheme();
  const { highlight } = useHighlight();
  const { editMode, setEditMode } = useContext(FunctionEditModeContext);
  const [localExpanded, setLocalExpanded] = useState(false);
  const expanded = alwaysExpand || (props.expanded ?? localExpanded);
  const setExpanded = (on: boolean) => (props.onExpandChange ? props.onExpandChange(on) : setLocalExpanded(on));
  const [draft, setDraft] = useState<ListFunction>(fn);
  // The header's edits, written by "Done" over the newest body; a body edit's write brings a new
  // `fn` while the header is still being edited.
  const headerEdits = useRef<Partial<ListFunction>>({});
  const editHeader = (change: Partial<ListFunction>) => {
    headerEdits.current = { ...headerEdits.current, ...change };
    setDraft((d) => ({ ...d, ...change }) as ListFunction);
  };
  // The newest function: the file's, or the body's last edit while its write is on the way.
  const [latest, setLatestState] = useState<ListFunction>(fn);
  const latestRef = useRef(fn);
  const setLatest = (next: ListFunction) => {
    latestRef.current = next;
    setLatestState(next);
  };
  const commitBody = (next: ListFunction) => {
    setLatest(next);
    return commitFunction(next);
  };
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [checkingUsages, setCheckingUsages] = useState(false);
  // The shown system of a function with two implementations is remembered per file and function.
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const osTabKey = `${currentPagePath}-${fn.name}`;
  const storedOsTab = tabPreferenceOf(userPreference, osTabKey);
  const [osTab, setOsTabState] = useState(typeof storedOsTab === "string" ? storedOsTab : "android");
  const setOsTab = (tab: string) => {
    setOsTabState(tab);
    void updateUserPreference((latest) => {
      const rec = structuredClone(latest);
      setTabPreference(rec, osTabKey, tab);
      return rec;
    }, false);
  };
  const ref = useRef<HTMLDivElement>(null);
  const label = source === "api" ? "API" : "Function";
  const editing = expanded && (editMode[functionIndex] === true || fn.name === "");
  // Out of edit mode (Done, or the list changed under the panel) the header holds no edits.
  if (!editing) headerEdits.current = {};
  useChangeEffect(() => {
    setDraft({ ...fn, ...headerEdits.current } as ListFunction);
    setLatest(fn);
  }, [fn]);
  const highlighted = highlight !== "" && highlight === fn.name;
  useEffect(() => {
    if (highlighted) ref.current?.scrollIntoView?.({ block: "center" });
  }, [highlighted]);

  const page = latest as PageFunction;
  const inError = functionHasError(fn);
  const prepare = (f: ListFunction): ListFunction =>
    source === "api"
      ? f
      : preparePageFunctionForSave(f as PageFunction, advancedTemplateByKey((f as PageFunction).customType));

  const done = async () => {
    const next = { ...latestRef.current, ...headerEdits.current } as ListFunction;
    const ok = await commitBody(prepare(next));
    if (ok) {
      headerEdits.current = {};
      setEditMode(functionIndex, headerHasError(next.name, next.params as FunctionParam[], label));
    }
  };

  // The header's edits of a panel that goes away in edit mode (its tab closed) are written as
  // "Done" would, once the header's own fields have handed over their text.
  const leaving = useRef<() => void>(() => undefined);
  leaving.current = () => {
    if (Object.keys(headerEdits.current).length === 0) return;
    const next = { ...latestRef.current, ...headerEdits.current } as ListFunction;
    headerEdits.current = {};
    if (!headerHasError(next.name, next.params as FunctionParam[], label)) void commitFunction(prepare(next));
  };
  useEffect(() => () => queueMicrotask(() => leaving.current()), []);

  const saveSteps = (steps: Step[], secondary: boolean) => {
    const next: PageFunction = secondary
      ? { ...page, secondary: { ...(page.secondary as PageFunction), steps } }
      : { ...page, steps };
    void commitBody(prepare(next));
  };

  const mobileModeChange = (mode: "Combined" | "Individual") => {
    const d = { ...latestRef.current, ...headerEdits.current } as PageFunction;
    const next: PageFunction =
      mode === "Combined"
        ? (() => {
            const { mobileOs: _os, secondary: _s, ...rest } = d;
            return { ...rest, mobileOs: undefined } as PageFunction;
          })()
        : { ...d, mobileOs: "android", secondary: { ...structuredClone(d), mobileOs: "ios", secondary: undefined } };
    if (mode === "Combined") delete next.mobileOs;
    headerEdits.current = {};
    setDraft(next);
    void commitBody(prepare(next));
  };

  const options = (
    <>
      {source === "api" &&
        !editing &&
        functionSlots.FunctionRunButton({ filePath: currentPagePath, fn: fn as ApiFunction, type: "api" })}
      {onCopy && (
        <Button
          variant={ButtonVariant.icon}
          iconProps={{ name: "action-add-file" }}
          tooltip="Copy function"
          ariaLabel="Copy function"
          onClick={onCopy}
        />
      )}
      {onFunctionDeleted && (
        <Button
          variant={ButtonVariant.icon}
          iconProps={{ name: "action-delete" }}
          tooltip="Remove function"
          ariaLabel="Remove function"
          onClick={() => setConfirmDelete(true)}
        />
      )}
    </>
  );

  const body = () => {
    if (source === "api") return renderApiBody?.(latest as ApiFunction, (next) => void commitBody(next));
    const tmpl = sourceType === "custom" ? advancedTemplateByKey(page.customType) : undefined;
    if (tmpl)
      return (
        <AdvancedFunctionDataEditor
          advancedFn={tmpl}
          data={page.advancedData}
          functionParams={page.params}
          onSaveData={(data) => void commitBody(prepare({ ...page, advancedData: data }))}
        />
      );
    const vars = [...page.params.map((p) => ({ name: p.name, type: p.type })), ...localVars];
    const two = page.mobileOs !== undefined && page.secondary !== undefined;
    const showSecondary = two && page.secondary?.mobileOs === osTab;
    const shown = showSecondary ? (page.secondary as PageFunction) : page;
    return (
      <div style={{ padding: "0 8px 8px" }}>
        {two && (
          <div style={{ display: "flex", gap: 8, alignItems: "center", padding: "4px 0" }}>
            <OsTabs currentTab={osTab} setCurrentTab={setOsTab} />
            <Button
              variant={ButtonVariant.action2}
              text="Swap Implementations"
              onClick={() => {
                const sec = page.secondary as PageFunction;
                void commitBody(
                  prepare({ ...page, mobileOs: sec.mobileOs, secondary: { ...sec, mobileOs: page.mobileOs } }),
                );
              }}
            />
          </div>
        )}
        <StepListEditor
          key={showSecondary ? "secondary" : "main"}
          steps={shown.steps}
          testType={testType}
          fileKey={`${currentPagePath}#${fn.name}${showSecondary ? "__secondary" : ""}`}
          onSave={(steps) => saveSteps(steps, showSecondary)}
          showEmptyRow={false}
          localVars={vars}
          showFooterAlways={shown.steps.length === 0}
          elements={elements}
          currentPage={currentPagePath}
          paginate
          mobileAppData={{ os: disableFeatures.availableOs }}
          fnName={showSecondary ? `${fn.name}__secondary` : fn.name}
        />
      </div>
    );
  };

  return (
    <div
      ref={ref}
      data-testid="function-panel"
      data-function-name={fn.name}
      style={{
        border: `1px solid ${inError ? palette.errorRed : highlighted ? palette.codeYellow : palette.lineGrey}`,
        borderRadius: 6,
        background: palette.explorerBg,
        marginBottom: 8,
      }}
    >
      {error && (
        <MessageBar type="error" noBg>
          {error}
        </MessageBar>
      )}
      {editing ? (
        <FunctionHeaderEditor
          functionKey={functionKey}
          name={draft.name}
          comment={draft.comment}
          params={draft.params as FunctionParam[]}
          onNameEdit={(name) => editHeader({ name })}
          onCommentEdit={(comment) => editHeader({ comment })}
          onParamsEdit={(params) => editHeader({ params } as Partial<ListFunction>)}
          limitParamType={source === "api" ? "text" : undefined}
          source={source}
          exitEditMode={() => void done()}
          returnType={(draft as PageFunction).returnData?.type}
          onReturnTypeChange={(type) => editHeader({ returnData: { type } } as Partial<ListFunction>)}
          disableFeatures={disableFeatures}
          mobileOs={
            sourceType === "page" && testType === "mobile" ? ((draft as PageFunction).mobileOs ?? "") : undefined
          }
          mobileOsMode={(draft as PageFunction).secondary ? "Individual" : "Combined"}
          onMobileOsModeChange={mobileModeChange}
        />
      ) : (
        <FunctionRow
          fn={fn}
          source={source}
          sourceType={sourceType}
          expanded={expanded}
          mobile={sourceType === "page" && testType === "mobile"}
          options={options}
          onToggle={() => !alwaysExpand && setExpanded(!expanded)}
          onClick={() => {
            if (!expanded) setExpanded(true);
            else if (!alwaysExpand && !disableFeatures.name) setEditMode(functionIndex, true);
          }}
        />
      )}
      {confirmDelete && (
        <div style={{ padding: "0 8px 6px" }}>
          <InlineConfirm
            message="Delete can't be undone!!"
            actionLabel="Remove Function"
            onDismiss={() => setConfirmDelete(false)}
            onConfirm={() => {
              setConfirmDelete(false);
              if (fn.name && renderDelete) setCheckingUsages(true);
              else onFunctionDeleted?.();
            }}
          />
        </div>
      )}
      {checkingUsages &&
        renderDelete?.(fn.name, (deleted) => {
          setCheckingUsages(false);
          if (deleted) onFunctionDeleted?.();
        })}
      {expanded && body()}
    </div>
  );
}
