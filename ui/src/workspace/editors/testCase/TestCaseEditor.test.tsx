// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FileError, FileErrorKind } from "../../../core/fileErrors";
import type { FileEntry } from "../../../core/fileTypes";
import { FileType } from "../../../core/fileTypes";
import { PreferenceStore, type UserPreferences, defaultUserPreferences } from "../../../core/preferences";
import { type ProjectConfig, emptyProjectConfig } from "../../../core/project";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import {
  FileErrorContext,
  type FileErrorRecord,
  ProjectContext,
  ProjectFsContext,
  UserPreferenceContext,
} from "../../contexts";
import { DetailedStepsEditor } from "./DetailedStepsEditor";
import { EnvironmentUrlPicker } from "./EnvironmentUrlPicker";
import TestCaseEditor from "./TestCaseEditor";

const watching = vi.hoisted(() => ({ paths: [] as string[] }));
vi.mock("../../../platform/fileWatch", () => ({
  watch: async (path: string) => {
    watching.paths.push(path);
    return async () => {};
  },
}));

afterEach(cleanup);
registerKitIcons();
// A loaded machine takes seconds for the first lazy loads and writes.
configure({ asyncUtilTimeout: 15000 });
(globalThis as { CSS?: { escape(s: string): string } }).CSS ??= {
  escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c),
};

const TEST = `${PROJECT}/test/login.web.tc.vqmx`;
const entry: FileEntry = { name: "login.web.tc.vqmx", path: TEST, type: FileType.WEB_TEST_CASE };
const META = (summary = "") =>
  [
    ">>testDataType: ",
    `>>summary: ${summary}`,
    ">>tags: ",
    ">>feature: ",
    ">>ticketUrl: ",
    ">>testCaseId: ",
    ">>importSource: ",
    ">>priority: ",
    ">>aiRequestId: ",
    "",
  ].join("\n");
const DETAILED = "\n^^detailed_steps\nOpen the shop --> The shop shows\n^^\n";

function mount(
  text: string | undefined,
  {
    project = {},
    prefs = {},
    files = {},
    fx = fixtureProject({ ...(text === undefined ? {} : { [TEST]: text }), ...files }),
  }: {
    project?: Partial<ProjectConfig>;
    prefs?: Partial<UserPreferences>;
    files?: Record<string, string>;
    fx?: ReturnType<typeof fixtureProject>;
  } = {},
) {
  const written: UserPreferences[] = [];
  const errors: (FileErrorRecord | undefined)[] = [];
  function Providers() {
    const [pref, setPref] = useState<UserPreferences>({ ...defaultUserPreferences(), ...prefs });
    return (
      <KitThemeProvider mode="dark">
        <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT, ...project }}>
          <UserPreferenceContext.Provider
            value={{
              userPreference: pref,
              updateUserPreference: async (r) => {
                const rec = typeof r === "function" ? r(pref) : r;
                written.push(rec);
                setPref(rec);
              },
            }}
          >
            <FileErrorContext.Provider value={{ fileError: undefined, setFileError: (e) => errors.push(e) }}>
              <ProjectFsContext.Provider value={fx.pfs}>
                <TestCaseEditor file={entry} />
              </ProjectFsContext.Provider>
            </FileErrorContext.Provider>
          </UserPreferenceContext.Provider>
        </ProjectContext.Provider>
      </KitThemeProvider>
    );
  }
  const { unmount } = render(<Providers />);
  return { ...fx, written, errors, unmount, disk: () => fx.fs.text(TEST) };
}

const tabs = () => screen.getAllByRole("tab").map((t) => t.textContent?.trim());
const selectedTab = () =>
  screen
    .getAllByRole("tab")
    .find((t) => t.getAttribute("aria-selected") === "true")
    ?.textContent?.trim();

