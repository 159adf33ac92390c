// The editors of custom functions, hooks, API collections and saved authorisations.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.FUNCTION,
  lazy(() => import("./CustomFunctionsEditor")),
);
registerEditor(
  FileType.HOOKS,
  lazy(() => import("./HooksEditor")),
);
registerEditor(
  FileType.APIS,
  lazy(() => import("../apis/ApiCollectionEditor")),
);
registerEditor(
  FileType.API_AUTH,
  lazy(() => import("../apis/AuthEditor")),
);
