// The automation steps tab: a mobile test's app and systems above its step list.
import type { Step } from "../../../core/steps";
import type { TestCase, TestCaseMetaData } from "../../../core/testCase";
import type { Variable } from "../../../core/stepChecks";
import type { ChangeOutcome } from "../../../core/fileEditing";
import { OsMultiSelect } from "../../../kit";
import { slots } from "../../slots";
import { StepListEditor, StepListServicesContext, type StepListServices } from "./steps";

export function TestCaseSteps({
  tc,
  filePath,
  services,
  saveMetaData,
  saveSteps,
  mobileAppData,
  headerExpanded,
  localVars,
}: {
  tc: TestCase;
  filePath: string;
  services: StepListServices;
  saveMetaData: (m: TestCaseMetaData) => Promise<ChangeOutcome>;
  saveSteps: (steps: Step[]) => void;
  mobileAppData: { app?: string; os?: string[] };
  headerExpanded: boolean;
  localVars: Variable[];
}) {
  const mobile = tc.type === "mobile";
  return (
    <>
      {mobile && (
        <div
          data-testid="mobile-app-row"
          style={{ display: "flex", alignItems: "center", gap: 24, margin: "4px 0 8px" }}
        >
          <slots.MobileAppPicker
            app={tc.metaData.mobileApp}
            onChange={(mobileApp) => void saveMetaData({ ...tc.metaData, mobileApp })}
          />
          <OsMultiSelect
            selected={tc.metaData.mobileOs ?? []}
            hideLabel
            onUpdate={(mobileOs) => void saveMetaData({ ...tc.metaData, mobileOs })}
          />
        </div>
      )}
      <StepListServicesContext.Provider value={services}>
        <StepListEditor
          steps={tc.steps}
          testType={tc.type}
          fileKey={filePath}
          testFile={filePath}
          onSave={saveSteps}
          showEmptyRow={false}
          recorderEnabled
          paginate
          mobileAppData={mobileAppData}
          headerExpanded={headerExpanded}
          localVars={localVars}
        />
      </StepListServicesContext.Provider>
    </>
  );
}
