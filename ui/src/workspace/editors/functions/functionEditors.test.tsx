// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FileType, type ProjectAutomationType } from "../../../core/fileTypes";
import { emptyProjectConfig } from "../../../core/project";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { registerKitIcons } from "../../../kit";
import {
  type ApiFunction,
  newApiFunction,
  parseApiCollectionText,
  serializeApiCollection,
} from "../../../core/apiCollection";
import { readCustomFunctionsFile, serializeCustomFunctions } from "../../../core/customFunctions";
import type { PageFunction } from "../../../core/page";
import type { ProjectFs } from "../../../core/projectFs";
import { type UserPreferences, defaultUserPreferences } from "../../../core/preferences";
import { FileErrorContext, ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../contexts";
import ApiAuthEditor from "../apis/AuthEditor";
import ApiCollectionEditor from "../apis/ApiCollectionEditor";
import CustomFunctionsEditor from "./CustomFunctionsEditor";
import { FunctionPanel } from "./FunctionPanel";
import PageFunctionList from "./PageFunctionList";
import HooksEditor from "./HooksEditor";

afterEach(cleanup);
registerKitIcons();

const FN = `${PROJECT}/custom-functions/functions/shared.fn.vqmx`;
const HOOK = `${PROJECT}/custom-functions/hooks/web.hook.vqmx`;
const API = `${PROJECT}/api/users.api.vqmx`;
const AUTH = `${PROJECT}/api-auth/admin.auth.vqmx`;

const EDITORS: Record<string, { path: string; editor: () => ReactNode }> = {
  "custom functions": {
    path: FN,
    editor: () => <CustomFunctionsEditor file={{ name: "shared.fn.vqmx", path: FN, type: FileType.FUNCTION }} />,
  },
  hooks: {
    path: HOOK,
    editor: () => <HooksEditor file={{ name: "web.hook.vqmx", path: HOOK, type: FileType.HOOKS }} />,
  },
  "API collection": {
    path: API,
    editor: () => <ApiCollectionEditor file={{ name: "users.api.vqmx", path: API, type: FileType.APIS }} />,
  },
  "API authorisation": {
    path: AUTH,
    editor: () => <ApiAuthEditor file={{ name: "admin.auth.vqmx", path: AUTH, type: FileType.API_AUTH }} />,
  },
};

function mount(
  files: Record<string, string>,
  editor: ReactNode,
  fail: { read?: string; write?: string } = {},
  automationTypes: ProjectAutomationType[] = ["web", "api"],
) {
  const project = fixtureProject(files);
  const { fs } = project;
  const read = fs.readTextFile.bind(fs);
  const write = fs.writeTextFile.bind(fs);
  fs.readTextFile = async (p: string) => (p === fail.read ? Promise.reject(new Error("permission denied")) : read(p));
  fs.writeTextFile = async (p: string, text: string) =>
    p === fail.write ? Promise.reject(new Error("disk full")) : write(p, text);
  const setFileError = vi.fn();
  const { unmount } = render(
    <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT, id: "p1", automationTypes }}>
      <ProjectFsContext.Provider value={project.pfs}>
        <FileErrorContext.Provider value={{ fileError: undefined, setFileError }}>{editor}</FileErrorContext.Provider>
      </ProjectFsContext.Provider>
    </ProjectContext.Provider>,
  );
  return { fs, pfs: project.pfs, setFileError, unmount };
}

describe("a file that exists but cannot be read or parsed", { timeout: 30000 }, () => {
  const VALID: Record<string, string> = {
    [FN]: ">>summary: helpers\n",
    [HOOK]: ">>testTypes: web\n>>forAllTests: true",
    [API]: "",
    [AUTH]: "{}",
  };
  it.each(Object.keys(EDITORS))("%s: an unreadable file shows its error and is not written", async (name) => {
    const { path, editor } = EDITORS[name];
    const { fs } = mount({ [path]: VALID[path] }, editor(), { read: path });
    // The message bar draws its text a moment after the bar itself.
    const bar = await screen.findByTestId("editor-read-error");
    await waitFor(() => expect(bar.textContent).toContain("permission denied"));
    expect(fs.text(path)).toBe(VALID[path]);
  });

  it.each([
    ["API collection", "^^getUser(id)\n{}\n^^\n"],
    ["API collection", '^^getUser()\n{"method": \n^^\n'],
    ["API collection", '^^getUser()\n{"method": "GET"}\n'],
    ["API authorisation", '{"authType": "Basic Auth",'],
  ])("%s: %j does not parse, shows its error and stays as it is", async (name, text) => {
    const { path, editor } = EDITORS[name];
    const { fs } = mount({ [path]: text }, editor());
    expect(await screen.findByTestId("editor-read-error")).toBeTruthy();
    expect(fs.text(path)).toBe(text);
  });
});

