// The page editor for the four page kinds and the "Manage Locators" screen, loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

registerEditor(
  [FileType.PAGE, FileType.COMPONENT, FileType.MOBILE_PAGE, FileType.MOBILE_COMPONENT],
  lazy(() => import("./PageEditor")),
);
registerEditor(
  FileType.MANAGE_LOCATOR,
  lazyEditor(() => import("./ManageLocatorsScreen")),
  { noInput: true },
);
