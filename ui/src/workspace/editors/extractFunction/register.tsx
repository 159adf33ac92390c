// Fills the step list's extract slot with the lazily loaded dialog.
import { Suspense, lazy } from "react";
import { fillStepSlots } from "../testCase/steps/stepSlots";

const SaveFunctionsDialog = lazy(() => import("./ExtractFunctionDialog"));

fillStepSlots({
  ExtractFunctionDialog: ({ open, steps, rows, testType, onDismiss, onExtracted }) =>
    open ? (
      <Suspense fallback={null}>
        <SaveFunctionsDialog
          steps={steps}
          selectedIndices={rows}
          testType={testType}
          onDismiss={onDismiss}
          onSave={onExtracted}
        />
      </Suspense>
    ) : null,
});
