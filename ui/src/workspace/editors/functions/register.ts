// The editors of custom functions, hooks, API collections and saved authorisations, and the
// function list of the page editor's "Functions" tab.
import { Suspense, createElement, lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { Spinner } from "../../../kit";
import { lazyEditor, registerEditor } from "../../editorRegistry";
import { fillSlots } from "../../slots";

const PageFunctionList = lazy(() => import("./PageFunctionList"));
fillSlots({
  FunctionListEditor: (props) =>
    createElement(
      Suspense,
      { fallback: createElement(Spinner, { label: "Loading..." }) },
      createElement(PageFunctionList, props),
    ),
});

registerEditor(
  FileType.FUNCTION,
  lazyEditor(() => import("./CustomFunctionsEditor")),
);
registerEditor(
  FileType.HOOKS,
  lazyEditor(() => import("./HooksEditor")),
);
registerEditor(
  FileType.APIS,
  lazyEditor(() => import("../apis/ApiCollectionEditor")),
);
registerEditor(
  FileType.API_AUTH,
  lazyEditor(() => import("../apis/AuthEditor")),
);