describe("a failed write restores and reports", { timeout: 30000 }, () => {
  it("a hook added while the disk refuses the write goes away again and the failure is reported", async () => {
    const text = ">>testTypes: web\n>>forAllTests: true";
    const { fs, setFileError } = mount({ [HOOK]: text }, EDITORS.hooks.editor(), { write: HOOK });
    fireEvent.click(await screen.findByText("+ Add beforeAll"));
    await waitFor(() => expect(setFileError).toHaveBeenCalledWith(expect.objectContaining({ filePath: HOOK })));
    await waitFor(() => expect(screen.getByText("+ Add beforeAll")).toBeTruthy());
    expect(fs.text(HOOK)).toBe(text);
  });

  it("a hook added when the disk takes it is written in its place", async () => {
    const { fs } = mount({ [HOOK]: ">>testTypes: web\n>>forAllTests: true" }, EDITORS.hooks.editor());
    fireEvent.click(await screen.findByText("+ Add afterAll"));
    await waitFor(() => expect(fs.text(HOOK)).toBe(">>testTypes: web\n>>forAllTests: true\n^^afterAll()\n\n^^\n"));
    expect(screen.queryByText("+ Add afterAll")).toBeNull();
  });

  it.each([
    ["refuses the write: the kind goes back to None and the failure is reported", true],
    ["takes the write: the starting record of the kind is stored", false],
  ])("choosing Basic Auth while the disk %s", async (_, refuse) => {
    const { fs, setFileError } = mount({ [AUTH]: "{}" }, EDITORS["API authorisation"].editor(), {
      write: refuse ? AUTH : undefined,
    });
    fireEvent.click((await screen.findByTestId("auth-type")).querySelector(".ms-Dropdown") as HTMLElement);
    fireEvent.click(await screen.findByRole("option", { name: "Basic Auth" }));
    if (refuse) {
      await waitFor(() => expect(setFileError).toHaveBeenCalledWith(expect.objectContaining({ filePath: AUTH })));
      await waitFor(() => expect(screen.getByTestId("auth-type").textContent).toContain("None"));
      expect(screen.queryByTestId("auth-password")).toBeNull();
      expect(fs.text(AUTH)).toBe("{}");
    } else {
      await waitFor(() =>
        expect(JSON.parse(fs.text(AUTH) ?? "")).toEqual({ authType: "Basic Auth", userName: "", password: "" }),
      );
      expect(setFileError).not.toHaveBeenCalled();
    }
  });

  it("a hooks file without test types takes the project's and writes nothing on opening", async () => {
    const text = ">>testTypes: \n>>forAllTests: false";
    const { fs } = mount({ [HOOK]: text }, EDITORS.hooks.editor(), {}, ["web", "mobile"]);
    const web = await screen.findByTestId("hooks-type-web");
    expect((web.querySelector("input") as HTMLInputElement).checked).toBe(true);
    expect((screen.getByTestId("hooks-type-mobile").querySelector("input") as HTMLInputElement).checked).toBe(true);
    expect(fs.text(HOOK)).toBe(text);
  });

  it("removing the last test type is refused with its message", async () => {
    const text = ">>testTypes: web\n>>forAllTests: true";
    const { fs } = mount({ [HOOK]: text }, EDITORS.hooks.editor());
    const web = await screen.findByTestId("hooks-type-web");
    fireEvent.click(web.querySelector("input") as HTMLInputElement);
    expect(await screen.findByText("Select at least one test type")).toBeTruthy();
    expect(fs.text(HOOK)).toBe(text);
  });
});

