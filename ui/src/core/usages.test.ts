import { describe, expect, it } from "vitest";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";
import { renameReferences } from "./references";
import { type UsageCommands, findUsages, stepRefersTo, stepsHolding, usageSearchText } from "./usages";
import type { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectStepLookup } from "./page";
import type { Step } from "./steps";
import { parseSteps } from "./testCase";

const T = `${PROJECT}/test`;
const head = ">>summary: \n\n";

/** search_text_in_files over the in-memory files, content matched as the native command does. */
function commands(fs: MemoryFileSystem, log: Record<string, unknown>[] = []): UsageCommands {
  const port = {
    async call(name: string, args: Record<string, unknown>) {
      log.push({ name, ...args });
      if (name !== "search_text_in_files") return { success: false as const, error: "command not found" };
      const base = String(args.basePath) + "/";
      const exts = args.fileExtensions as string[];
      const paths = [...fs.files.keys()].filter((p) => p.startsWith(base) && exts.some((e) => p.endsWith(e)));
      const data = [];
      for (const p of paths.sort())
        if (!args.matchContent || (await fs.readTextFile(p)).includes(String(args.text))) data.push(p);
      return { success: true as const, data };
    },
  };
  return port as unknown as UsageCommands;
}

function project() {
  return fixtureProject({
    [`${T}/a.web.tc.vqmx`]:
      head +
      "--Open URL-- [[https://x.y]] \n--Click on-- {{Login > user}} \n#note\n--Click on-- {{Login > password}} \n",
    [`${T}/sub/b.web.tc.vqmx`]:
      head + ">{\nlet a = 1;\n::--Click on-- {{Login > user}} \n}<\n--Input value-- [[x]] --in-- {{Login > user}} \n",
    [`${T}/c.web.tc.vqmx`]: head + "--Click on-- {{Login > username}} \n",
    [`${T}/fn.web.tc.vqmx`]: head + "::r = __Common::utils > add__ [[2]] \n__Login > login__ [[a]] [[b]] \n",
    [`${PROJECT}/page/Home.page.vqmx`]: ">>summary: \n\n\n^^go()\n\t--Click on-- {{Login > user}} \n\n^^\n",
  });
}

describe("steps that hold a reference", () => {
  const uses = "--Click on-- {{Login > user}} ";
  it.each([
    ["plain steps", ["--Open URL-- [[https://x.y]] ", uses, "--Click on-- {{Login > password}} ", uses]],
    ["comments are not numbered", ["#note", uses, "# another", "::x = #not a step", uses]],
    ["disabled and return-value steps are", ["#--Click on-- {{Login > password}} ", "::r = --Get title-- ", uses]],
    ["a comment holding the text", ["#" + uses, uses]],
    ["code blocks, used or not", [">{\nlet a = 1;\n}<", ">{\n::" + uses + "\n}<", uses]],
    ["detailed steps and metadata", ["^^detailed_steps", "open --> shown", "^^", ">>tags: a", uses]],
    ["a line that is no step", ["not a step", uses]],
  ])("%s", async (_, steps) => {
    const { fs } = project();
    const text = head + steps.join("\n") + "\n";
    const ctx = () => ({ testType: "web", lookup: new ProjectStepLookup(fs, PROJECT), filePath: `${T}/x.web.tc.vqmx` });
    const refers = (s: Step) => stepRefersTo(s, "element", "Login > user");
    const whole = (await parseSteps(text.split("\n"), ctx())).filter(refers);
    expect(whole.length).toBeGreaterThan(0);
    expect((await stepsHolding(text, "{{Login > user}}", ctx())).filter(refers)).toEqual(whole);
  });
});

