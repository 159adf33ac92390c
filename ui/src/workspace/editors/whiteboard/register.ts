// The whiteboard tab's screen, loaded on first use.
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

registerEditor(
  FileType.WHITE_BOARD,
  lazyEditor(() => import("./Whiteboard")),
  { noInput: true },
);
