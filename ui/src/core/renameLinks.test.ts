import { describe, expect, it } from "vitest";
import { commandsOver } from "./commands";
import {
  featureDisplayName,
  moveFeatureOfTests,
  movedFunctionPath,
  syncFunctionNodesOfPage,
  withFeatureLine,
} from "./renameLinks";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const head = (feature: string, summary = "") =>
  `>>summary: ${summary}\n>>feature: ${feature}\n>>tags: \n\n--Reload page-- \n`;

describe("a feature's tests", () => {
  it.each([
    ["login > checkout", `${PROJECT}/feature/login/checkout.feature.vqmx`],
    ["pay", `${PROJECT}/feature/pay.feature.vqmx`],
  ])("%s", (display, path) => expect(featureDisplayName(path, `${PROJECT}/feature`)).toBe(display));

  it.each([
    ["renames the line", head("pay"), "pay", "cash", head("cash")],
    ["clears it", head("pay"), "pay", "", head("")],
    // The summary names the feature too; only the metadata line changes.
    ["leaves the summary", head("pay", "pay"), "pay", "cash", head("cash", "pay")],
    ["another feature", head("payment"), "pay", "cash", undefined],
    ["no feature line", ">>summary: pay\n\n--Reload page-- \n", "pay", "cash", undefined],
    ["a step that looks like one", ">>summary: \n\n>>feature: pay\n", "pay", "cash", undefined],
  ])("%s", (_n, text, current, next, out) => expect(withFeatureLine(text, current, next)).toBe(out));

  it("rewrites only the tests of the feature", async () => {
    const { fs, pfs } = fixtureProject({
      [`${PROJECT}/test/a.web.tc.vqmx`]: head("pay"),
      [`${PROJECT}/test/b.web.tc.vqmx`]: head("payment", "pay"),
    });
    expect(await moveFeatureOfTests(pfs, PROJECT, "pay", "cash")).toEqual([]);
    expect(await fs.readTextFile(`${PROJECT}/test/a.web.tc.vqmx`)).toBe(head("cash"));
    expect(await fs.readTextFile(`${PROJECT}/test/b.web.tc.vqmx`)).toBe(head("payment", "pay"));
  });
});

describe("flow-graph rows of a page", () => {
  it.each([
    ["Login > login", "Login", "SignIn", "SignIn > login"],
    ["forms > Login > login", "forms > Login", "forms > Entry", "forms > Entry > login"],
    ["LoginX > login", "Login", "SignIn", undefined],
    ["Shop > Login > buy", "Login", "SignIn", undefined],
  ])("%s", (path, from, to, out) => expect(movedFunctionPath(path, from, to)).toBe(out));

  const rows = [
    { id: 4, node_id: "a", label: "login", file_path: "Login > login", status: "1", function_arguments: [] },
    { id: 5, node_id: "b", label: "x", file_path: "Login > $&", status: "1", function_arguments: [] },
  ];
  function port(log: unknown[]) {
    return commandsOver(async (cmd, args) => {
      log.push([cmd, args]);
      return cmd === "find_functions_in_files" ? rows : null;
    });
  }

  it.each([
    [
      "rename",
      `${PROJECT}/page/SignIn.page.vqmx`,
      [
        { fn_id: 4, file_path: "SignIn > login" },
        { fn_id: 5, file_path: "SignIn > $&" },
      ],
    ],
    ["delete", undefined, [4, 5].map((fn_id) => ({ fn_id, status: "0", file_path: "", function_arguments: [] }))],
  ] as const)("%s", async (action, newPath, updates) => {
    const { pfs } = fixtureProject({ [`${PROJECT}/database.db`]: "" });
    const log: unknown[] = [];
    await syncFunctionNodesOfPage(pfs, port(log), PROJECT, `${PROJECT}/page/Login.page.vqmx`, action, newPath);
    expect(log[0]).toEqual(["find_functions_in_files", { projPath: PROJECT, filePath: "Login" }]);
    expect(log.slice(1)).toEqual(updates.map((u) => ["update_fnnodes_by_id", { projPath: PROJECT, updatedParams: u }]));
  });

  it("does nothing without a database", async () => {
    const { pfs } = fixtureProject();
    const log: unknown[] = [];
    await syncFunctionNodesOfPage(pfs, port(log), PROJECT, `${PROJECT}/page/Login.page.vqmx`, "delete");
    expect(log).toEqual([]);
  });
});
