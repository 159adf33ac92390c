import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

registerEditor(
  [FileType.WEB_TEST_CASE, FileType.API_TEST_CASE, FileType.MOBILE_TEST_CASE],
  lazyEditor(() => import("./TestCaseEditor")),
);
