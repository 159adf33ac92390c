// The page editor for the four page kinds and the "Manage Locators" screen, loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  [FileType.PAGE, FileType.COMPONENT, FileType.MOBILE_PAGE, FileType.MOBILE_COMPONENT],
  lazy(() => import("./PageEditor")),
);
registerEditor(
  FileType.MANAGE_LOCATOR,
  lazy(() => import("./ManageLocatorsScreen")),
  { noInput: true },
);
