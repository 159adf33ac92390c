import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";
import { lazyEditor } from "../lazyEditor";

registerEditor(
  [FileType.WEB_TEST_CASE, FileType.API_TEST_CASE, FileType.MOBILE_TEST_CASE],
  lazyEditor(() => import("./TestCaseEditor"), "The test case editor"),
);
