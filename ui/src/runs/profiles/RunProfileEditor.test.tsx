// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { FileType } from "../../core/fileTypes";
import { emptyProjectConfig } from "../../core/project";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { ProjectContext, ProjectFsContext } from "../../workspace/contexts";
import RunProfileEditor from "./RunProfileEditor";

afterEach(cleanup);
registerKitIcons();

test("a mobile profile without an allowed OS gets the first allowed one, and saves it with the next edit", async () => {
  const path = `${PROJECT}/run-profile/n.profile.vqmx`;
  const { pfs, fs } = fixtureProject({
    [path]: '{"testType":"mobile","mobileOs":"android","parallelism":1}',
    [`${PROJECT}/project-preferences/mobile-app.preference.vqmx`]: '{"os":["ios"]}',
  });
  render(
    <KitThemeProvider mode="dark">
      <ProjectFsContext.Provider value={pfs}>
        <ProjectContext.Provider
          value={{ ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["mobile"] }}
        >
          <RunProfileEditor file={{ name: "n", path, type: FileType.RUN_PROFILE }} />
        </ProjectContext.Provider>
      </ProjectFsContext.Provider>
    </KitThemeProvider>,
  );
  await screen.findByText("Any available Devices / Simulators");
  expect(await fs.readTextFile(path)).toContain('"android"');
  fireEvent.click(screen.getByTestId("profile-retry").querySelector("button[role=switch]")!);
  await waitFor(async () =>
    expect(JSON.parse(await fs.readTextFile(path))).toMatchObject({ mobileOs: "ios", retryCount: 1 }),
  );
});
