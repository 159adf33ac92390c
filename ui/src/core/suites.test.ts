import { describe, expect, test } from "vitest";
import { commandsOver } from "./commands";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectFs } from "./projectFs";
import { renameInSuite, renameTestInSuites, testDisplayName } from "./suites";

test.each([
  ["/p/test/Login.web.tc.vqmx", "Login.web"],
  ["/p/test/checkout/Cart.api.tc.vqmx", "checkout > Cart.api"],
])("display name of %s", (path, name) => expect(testDisplayName(path, "/p/test")).toBe(name));

describe("renameInSuite", () => {
  const suite = {
    additionalTests: ["Login.web", "Login.web2", "old > Login.web"],
    groups: [{ name: "g", files: ["Login.web", "checkout > Cart.web", "checkoutX > A.web"] }],
  };
  test.each([
    {
      what: "a test: equal entries only",
      old: "Login.web",
      next: "SignIn.web",
      folder: false,
      extra: ["SignIn.web", "Login.web2", "old > Login.web"],
      group: ["SignIn.web", "checkout > Cart.web", "checkoutX > A.web"],
    },
    {
      what: "a folder: entries below it, not a sibling with the same prefix",
      old: "checkout",
      next: "cart",
      folder: true,
      extra: suite.additionalTests,
      group: ["Login.web", "cart > Cart.web", "checkoutX > A.web"],
    },
    {
      what: "a name with $& stays literal",
      old: "Login.web",
      next: "$&x.web",
      folder: false,
      extra: ["$&x.web", "Login.web2", "old > Login.web"],
      group: ["$&x.web", "checkout > Cart.web", "checkoutX > A.web"],
    },
  ])("$what", ({ old, next, folder, extra, group }) => {
    const out = renameInSuite(suite, old, next, folder);
    expect(out?.additionalTests).toEqual(extra);
    expect(out?.groups?.[0].files).toEqual(group);
  });
  test("nothing to change answers undefined", () =>
    expect(renameInSuite(suite, "Nope.web", "X.web", false)).toBeUndefined());
});

test("renameTestInSuites rewrites the suites that name the test", async () => {
  const fs = new MemoryFileSystem({
    "/p/test-suite/a.suite.vqmx": JSON.stringify({ additionalTests: ["Login.web"], groups: [] }),
    "/p/test-suite/b.suite.vqmx": JSON.stringify({ additionalTests: ["Other.web"] }),
  });
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/app",
    commands: commandsOver(async (cmd, args) =>
      cmd === "search_text_in_files" && (args as { text: string }).text === "Login.web"
        ? ["/p/test-suite/a.suite.vqmx", "/p/test-suite/b.suite.vqmx"]
        : [],
    ),
  });
  const r = await renameTestInSuites(pfs, "/p", "/p/test/Login.web.tc.vqmx", "/p/test/SignIn.web.tc.vqmx", false);
  expect(r).toEqual({ written: ["/p/test-suite/a.suite.vqmx"], failed: [] });
  expect(JSON.parse(await fs.readTextFile("/p/test-suite/a.suite.vqmx")).additionalTests).toEqual(["SignIn.web"]);
  expect(await fs.readTextFile("/p/test-suite/a.suite.vqmx")).toContain('\n    "additionalTests"');
});
