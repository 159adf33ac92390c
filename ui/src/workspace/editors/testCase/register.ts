import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  [FileType.WEB_TEST_CASE, FileType.API_TEST_CASE, FileType.MOBILE_TEST_CASE],
  lazy(() => import("./TestCaseEditor")),
);
