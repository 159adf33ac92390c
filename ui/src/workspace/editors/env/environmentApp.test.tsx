// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { type ReactNode, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandsOver } from "../../../core/commands";
import { FileType } from "../../../core/fileTypes";
import { type UserPreferences, defaultUserPreferences } from "../../../core/preferences";
import { emptyProjectConfig } from "../../../core/project";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { CommandsContext, registerKitIcons } from "../../../kit";
import { FileErrorContext, ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../contexts";
import { fillSlots, slots } from "../../slots";
import { EnvScriptEditor } from "./EnvScriptEditor";
import { EnvironmentRow } from "./EnvironmentsEditor";
import { codeText, typeCode } from "../../../kit/codeEditorTesting";

const dialog = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock("../../../platform/dialog", () => ({ open: dialog.open }));

registerKitIcons();
const originalRun = slots.runWithEnvironmentApp;
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  fillSlots({ runWithEnvironmentApp: originalRun });
  dialog.open.mockReset();
});

const URLS = `${PROJECT}/global-data/urls.const.vqmx`;
const SITE = "http://127.0.0.1:4000";
const urlConstants = JSON.stringify([
  { environments: ["default"], isDefault: true, constants: [] },
  { environments: ["local"], isDefault: false, constants: [{ name: "SITE_URL", type: "url", value: SITE }] },
]);

/** The site answers `proxy_request` with `site.up`; `setFileError` and the preference are recorded. */
function harness(files: Record<string, string> = {}, appPaths: Record<string, string> = { local: "/home/me/app" }) {
  const site = { up: false, checks: 0 };
  const project = fixtureProject({ [URLS]: urlConstants, ...files });
  const commands = commandsOver(async (cmd) => {
    if (cmd !== "proxy_request") return null;
    site.checks++;
    return site.up;
  });
  const setFileError = vi.fn();
  const prefs = { current: { ...defaultUserPreferences(), appPaths } as UserPreferences };
  function Providers({ children }: { children: ReactNode }) {
    const [userPreference, setPref] = useState(prefs.current);
    const updateUserPreference = async (r: UserPreferences | ((l: UserPreferences) => UserPreferences)) => {
      prefs.current = typeof r === "function" ? r(prefs.current) : r;
      setPref(prefs.current);
    };
    return (
      <CommandsContext.Provider value={commands}>
        <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
          <ProjectFsContext.Provider value={project.pfs}>
            <UserPreferenceContext.Provider value={{ userPreference, updateUserPreference }}>
              <FileErrorContext.Provider value={{ fileError: undefined, setFileError }}>
                {children}
              </FileErrorContext.Provider>
            </UserPreferenceContext.Provider>
          </ProjectFsContext.Provider>
        </ProjectContext.Provider>
      </CommandsContext.Provider>
    );
  }
  return { site, fs: project.fs, setFileError, prefs, Providers };
}

function mountRow(h: ReturnType<typeof harness>, record = { name: "local", isLocal: true, appScripts: true }) {
  return render(
    <h.Providers>
      <EnvironmentRow
        environment={record}
        isDefault={false}
        checkVersion={0}
        onSetDefault={() => undefined}
        onEdit={() => undefined}
        onRemove={() => undefined}
      />
    </h.Providers>,
  );
}
const status = () => screen.getByTestId("environment-status").textContent;

describe("Start App and Stop App of an environment row", { timeout: 30000 }, () => {
  it("starts the app, then shows the site up and offers Stop App, which stops it", async () => {
    const h = harness();
    const run = vi.fn(async ({ command }: { command: string }) => {
      h.site.up = command === "start-app";
      return { success: true };
    });
    fillSlots({ runWithEnvironmentApp: run });
    mountRow(h);
    fireEvent.click(await screen.findByText("Start App"));
    await screen.findByText("Stop App");
    expect(status()).toBe("UP");
    fireEvent.click(screen.getByText("Stop App"));
    await screen.findByText("Start App");
    expect(status()).toBe("DOWN");
    expect(run.mock.calls.map((c) => c[0])).toEqual([
      { environment: "local", command: "start-app", appPath: "/home/me/app" },
      { environment: "local", command: "stop-app", appPath: "/home/me/app" },
    ]);
    expect(screen.queryByTestId("environment-app-message")).toBeNull();
  });

  it.each([
    [
      "a failure with its text",
      async () => ({ success: false, error: "start script exited with 2" }),
      "start script exited with 2",
    ],
    ["a failure without text", async () => ({ success: false }), "The app script failed."],
    [
      "a slot that throws",
      async () => {
        throw new Error("runner missing");
      },
      "runner missing",
    ],
  ])("%s is shown and the site stays down", async (_name, runner, text) => {
    const h = harness();
    fillSlots({ runWithEnvironmentApp: runner });
    mountRow(h);
    fireEvent.click(await screen.findByText("Start App"));
    expect((await screen.findByTestId("environment-app-message")).textContent).toBe(text);
    expect(status()).toBe("DOWN");
    expect(screen.getByText("Start App").closest("button")?.disabled).toBe(false);
  });

  it("without an app folder asks for one and runs nothing", async () => {
    const h = harness({}, {});
    const run = vi.fn(async () => ({ success: true }));
    fillSlots({ runWithEnvironmentApp: run });
    mountRow(h);
    fireEvent.click(await screen.findByText("Start App"));
    expect((await screen.findByTestId("environment-app-message")).textContent).toBe("Set App path to run scripts!!");
    expect(run).not.toHaveBeenCalled();
  });

  it("a site still down after the ten checks says so", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
    const h = harness();
    fillSlots({ runWithEnvironmentApp: async () => ({ success: true }) });
    mountRow(h);
    fireEvent.click(await screen.findByText("Start App"));
    await screen.findByText("Starting app...");
    await act(() => vi.advanceTimersByTimeAsync(30000));
    expect((await screen.findByTestId("environment-app-message")).textContent).toBe(
      `The app did not come up: the SITE_URL (${SITE}) is still not reachable.`,
    );
    expect(h.site.checks).toBe(11);
  });

  it("a row that goes away stops checking", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
    const h = harness();
    fillSlots({ runWithEnvironmentApp: async () => ({ success: true }) });
    const { unmount } = mountRow(h);
    fireEvent.click(await screen.findByText("Start App"));
    await waitFor(() => expect(h.site.checks).toBe(2));
    unmount();
    await vi.advanceTimersByTimeAsync(30000);
    expect(h.site.checks).toBe(2);
  });

  it("hosted environments and those without scripts have no app button", async () => {
    for (const record of [
      { name: "local", isLocal: false, appScripts: true },
      { name: "local", isLocal: true, appScripts: false },
    ]) {
      mountRow(harness(), record);
      await waitFor(() => expect(status()).toBe("DOWN"));
      expect(screen.queryByText("Start App")).toBeNull();
      cleanup();
    }
  });
});

