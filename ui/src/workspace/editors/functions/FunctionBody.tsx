// An expanded function's body: the API editor, the advanced data editor, or its steps (one tab per
// system when it has two implementations).
import type { ApiFunction } from "../../../core/apiCollection";
import { advancedTemplateByKey } from "../../../core/catalogue";
import type { PageFunction } from "../../../core/page";
import { Button, ButtonVariant, OsTabs } from "../../../kit";
import { StepListEditor } from "../testCase/steps";
import { AdvancedFunctionDataEditor } from "./AdvancedFunctionDataEditor";
import { type FunctionPanelProps, functionSlots } from "./functionPanelShared";
import type { useFunctionPanel } from "./useFunctionPanel";

export function FunctionBody({
  props,
  panel,
}: {
  props: FunctionPanelProps;
  panel: ReturnType<typeof useFunctionPanel>;
}) {
  const { pageFunction: fn, elements, currentPagePath, source, sourceType, testType, renderApiBody } = props;
  const { disableFeatures = {}, localVars = [] } = props;
  const { latest, commitBody, page, prepare, osTab, setOsTab, saveSteps } = panel;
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
}

export function FunctionOptions({
  props,
  panel,
}: {
  props: FunctionPanelProps;
  panel: ReturnType<typeof useFunctionPanel>;
}) {
  const { pageFunction: fn, currentPagePath, source, onCopy, onFunctionDeleted } = props;
  const { editing, setConfirmDelete } = panel;
  return (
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
}
