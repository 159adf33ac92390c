// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { type ReactNode, useState } from "react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { ProjectStepLookup } from "../../../../core/page";
import type { Step } from "../../../../core/steps";
import { parseTestCase } from "../../../../core/testCase";
import { PROJECT, fixtureProject } from "../../../../core/testing/fixtureProject";
import { registerKitIcons } from "../../../../kit";
import { ClipboardContext, type ClipboardEntry } from "../../../contexts";
import { CODE_UPDATE_DELAY_MS } from "./CodeStep";
import { projectStepListServices, StepListServicesContext } from "./services";
import { StepListEditor, type StepListEditorProps } from "./StepListEditor";
import { codeInputIn, codeText, typeCode } from "../../../../kit/codeEditorTesting";

afterEach(cleanup);
registerKitIcons();
// jsdom has no CSS.escape; the suggestion callout anchors on an escaped id.
(globalThis as { CSS?: { escape(s: string): string } }).CSS ??= {
  escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c),
};

const TEST = `${PROJECT}/test/login.web.tc.vqmx`;

async function stepsOf(...lines: string[]): Promise<Step[]> {
  const { fs } = fixtureProject();
  const tc = await parseTestCase(">>summary: \n\n" + lines.join("\n") + "\n", {
    testType: "web",
    lookup: new ProjectStepLookup(fs, PROJECT),
    filePath: TEST,
  });
  return tc.steps;
}

function Harness({ children, clipboard }: { children: ReactNode; clipboard?: ClipboardEntry }) {
  const { fs } = fixtureProject();
  const [clip, setClip] = useState<ClipboardEntry>(clipboard ?? { type: "undefined" });
  return (
    <StepListServicesContext.Provider value={projectStepListServices(fs, PROJECT)}>
      <ClipboardContext.Provider value={{ clipboard: clip, setClipboard: setClip }}>
        {children}
      </ClipboardContext.Provider>
    </StepListServicesContext.Provider>
  );
}

function mount(steps: Step[], extra: Partial<StepListEditorProps> = {}, clipboard?: ClipboardEntry) {
  const onSave = vi.fn<(s: Step[]) => void>();
  const view = render(
    <Harness clipboard={clipboard}>
      <StepListEditor steps={steps} testType="web" testFile={TEST} onSave={onSave} {...extra} />
    </Harness>,
  );
  const last = () => onSave.mock.calls[onSave.mock.calls.length - 1][0];
  return { ...view, onSave, last };
}

const numbers = () => screen.queryAllByTestId("step-number").map((n) => n.textContent);
const keysOf = (steps: Step[]) => steps.map((s) => `${s.key}${s.index ?? "#"}`);

