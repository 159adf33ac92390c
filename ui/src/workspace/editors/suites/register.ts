// The suite editor, loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.TEST_SUITE,
  lazy(() => import("./SuiteEditor")),
);