describe("a function with an implementation per system", { timeout: 30000 }, () => {
  const PAGE = `${PROJECT}/page/Login.mpage.vqmx`;
  const fn: PageFunction = {
    name: "login",
    params: [],
    steps: [],
    mobileOs: "android",
    secondary: { name: "login", params: [], steps: [], mobileOs: "ios" },
  };
  const panel = (prefs: UserPreferences, update: (r: unknown, reload: boolean) => Promise<void>) => (
    <UserPreferenceContext.Provider value={{ userPreference: prefs, updateUserPreference: update }}>
      <FunctionPanel
        pageFunction={fn}
        functionKey={`${PAGE}#0`}
        functionIndex={0}
        alwaysExpand
        commitFunction={async () => true}
        currentPagePath={PAGE}
        source="page"
        testType="mobile"
      />
    </UserPreferenceContext.Provider>
  );
  const selected = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true");

  it.each<[string, Record<string, unknown>, string]>([
    ["starts on Android", {}, "Android"],
    ["starts on the stored system", { [`${PAGE}-login`]: "ios" }, "iOS"],
    ["keeps other functions' choices apart", { [`${PAGE}-logout`]: "ios" }, "Android"],
  ])("%s", async (_, tabPreferences, shown) => {
    mount(
      {},
      panel({ ...defaultUserPreferences(), tabPreferences }, async () => undefined),
    );
    await waitFor(() => expect(selected()?.textContent).toContain(shown));
  });

  it("stores the chosen system under the file and the function", async () => {
    let prefs = defaultUserPreferences();
    const update = vi.fn(async (r: unknown) => {
      prefs = typeof r === "function" ? (r as (p: UserPreferences) => UserPreferences)(prefs) : (r as UserPreferences);
    });
    mount({}, panel(prefs, update));
    fireEvent.click(await screen.findByRole("tab", { name: /iOS/ }));
    await waitFor(() => expect(prefs.tabPreferences?.[`${PAGE}-login`]).toBe("ios"));
    expect(selected()?.textContent).toContain("iOS");
  });
});

describe("the functions of a mobile page", { timeout: 30000 }, () => {
  const MPAGE = `${PROJECT}/page/Shop/Cart.mpage.vqmx`;
  const list = (functions: PageFunction[], onSave: (f: PageFunction[]) => void) => (
    <PageFunctionList
      functions={functions}
      filePath={MPAGE}
      onSave={onSave}
      elements={[]}
      source="page"
      availableOs={["android", "ios"]}
    />
  );
  const combined: PageFunction = { name: "buy", params: [], steps: [] };

  it("a common implementation splits into android and an ios copy through the confirm", async () => {
    const onSave = vi.fn((_: PageFunction[]) => true);
    mount({}, list([combined], onSave));
    // A function without steps opens expanded: a click on its header edits it.
    fireEvent.click(await screen.findByText("buy"));
    expect(await screen.findByText("Implementation for OS:")).toBeTruthy();
    fireEvent.click(screen.getByText("Common Implementation"));
    fireEvent.click(await screen.findByRole("option", { name: "OS Specific Implementation" }));
    expect(await screen.findByText("This will split the function implementation for Android and iOS")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    const [saved] = onSave.mock.calls[0][0];
    expect(saved.mobileOs).toBe("android");
    expect(saved.secondary).toEqual(expect.objectContaining({ name: "buy", mobileOs: "ios", steps: [] }));
  });

  it("a web page's functions have no implementation choice", async () => {
    const page = `${PROJECT}/page/Login.page.vqmx`;
    mount(
      {},
      <PageFunctionList functions={[combined]} filePath={page} onSave={() => true} elements={[]} source="page" />,
    );
    // A function without steps opens expanded: a click on its header edits it.
    fireEvent.click(await screen.findByText("buy"));
    expect(await screen.findByPlaceholderText("Function name")).toBeTruthy();
    expect(screen.queryByText("Implementation for OS:")).toBeNull();
  });
});

describe("a new API filled in and closed by Done", { timeout: 30000 }, () => {
  // WebKit gives a pressed button no focus: the click on "Done" comes before any blur.
  const press = (el: HTMLElement) => {
    fireEvent.mouseDown(el);
    fireEvent.mouseUp(el);
    fireEvent.click(el);
  };
  const type = (el: HTMLElement, text: string) => {
    fireEvent.focus(el);
    fireEvent.change(el, { target: { value: text } });
  };

  it("writes no nameless API, then the name and the path typed last", async () => {
    const { fs } = mount({ [API]: "" }, EDITORS["API collection"].editor());
    fireEvent.click(await screen.findByRole("button", { name: "+ Add API" }));
    fireEvent.click(await screen.findByText(/^Path \(optional\)/));
    type(await screen.findByPlaceholderText(/^Path/), "users/7");
    press(screen.getByPlaceholderText("API name"));
    await waitFor(async () => expect(await fs.readTextFile(API)).toBe(""));
    type(screen.getByPlaceholderText("API name"), "getUser");
    press(screen.getByTestId("function-done"));
    await waitFor(async () => expect(await fs.readTextFile(API)).toContain('"path": "users/7"'));
    const text = await fs.readTextFile(API);
    expect(text).toContain("^^getUser()");
    expect(text).not.toContain("^^(");
  });
});

describe("a new API's header kept while its body is written", { timeout: 30000 }, () => {
  it("the name typed first stays through a path written after it, and Done writes both", async () => {
    const { fs } = mount({ [API]: "" }, EDITORS["API collection"].editor());
    fireEvent.click(await screen.findByRole("button", { name: "+ Add API" }));
    const name = await screen.findByPlaceholderText("API name");
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "getUser" } });
    fireEvent.blur(name);
    fireEvent.click(screen.getByText(/^Path \(optional\)/));
    const path = await screen.findByPlaceholderText(/^Path/);
    fireEvent.focus(path);
    fireEvent.change(path, { target: { value: "users/7" } });
    fireEvent.blur(path);
    await waitFor(() => expect(screen.getByText("users/7")).toBeTruthy());
    expect((screen.getByPlaceholderText("API name") as HTMLInputElement).value).toBe("getUser");
    fireEvent.click(screen.getByTestId("function-done"));
    await waitFor(async () => expect(await fs.readTextFile(API)).toContain("^^getUser()"));
    expect(await fs.readTextFile(API)).toContain('"path": "users/7"');
  });
});

