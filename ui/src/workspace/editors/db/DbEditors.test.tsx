// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { commandsOver } from "../../../core/commands";
import { FileType } from "../../../core/fileTypes";
import { emptyProjectConfig } from "../../../core/project";
import { APP_DATA, PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { CommandsContext, registerKitIcons } from "../../../kit";
import { FileErrorContext, ProjectContext, ProjectFsContext } from "../../contexts";
import { fillSlots, slots } from "../../slots";
import DbConnectionEditor from "./DbConnectionEditor";
import DbQueryEditor from "./DbQueryEditor";

registerKitIcons();
const original = { testDbConnection: slots.testDbConnection, runDbQuery: slots.runDbQuery };
afterEach(() => {
  cleanup();
  fillSlots(original);
});

const CONN = `${PROJECT}/db-config/shop/orders.db.vqmx`;
const QUERY = `${PROJECT}/data-store/orders/all.db.query.vqmx`;
const PROFILE = `${PROJECT}/run-profile/default-web.profile.vqmx`;

function mount(files: Record<string, string>, editor: ReactNode) {
  const project = fixtureProject(files);
  render(
    <CommandsContext.Provider value={commandsOver(async () => null)}>
      <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT, id: "p1" }}>
        <ProjectFsContext.Provider value={project.pfs}>
          <FileErrorContext.Provider value={{ fileError: undefined, setFileError: vi.fn() }}>
            {editor}
          </FileErrorContext.Provider>
        </ProjectFsContext.Provider>
      </ProjectContext.Provider>
    </CommandsContext.Provider>,
  );
  return project;
}

const connection = () => <DbConnectionEditor file={{ name: "orders.db.vqmx", path: CONN, type: FileType.DATABASE }} />;

describe("Test Connection", { timeout: 30000 }, () => {
  it.each([
    {
      what: "standard error is shown as the error",
      answer: { stdout: "", stderr: "Access denied for user" },
      text: "Access denied for user",
    },
    {
      what: "no standard error is the success text",
      answer: { stdout: "ok", stderr: "" },
      text: "DB Connection configuration validated successfully!",
    },
  ])("$what", async ({ answer, text }) => {
    const testDb = vi.fn(async () => answer);
    fillSlots({ testDbConnection: testDb });
    const profile = '{"headless": false}';
    const { fs } = mount({ [CONN]: "", [PROFILE]: profile }, connection());
    fireEvent.click(await screen.findByText("Test Connection"));
    await waitFor(() => expect(screen.getByTestId("db-test-outcome").textContent).toContain(text));
    expect(testDb).toHaveBeenCalledWith(
      expect.objectContaining({ connection_type: "mysql", port: "3306" }),
      PROJECT,
      APP_DATA,
      "shop > orders",
    );
    expect(fs.text(PROFILE)).toBe(profile);
    // Opening and testing writes nothing to the connection file.
    expect(fs.text(CONN)).toBe("");
  });

  it("a file that does not parse shows its error and is not written", async () => {
    const { fs } = mount({ [CONN]: "[{" }, connection());
    expect(await screen.findByTestId("editor-read-error")).toBeTruthy();
    expect(fs.text(CONN)).toBe("[{");
  });
});

describe("Execute Query", { timeout: 30000 }, () => {
  const editor = () => (
    <DbQueryEditor file={{ name: "all.db.query.vqmx", path: QUERY, type: FileType.DATABASE_QUERY }} />
  );
  const stored = JSON.stringify({ query: "select * from orders", db_config_group_id: "shop > orders", params: [] });

  it("a two-line output saves the result and its columns", async () => {
    const run = vi.fn(async () => ({ stdout: '2 rows\n["id","total"]\n', stderr: "" }));
    fillSlots({ runDbQuery: run });
    const { fs } = mount({ [QUERY]: stored, [CONN]: "[]" }, editor());
    expect(await screen.findByText("Execute query and save columns.")).toBeTruthy();
    fireEvent.click(screen.getByText("Execute Query to save columns"));
    await waitFor(() => expect(JSON.parse(fs.text(QUERY) ?? "{}").columns).toEqual(["id", "total"]));
    expect(JSON.parse(fs.text(QUERY) ?? "{}").result).toBe("2 rows");
    expect(await screen.findByText("id|total")).toBeTruthy();
    expect(run).toHaveBeenCalledWith(
      expect.objectContaining({ query: "select * from orders" }),
      PROJECT,
      APP_DATA,
      "orders > all",
    );
  });

  it("a one-line output or an error saves nothing", async () => {
    fillSlots({ runDbQuery: async () => ({ stdout: "", stderr: "syntax error near orders" }) });
    const { fs } = mount({ [QUERY]: stored }, editor());
    fireEvent.click(await screen.findByText("Execute Query to save columns"));
    await waitFor(() =>
      expect(screen.getByTestId("db-query-output").textContent).toContain("syntax error near orders"),
    );
    expect(fs.text(QUERY)).toBe(stored);
  });

  it("the hint uses ':' for an oracle connection", async () => {
    const oracle = JSON.stringify([
      { environments: ["default"], is_default: true, id: "orders", config: { connection_type: "oracle" } },
    ]);
    mount({ [QUERY]: stored, [CONN]: oracle }, editor());
    expect(await screen.findByText(/PersonID = :var1/)).toBeTruthy();
  });
});
