// One function of a list: its frame, the read view or header editor on top, and the body (steps,
// advanced data or the API editor) while expanded.
import type { ListFunction } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { InlineConfirm, MessageBar, useTheme } from "../../../kit";
import { FunctionBody, FunctionOptions } from "./FunctionBody";
import { type FunctionParam, FunctionHeaderEditor } from "./FunctionHeaderEditor";
import { FunctionRow } from "./FunctionRow";
import type { FunctionPanelProps } from "./functionPanelShared";
import { useFunctionPanel } from "./useFunctionPanel";

export {
  FunctionEditModeContext,
  type FunctionPanelProps,
  type FunctionSlots,
  fillFunctionSlots,
  functionHasError,
  functionSlots,
  stepsHaveError,
} from "./functionPanelShared";

export function FunctionPanel(props: FunctionPanelProps) {
  const {
    pageFunction: fn,
    functionKey,
    onFunctionDeleted,
    source,
    functionIndex,
    alwaysExpand,
    disableFeatures = {},
    sourceType,
    testType,
    error,
    renderDelete,
  } = props;
  const palette = useTheme();
  const panel = useFunctionPanel(props);
  const { expanded, setExpanded, setEditMode, draft, editHeader, confirmDelete, setConfirmDelete } = panel;
  const { checkingUsages, setCheckingUsages, ref, editing, highlighted, inError, done, mobileModeChange } = panel;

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
          options={<FunctionOptions props={props} panel={panel} />}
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
      {expanded && <FunctionBody props={props} panel={panel} />}
    </div>
  );
}