describe("an API's header in edit mode when its tab is closed", { timeout: 30000 }, () => {
  it("the name typed and the path are written as Done would", async () => {
    const { fs, unmount } = mount({ [API]: "" }, EDITORS["API collection"].editor());
    fireEvent.click(await screen.findByRole("button", { name: "+ Add API" }));
    fireEvent.click(await screen.findByText(/^Path \(optional\)/));
    const path = await screen.findByPlaceholderText(/^Path/);
    fireEvent.focus(path);
    fireEvent.change(path, { target: { value: "users/7" } });
    fireEvent.blur(path);
    const name = screen.getByPlaceholderText("API name");
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "getUser" } });
    unmount();
    await waitFor(async () => expect(await fs.readTextFile(API)).toContain("^^getUser()"));
    expect(await fs.readTextFile(API)).toContain('"path": "users/7"');
  });
});

describe("one edit changes nothing else in the file", { timeout: 30000 }, () => {
  const api: ApiFunction = {
    ...newApiFunction(),
    name: "getUser",
    comment: "Reads one user",
    params: [{ name: "id", type: "number" }],
    method: "GET",
    baseUrl: "::baseUrl",
    path: "users/${id}",
  };
  const shared: PageFunction = {
    name: "login",
    comment: "Signs in",
    params: [{ name: "user", type: "text" }],
    steps: [],
  };
  // Each kind: its file as written, and what the writer makes of its model with the summary edited.
  const KINDS: Record<string, { text: string; edited: (pfs: ProjectFs, path: string) => Promise<string> }> = {
    "API collection": {
      text: serializeApiCollection({ summary: "Users", apis: [api, { ...api, name: "listUsers", path: "users" }] }),
      edited: async (pfs, path) => {
        const text = await pfs.readText(path);
        const read = parseApiCollectionText(text.success ? text.data : "");
        if (!read.success) throw new Error(read.message);
        return serializeApiCollection({ ...read.data, summary: "Users v2" });
      },
    },
    "custom functions": {
      text: serializeCustomFunctions({ metadata: { summary: "Users" }, functions: [shared] }),
      edited: async (pfs, path) => {
        const read = await readCustomFunctionsFile(
          pfs,
          { name: "shared.fn.vqmx", path, type: FileType.FUNCTION },
          PROJECT,
        );
        if (!read.success) throw new Error(read.error);
        return serializeCustomFunctions({ ...read.data, metadata: { summary: "Users v2" } });
      },
    },
  };
  it.each(Object.keys(KINDS))("%s: the summary typed and left by a press elsewhere", async (kind) => {
    const { path, editor } = EDITORS[kind];
    const { fs, pfs } = mount({ [path]: KINDS[kind].text }, editor());
    const expected = await KINDS[kind].edited(pfs, path);
    const field = await screen.findByPlaceholderText("Enter summary (optional)");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "Users v2" } });
    fireEvent.mouseDown(document.body);
    await waitFor(async () => expect(await fs.readTextFile(path)).toContain("Users v2"));
    expect(await fs.readTextFile(path)).toBe(expected);
  });
});
