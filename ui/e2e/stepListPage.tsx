// A page of the end-to-end build that mounts the step list over a real test-case file
// (?project=<dir>&file=<test file>), read and written through kestrion-host.
import "../src/fabricConfig";
import { createRoot } from "react-dom/client";
import { ProjectStepLookup } from "../src/core/page";
import type { Step } from "../src/core/steps";
import { parseTestCase, serializeTestCase } from "../src/core/testCase";
import { KitThemeProvider, registerKitIcons } from "../src/kit";
import { installNativeTransport } from "../src/platform/nativeTransport";
import { ShellFileSystem } from "../src/platform/projectFsAdapter";
import {
  StepListEditor,
  StepListServicesContext,
  projectStepListServices,
} from "../src/workspace/editors/testCase/steps";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __stepList?: { saves: number; written: number; error?: string };
  }
}

async function main() {
  installNativeTransport();
  registerKitIcons();
  const state = { saves: 0, written: 0 } as NonNullable<Window["__stepList"]>;
  const params = new URLSearchParams(location.search);
  const project = params.get("project") ?? "";
  const file = params.get("file") ?? "";
  const fs = new ShellFileSystem();
  const tc = await parseTestCase(await fs.readTextFile(file), {
    testType: "web",
    lookup: new ProjectStepLookup(fs, project),
    filePath: file,
  });
  const services = projectStepListServices(fs, project);
  let writing = Promise.resolve();
  // As an editor host does: the list paints first, the whole file is written after.
  const onSave = (steps: Step[]) => {
    state.saves++;
    writing = writing
      .then(() => new Promise((resolve) => setTimeout(resolve, 0)))
      .then(() => fs.writeTextFile(file, serializeTestCase({ ...tc, steps })))
      .then(
        () => void state.written++,
        (e) => void (state.error = String(e)),
      );
  };
  createRoot(document.getElementById("root") as HTMLElement).render(
    <KitThemeProvider mode="dark">
      <StepListServicesContext.Provider value={services}>
        <div
          data-testid="step-list-page"
          style={{
            height: "100vh",
            display: "flex",
            flexDirection: "column",
            padding: "8px 12px",
            boxSizing: "border-box",
            background: "#1e1e1e",
          }}
        >
          <StepListEditor steps={tc.steps} testType="web" testFile={file} paginate onSave={onSave} />
        </div>
      </StepListServicesContext.Provider>
    </KitThemeProvider>,
  );
  window.__stepList = state;
}

void main().catch((e) => {
  window.__stepList = { saves: 0, written: 0, error: String(e) };
});