describe("TestCaseEditor tabs", { timeout: 30000 }, () => {
  it("opens on the stored tab", async () => {
    mount(META() + "\n\n--Reload page-- \n\n", { prefs: { tabPreferences: { [TEST]: "test_data" } } });
    await screen.findByTestId("test-details");
    expect(tabs()).toEqual(["Detailed steps", "Test Data", "Automation"]);
    expect(selectedTab()).toBe("Test Data");
  });

  it("opens on the automation by default, and stores a clicked tab", async () => {
    const { written } = mount(META() + "\n\n--Reload page-- \n\n");
    await screen.findByTestId("step-list");
    expect(selectedTab()).toBe("Automation");
    fireEvent.click(screen.getByRole("tab", { name: "Detailed steps" }));
    await screen.findByTestId("detailed-steps-editor");
    expect(written.at(-1)?.tabPreferences?.[TEST]).toBe("detailed_steps");
  });

  it("has no automation tab in agent mode and opens on the detailed steps", async () => {
    mount(META() + DETAILED + "\n", { project: { mode: "agent" }, prefs: { tabPreferences: { [TEST]: "steps" } } });
    await screen.findByTestId("detailed-steps-editor");
    expect(tabs()).toEqual(["Detailed steps", "Test Data"]);
    // Detailed steps are what an agent project runs.
    expect(screen.queryByTestId("run-hint")).toBeNull();
  });

  it("opens detailed steps without automation on their tab even when automation was stored", async () => {
    const { written } = mount(META() + DETAILED + "\n", { prefs: { tabPreferences: { [TEST]: "steps" } } });
    await screen.findByTestId("detailed-steps-editor");
    expect(selectedTab()).toBe("Detailed steps");
    expect(written.at(-1)?.tabPreferences?.[TEST]).toBe("detailed_steps");
    expect(screen.getByTestId("run-hint").textContent).toBe("(Automation not present)");
  });

  it("watches the file once and marks the stored breakpoints", async () => {
    watching.paths = [];
    const marks = new PreferenceStore(fixtureProject().pfs).breakpointFile(TEST);
    mount(META() + "\n\n--Reload page-- \n--Go back-- \n\n", { files: { [marks]: "[2]" } });
    await waitFor(() => expect(screen.getAllByRole("button", { name: /breakpoint/ })).toHaveLength(2));
    expect(screen.getAllByRole("button", { name: /breakpoint/ }).map((b) => b.getAttribute("aria-label"))).toEqual([
      "Add breakpoint",
      "Remove breakpoint",
    ]);
    expect(watching.paths).toEqual([TEST]);
  });

  it("opened again, reads the pages its steps use beside the test, and follows the steps when they change", async () => {
    const LOGIN = `${PROJECT}/page/Login.page.vqmx`;
    const fx = fixtureProject({ [TEST]: META() + "\n\n--Input value-- [[ann]] --in-- {{Login > user}} \n\n" });
    const read = fx.fs.readTextFile.bind(fx.fs);
    const started: string[] = [];
    let hold: (() => void) | undefined;
    fx.fs.readTextFile = async (path: string) => {
      started.push(path);
      if (path === TEST && hold === undefined) await new Promise<void>((r) => (hold = r));
      return read(path);
    };
    // The files whose reads started while the test's own read was out.
    const open = async () => {
      started.length = 0;
      hold = undefined;
      const view = mount(undefined, { fx });
      await waitFor(() => expect(hold).toBeDefined());
      const beside = [...started];
      act(() => hold?.());
      await screen.findByTestId("step-list");
      view.unmount();
      return beside;
    };
    // Only a test read before says which pages it needs.
    expect(await open()).not.toContain(LOGIN);
    expect(started).toContain(LOGIN);
    expect(await open()).toContain(LOGIN);
    // The steps now use another page: it is looked up after the test, as on a first read.
    const CART = `${PROJECT}/page/Shop/Cart.mpage.vqmx`;
    await fx.fs.writeTextFile(TEST, META() + "\n\n--Click on-- {{Shop > Cart > buy}} \n\n");
    expect(await open()).not.toContain(CART);
    expect(started).toContain(CART);
    // And the page it no longer uses is no longer read beside it.
    const after = await open();
    expect(after).toContain(CART);
    expect(after).not.toContain(LOGIN);
  });

  it("shows the reader's error and writes nothing when the file cannot be read", async () => {
    const { disk } = mount(undefined);
    expect(await screen.findByTestId("editor-read-error")).toBeTruthy();
    expect(screen.queryByTestId("test-details")).toBeNull();
    expect(disk()).toBeUndefined();
  });
});

