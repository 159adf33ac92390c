// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { FileType } from "../../core/fileTypes";
import { emptyProjectConfig } from "../../core/project";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { ProjectContext, ProjectFsContext } from "../../workspace/contexts";
import RunProfileEditor from "./RunProfileEditor";

afterEach(cleanup);
registerKitIcons();

test("renders", async () => {
  const path = `${PROJECT}/run-profile/n.profile.vqmx`;
  const { pfs } = fixtureProject({ [path]: '{"testType":"web"}' });
  render(
    <KitThemeProvider mode="dark">
      <ProjectFsContext.Provider value={pfs}>
        <ProjectContext.Provider value={{ ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["web", "mobile"] }}>
          <RunProfileEditor file={{ name: "n", path, type: FileType.RUN_PROFILE }} />
        </ProjectContext.Provider>
      </ProjectFsContext.Provider>
    </KitThemeProvider>,
  );
  await screen.findByTestId("browser-matrix");
  expect(screen.getByText("Total profiles configured = 1")).toBeTruthy();
});
