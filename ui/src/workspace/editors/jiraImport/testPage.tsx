// End-to-end builds only: the Jira import editor alone, for the file and project named in the query.
import "../../../fabricConfig";
import { createRoot } from "react-dom/client";
import { FileType } from "../../../core/fileTypes";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { invokeService } from "../../../platform/invoke";
import { installNativeTransport } from "../../../platform/nativeTransport";
import { JiraImportEditor } from "./JiraImportEditor";
import "../../app.css";

installNativeTransport();
registerKitIcons();
const query = new URLSearchParams(location.search);
const file = query.get("file") ?? "";
const project = query.get("project") ?? "";
const errors: string[] = [];
(window as unknown as { __kestrionTest: unknown }).__kestrionTest = { invokeService, fileErrors: errors };
createRoot(document.getElementById("root")!).render(
  <KitThemeProvider mode="dark">
    <div style={{ height: "100vh", overflow: "auto" }}>
      <JiraImportEditor file={{ name: file.split("/").pop() ?? "", path: file, type: FileType.IMPORT_CONFIG }} projectPath={project} onWriteError={(e) => errors.push(e.path)} />
    </div>
  </KitThemeProvider>,
);
