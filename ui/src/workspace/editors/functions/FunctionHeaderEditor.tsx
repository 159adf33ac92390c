// The editable head of a function: name, comment, parameters, return type and, for mobile page
// functions, the choice between one implementation and one per system.
import { useState } from "react";
import { VariableType } from "../../../core/stepChecks";
import { validateName } from "../../../core/nameCheck";
import {
  Button,
  ButtonVariant,
  ConfirmDialog,
  Dropdown,
  FontType,
  Icon,
  SuggestionInput,
  Text,
  TextInput,
  useChangeEffect,
} from "../../../kit";

export interface FunctionParam {
  name: string;
  type: string;
  /** In extract mode: the value the extracted steps gave, a variable when it starts with "::". */
  value?: string;
}

export interface DisableFeatures {
  name?: boolean;
  params?: boolean;
  returnType?: boolean;
  testType?: boolean;
}

const GENERATED = /^__(function|argument)_/;
const VARIABLE_TYPES = Object.values(VariableType) as string[];

/** A name field: commits on Enter or on leaving; generated names stay red until retyped. */
export function NameInput({
  value,
  placeholder,
  onCommit,
  error,
  required,
  readOnly,
  testId,
}: {
  value: string;
  placeholder: string;
  onCommit: (value: string) => void;
  error?: string;
  required?: boolean;
  readOnly?: boolean;
  testId?: string;
}) {
  const [text, setText] = useState(value);
  const [generated, setGenerated] = useState(GENERATED.test(value));
  // A new, empty name is not an error until the field was left or Enter was pressed.
  const [touched, setTouched] = useState(value !== "");
  useChangeEffect(() => {
    setText(value);
    setGenerated(GENERATED.test(value));
  }, [value]);
  // The field's own text: its last keys may not have been rendered yet.
  const commit = (typed: string) => {
    setTouched(true);
    if (typed !== value) onCommit(typed);
  };
  return (
    <div data-testid={testId} style={{ display: "flex", alignItems: "center", gap: 4 }}>
      <TextInput
        value={text}
        placeHolder={placeholder}
        readOnly={readOnly}
        codeVariant={generated ? "codeRed" : undefined}
        onChange={(v) => {
          setText(v);
          if (generated && !v.startsWith("_")) setGenerated(false);
        }}
        onBlur={commit}
        commitOnEnter
        error={touched || value !== "" ? error : undefined}
      />
      {required && text === "" && <Icon name="Warning" tooltip={`${placeholder} is required`} />}
    </div>
  );
}

export interface FunctionHeaderEditorProps {
  functionKey: string;
  name: string;
  comment?: string;
  params: FunctionParam[];
  onNameEdit: (name: string) => void;
  onCommentEdit: (comment: string) => void;
  onParamsEdit: (params: FunctionParam[]) => void;
  showError?: boolean;
  limitParamType?: string;
  source: "page" | "api";
  exitEditMode?: () => void;
  returnType?: string;
  onReturnTypeChange?: (type: string) => void;
  extractMode?: boolean;
  disableFeatures?: DisableFeatures;
  mobileOs?: string;
  mobileOsMode?: "Combined" | "Individual";
  onMobileOsModeChange?: (mode: "Combined" | "Individual") => void;
}

/** The name rule and then the duplicate rule of each parameter. */
export function paramErrors(params: readonly FunctionParam[]): (string | undefined)[] {
  return params.map((p, i) => {
    const check = validateName(p.name, "Argument");
    if (check.error) return check.reason;
    if (params.some((o, j) => j < i && o.name === p.name)) return `Duplicate argument name ${p.name}`;
    return undefined;
  });
}

export function headerHasError(name: string, params: readonly FunctionParam[], label: string): boolean {
  return validateName(name, label).error || paramErrors(params).some((e) => e !== undefined);
}

