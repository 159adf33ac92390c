// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FileType } from "../../../core/fileTypes";
import type { PageElement } from "../../../core/page";
import { type Result, ok } from "../../../core/result";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import type { UsageFile, Usages } from "../../../core/usages";
import { KitThemeProvider, registerKitIcons } from "../../../kit";
import { FileErrorContext } from "../../contexts";
import { MoveElementPanel } from "./MoveElementPanel";
import { PageEditorContext, pageEditorServices } from "./pageServices";
import { RenameElementDialog } from "./RenameElementDialog";

afterEach(cleanup);
configure({ asyncUtilTimeout: 8000 });
registerKitIcons();
// jsdom has no CSS.escape; the suggestion callout targets its input by id.
globalThis.CSS ??= { escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c) } as unknown as typeof CSS;

const LOGIN = `${PROJECT}/page/Login.page.vqmx`;
const HOME = `${PROJECT}/page/Home.page.vqmx`;
const login = { name: "Login.page.vqmx", path: LOGIN, type: FileType.PAGE };

function mount(node: ReactNode, usages: () => Promise<Result<Usages>>, files: Record<string, string> = {}) {
  const p = fixtureProject(files);
  const services = { ...pageEditorServices(p.pfs, PROJECT, login, "web", []), findElementUsages: usages };
  const fileErrors: unknown[] = [];
  render(
    <KitThemeProvider mode="dark">
      <FileErrorContext.Provider value={{ fileError: undefined, setFileError: (e) => fileErrors.push(e) }}>
        <PageEditorContext.Provider value={services}>{node}</PageEditorContext.Provider>
      </FileErrorContext.Provider>
    </KitThemeProvider>,
  );
  return { ...p, fileErrors };
}

const usageFile = (path: string): UsageFile => ({ path, relativePath: path.slice(PROJECT.length + 1), steps: [] });
const found = (files: UsageFile[]) => async () => ok({ displayName: "Login > user", searchText: "", files });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("RenameElementDialog", () => {
  it("is disabled while checking and names its button after the usages", async () => {
    let answer: (r: Result<Usages>) => void = () => undefined;
    const pending = new Promise<Result<Usages>>((r) => (answer = r));
    mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={() => ({ duplicate: false })}
        onRename={() => undefined}
        onDismiss={() => undefined}
      />,
      () => pending,
    );
    expect(screen.getByText('Rename Element "user"')).toBeTruthy();
    expect(screen.getByText("Checking element usages...")).toBeTruthy();
    expect(button("Rename Element").disabled).toBe(true);
    await act(async () =>
      answer(ok({ displayName: "", searchText: "", files: [usageFile(`${PROJECT}/test/a.web.tc.vqmx`)] })),
    );
    expect(screen.getByText('Usages of the element "Login > user" is found in 1 files')).toBeTruthy();
    expect(button("Update Usages and Rename Element").disabled).toBe(false);
    expect(screen.getByText("Element usage within page functions will be updated automatically")).toBeTruthy();
  });

  it.each([
    ["", "Not a vaid name"],
    ["1abc", "Element name should start with alphabets OR _"],
    ["password", "Element with name password already exists"],
  ])("refuses %j with %s and renames nothing", async (name, message) => {
    const onRename = vi.fn();
    mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={(n) =>
          n === "password"
            ? { duplicate: true, reason: "Element with name password already exists" }
            : { duplicate: false }
        }
        onRename={onRename}
        onDismiss={() => undefined}
      />,
      found([]),
    );
    await screen.findByText('No usage of the element "Login > user" is found');
    fireEvent.change(screen.getByPlaceholderText("Enter element name"), { target: { value: name } });
    fireEvent.click(button("Rename Element"));
    await screen.findByText(message);
    expect(onRename).not.toHaveBeenCalled();
    // The error disables the button until the name changes.
    expect(button("Rename Element").disabled).toBe(true);
  });

  it("gives a duplicate without a reason the generic text", async () => {
    mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={() => ({ duplicate: true })}
        onRename={() => undefined}
        onDismiss={() => undefined}
      />,
      found([]),
    );
    await screen.findByText('No usage of the element "Login > user" is found');
    fireEvent.change(screen.getByPlaceholderText("Enter element name"), { target: { value: "login" } });
    fireEvent.click(button("Rename Element"));
    await screen.findByText("Error checking duplicates!");
  });

  it("rewrites the tests before the element takes the new name", async () => {
    const test = `${PROJECT}/test/a.web.tc.vqmx`;
    const order: string[] = [];
    const { fs } = mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={() => ({ duplicate: false })}
        onRename={() => {
          order.push(fs.text(test)?.includes("{{Login > login}}") ? "tests first" : "element first");
        }}
        onDismiss={() => order.push("closed")}
      />,
      found([usageFile(test)]),
      { [test]: ">>summary: \n\n--Click on-- {{Login > user}} \n" },
    );
    await screen.findByText('Usages of the element "Login > user" is found in 1 files');
    fireEvent.change(screen.getByPlaceholderText("Enter element name"), { target: { value: "login" } });
    fireEvent.click(button("Update Usages and Rename Element"));
    await waitFor(() => expect(order).toEqual(["tests first", "closed"]));
  });
});

