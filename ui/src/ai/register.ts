// The AI half of the interface takes over its slots: the feature histories, the API import state
// and its dialog.
import { lazy } from "react";
import { fillSlots } from "../workspace/slots";
import ApiImportProvider from "./ApiImportProvider";
import FeatureHistoryProvider from "./FeatureHistoryProvider";
import ImageViewerDialog from "./attachments/ImageViewerDialog";
import AiTestGenerationProvider from "./generation/AiTestGenerationProvider";
import LazyFeatureEditor from "./feature/lazyFeatureEditor";
import "./agent/register";
import "./assistant/register";

fillSlots({
  FeatureHistoryProvider,
  ApiImportProvider,
  ApiImportModal: lazy(() => import("./ApiImport")),
  ImageViewerDialog,
  AiTestGenerationProvider,
  FeatureEditor: LazyFeatureEditor,
  GenerateTestsPanel: lazy(() => import("./feature/GenerateTestsPanel")),
});
