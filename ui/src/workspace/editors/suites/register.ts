// The suite editor, loaded on first use.
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.TEST_SUITE,
  lazyEditor(() => import("./SuiteEditor")),
);
