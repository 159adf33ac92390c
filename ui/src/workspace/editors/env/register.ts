// The environment and constants editors, each loaded on first use.
import { FileType } from "../../../core/fileTypes";
import { lazyEditor, registerEditor } from "../../editorRegistry";

const constants = () => import("./ConstantsEditors");
registerEditor(
  FileType.CONSTANTS,
  lazyEditor(() => constants().then((m) => ({ default: m.ConstantsEditor }))),
);
registerEditor(
  FileType.URL_CONSTANTS,
  lazyEditor(() => constants().then((m) => ({ default: m.UrlConstantsEditor }))),
);
registerEditor(
  FileType.SECRETS,
  lazyEditor(() => constants().then((m) => ({ default: m.SecretsEditor }))),
);
registerEditor(
  FileType.ENVIRONMENT,
  lazyEditor(() => import("./EnvironmentsEditor").then((m) => ({ default: m.EnvironmentsEditor }))),
);
registerEditor(
  FileType.ENV_SCRIPT,
  lazyEditor(() => import("./EnvScriptEditor").then((m) => ({ default: m.EnvScriptEditor }))),
);
