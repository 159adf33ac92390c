import { describe, expect, it } from "vitest";
import {
  DEFAULT_NAMES,
  type Extraction,
  NO_PAGES,
  UNSAVED_ELEMENTS,
  buildExtraction,
  choosePage,
  functionExists,
  removeArgument,
  renameArgument,
  renameFunction,
  replaceSelection,
  saveExtraction,
} from "./extractFunction";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectStepLookup } from "./page";
import { ProjectFs } from "./projectFs";
import type { Step } from "./steps";
import { parseSteps, serializeStep } from "./testCase";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const LOGIN = `${PROJECT}/page/Login.page.vqmx`;
const SHOP = `${PROJECT}/page/Shop.page.vqmx`;
const SHOP_TEXT = ">>summary: \n\n==cart;CSS;#cart;Button;[];[];[];;==\n==pay;CSS;#pay;Button;[];[];[];;==\n";

async function extract(lines: string[], mainName?: string) {
  const { fs, pfs } = fixtureProject({ [SHOP]: SHOP_TEXT });
  const lookup = new ProjectStepLookup(fs, PROJECT);
  const steps = await parseSteps(lines, { testType: "web", lookup });
  const ex = await buildExtraction(steps, { projectDir: PROJECT, fs, mainName });
  return { fs, pfs, lookup, steps, ex };
}
const text = (steps: { parts: unknown[] }[]) => steps.map((s) => serializeStep(s as never).trim());
const summary = (ex: Extraction) => ({
  caller: text([ex.callerStep])[0],
  main: { page: ex.mainFunction.page, steps: text(ex.mainFunction.steps), params: ex.mainFunction.params },
  others: ex.functions.map((f) => ({ name: f.name, page: f.page, steps: text(f.steps), params: f.params })),
  deps: ex.mainFunction.dependencies,
});
const arg = (n: number, value: string, type = "text") => ({
  name: `__argument_${n}__`,
  type,
  value,
  content: `::__argument_${n}__`,
});