describe("usage search", () => {
  it.each([
    [{ kind: "element", filePath: `${PROJECT}/page/Login.page.vqmx`, name: "user" }, "{{Login > user}}"],
    [{ kind: "api", filePath: `${PROJECT}/api/Auth.api.vqmx`, name: "getUser" }, "{{Auth > getUser}}"],
    [{ kind: "function", filePath: `${PROJECT}/page/Login.page.vqmx`, name: "login" }, "__Login > login__"],
    [
      {
        kind: "function",
        filePath: `${PROJECT}/custom-functions/functions/utils.fn.vqmx`,
        name: "add",
        customFnType: "Common",
      },
      "__Common::utils > add__",
    ],
    // The function's own type, not always "Common".
    [
      {
        kind: "function",
        filePath: `${PROJECT}/custom-functions/functions/utils.fn.vqmx`,
        name: "open",
        customFnType: "Web",
      },
      "__Web::utils > open__",
    ],
  ] as const)("searches %j as %s", (target, text) => {
    expect(usageSearchText(PROJECT, target)).toBe(text);
  });

  it("finds an element in tests (code steps included), in library pages and in its own file", async () => {
    const { fs } = project();
    const log: Record<string, unknown>[] = [];
    const found = await findUsages(fs, commands(fs, log), PROJECT, {
      kind: "element",
      filePath: `${PROJECT}/page/Login.page.vqmx`,
      name: "user",
    });
    if (!found.success) throw new Error(found.error);
    const summary = found.data.files.map((f) => [f.relativePath, f.steps.map((s) => s.index)]);
    expect(summary).toEqual([
      ["test/a.web.tc.vqmx", [2]],
      ["test/sub/b.web.tc.vqmx", [1, 2]],
      ["page/Home.page.vqmx", [1]],
      // Own functions refer by the short name; shown with index 0.
      ["page/Login.page.vqmx", [0, 0]],
    ]);
    expect(log[0]).toMatchObject({
      basePath: `${PROJECT}/test`,
      fileExtensions: [".web.tc.vqmx", ".mobile.tc.vqmx"],
      matchContent: true,
    });
  });

  it("finds custom and page functions, and reports a failed search", async () => {
    const { fs } = project();
    const custom = await findUsages(fs, commands(fs), PROJECT, {
      kind: "function",
      filePath: `${PROJECT}/custom-functions/functions/utils.fn.vqmx`,
      name: "add",
      customFnType: "Common",
    });
    expect(custom.success && custom.data.files.map((f) => [f.relativePath, f.steps.map((s) => s.index)])).toEqual([
      ["test/fn.web.tc.vqmx", [1]],
    ]);
    const pageFn = await findUsages(fs, commands(fs), PROJECT, {
      kind: "function",
      filePath: `${PROJECT}/page/Login.page.vqmx`,
      name: "login",
    });
    expect(pageFn.success && pageFn.data.files.map((f) => [f.relativePath, f.steps.map((s) => s.index)])).toEqual([
      ["test/fn.web.tc.vqmx", [2]],
    ]);
    const broken = {
      call: async () => ({ success: false as const, error: "Failed to read file" }),
    } as unknown as UsageCommands;
    expect(
      await findUsages(fs, broken, PROJECT, {
        kind: "element",
        filePath: `${PROJECT}/page/Login.page.vqmx`,
        name: "user",
      }),
    ).toEqual({ success: false, error: "Failed to read file" });
  });

  it("renames the element in the tests and page functions that use it and only there, none when one is gone", async () => {
    const { fs, pfs } = project();
    const found = await findUsages(fs, commands(fs), PROJECT, {
      kind: "element",
      filePath: `${PROJECT}/page/Login.page.vqmx`,
      name: "user",
    });
    if (!found.success) throw new Error(found.error);
    const before = await fs.readTextFile(`${T}/c.web.tc.vqmx`);
    const beforeA = await fs.readTextFile(`${T}/a.web.tc.vqmx`);
    const rename = { scope: "page" as const, from: "Login > user", to: "Login > email", prefix: false };
    const gone = { path: `${T}/gone.web.tc.vqmx`, relativePath: "test/gone.web.tc.vqmx", steps: [] };
    expect(await renameReferences(pfs, PROJECT, [...found.data.files, gone], rename)).toMatchObject({
      success: false,
      paths: [gone.path],
      restored: true,
    });
    expect(await fs.readTextFile(`${T}/a.web.tc.vqmx`)).toBe(beforeA);

    const outcome = await renameReferences(pfs, PROJECT, found.data.files, rename);
    expect(outcome.success && outcome.changes.map((c) => c.path)).toEqual([
      `${T}/a.web.tc.vqmx`,
      `${T}/sub/b.web.tc.vqmx`,
      `${PROJECT}/page/Home.page.vqmx`,
    ]);
    const a = await fs.readTextFile(`${T}/a.web.tc.vqmx`);
    expect(a).toContain("--Click on-- {{Login > email}} ");
    expect(a).toContain("--Click on-- {{Login > password}} ");
    expect(a).not.toContain("Login > user");
    const b = await fs.readTextFile(`${T}/sub/b.web.tc.vqmx`);
    expect(b).toContain("::--Click on-- {{Login > email}} ");
    expect(b).toContain("--Input value-- [[x]] --in-- {{Login > email}} ");
    expect(await fs.readTextFile(`${T}/c.web.tc.vqmx`)).toBe(before);
    expect(await fs.readTextFile(`${PROJECT}/page/Home.page.vqmx`)).toContain("\t--Click on-- {{Login > email}} \n");
  });
});