function ParamOptions({
  onAdd,
  onAddAbove,
  onRemove,
}: {
  onAdd?: () => void;
  onAddAbove?: () => void;
  onRemove?: () => void;
}) {
  return (
    <div style={{ display: "flex", gap: 2 }}>
      {onAdd && (
        <Button
          variant={ButtonVariant.icon}
          iconProps={{ name: "action-plus" }}
          tooltip="Add argument"
          ariaLabel="Add argument"
          onClick={onAdd}
        />
      )}
      {onAddAbove && (
        <Button
          variant={ButtonVariant.icon}
          iconProps={{ name: "action-arrow-up" }}
          tooltip="Add argument above"
          ariaLabel="Add argument above"
          onClick={onAddAbove}
        />
      )}
      {onRemove && (
        <Button
          variant={ButtonVariant.icon}
          iconProps={{ name: "action-delete" }}
          tooltip="Remove argument"
          ariaLabel="Remove argument"
          onClick={onRemove}
        />
      )}
    </div>
  );
}

type OsMode = "Combined" | "Individual";

/** A mobile page function's choice of one implementation or one per system, confirmed first. */
function MobileOsModePicker({
  mobileOs,
  mode,
  onModeChange,
}: {
  mobileOs?: string;
  mode?: OsMode;
  onModeChange?: (mode: OsMode) => void;
}) {
  const [pendingMode, setPendingMode] = useState<OsMode | undefined>(undefined);
  const other = mobileOs === "android" ? "iOS" : "Android";
  return (
    <>
      {mobileOs !== undefined && onModeChange && (
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Text variant="smallSemiBold">Implementation for OS:</Text>
          <Dropdown
            current={mode === "Individual" ? "Individual" : "Combined"}
            optionValues={[
              { key: "Combined", text: "Common Implementation" },
              { key: "Individual", text: "OS Specific Implementation" },
            ]}
            onOptionChange={(k) => k !== mode && setPendingMode(k as OsMode)}
          />
        </div>
      )}
      {pendingMode && (
        <ConfirmDialog
          message={
            pendingMode === "Combined"
              ? `This will remove the ${other} implementation of the function and have a combiled implementation`
              : "This will split the function implementation for Android and iOS"
          }
          onConfirm={() => {
            onModeChange?.(pendingMode);
            setPendingMode(undefined);
          }}
          onCancel={() => setPendingMode(undefined)}
        />
      )}
    </>
  );
}

/** A parameter: its name, its type unless the list fixes one, and its add and remove buttons. */
function ParamRow({
  param: p,
  error,
  limitParamType,
  extractMode,
  readOnly,
  onChange,
  onAdd,
  onAddAbove,
  onRemove,
}: {
  param: FunctionParam;
  error?: string;
  limitParamType?: string;
  extractMode?: boolean;
  /** The parameters are not to be edited. */
  readOnly?: boolean;
  onChange: (param: FunctionParam) => void;
  onAdd: () => void;
  onAddAbove: () => void;
  onRemove: () => void;
}) {
  const valueIsVariable = (p.value ?? "").startsWith("::");
  return (
    <div data-testid="function-param" style={{ display: "flex", alignItems: "flex-start", gap: 6, paddingLeft: 12 }}>
      <NameInput
        testId="param-name-input"
        value={p.name}
        placeholder="argument"
        required
        readOnly={readOnly}
        onCommit={(v) => onChange({ ...p, name: v })}
        error={error}
      />
      {limitParamType === undefined && (
        <div data-testid="param-type-input" style={{ width: 160 }}>
          {extractMode || readOnly ? (
            <TextInput value={p.type} readOnly />
          ) : (
            <SuggestionInput
              value={p.type}
              placeholder="type"
              suggestions={VARIABLE_TYPES.map((t) => ({ name: t, kind: "value" }))}
              onItemPicked={(t) => t !== undefined && onChange({ ...p, type: t })}
            />
          )}
        </div>
      )}
      {!readOnly && (
        <ParamOptions
          onAdd={extractMode ? undefined : onAdd}
          onAddAbove={extractMode ? undefined : onAddAbove}
          onRemove={!extractMode || !valueIsVariable ? onRemove : undefined}
        />
      )}
    </div>
  );
}

