// The environment and constants editors, each loaded on first use.
import { lazy } from "react";
import { FileType } from "../../../core/fileTypes";
import { registerEditor } from "../../editorRegistry";

const constants = () => import("./ConstantsEditors");
registerEditor(
  FileType.CONSTANTS,
  lazy(() => constants().then((m) => ({ default: m.ConstantsEditor }))),
);
registerEditor(
  FileType.URL_CONSTANTS,
  lazy(() => constants().then((m) => ({ default: m.UrlConstantsEditor }))),
);
registerEditor(
  FileType.SECRETS,
  lazy(() => constants().then((m) => ({ default: m.SecretsEditor }))),
);
registerEditor(
  FileType.ENVIRONMENT,
  lazy(() => import("./EnvironmentsEditor").then((m) => ({ default: m.EnvironmentsEditor }))),
);
registerEditor(
  FileType.ENV_SCRIPT,
  lazy(() => import("./EnvScriptEditor").then((m) => ({ default: m.EnvScriptEditor }))),
);
