// The AI half of the interface takes over its slots: the feature histories, the API import state
// and its dialog.
import { Suspense, lazy } from "react";
import { lazyEditor, fillSlots } from "../workspace";
import ApiImportProvider from "./ApiImportProvider";
import FeatureHistoryProvider from "./FeatureHistoryProvider";
import AiTestGenerationProvider from "./generation/AiTestGenerationProvider";
import "./agent/register";
import "./assistant/register";

const ImageViewerDialog = lazy(() => import("./attachments/ImageViewerDialog"));

fillSlots({
  FeatureHistoryProvider,
  ApiImportProvider,
  ApiImportModal: lazy(() => import("./ApiImport")),
  ImageViewerDialog: (props) => (
    <Suspense fallback={null}>
      <ImageViewerDialog {...props} />
    </Suspense>
  ),
  AiTestGenerationProvider,
  FeatureEditor: lazyEditor(() => import("./feature/FeatureEditor")),
  GenerateTestsPanel: lazy(() => import("./feature/GenerateTestsPanel")),
});
