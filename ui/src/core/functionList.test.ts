import { describe, expect, it } from "vitest";
import { newApiFunction } from "./apiCollection";
import { commandsOver } from "./commands";
import {
  type ListFunction,
  type ReferenceRename,
  addFunction,
  canPasteFunction,
  collapseFunction,
  commitFunction,
  copyName,
  expandFunctionByHand,
  expandNewFunction,
  expandedFunctionNames,
  functionReference,
  isNewFunction,
  pasteFunction,
  preparePageFunctionForSave,
  renameExpandedFunction,
  renameFunctionReferences,
  renameReferencesInSteps,
  renameReferencesInText,
  syncFunctionNodes,
} from "./functionList";
import { MemoryFileSystem } from "./memoryFileSystem";
import type { PageFunction } from "./page";
import type { ProjectSessionPreferences } from "./preferences";
import type { Step } from "./steps";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const fn = (name: string, extra: Partial<PageFunction> = {}): PageFunction => ({
  name,
  params: [],
  steps: [],
  ...extra,
});

describe("function list operations", () => {
  it("refuses a name another function has, and reports a rename", () => {
    const list = [fn("login"), fn("logout")];
    expect(commitFunction(list, 1, fn("login"))).toEqual({ success: false, error: "Duplicate function name" });
    expect(commitFunction(list, 1, fn(" login "))).toEqual({ success: false, error: "Duplicate function name" });
    expect(commitFunction(list, 1, fn("signOut"))).toEqual({
      success: true,
      data: [fn("login"), fn("signOut")],
      renamed: { from: "logout", to: "signOut" },
    });
    const named = commitFunction([fn("")], 0, fn("first"));
    expect(named.success && named.renamed).toBeUndefined();
  });

  it("adds an empty function or the default API with its usage event", () => {
    expect(addFunction([fn("a")], "page", "web")).toEqual({
      list: [fn("a"), fn("")],
      index: 1,
      event: { name: "added_function", properties: { testType: "web" } },
    });
    expect(addFunction([], "api", "api")).toEqual({ list: [newApiFunction()], index: 0, event: { name: "added_api" } });
  });

  it.each([
    ["login", [], "login"],
    ["login", ["login"], "login_copy"],
    ["login", ["login", "login_copy"], "login_copy1"],
    ["login", ["login", "login_copy", "login_copy1"], "login_copy2"],
  ])("copy of %s among %j is %s", (name, taken, expected) => {
    expect(copyName(name, taken)).toBe(expected);
  });

  const PASTES: [string, { type: string; data: unknown }, "page" | "api", boolean][] = [
    ["a page function into pages", { type: "page_fn", data: fn("login") }, "page", true],
    ["a page function into APIs", { type: "page_fn", data: fn("login") }, "api", false],
    ["an API into pages", { type: "api", data: { ...newApiFunction(), name: "x" } }, "page", false],
    ["an API into APIs", { type: "api", data: { ...newApiFunction(), name: "x" } }, "api", true],
    ["a nameless function", { type: "page_fn", data: fn("") }, "page", false],
    ["a custom function into pages", { type: "page_fn", data: fn("add", { customType: "Common" }) }, "page", false],
    ["copied steps", { type: "steps", data: [] }, "page", false],
  ];
  it.each(PASTES)("pasting %s: allowed %s", (_, clipboard, source, allowed) => {
    expect(canPasteFunction(clipboard, source)).toBe(allowed);
    const out = pasteFunction([fn("login")], clipboard, source);
    expect("clear" in out).toBe(!allowed);
    if (!("clear" in out))
      expect(out.list[1].name).toBe(
        clipboard.data && (clipboard.data as PageFunction).name === "login" ? "login_copy" : "x",
      );
  });
});