describe("TestCaseEditor saving", { timeout: 30000 }, () => {
  it("writes the summary on Enter and changes no other byte", async () => {
    const start = META("old") + "\n\n--Reload page-- \n\n";
    const { disk } = mount(start);
    const summary = () => within(screen.getByTestId("summary-input")).getByRole("textbox") as HTMLInputElement;
    // Type only once the read content is in the field, so the load can't replace the typing.
    await waitFor(() => expect(summary().value).toBe("old"));
    const input = summary();
    fireEvent.change(input, { target: { value: "new summary" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(disk()).toBe(start.replace(">>summary: old", ">>summary: new summary")));
  });

  it("puts the content back and reports a failed write", async () => {
    const start = META("old") + "\n\n--Reload page-- \n\n";
    const { fs, errors, disk } = mount(start);
    fs.failWrites.set(TEST, new FileError("Text file busy (os error 26)", FileErrorKind.BUSY));
    const input = within(await screen.findByTestId("summary-input")).getByRole("textbox");
    fireEvent.change(input, { target: { value: "lost?" } });
    fireEvent.blur(input);
    await waitFor(() => expect(errors.at(-1)?.errorCode).toBe("USED_BY_OTHER_PROCESS"));
    expect(disk()).toBe(start);
    await waitFor(() => expect((input as HTMLInputElement).value).toBe("old"));
  });

  it("gives a new mobile test the project's default app before it is written", async () => {
    const path = `${PROJECT}/test/phone.mobile.tc.vqmx`;
    const fx = fixtureProject({
      [path]: ">>summary: \n",
      [`${PROJECT}/environment/mobile-apps.apps.vqmx`]: JSON.stringify({ default: "Shop", apps: [{ name: "Shop" }] }),
    });
    render(
      <KitThemeProvider mode="dark">
        <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
          <ProjectFsContext.Provider value={fx.pfs}>
            <TestCaseEditor file={{ name: "phone.mobile.tc.vqmx", path, type: FileType.MOBILE_TEST_CASE }} />
          </ProjectFsContext.Provider>
        </ProjectContext.Provider>
      </KitThemeProvider>,
    );
    const input = within(await screen.findByTestId("summary-input")).getByRole("textbox");
    fireEvent.change(input, { target: { value: "s" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(fx.fs.text(path)).toContain(">>mobileApp: Shop\n"));
  });
});

describe("DetailedStepsEditor", () => {
  function mountSteps(steps: { action: string; expectedResult?: string }[], readOnly = false) {
    const onSave = vi.fn();
    render(
      <KitThemeProvider mode="dark">
        <DetailedStepsEditor detailedSteps={steps} onSave={onSave} readOnly={readOnly} />
      </KitThemeProvider>,
    );
    return onSave;
  }
  const results = () => screen.getAllByTestId("detailed-expectedResult");

  it.each([
    ["a filled last row", [{ action: "a", expectedResult: "" }], 1],
    ["a blank last row", [{ action: "a" }, { action: "  ", expectedResult: " " }], 0],
  ])("Tab in the last expected result with %s", (_n, steps, calls) => {
    const onSave = mountSteps(steps);
    const last = results().at(-1)!;
    fireEvent.keyDown(last, { key: "Tab" });
    expect(onSave).toHaveBeenCalledTimes(calls);
    if (calls) expect(onSave.mock.calls[0][0]).toEqual([...steps, { action: "", expectedResult: "" }]);
  });

  it("Tab in the last expected result hands over the cell's own text once", () => {
    const onSave = mountSteps([{ action: "a", expectedResult: "" }]);
    const last = results()[0] as HTMLTextAreaElement;
    fireEvent.focus(last);
    fireEvent.change(last, { target: { value: "shown" } });
    // A pasted line the page has put in the cell but React has not seen yet.
    last.value = "shown\nat once";
    fireEvent.keyDown(last, { key: "Tab" });
    fireEvent.blur(last);
    const done = { action: "a", expectedResult: "shown at once" };
    expect(onSave.mock.calls.map((c) => c[0])).toEqual([[done], [done, { action: "", expectedResult: "" }]]);
  });

  it("Tab in another row adds nothing; Enter commits without a line break", () => {
    const onSave = mountSteps([{ action: "a" }, { action: "b" }]);
    fireEvent.keyDown(results()[0], { key: "Tab" });
    expect(onSave).not.toHaveBeenCalled();
    const action = screen.getAllByTestId("detailed-action")[1];
    fireEvent.change(action, { target: { value: "line\none" } });
    fireEvent.keyDown(action, { key: "Enter" });
    expect(onSave.mock.calls[0][0]).toEqual([{ action: "a" }, { action: "line one" }]);
  });

  it("refuses what the file cannot carry", () => {
    const onSave = mountSteps([{ action: "a" }]);
    const action = screen.getByTestId("detailed-action");
    fireEvent.change(action, { target: { value: "go --> there" } });
    fireEvent.blur(action);
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByTestId("detailed-cell-error").getAttribute("data-error")).toContain("-->");
  });

  it("shows a committed cell as the file keeps it, trimmed", () => {
    const onSave = mountSteps([{ action: "a" }]);
    const action = screen.getByTestId("detailed-action") as HTMLTextAreaElement;
    fireEvent.change(action, { target: { value: "  open the page \t" } });
    fireEvent.blur(action);
    expect(onSave.mock.calls[0][0]).toEqual([{ action: "open the page" }]);
    expect(action.value).toBe("open the page");
  });

  it("numbers rows and offers the row menu", async () => {
    const onSave = mountSteps([{ action: "a" }, { action: "b" }]);
    expect(screen.getAllByTestId("detailed-step-row").map((r) => r.textContent?.trim().slice(0, 2))).toEqual([
      "1.",
      "2.",
    ]);
    const menu = async (row: number, item: string) => {
      fireEvent.contextMenu(screen.getAllByTestId("detailed-step-row")[row], { clientX: 5, clientY: 5 });
      fireEvent.click(await screen.findByText(item));
      return onSave.mock.calls.at(-1)![0];
    };
    expect(await menu(1, "Add step above")).toEqual([
      { action: "a" },
      { action: "", expectedResult: "" },
      { action: "b" },
    ]);
    expect(await menu(0, "Add step below")).toEqual([
      { action: "a" },
      { action: "", expectedResult: "" },
      { action: "b" },
    ]);
    expect(await menu(0, "Delete row")).toEqual([{ action: "b" }]);
  });

  it("opens no menu when read-only", () => {
    mountSteps([{ action: "a" }], true);
    fireEvent.contextMenu(screen.getByTestId("detailed-step-row"));
    expect(screen.queryByText("Add step above")).toBeNull();
  });
});

describe("EnvironmentUrlPicker", () => {
  const constants = [
    { name: "urls.SITE", valueFor: async (env: string) => (env === "staging" ? "https://staging.example" : undefined) },
  ];
  function mountPicker(environment?: string) {
    const calls = { url: vi.fn(), error: vi.fn(), noEnv: vi.fn() };
    render(
      <KitThemeProvider mode="dark">
        <UserPreferenceContext.Provider
          value={{ userPreference: { ...defaultUserPreferences(), environment }, updateUserPreference: async () => {} }}
        >
          <EnvironmentUrlPicker
            onUrlChange={calls.url}
            onUrlError={calls.error}
            onNoEnv={calls.noEnv}
            loadConstants={async () => constants}
          />
        </UserPreferenceContext.Provider>
      </KitThemeProvider>,
    );
    return calls;
  }
  const pickSite = async () => {
    const input = screen.getByRole("textbox");
    await act(async () => {
      fireEvent.focus(input);
    });
    fireEvent.mouseDown(await screen.findByText("urls.SITE"));
    return input as HTMLInputElement;
  };

  it("fills the value of the selected environment", async () => {
    const calls = mountPicker("staging");
    const input = await pickSite();
    await waitFor(() => expect(calls.url).toHaveBeenCalledWith("https://staging.example"));
    await waitFor(() => expect(input.value).toBe("https://staging.example"));
  });

  it("asks for an environment when none is selected and leaves the input", async () => {
    const calls = mountPicker(undefined);
    const input = await pickSite();
    await waitFor(() => expect(calls.error).toHaveBeenCalledWith("Select an environment to use the urls.SITE value!"));
    expect(calls.noEnv).toHaveBeenCalled();
    expect(input.value).toBe("");
  });

  it("says when the environment has no value", async () => {
    const calls = mountPicker("prod");
    await pickSite();
    await waitFor(() => expect(calls.error).toHaveBeenCalledWith("urls.SITE is not set for the environment prod"));
    expect(calls.url).not.toHaveBeenCalled();
  });
});