const SCRIPTS = `${PROJECT}/environment/local`;
function mountScripts(h: ReturnType<typeof harness>) {
  return render(
    <h.Providers>
      <EnvScriptEditor file={{ name: "local", path: "local", type: FileType.ENV_SCRIPT }} />
    </h.Providers>,
  );
}
const area = async () => await screen.findByRole("textbox");

describe("EnvScriptEditor", { timeout: 30000 }, () => {
  beforeEach(() => fillSlots({ runWithEnvironmentApp: async () => ({ success: true }) }));

  it("stores the app folder chosen in the folder dialog", async () => {
    const h = harness({}, {});
    dialog.open.mockResolvedValueOnce(null).mockResolvedValueOnce("/srv/shop");
    mountScripts(h);
    fireEvent.click(await screen.findByText("Set the path of your app"));
    await waitFor(() => expect(dialog.open).toHaveBeenCalledTimes(1));
    expect(dialog.open.mock.calls[0][0]).toMatchObject({ title: "Choose the app directory", directory: true });
    expect(h.prefs.current.appPaths).toEqual({});
    fireEvent.click(screen.getByText("Set the path of your app"));
    await screen.findByText("/srv/shop");
    expect(h.prefs.current.appPaths).toEqual({ local: "/srv/shop" });
    expect(screen.getByText("Change")).toBeTruthy();
  });

  it("edits each script in its own file; tab and platform are kept as tab preferences", async () => {
    const h = harness({ [`${SCRIPTS}/stop.sh`]: "kill $(cat app.pid)\n", [`${SCRIPTS}/start.bat`]: "start app.exe\n" });
    mountScripts(h);
    const start = await area();
    expect(codeText(start)).toBe("");
    typeCode(start, "npm start &\n");
    fireEvent.blur(start);
    await waitFor(() => expect(h.fs.text(`${SCRIPTS}/start.sh`)).toBe("npm start &\n"));

    fireEvent.click(screen.getByTestId("script-tab-stop"));
    await waitFor(async () => expect(codeText(await area())).toBe("kill $(cat app.pid)\n"));
    expect(h.prefs.current.tabPreferences).toEqual({ local: "stop" });
    expect(screen.getByText("Run Stop Script")).toBeTruthy();

    fireEvent.click(screen.getByTestId("script-tab-start"));
    fireEvent.click(screen.getByLabelText("bat"));
    await waitFor(async () => expect(codeText(await area())).toBe("start app.exe\n"));
    expect(h.prefs.current.tabPreferences).toEqual({ local: "start", platform_local: "bat" });
    expect(h.fs.text(`${SCRIPTS}/stop.sh`)).toBe("kill $(cat app.pid)\n");
  });

  it("runs the selected script only after its last edit is on disk", async () => {
    const h = harness();
    const seen: (string | undefined)[] = [];
    fillSlots({
      runWithEnvironmentApp: async ({ command }) => {
        seen.push(`${command}: ${h.fs.text(`${SCRIPTS}/start.sh`)}`);
        h.site.up = true;
        return { success: true };
      },
    });
    mountScripts(h);
    const start = await area();
    typeCode(start, "./serve");
    fireEvent.blur(start);
    fireEvent.click(screen.getByText("Run Start Script"));
    await waitFor(() => expect(status()).toBe("UP"));
    expect(seen).toEqual(["start-app: ./serve"]);
  });

  it("a failed write is reported through the file error", async () => {
    const h = harness();
    h.fs.failWrites.set(`${SCRIPTS}/start.sh`, "EACCES: permission denied");
    mountScripts(h);
    const start = await area();
    typeCode(start, "./serve");
    fireEvent.blur(start);
    await waitFor(() => expect(h.setFileError).toHaveBeenCalled());
    expect(h.setFileError.mock.calls[0][0].filePath).toBe(`${SCRIPTS}/start.sh`);
  });
});