describe("extracting steps", () => {
  it("keeps steps on one page in the main function", async () => {
    const { ex } = await extract([
      "--Input value-- [[ann]] --in-- {{Login > user}} ",
      "--Click on-- {{Login > password}} ",
    ]);
    expect(summary(ex)).toEqual({
      caller: "__Login > __function_0____ [[ann]]",
      main: {
        page: LOGIN,
        steps: ["--Input value-- ::__argument_1__:: --in-- {{user}}", "--Click on-- {{password}}"],
        params: [arg(1, "ann")],
      },
      others: [],
      deps: [],
    });
  });

  it("moves steps on a second page into a function called from the main one", async () => {
    const { ex } = await extract([
      "--Input value-- [[ann]] --in-- {{Login > user}} ",
      "--Input value-- [[2]] --in-- {{Shop > cart}} ",
      "--Click on-- {{Shop > pay}} ",
    ]);
    expect(summary(ex)).toEqual({
      caller: "__Login > __function_0____ [[ann]] [[2]]",
      main: {
        page: LOGIN,
        steps: ["--Input value-- ::__argument_1__:: --in-- {{user}}", "__Shop > __function_1____ ::__argument_2__::"],
        params: [arg(1, "ann"), arg(2, "2")],
      },
      others: [
        {
          name: "__function_1__",
          page: SHOP,
          steps: ["--Input value-- ::__argument_2__:: --in-- {{cart}}", "--Click on-- {{pay}}"],
          params: [arg(2, "2")],
        },
      ],
      deps: [SHOP],
    });
    expect(ex.mainFunction.steps[1].extractedFnCall).toBe(true);
  });

  it("merges equal literals and leaves project values and returned variables alone", async () => {
    const { ex } = await extract(
      [
        "--Input value-- [[ann]] --in-- {{Login > user}} ",
        "--Input value-- [[ann]] --in-- {{Login > password}} ",
        "::got = --Get text of-- {{Login > user}} ",
        "--Input value-- ::got:: --in-- {{Login > user}} ",
        "--Input value-- ::secrets.pw:: --in-- {{Login > password}} ",
        "--Input value-- ::constants.who:: --in-- {{Login > user}} ",
        "--Open URL-- ::urls.home:: ",
      ],
      "signIn",
    );
    const s = summary(ex);
    expect(s.caller).toBe("__Login > signIn__ [[ann]]");
    expect(s.main.params).toEqual([arg(1, "ann")]);
    expect(s.main.steps.slice(0, 2)).toEqual([
      "--Input value-- ::__argument_1__:: --in-- {{user}}",
      "--Input value-- ::__argument_1__:: --in-- {{password}}",
    ]);
    expect(s.main.steps.slice(3)).toEqual([
      "--Input value-- ::got:: --in-- {{user}}",
      "--Input value-- ::secrets.pw:: --in-- {{password}}",
      "--Input value-- ::constants.who:: --in-- {{user}}",
      "--Open URL-- ::urls.home::",
    ]);
  });

  it("shortens a call on the main page and turns its values into arguments", async () => {
    const { ex } = await extract(["--Click on-- {{Login > user}} ", "__Login > login__ [[ann]] [[pw]] "]);
    expect(summary(ex).main.steps).toEqual([
      "--Click on-- {{user}}",
      "__login__ ::__argument_1__:: ::__argument_2__::",
    ]);
  });

  it("notes a variable that an earlier further function returns", async () => {
    const { ex } = await extract([
      "--Click on-- {{Login > user}} ",
      "::total = --Get text of-- {{Shop > cart}} ",
      "--Click on-- {{Login > password}} ",
      "--Input value-- ::total:: --in-- {{Shop > pay}} ",
    ]);
    const s = summary(ex);
    expect(s.others.map((o) => o.name)).toEqual(["__function_1__", "__function_2__"]);
    expect(s.main.steps).toContain(
      '#total is from function "__function_1__", return value from the function and use it here.',
    );
    expect(s.main.params).toEqual([]);
    expect(s.main.steps.at(-1)).toBe("__Shop > __function_2____ ::total::");
  });
});

describe("editing an extraction", () => {
  it("renames, removes and places", async () => {
    const { ex } = await extract([
      "--Input value-- [[ann]] --in-- {{Login > user}} ",
      "--Input value-- [[2]] --in-- {{Shop > cart}} ",
    ]);
    let next = renameFunction(ex, 2, "addToCart");
    next = renameFunction(next, 1, "buy");
    next = renameArgument(next, "__argument_1__", "who");
    expect(summary(next).caller).toBe("__Login > buy__ [[ann]] [[2]]");
    expect(summary(next).main.steps).toEqual([
      "--Input value-- ::who:: --in-- {{user}}",
      "__Shop > addToCart__ ::__argument_2__::",
    ]);
    next = removeArgument(next, "__argument_2__");
    expect(summary(next).caller).toBe("__Login > buy__ [[ann]]");
    expect(summary(next).main.steps[1]).toBe("__Shop > addToCart__");
    expect(summary(next).others[0].steps).toEqual(["--Input value-- [[2]] --in-- {{cart}}"]);
    expect(summary(next).others[0].params).toEqual([]);
    next = choosePage(next, 1, SHOP, PROJECT);
    expect(summary(next).caller).toBe("__Shop > buy__ [[ann]]");
    expect(ex.mainFunction.name).toBe("__function_0__");
  });
});

class UnreadableFs extends MemoryFileSystem {
  constructor(
    files: Record<string, string>,
    private readonly broken: string,
  ) {
    super(files);
  }
  override async readTextFile(path: string) {
    if (path === this.broken) throw new Error("Permission denied");
    return super.readTextFile(path);
  }
}