export function FunctionHeaderEditor(props: FunctionHeaderEditorProps) {
  const {
    functionKey,
    name,
    comment,
    params,
    onNameEdit,
    onCommentEdit,
    onParamsEdit,
    showError = true,
    limitParamType,
    source,
    exitEditMode,
    returnType,
    onReturnTypeChange,
    extractMode,
    disableFeatures = {},
    mobileOs,
    mobileOsMode,
    onMobileOsModeChange,
  } = props;
  const label = source === "api" ? "API" : "Function";
  const nameCheck = validateName(name, label);
  const errors = paramErrors(params);
  const newParam = (): FunctionParam => ({ name: `arg${params.length + 1}`, type: limitParamType ?? "text" });
  const setParam = (i: number, p: FunctionParam) => onParamsEdit(params.map((o, j) => (j === i ? p : o)));
  const insert = (at: number) => onParamsEdit([...params.slice(0, at), newParam(), ...params.slice(at)]);
  const remove = (i: number) => onParamsEdit(params.filter((_, j) => j !== i));
  const hasError = nameCheck.error || errors.some((e) => e !== undefined);

  return (
    <div
      data-testid={`function-header-editor-${functionKey}`}
      style={{ display: "flex", flexDirection: "column", gap: 6, padding: "6px 8px" }}
    >
      <MobileOsModePicker mobileOs={mobileOs} mode={mobileOsMode} onModeChange={onMobileOsModeChange} />
      <div style={{ display: "flex", alignItems: "flex-start", gap: 8, flexWrap: "wrap" }}>
        <NameInput
          testId="function-name-input"
          value={name}
          placeholder={source === "api" ? "API name" : "Function name"}
          required
          readOnly={disableFeatures.name}
          onCommit={onNameEdit}
          error={showError && nameCheck.error ? nameCheck.reason : undefined}
        />
        <div data-testid="function-comment-input" style={{ flex: 1, minWidth: 200 }}>
          <TextInput
            value={comment ?? ""}
            fontType={FontType.normal}
            placeHolder="Comment (optional)"
            onChange={onCommentEdit}
          />
        </div>
        {!extractMode && exitEditMode && (
          <Button
            variant={ButtonVariant.primary}
            text="Done"
            disabled={hasError}
            dataTestId="function-done"
            onClick={() => !hasError && exitEditMode()}
          />
        )}
      </div>
      {params.map((p, i) => (
        <ParamRow
          key={i}
          param={p}
          error={showError ? errors[i] : undefined}
          limitParamType={limitParamType}
          extractMode={extractMode}
          readOnly={disableFeatures.params}
          onChange={(next) => setParam(i, next)}
          onAdd={() => insert(i + 1)}
          onAddAbove={() => insert(i)}
          onRemove={() => remove(i)}
        />
      ))}
      {!disableFeatures.params && !extractMode && (
        <div style={{ paddingLeft: 12 }}>
          <Button variant={ButtonVariant.action2} text="+ Add Argument" onClick={() => insert(params.length)} />
        </div>
      )}
      {source === "page" && !disableFeatures.returnType && !extractMode && onReturnTypeChange && (
        <div style={{ display: "flex", alignItems: "center", gap: 8, paddingLeft: 12 }}>
          <Text variant="small" codeVariant="codeGrey">
            Return type (optional):
          </Text>
          <div data-testid="return-type" style={{ width: 180 }}>
            <Dropdown
              current={returnType ?? "none"}
              options={["none", ...VARIABLE_TYPES]}
              onOptionChange={onReturnTypeChange}
            />
          </div>
        </div>
      )}
    </div>
  );
}