describe("saving a page function", () => {
  const step = (index: number, key = "print_log"): Step => ({ key, name: key, index, parts: [] });
  const ret = (index: number): Step => ({ key: "return", name: "return", index, parts: [], returnStep: true });

  it.each([
    ["no return type drops return steps", undefined, [step(1), ret(2)], ["print_log"]],
    ["none drops return steps", "none", [step(1), ret(2)], ["print_log"]],
    ["a type keeps the return step", "text", [step(1), ret(2)], ["print_log", "return"]],
    ["a type appends one", "text", [step(4), step(2)], ["print_log", "print_log", "return"]],
  ])("%s", (_, type, steps, keys) => {
    const out = preparePageFunctionForSave(
      fn("f", {
        returnData: type ? { type } : undefined,
        steps,
        mobileOs: "android",
        secondary: fn("f", { mobileOs: "ios", steps: [...steps] }),
      }),
    );
    expect(out.steps.map((s) => s.key)).toEqual(keys);
    expect(out.secondary?.steps.map((s) => s.key)).toEqual(keys);
    if (keys.length === 3) {
      expect(out.steps[2].index).toBe(5);
      expect(out.steps[2].parts[1].type).toBe("text");
    }
  });

  it("keeps the comment as its line reads back, without trailing blanks", () => {
    expect(preparePageFunctionForSave(fn("f", { comment: "  signs in \t" })).comment).toBe("  signs in");
  });

  it("rebuilds savedArgs of an advanced function that keeps its arguments", () => {
    const out = preparePageFunctionForSave(
      fn("f", {
        customType: "k",
        params: [{ name: "a", type: "text" }],
        advancedData: { x: 1, savedArgs: { old: "::old" } },
      }),
      { key: "k", name: "K", data: [], category: "LIBRARY", summary: "", description: [], preserveArgs: true },
    );
    expect(out.advancedData).toEqual({ x: 1, savedArgs: { a: "::a" } });
  });
});

describe("expand preferences", () => {
  const FILE = "/p/page/Login.page.vqmx";

  it("keeps the 3 latest expanded by hand and the new ones without limit", () => {
    const prefs: ProjectSessionPreferences = {};
    for (const n of ["a", "b", "c", "d"]) expandFunctionByHand(prefs, FILE, n);
    for (const n of ["n1", "n2", "n3", "n4", "n5"]) expandNewFunction(prefs, FILE, n);
    expect([...expandedFunctionNames(prefs, FILE)].sort()).toEqual(["b", "c", "d", "n1", "n2", "n3", "n4", "n5"]);
    collapseFunction(prefs, FILE, "n1");
    collapseFunction(prefs, FILE, "c");
    expect(expandedFunctionNames(prefs, FILE).has("n1")).toBe(false);
    expect(prefs.expandPreferences?.[FILE].manual).toEqual(["b", "d"]);
  });

  it("keeps 4 when the name comes from a rename", () => {
    const prefs: ProjectSessionPreferences = {};
    for (const n of ["a", "b", "c"]) expandFunctionByHand(prefs, FILE, n);
    expandNewFunction(prefs, FILE, "d");
    renameExpandedFunction(prefs, FILE, "d", "d2");
    expect(prefs.expandPreferences?.[FILE]).toEqual({ default: [], manual: ["a", "b", "c", "d2"] });
    expandFunctionByHand(prefs, FILE, "z");
    expect(prefs.expandPreferences?.[FILE].manual).toEqual(["c", "d2", "z"]);
    renameExpandedFunction(prefs, FILE, "closed", "closed2");
    expect(expandedFunctionNames(prefs, FILE).has("closed2")).toBe(false);
  });

  it.each<[ListFunction, "page" | "api", boolean]>([
    [fn("f"), "page", true],
    [fn("f", { steps: [{ key: "x", name: "x", parts: [] }] }), "page", false],
    [{ ...newApiFunction(), name: "a", baseUrl: "u" }, "api", false],
    [{ ...newApiFunction(), name: "a" }, "api", true],
    [{ ...newApiFunction(), name: "a", baseUrl: "u", params: [{ name: "", type: "text" }] }, "api", true],
  ])("new function %#", (f, source, expected) => {
    expect(isNewFunction(f, source)).toBe(expected);
  });
});

// ---------------------------------------------------------------- renames across a project

const TEST = [
  ">>summary: calls",
  "",
  "__Login > login__ [[u]] [[p]] ",
  "__Login > login__ [[v]] [[q]] ",
  "__Login > login2__ [[u]] [[p]] ",
  "__Login > loginX__ [[u]] [[p]] ",
  "__Other > login__ [[u]] [[p]] ",
  "::t = __Common::utils > add__ [[1]] ",
  "#__Common::utils > add__ [[2]] ",
  "__Web::utils > add__ [[3]] ",
  "__Web::utils > add__ [[4]] ",
  "__Common::utils > addAll__ [[3]] ",
  "::apiResponse = --Call API-- {{Auth > getUser}} (([[1]])) ",
  "--Call API with Json-- {{Auth > getUser}} (([[2]])) [[{}]] ",
  "--Call API-- {{Auth > getUser2}} (([[3]])) ",
  "--Click on-- {{Auth > getUser}} ",
  "--Print log-- [[__Login > login__]] ",
  ">{",
  "const x = '__Login > login__';",
  "::__Login > login__ [[a]] [[b]] ",
  "::::r = __Common::utils > add__ [[5]] ",
  "::--Call API-- {{Auth > getUser}} (([[4]])) ",
  "}<",
  "",
].join("\n");

