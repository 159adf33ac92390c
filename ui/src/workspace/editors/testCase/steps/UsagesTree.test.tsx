// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileEntry } from "../../../../core/fileTypes";
import { ok } from "../../../../core/result";
import type { Step } from "../../../../core/steps";
import type { UsageFile } from "../../../../core/usages";
import { PROJECT, fixtureProject } from "../../../../core/testing/fixtureProject";
import { registerKitIcons } from "../../../../kit";
import { FileOpenContext, HighlightContext } from "../../../contexts";
import { projectStepListServices, StepListServicesContext } from "./services";
import { StepListEditor } from "./StepListEditor";
import { DeleteWithUsagesDialog, UsagesTree } from "./UsagesTree";

afterEach(cleanup);
registerKitIcons();

const click: Step = {
  key: "click_on_element",
  name: "click",
  index: 3,
  parts: [
    { type: "action", content: "Click on" },
    { type: "element", content: "Login > user" },
  ],
};
const code: Step = {
  key: "code",
  name: "code",
  type: "code",
  index: 7,
  parts: [{ type: "code_block", content: "x;" }],
};
const files: UsageFile[] = [
  { path: `${PROJECT}/test/a.web.tc.vqmx`, relativePath: "test/a.web.tc.vqmx", steps: [click, code] },
  { path: `${PROJECT}/page/Home.page.vqmx`, relativePath: "page/Home.page.vqmx", steps: [click] },
];

describe("usages", { timeout: 30000 }, () => {
  it("shows every file with its count and each step read-only", () => {
    render(<UsagesTree files={files} />);
    expect(screen.getByText("All Usages")).toBeTruthy();
    expect(screen.getByText("test/a.web.tc.vqmx (2 usages)")).toBeTruthy();
    expect(screen.getByText("page/Home.page.vqmx (1 usages)")).toBeTruthy();
    expect(screen.getByTestId("usage-code-step").textContent).toBe("7.  <Code block>");
    expect(screen.queryAllByTestId("step-part-input")).toHaveLength(0);
  });

  it("draws a long list to its end, and starts again for other files", async () => {
    const many = Array.from({ length: 70 }, (_, i) => ({
      path: `${PROJECT}/test/t${i}.web.tc.vqmx`,
      relativePath: `test/t${i}.web.tc.vqmx`,
      steps: [code],
    }));
    const { rerender } = render(<UsagesTree files={many} />);
    await waitFor(() => expect(screen.getAllByTestId("usage-code-step")).toHaveLength(70));
    expect(screen.getByText("test/t69.web.tc.vqmx (1 usages)")).toBeTruthy();
    rerender(<UsagesTree files={files} />);
    await waitFor(() => expect(screen.getAllByTestId("usage-code-step")).toHaveLength(1));
    expect(screen.queryByText("test/t0.web.tc.vqmx (1 usages)")).toBeNull();
  });

  it("deletes at once when nothing uses the object", async () => {
    const onDelete = vi.fn();
    render(
      <DeleteWithUsagesDialog
        name="user"
        findUsages={async () => ok({ displayName: "Login > user", searchText: "{{Login > user}}", files: [] })}
        onDelete={onDelete}
        onDismiss={() => undefined}
      />,
    );
    expect(screen.getByText("Checking usages...")).toBeTruthy();
    await waitFor(() => expect(onDelete).toHaveBeenCalledTimes(1));
  });

  it("asks before deleting a used object", async () => {
    const onDelete = vi.fn();
    render(
      <DeleteWithUsagesDialog
        name="user"
        findUsages={async () => ok({ displayName: "Login > user", searchText: "{{Login > user}}", files })}
        onDelete={onDelete}
        onDismiss={() => undefined}
      />,
    );
    expect(await screen.findByText('Delete "user"')).toBeTruthy();
    expect(screen.getByText('Usages of "user" is found in 2 files')).toBeTruthy();
    expect(onDelete).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Delete Anyways!" }));
    expect(onDelete).toHaveBeenCalledTimes(1);
  });
});

describe("references", { timeout: 30000 }, () => {
  it("Ctrl+click on an element opens its page and highlights it", async () => {
    const { fs } = fixtureProject();
    const opened: FileEntry[] = [];
    const highlights: string[] = [];
    render(
      <StepListServicesContext.Provider value={projectStepListServices(fs, PROJECT)}>
        <FileOpenContext.Provider
          value={{
            setActiveFile: () => undefined,
            onFileOpen: (e) => void opened.push(e),
            onFileClose: () => undefined,
          }}
        >
          <HighlightContext.Provider value={{ highlight: "", setHighlight: (t) => void highlights.push(t) }}>
            <StepListEditor steps={[click]} testType="web" />
          </HighlightContext.Provider>
        </FileOpenContext.Provider>
      </StepListServicesContext.Provider>,
    );
    const element = screen.getAllByTestId("step-part").find((p) => p.dataset.partType === "element") as HTMLElement;
    // Without breadcrumbs only the element's own name shows.
    expect(element.textContent).toBe("user");
    fireEvent.click(element, { ctrlKey: true });
    await waitFor(() => expect(opened.map((e) => e.path)).toEqual([`${PROJECT}/page/Login.page.vqmx`]));
    expect(highlights).toEqual(["user"]);
    expect(screen.queryAllByTestId("step-part-input")).toHaveLength(0);
  });
});