describe("RenameElementDialog over the project's files", () => {
  const test = `${PROJECT}/test/a.web.tc.vqmx`;
  const files = {
    [test]: ">>summary: \n\n--Click on-- {{Login > user}} \n--Click on-- {{Login > username}} \n",
    [HOME]: ">>summary: \n\n\n\n^^open()\n\t--Click on-- {{Login > user}} \n\n^^\n",
    [LOGIN]: ">>summary: \n\n==user;CSS;#user;;[];[];[];;==\n",
  };
  const usages = found([usageFile(test), usageFile(HOME), usageFile(LOGIN)]);
  const renameTo = async (name: string) => {
    await screen.findByText('Usages of the element "Login > user" is found in 3 files');
    fireEvent.change(screen.getByPlaceholderText("Enter element name"), { target: { value: name } });
    fireEvent.click(button("Update Usages and Rename Element"));
  };

  it("rewrites tests and other pages' functions, leaving the own page to the editor", async () => {
    const onRename = vi.fn();
    const { fs } = mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={() => ({ duplicate: false })}
        onRename={onRename}
        onDismiss={() => undefined}
      />,
      usages,
      files,
    );
    await renameTo("email");
    await waitFor(() => expect(onRename).toHaveBeenCalledWith("email"));
    expect(fs.text(test)).toBe(files[test].replace("{{Login > user}}", "{{Login > email}}"));
    expect(fs.text(HOME)).toBe(files[HOME].replace("{{Login > user}}", "{{Login > email}}"));
    expect(fs.text(LOGIN)).toBe(files[LOGIN]);
  });

  it("renames nothing when one file cannot be written and puts the others back", async () => {
    const onRename = vi.fn();
    const { fs, fileErrors } = mount(
      <RenameElementDialog
        name="user"
        checkDuplicate={() => ({ duplicate: false })}
        onRename={onRename}
        onDismiss={() => undefined}
      />,
      usages,
      files,
    );
    fs.failWrites.set(HOME, "read-only");
    await renameTo("email");
    await screen.findByText("Failed to update element usages in page/Home.page.vqmx");
    expect(fs.text(test)).toBe(files[test]);
    expect(fs.text(HOME)).toBe(files[HOME]);
    expect(onRename).not.toHaveBeenCalled();
    expect(fileErrors).toEqual([{ errorCode: "UNKNOWN", filePath: HOME }]);
  });
});

describe("MoveElementPanel", () => {
  const files = {
    [HOME]: ">>summary: \n\n==user;CSS;#other;;[];[];[];;==\n==submit;CSS;#user;;[];[];[];;==\n",
  };
  const pick = async () => {
    const input = await screen.findByPlaceholderText("Choose a page / component");
    fireEvent.focus(input);
    fireEvent.mouseDown(await screen.findByText("Home"));
  };

  it.each([
    [{ name: "user", locatorType: "CSS", locator: "#x" }, "name"],
    [{ name: "email", locatorType: "CSS", locator: "#user" }, "locator"],
  ])("offers copy and merge when the destination holds %j (clash by %s)", async (element, clash) => {
    const onMoved = vi.fn();
    mount(
      <MoveElementPanel element={element as PageElement} onMoved={onMoved} onDismiss={() => undefined} />,
      found([]),
      files,
    );
    expect(screen.getByText(`Move Element "${element.name}"`)).toBeTruthy();
    await screen.findByText(`No usage of the element "Login > ${element.name}" is found`);
    await pick();
    await waitFor(() => expect(button("Move Element").disabled).toBe(false));
    fireEvent.click(button("Move Element"));
    await screen.findByText(`Element with same ${clash} is already present in the target page!!`);
    expect(screen.getByRole("button", { name: "Make a copy" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Merge with existing element" })).toBeTruthy();
    expect(onMoved).not.toHaveBeenCalled();
  });

  it("names the usages and moves without a clash", async () => {
    const onMoved = vi.fn();
    const test = `${PROJECT}/test/a.web.tc.vqmx`;
    const { fs } = mount(
      <MoveElementPanel
        element={{ name: "email", locatorType: "CSS", locator: "#mail" }}
        onMoved={onMoved}
        onDismiss={() => undefined}
      />,
      async () => ok({ displayName: "", searchText: "", files: [usageFile(test), { ...usageFile(LOGIN), steps: [] }] }),
      { ...files, [test]: ">>summary: \n\n--Click on-- {{Login > email}} \n" },
    );
    await screen.findByText(
      'Usages of the element "Login > email" is found in 1 files and will be updated automatically on moving the element.',
    );
    const own = await screen.findByText(/in the functions in this page file need to be updated/);
    expect(own.textContent).toBe(
      'Usages of the element "Login > email" in the functions in this page file need to be updated or the functions need to be moved manually after moving the element.',
    );
    await pick();
    await waitFor(() => expect(button("Update Usages and Move Element").disabled).toBe(false));
    fireEvent.click(button("Update Usages and Move Element"));
    await waitFor(() => expect(onMoved).toHaveBeenCalled());
    expect(fs.text(HOME)).toContain("==email;CSS;#mail;");
    expect(fs.text(test)).toContain("{{Home > email}}");
  });
});