const HOOK = [
  ">>testTypes: web",
  ">>forAllTests: true",
  "^^beforeAll()",
  "\t__Login > login__ [[u]] [[p]] ",
  "\t__Web::utils > add__ [[1]] ",
  "\t--Call API-- {{Auth > getUser}} (([[1]])) ",
  "",
  "^^",
  "",
].join("\n");

const OTHER_PAGE = [
  ">>summary: ",
  "",
  "",
  "",
  "^^useLogin()",
  "\t__Login > login__ [[u]] [[p]] ",
  "\t__Common::utils > add__ [[1]] ",
  "",
  "^^",
  "",
].join("\n");

const RENAMES: [string, { kind: "function" | "api"; file: string; from: string; to: string }, string[]][] = [
  [
    "a page function",
    { kind: "function", file: "page/Login.page.vqmx", from: "Login > login", to: "Login > signIn" },
    ["test/calls.web.tc.vqmx:3", "custom-functions/hooks/h.hook.vqmx:1", "page/Other.page.vqmx:1"],
  ],
  [
    "a Common custom function",
    {
      kind: "function",
      file: "custom-functions/functions/utils.fn.vqmx",
      from: "Common::utils > add",
      to: "Common::utils > plus",
    },
    ["test/calls.web.tc.vqmx:3", "page/Other.page.vqmx:1"],
  ],
  [
    "a Web custom function",
    {
      kind: "function",
      file: "custom-functions/functions/utils.fn.vqmx",
      from: "Web::utils > add",
      to: "Web::utils > plus",
    },
    ["test/calls.web.tc.vqmx:2", "custom-functions/hooks/h.hook.vqmx:1"],
  ],
  [
    "an API",
    { kind: "api", file: "api/Auth.api.vqmx", from: "Auth > getUser", to: "Auth > fetchUser" },
    ["test/calls.web.tc.vqmx:3", "custom-functions/hooks/h.hook.vqmx:1"],
  ],
];

describe("renaming references", () => {
  it.each(RENAMES)("%s rewrites only its own calls", async (_, r, expected) => {
    const { pfs, fs } = fixtureProject({
      [`${PROJECT}/test/calls.web.tc.vqmx`]: TEST,
      [`${PROJECT}/custom-functions/hooks/h.hook.vqmx`]: HOOK,
      [`${PROJECT}/page/Other.page.vqmx`]: OTHER_PAGE,
    });
    const before = new Map([...fs.files.keys()].map((k) => [k, fs.text(k) ?? ""]));
    const report = await renameFunctionReferences(pfs, pfs.env.commands, PROJECT, {
      kind: r.kind,
      filePath: `${PROJECT}/${r.file}`,
      from: r.from,
      to: r.to,
    });
    expect(report.success).toBe(true);
    const changed: string[] = [];
    for (const [path, old] of before) {
      const now = fs.text(path) ?? "";
      if (now === old) continue;
      const a = old.split("\n");
      const b = now.split("\n");
      expect(b.length).toBe(a.length);
      const lines = a.map((l, i) => [l, b[i]]).filter(([x, y]) => x !== y);
      for (const [x, y] of lines) expect(y).toBe(x.replace(r.from, r.to));
      changed.push(`${path.slice(PROJECT.length + 1)}:${lines.length}`);
    }
    expect(changed.sort()).toEqual([...expected].sort());
    if (report.success) expect(report.data.changed.length).toBe(expected.length);
  });

  it("leaves references with $& and repeated text whole", () => {
    const r: ReferenceRename = { kind: "function", from: "P > f", to: "P > $&g" };
    expect(renameReferencesInText("__P > f__ [[__P > f__]]\n__P > f__", r)).toEqual({
      text: "__P > $&g__ [[__P > f__]]\n__P > $&g__",
      count: 2,
    });
  });

  it("writes nothing when a file cannot be read", async () => {
    const { pfs, fs } = fixtureProject({
      [`${PROJECT}/test/a.web.tc.vqmx`]: "__Login > login__ [[u]] [[p]] \n",
      [`${PROJECT}/test/b.web.tc.vqmx`]: "__Login > login__ [[u]] [[p]] \n",
    });
    const read = fs.readTextFile.bind(fs);
    fs.readTextFile = async (p: string) =>
      p.endsWith("b.web.tc.vqmx") ? Promise.reject(new Error("denied")) : read(p);
    const out = await renameFunctionReferences(pfs, pfs.env.commands, PROJECT, {
      kind: "function",
      filePath: `${PROJECT}/page/Login.page.vqmx`,
      from: "Login > login",
      to: "Login > x",
    });
    expect(out.success).toBe(false);
    expect(fs.text(`${PROJECT}/test/a.web.tc.vqmx`)).toContain("__Login > login__");
  });

  it("renames local calls among read steps by kind and type", () => {
    const call = (type: string, content: string, customFnType?: string): Step => ({
      key: "c",
      name: "c",
      parts: [{ type, content, customFnType }],
    });
    const steps = [
      call("custom_function", "login"),
      call("custom_function", "Login > login"),
      call("element", "login"),
      call("custom_function", "utils > add", "Web"),
      {
        key: "code",
        name: "code",
        parts: [{ type: "custom_function", customFunction: call("custom_function", "login") }],
      },
    ];
    const n = renameReferencesInSteps(steps, "function", ["login", "Login > login"], (f) =>
      f === "login" ? "signIn" : "Login > signIn",
    );
    expect(n).toBe(3);
    expect(steps.map((s) => s.parts[0].content ?? s.parts[0].customFunction?.parts[0].content)).toEqual([
      "signIn",
      "Login > signIn",
      "login",
      "utils > add",
      "signIn",
    ]);
    expect(renameReferencesInSteps(steps, "function", ["utils > add"], () => "utils > plus", "Common")).toBe(0);
  });

  it.each([
    ["page/Shop/Cart.page.vqmx", "buy", undefined, "Shop > Cart > buy"],
    ["custom-functions/functions/utils.fn.vqmx", "add", "Web", "Web::utils > add"],
    ["custom-functions/functions/utils.fn.vqmx", "add", undefined, "Common::utils > add"],
    ["api/Auth.api.vqmx", "getUser", undefined, "Auth > getUser"],
  ])("reference of %s %s", (file, name, type, expected) => {
    expect(functionReference(PROJECT, `${PROJECT}/${file}`, name, type)).toBe(expected);
  });
});