describe("saving an extraction", () => {
  async function named() {
    const made = await extract([
      "--Input value-- [[ann]] --in-- {{Login > user}} ",
      "--Input value-- [[2]] --in-- {{Shop > cart}} ",
    ]);
    let ex = renameFunction(renameFunction(made.ex, 1, "buy"), 2, "addToCart");
    ex = renameArgument(renameArgument(ex, "__argument_1__", "who"), "__argument_2__", "count");
    return { ...made, ex };
  }

  it.each([
    ["unsaved elements come first", (ex: Extraction) => ex, true, UNSAVED_ELEMENTS],
    [
      "a function without a page",
      (ex: Extraction) => ({ ...ex, functions: [{ ...ex.functions[0], page: "" }] }),
      false,
      NO_PAGES,
    ],
    ["a default function name", (ex: Extraction) => renameFunction(ex, 2, "__function_1__"), false, DEFAULT_NAMES],
    [
      "a default argument name",
      (ex: Extraction) => renameArgument(ex, "count", "__argument_9__"),
      false,
      DEFAULT_NAMES,
    ],
    ["a name the page already has", (ex: Extraction) => renameFunction(ex, 1, "login"), false, functionExists("login")],
    [
      "code a function body would end early",
      (ex: Extraction) => {
        const code: Step = {
          key: "code",
          name: "code",
          type: "code",
          index: 2,
          parts: [{ type: "code_block", content: "a;\n^^b" }],
        };
        return {
          ...ex,
          functions: [{ ...ex.functions[0], steps: [...ex.functions[0].steps, code] }, ...ex.functions.slice(1)],
        };
      },
      false,
      'Step 2: A code line in a function cannot start with "^^"',
    ],
    [
      "two new functions of one name on one page",
      (ex: Extraction) => renameFunction(choosePage(ex, 2, LOGIN, PROJECT), 2, "buy"),
      false,
      functionExists("buy"),
    ],
  ])("refuses %s without writing", async (_n, edit, unsaved, error) => {
    const { fs, pfs, ex } = await named();
    const before = [fs.text(LOGIN), fs.text(SHOP)];
    expect(await saveExtraction({ pfs, projectDir: PROJECT }, edit(ex), unsaved)).toEqual({ success: false, error });
    expect([fs.text(LOGIN), fs.text(SHOP)]).toEqual(before);
  });

  it("stops before any write when a later page cannot be read", async () => {
    const { fs: source, ex } = await named();
    const files = Object.fromEntries([...source.files.keys()].map((p) => [p, source.text(p) as string]));
    const fs = new UnreadableFs(files, SHOP);
    const pfs = new ProjectFs({ fs, appDataDir: "/data", commands: fixtureProject().pfs.env.commands });
    const out = await saveExtraction({ pfs, projectDir: PROJECT }, ex);
    expect(out).toEqual({ success: false, error: `Page ${SHOP} could not be read: Permission denied` });
    expect(fs.text(LOGIN)).toBe(files[LOGIN]);
  });

  it("appends each function to its page and replaces the selection by the call", async () => {
    const { fs, pfs, ex, steps } = await named();
    expect(await saveExtraction({ pfs, projectDir: PROJECT }, ex)).toEqual({
      success: true,
      data: { written: [LOGIN, SHOP] },
    });
    expect(fs.text(SHOP)).toBe(
      SHOP_TEXT + "\n\n^^addToCart(count:text)\n\t--Input value-- ::count:: --in-- {{cart}} \n\n^^\n",
    );
    expect(fs.text(LOGIN)).toContain(
      "\n^^buy(who:text, count:text)\n\t--Input value-- ::who:: --in-- {{user}} \n\t__Shop > addToCart__ ::count:: \n\n^^\n",
    );
    const list = [steps[0], ...steps, steps[1]];
    expect(text(replaceSelection(list, [1, 2], ex.callerStep))).toEqual([
      text([steps[0]])[0],
      "__Login > buy__ [[ann]] [[2]]",
      text([steps[1]])[0],
    ]);
  });
});
