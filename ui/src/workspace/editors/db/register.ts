// The database connection and query editors, loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.DATABASE,
  lazy(() => import("./DbConnectionEditor")),
);
registerEditor(
  FileType.DATABASE_QUERY,
  lazy(() => import("./DbQueryEditor")),
);