describe("flow-graph links", () => {
  const project = (withDb: boolean) => {
    const fs = new MemoryFileSystem(withDb ? { [`${PROJECT}/database.db`]: "" } : {});
    const calls: [string, Record<string, unknown>][] = [];
    const commands = commandsOver(async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === "find_functions")
        return [
          {
            id: 7,
            node_id: "n7",
            label: "login",
            file_path: "Login > login",
            status: "1",
            function_arguments: [{ name: "a", type: "text", value: "x" }],
          },
        ];
      return null;
    });
    return { fs, commands, calls };
  };

  it("does nothing without database.db", async () => {
    const { fs, commands, calls } = project(false);
    await syncFunctionNodes(fs, commands, PROJECT, { type: "delete", display: "Login > login" });
    expect(calls).toEqual([]);
  });

  it.each([
    [
      {
        type: "params",
        display: "Login > login",
        params: [
          { name: "user", type: "text" },
          { name: "b", type: "number" },
        ],
      },
      [
        [
          "update_fnnodes_by_id",
          {
            fn_id: 7,
            function_arguments: [
              { name: "user", type: "text", value: "x" },
              { name: "b", type: "number", value: "" },
            ],
          },
        ],
      ],
    ],
    [
      { type: "rename", display: "Login > login", newDisplay: "Login > signIn", newName: "signIn" },
      [["update_fnnodes_by_id", { fn_id: 7, label: "signIn", file_path: "Login > signIn" }]],
    ],
    [
      { type: "delete", display: "Login > login" },
      [
        ["update_fnnodes_by_id", { fn_id: 7, status: "0", file_path: "", function_arguments: [] }],
        ["update_test_case_path", { newValue: "", nodeId: "n7" }],
      ],
    ],
  ] as const)("%# updates the nodes found for the function", async (change, expected) => {
    const { fs, commands, calls } = project(true);
    await syncFunctionNodes(fs, commands, PROJECT, change as never);
    expect(calls[0]).toEqual(["find_functions", { projPath: PROJECT, name: "Login > login" }]);
    expect(
      calls
        .slice(1)
        .map(([c, a]) => [
          c,
          c === "update_fnnodes_by_id" ? a.updatedParams : { newValue: a.newValue, nodeId: a.nodeId },
        ]),
    ).toEqual(expected);
  });

  it("logs a failing command and goes on", async () => {
    const fs = new MemoryFileSystem({ [`${PROJECT}/database.db`]: "" });
    const commands = commandsOver(async () => Promise.reject("no such table"));
    const log: string[] = [];
    await syncFunctionNodes(fs, commands, PROJECT, { type: "delete", display: "x" }, (m) => log.push(m));
    expect(log.join()).toContain("no such table");
  });
});
