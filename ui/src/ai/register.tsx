// The AI half of the interface takes over its slots: the feature histories, the API import state
// and its dialog.
import { Suspense, lazy } from "react";
import { fillSlots } from "../workspace/slots";
import ApiImportProvider from "./ApiImportProvider";
import FeatureHistoryProvider from "./FeatureHistoryProvider";
import AiTestGenerationProvider from "./generation/AiTestGenerationProvider";
import LazyFeatureEditor from "./feature/lazyFeatureEditor";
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
  FeatureEditor: LazyFeatureEditor,
  GenerateTestsPanel: lazy(() => import("./feature/GenerateTestsPanel")),
});
