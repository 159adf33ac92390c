// The database connection and query editors, loaded on first use.
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.DATABASE,
  lazyEditor(() => import("./DbConnectionEditor")),
);
registerEditor(
  FileType.DATABASE_QUERY,
  lazyEditor(() => import("./DbQueryEditor")),
);
