// The whiteboard tab's screen, loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.WHITE_BOARD,
  lazy(() => import("./Whiteboard")),
  { noInput: true },
);