describe("StepListEditor", { timeout: 30000 }, () => {
  it("adds, moves and deletes steps, renumbering each time", async () => {
    const steps = await stepsOf("--Open URL-- [[https://a.b]] ", "#note", "--Reload page-- ", "--Go back-- ");
    const { onSave, last } = mount(steps);
    expect(numbers()).toEqual(["1.", "#", "2.", "3."]);

    fireEvent.click(screen.getAllByRole("button", { name: "Move Down" })[0]);
    expect(keysOf(last())).toEqual(["comment#", "open_url1", "reload_page2", "go_back3"]);
    expect(numbers()).toEqual(["#", "1.", "2.", "3."]);

    fireEvent.click(screen.getByRole("button", { name: "+ Add Step" }));
    expect(keysOf(last())).toEqual(["comment#", "open_url1", "reload_page2", "go_back3", "new4"]);

    // Removing a filled step asks first.
    fireEvent.click(screen.getAllByTestId("step-options")[1]);
    fireEvent.click(await screen.findByText("Remove step"));
    expect(await screen.findByText("Delete can't be un-done!")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(keysOf(last())).toEqual(["comment#", "reload_page1", "go_back2", "new3"]);
    expect(onSave).toHaveBeenCalledTimes(3);
  }, 60000);

  it("a click on a step's value opens its field focused, so typing goes into it", async () => {
    const { last } = mount(await stepsOf("--Open URL-- [[https://a.b]] "));
    const value = screen.getAllByTestId("step-part").find((p) => p.textContent?.includes("https://a.b"));
    fireEvent.click(value as HTMLElement);
    const input = await screen.findByDisplayValue("https://a.b");
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: "https://c.d" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(JSON.stringify(last()[0].parts)).toContain("https://c.d"));
  });

  it("pastes copied steps of the same test type from the footer and from a row", async () => {
    const copied = await stepsOf("--Go forward-- ", "--Reload page-- ");
    const steps = await stepsOf("--Go back-- ");
    const { last } = mount(steps, {}, { type: "steps", data: copied, metadata: { testType: "web" } });
    fireEvent.click(screen.getByRole("button", { name: "+ Paste Copied Step(s)" }));
    expect(keysOf(last())).toEqual(["go_back1", "go_forward2", "reload_page3"]);
    fireEvent.click(screen.getAllByTestId("step-options")[0]);
    fireEvent.click(await screen.findByText("Paste step(s) below"));
    expect(keysOf(last())).toEqual(["go_back1", "go_forward2", "reload_page3", "go_forward4", "reload_page5"]);
  });

  it("offers no paste for steps of another test type", async () => {
    mount(
      await stepsOf("--Go back-- "),
      {},
      { type: "steps", data: await stepsOf("--Go forward-- "), metadata: { testType: "api" } },
    );
    expect(screen.queryByRole("button", { name: "+ Paste Copied Step(s)" })).toBeNull();
  });

  it("adds at the end of a function before its closing return step", async () => {
    const steps = [
      ...(await stepsOf("--Go back-- ")),
      {
        key: "return",
        name: "return",
        returnStep: true,
        index: 2,
        parts: [
          { type: "action", content: "return", readonly: true },
          { type: "text", content: "::x" },
        ],
      },
    ];
    const { last } = mount(steps, { testFile: undefined, currentPage: `${PROJECT}/page/Login.page.vqmx`, fnName: "f" });
    fireEvent.click(screen.getByRole("button", { name: "# Add Comment" }));
    expect(keysOf(last())).toEqual(["go_back1", "comment#", "return2"]);
    fireEvent.click(screen.getByRole("button", { name: ">_ Add Code Block" }));
    expect(keysOf(last())).toEqual(["go_back1", "comment#", "code2", "return3"]);
  });

  it.each([
    ["Enter", (input: HTMLElement) => fireEvent.keyDown(input, { key: "Enter" })],
    ["Escape", (input: HTMLElement) => fireEvent.keyDown(input, { key: "Escape" })],
    ["blur", (input: HTMLElement) => fireEvent.blur(input)],
  ])("commits a typed value on %s", async (_, finish) => {
    const { last } = mount(await stepsOf("--Open URL-- [[]] "));
    const input = screen.getByRole("textbox", { name: "URL" });
    fireEvent.change(input, { target: { value: "https://shop.example" } });
    finish(input);
    expect(last()[0].parts[1].content).toBe("https://shop.example");
    expect(last()[0].error).toBe(false);
  });

  it("keeps a refused value open with its reason", async () => {
    const { onSave } = mount(await stepsOf("--Open URL-- [[]] "));
    const input = screen.getByRole("textbox", { name: "URL" });
    fireEvent.change(input, { target: { value: "shop.example" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByTestId("part-error").textContent).toBe("Url should start with http:// or https://");
    expect(onSave).not.toHaveBeenCalled();
  });

  // The first part of that type, opened for typing.
  const openPart = async (type: string) => {
    const shown = document.querySelector(`[data-testid="step-part"][data-part-type="${type}"]`);
    if (shown) fireEvent.click(shown);
    const input = () => document.querySelector(`[data-testid="step-part-input"][data-part-type="${type}"]`);
    await waitFor(() => expect(input()).toBeTruthy());
    return input() as HTMLInputElement;
  };

  it.each([
    ["#note", "comment", "a\n--Open URL-- [[https://a.example]]", "Comment cannot contain a line break"],
    ["#note", "comment", "--> see KS-12", 'Comment cannot start with "--"'],
    ["#note", "comment", "x = --y", 'Comment cannot contain "=" followed by "--"'],
    ["--Print log-- [[a]] ", "text", "::note::", 'Variable name cannot contain "::"'],
    ["--Print log-- [[a]] ", "text", "ends]", 'Value cannot end with "]"'],
    [
      "__Login > login__ [[a]] [[b]] ",
      "text",
      "a = --b",
      'Value of a function call cannot contain "=" followed by "--"',
    ],
  ])("%j refuses a %s typed as %j, keeping the text", async (line, type, typed, reason) => {
    const { onSave } = mount(await stepsOf(line));
    const input = await openPart(type);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByTestId("part-error").textContent).toBe(reason);
    expect(input.value).toBe(typed);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("shows a value as the file keeps it, trimmed", async () => {
    const { last } = mount(await stepsOf("--Print log-- [[a]] "));
    const input = await openPart("text");
    fireEvent.change(input, { target: { value: "  two words \t" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(last()[0].parts[1].content).toBe("two words");
  });

  it("shows the error bar with the lines in error", async () => {
    mount(await stepsOf("--Open URL-- [[]] ", "--Reload page-- ", ">{\nlet = ;\n}<"));
    // The message bar shows its text after a short delay (screen-reader announcement).
    expect((await screen.findByTestId("step-error-bar")).textContent).toBe("Error in lines: 1, 3");
    expect(screen.getByTestId("code-error").textContent).toBe("Line 1:0 :Unexpected token");
  });

  it.each([
    [20, false],
    [21, true],
  ])("%i steps with paginate use the virtual list: %s", async (count, virtual) => {
    const steps = await stepsOf(...Array.from({ length: count }, () => "--Reload page-- "));
    mount(steps, { paginate: true });
    expect(!!screen.queryByTestId("virtual-step-list")).toBe(virtual);
    if (virtual) expect(screen.queryAllByTestId("step-row").length).toBeLessThan(count);
    else expect(screen.getAllByTestId("step-row")).toHaveLength(count);
  });

  it("shows one empty row for an empty list and takes it as the first step", async () => {
    const { last } = mount([]);
    const input = screen.getByRole("textbox", { name: "Add step" });
    fireEvent.focus(input);
    expect(await screen.findByText("Open URL")).toBeTruthy();
    fireEvent.mouseDown(screen.getByText("Reload page"));
    expect(keysOf(last())).toEqual(["reload_page1"]);
  });

  it("keeps the values of matching leading parts when another template is picked", async () => {
    const { last } = mount(await stepsOf("--Click on-- {{Login > user}} "));
    fireEvent.click(screen.getAllByTestId("step-part")[0]);
    const input = await screen.findByRole("textbox", { name: "Choose action" });
    fireEvent.change(input, { target: { value: "if visible" } });
    fireEvent.mouseDown(await screen.findByText(/if visible/));
    expect(last()[0].key).toBe("click_on_element_if_visible");
    expect(last()[0].parts[1].content).toBe("Login > user");
  });

  it("stores breakpoints of a test", async () => {
    const saved: number[][] = [];
    const { fs } = fixtureProject();
    const services = {
      ...projectStepListServices(fs, PROJECT),
      saveBreakpoints: async (_p: string, s: readonly Step[]) =>
        void saved.push(s.filter((x) => x.breakpoint).map((x) => x.index as number)),
    };
    render(
      <StepListServicesContext.Provider value={services}>
        <StepListEditor steps={await stepsOf("--Go back-- ", "--Reload page-- ")} testType="web" testFile={TEST} />
      </StepListServicesContext.Provider>,
    );
    fireEvent.click(screen.getAllByRole("button", { name: "Add breakpoint" })[1]);
    expect(saved).toEqual([[2]]);
    expect(screen.getByRole("button", { name: "Remove breakpoint" })).toBeTruthy();
  });
});

describe("code step", { timeout: 30000 }, () => {
  // The code editor loads on first use.
  const textarea = async () => (await within(screen.getByTestId("code-step")).findAllByRole("textbox"))[0];

  it("updates the code 2 seconds after the last change", async () => {
    const { onSave, last } = mount(await stepsOf(">{\nlet a = 1;\n}<"));
    const input = await textarea();
    vi.useFakeTimers();
    try {
      typeCode(input, "let a = 2;");
      act(() => void vi.advanceTimersByTime(CODE_UPDATE_DELAY_MS - 100));
      expect(onSave).not.toHaveBeenCalled();
      typeCode(input, "let a = 3;");
      act(() => void vi.advanceTimersByTime(CODE_UPDATE_DELAY_MS));
      expect(onSave).toHaveBeenCalledTimes(1);
      expect(last()[0].parts[0].content).toBe("let a = 3;");
    } finally {
      vi.useRealTimers();
    }
  });

  it("turns a line starting with :: into a call when ':' is typed", async () => {
    const { last } = mount(await stepsOf(">{\nlet a = 1;\n}<"));
    typeCode(await textarea(), "let a = 1;\n::");
    expect(last()[0].parts.map((p) => p.type)).toEqual(["code_block", "custom_function", "code_block"]);
    expect(await screen.findByTestId("nested-step-row")).toBeTruthy();
  });

  it.each([
    ["a test", {}, "const s = `\n}<\n`;", 'A code line cannot be just "}<"'],
    ["a test", {}, ">>summary: x", 'A code line cannot start with ">>"'],
    ["a function", { fnName: "f" }, "let a = 1;\n^^ b", 'A code line in a function cannot start with "^^"'],
    ["a function", { fnName: "f" }, "// <<os:android>>", 'Code in a function cannot contain "<<os:"'],
  ])("in %s refuses %j", async (_, extra, typed, reason) => {
    const { onSave } = mount(await stepsOf(">{\nlet a = 1;\n}<"), extra);
    const input = await textarea();
    typeCode(input, typed);
    fireEvent.blur(input);
    expect(screen.getByTestId("code-format-error").textContent).toBe(reason);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("in a function shows the lines trimmed once left, as the file keeps them", async () => {
    const { last } = mount(await stepsOf(">{\nlet a = 1;\n}<"), { fnName: "f" });
    typeCode(await textarea(), "if (a) {\n    b();\n}");
    fireEvent.blur(await textarea());
    expect(last()[0].parts[0].content).toBe("if (a) {\nb();\n}");
    await waitFor(async () => expect(codeText(await textarea())).toBe("if (a) {\nb();\n}"));
  });

  it("commits pending code when the list goes away", async () => {
    const { onSave, last, unmount } = mount(await stepsOf(">{\nlet a = 1;\n}<"));
    typeCode(await textarea(), "let kept = 1;");
    unmount();
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(last()[0].parts[0].content).toBe("let kept = 1;");
  });

  it("shows a preview in a long list until the block is clicked, then edits it", async () => {
    const steps = await stepsOf(">{\nlet a = 1;\n}<", ...Array.from({ length: 20 }, () => "--Reload page-- "));
    // jsdom lays nothing out: the virtual list needs heights to place rows.
    const spies = [
      vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600),
      vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(30),
    ];
    onTestFinished(() => spies.forEach((s) => s.mockRestore()));
    const { last } = mount(steps, { paginate: true });
    const step = await screen.findByTestId("code-step");
    expect(within(step).getByTestId("code-preview").textContent).toBe("let a = 1;\n");
    expect(codeInputIn(step)).toBeNull();
    fireEvent.mouseDown(within(step).getByTestId("code-preview"), { button: 0 });
    // The editor loads on first use.
    const input = await waitFor(() => {
      const found = codeInputIn(step);
      expect(found).not.toBeNull();
      return found as HTMLElement;
    });
    await waitFor(() => expect(document.activeElement).toBe(input));
    typeCode(input, "let a = 2;");
    fireEvent.blur(input);
    await waitFor(() => expect(last()[0].parts[0].content).toBe("let a = 2;"));
  });

  it("commits on blur", async () => {
    const { last } = mount(await stepsOf(">{\nlet a = 1;\n}<"));
    const input = await textarea();
    typeCode(input, "let b = 1;");
    fireEvent.blur(input);
    await waitFor(() => expect(last()[0].parts[0].content).toBe("let b = 1;"));
  });
});
