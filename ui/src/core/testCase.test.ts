import { describe, expect, it } from "vitest";
import type { StepTemplate } from "./steps";
import { ProjectStepLookup } from "./page";
import { markStepErrors } from "./stepChecks";
import {
  INVALID_STEP,
  INVALID_SYNTAX,
  LEFTOVER_PREFIX,
  parseStepLine,
  parseTestCase,
  saveTestCase,
  serializeTestCase,
  readTestCaseFile,
} from "./testCase";
import type { ParseContext, StepLookup } from "./testCase";
import { PreferenceStore } from "./preferences";
import { FileType } from "./fileTypes";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const META9 = (o: Record<string, string> = {}) =>
  ["testDataType", "summary", "tags", "feature", "ticketUrl", "testCaseId", "importSource", "priority", "aiRequestId"]
    .map((k) => `>>${k}: ${o[k] ?? ""}\n`)
    .join("");

function ctx(testType = "web", filePath = `${PROJECT}/test/a.web.tc.vqmx`): ParseContext {
  const { fs } = fixtureProject();
  return { testType, filePath, lookup: new ProjectStepLookup(fs, PROJECT) };
}

const steps = (...lines: string[]) => lines.map((l) => l + "\n").join("") + "\n";

const ROUND_TRIPS: [string, string, string][] = [
  ["empty test case", "web", META9() + "\n\n\n"],
  [
    "metadata in order with a default label on tags",
    "web",
    META9({
      testDataType: "TABLE",
      summary: "Log in: twice",
      tags: "smoke, accessibility",
      feature: "login",
      ticketUrl: "https://t/1",
      testCaseId: "TC-1",
      importSource: "jira",
      priority: "0",
      aiRequestId: "r1",
    }) +
      "\n\n" +
      steps("--Verify Accessibility of page-- "),
  ],
  [
    "mobile metadata",
    "mobile",
    META9() + ">>mobileApp: shop\n>>mobileOs: android, ios\n\n\n" + steps("--Tap on-- {{Shop > Cart > buy}} "),
  ],
  [
    "detailed steps",
    "web",
    META9() +
      "\n\n^^detailed_steps\nOpen the page --> Page shows\nClick login\nType --> \n^^\n\n" +
      steps("--Reload page-- "),
  ],
  [
    "return prefixes, disabled steps and comments",
    "web",
    META9() +
      "\n\n" +
      steps(
        "::pageUrl = --Get page URL-- ",
        "::t = --Get page title-- ",
        "#--Reload page--",
        "#::x = --Get page title--",
        "#a comment ",
        "#::not a variable ",
      ),
  ],
  [
    "values, comparators, arrays, variables and booleans",
    "web",
    META9() +
      "\n\n" +
      steps(
        "--Open URL-- [[https://a.example/?q=1]] ",
        "--Verify number-- [[1]] >= [[2]] ",
        "--Verify text-- ::name:: contains [[x]] ",
        "--Set input files-- {[a.txt]} --on-- {{Login > user}} ",
        "--Verify boolean-- [[false]] --is equal to-- [[true]] ",
        "--Input value-- ::v:: --in-- {{Login > user}} ",
        "--Click on-- {{Login > user}} --with index n-- [[2]] ",
      ),
  ],
  [
    "code steps",
    "web",
    META9() + "\n\n" + steps(">{\nconst a = 1;\n::--Open URL-- [[x]] \nconsole.log(a);\n}<", "--Reload page-- "),
  ],
  [
    "a code step that ends in a nested step keeps its empty last line",
    "web",
    META9() + "\n\n" + steps(">{\nconst a = 1;\n::--Open URL-- [[x]] \n\n}<", ">{\n::--Reload page-- \n\n}<"),
  ],
  [
    "function calls and nested parameters",
    "web",
    META9() +
      "\n\n" +
      steps(
        "__Login > login__ [[bob]] [[pw]] ",
        "#__Login > login__ [[x]] [[y]]",
        "::token = __Login > getToken__ ",
        "::total = __Common::utils > add__ [[1]] ",
        "::apiResponse = --Call API-- {{Auth > getUser}} (([[42]])) ",
        "::databaseResponse = --Invoke database query-- {$users$} (([[5]])) ",
        "--Click on-- {{Login > row}}(( n: 3 )) ",
      ),
  ],
];

describe("test-case round trip", () => {
  it.each(ROUND_TRIPS)("%s", async (_name, type, text) => {
    const tc = await parseTestCase(text, ctx(type));
    for (const s of tc.steps)
      expect(
        s.parts.filter((p) => p.type === "error"),
        JSON.stringify(s.parts),
      ).toEqual([]);
    expect(serializeTestCase(tc)).toBe(text);
  });

  it("numbers steps, skipping comments but counting error steps", async () => {
    const tc = await parseTestCase(steps("#note", "--Reload page--", "garbage", "--Go back--"), ctx());
    expect(tc.steps.map((s) => s.index)).toEqual([undefined, 1, 2, 3]);
  });

  it("reads a call with a return prefix as a page function call", async () => {
    const step = await parseStepLine("::token = __Login > getToken__", ctx());
    expect(step.key).toBe("Login > getToken");
    expect(step.returnData?.varName).toBe("token");
  });

  it("reads a local function call and local elements inside a page", async () => {
    const c = ctx("web", `${PROJECT}/page/Login.page.vqmx`);
    const step = await parseStepLine("__login__ [[a]] [[b]]", c);
    expect(step.key).toBe("login");
    const click = await parseStepLine("--Click on-- {{user}}", c);
    expect(click.parts[1].error).toBeUndefined();
  });

  it("matches the template with the most parts among shared first words", async () => {
    expect((await parseStepLine("--Click on-- {{Login > user}} --if visible--", ctx())).key).toBe(
      "click_on_element_if_visible",
    );
    expect((await parseStepLine("--Click on-- {{Login > user}}", ctx())).key).toBe("click_on_element");
    expect((await parseStepLine("--Wait for-- [[5]] --milliseconds--", ctx())).key).toBe("wait_time");
  });

  it("writes an empty boolean as false", async () => {
    const tc = await parseTestCase(steps("--Verify boolean-- [[]] --is equal to-- [[true]]"), ctx());
    expect(serializeTestCase(tc)).toContain("--Verify boolean-- [[false]] --is equal to-- [[true]] \n");
  });

  it("writes no row for a blank detailed step", async () => {
    const text = META9() + "\n\n^^detailed_steps\nOpen the page --> Page shows\n^^\n\n" + steps("--Reload page-- ");
    const tc = await parseTestCase(text, ctx());
    tc.detailedSteps = [...(tc.detailedSteps ?? []), { action: "", expectedResult: "" }, { action: " " }];
    expect(serializeTestCase(tc)).toBe(text);
    tc.detailedSteps = [{ action: "", expectedResult: "" }];
    expect(serializeTestCase(tc)).not.toContain("^^detailed_steps");
  });

  it("writes priority as a number and drops unknown priorities", async () => {
    const tc = await parseTestCase(META9({ priority: "2" }), ctx());
    expect(tc.metaData.priority).toBe("2");
    tc.metaData.priority = -1;
    expect(serializeTestCase(tc)).toContain(">>priority: \n");
  });

  it("removes default labels that no step carries and keeps others", async () => {
    const tc = await parseTestCase(META9({ tags: "accessibility, smoke" }) + "\n\n" + steps("--Reload page-- "), ctx());
    expect(serializeTestCase(tc)).toContain(">>tags: smoke\n");
  });
});

const errorOf = (parts: { type: string; content?: string }[]) =>
  parts.filter((p) => p.type === "error").map((p) => p.content);

describe("bad step lines", () => {
  const CASES: [string, string[] | ((p: { type: string; content?: string; error?: string }[]) => void)][] = [
    ["hello world", [INVALID_STEP]],
    ["--Not an action--", [INVALID_SYNTAX]],
    ["__Nowhere > fn__", [INVALID_SYNTAX]],
    ["--Open URL-- [[a]]b]]", [LEFTOVER_PREFIX + "b]]"]],
    ["--Click on-- {{Login > user}} --with index n--", ["Missing parameters!!"]],
    ["--Call API-- {{Auth > nope}} (([[1]]))", ['API fn "Auth > nope" not found!']],
    ["--Open URL-- **kept error**", ["kept error"]],
  ];
  it.each(CASES)("%s", async (line, expected) => {
    const step = await parseStepLine(line, ctx());
    if (typeof expected === "function") expected(step.parts);
    else expect(errorOf(step.parts)).toEqual(expected);
  });

  it("marks a missing element on the part", async () => {
    const step = markStepErrors(await parseStepLine("--Click on-- {{Login > ghost}}", ctx()));
    expect(step.parts[1].error).toBe('Element "Login > ghost" not found!');
    expect(step.error).toBe(true);
  });

  it("keeps an unknown line as written when saved without validation, and refuses it with validation", async () => {
    const { pfs } = fixtureProject();
    const entry = { name: "a.web.tc.vqmx", path: `${PROJECT}/test/a.web.tc.vqmx`, type: FileType.WEB_TEST_CASE };
    const tc = await parseTestCase(steps("--Not an action-- [[x]]"), ctx());
    expect(await saveTestCase(pfs, tc, entry, false, true)).toEqual({
      success: false,
      path: entry.path,
      error: INVALID_SYNTAX,
    });
    expect((await saveTestCase(pfs, tc, entry, true, false)).success).toBe(true);
    expect(pfs.fs instanceof Object && (await pfs.readText(entry.path))).toEqual({
      success: true,
      data: META9() + "\n\n" + steps("--Not an action-- [[x]]"),
    });
  });
});

describe("reading a long test", () => {
  /** A lookup whose element answers wait until released, counting the questions asked meanwhile. */
  function heldLookup(known: string[]) {
    const asked: string[] = [];
    const held: (() => void)[] = [];
    const lookup: StepLookup = {
      pageFunctions: async () => null,
      localFunctions: async () => null,
      allFunctions: async (): Promise<StepTemplate[]> => [],
      apiFunction: async () => undefined,
      dbQuery: async () => undefined,
      elementExists: (reference) => {
        asked.push(reference);
        return new Promise((resolve) => held.push(() => resolve(known.includes(reference))));
      },
    };
    const releaseAll = () => held.splice(0).forEach((r) => r());
    return { lookup, asked, releaseAll };
  }

  it("asks for every page a test uses before waiting for any, and keeps the step order", async () => {
    const { lookup, asked, releaseAll } = heldLookup(["A > x", "C > z"]);
    const text = steps(
      "--Click on-- {{A > x}} ",
      "--Reload page-- ",
      "--Click on-- {{B > y}} ",
      ">{\n::--Click on-- {{C > z}} \n\n}<",
      "--Click on-- {{A > x}} ",
    );
    const reading = parseTestCase(text, { testType: "web", lookup });
    await new Promise((r) => setTimeout(r, 0));
    expect([...asked].sort()).toEqual(["A > x", "B > y", "C > z"]);
    releaseAll();
    const tc = await reading;
    expect(tc.steps.map((s) => [s.index, s.key, !!s.error])).toEqual([
      [1, "click_on_element", false],
      [2, "reload_page", false],
      [3, "click_on_element", true],
      [4, "code", false],
      [5, "click_on_element", false],
    ]);
    expect(asked).toHaveLength(3);
    expect(serializeTestCase(tc)).toContain(text);
  });

  it("gives a repeated line its own copy", async () => {
    const tc = await parseTestCase(steps("--Open URL-- [[a]]", "--Open URL-- [[a]]"), ctx());
    const [first, second] = tc.steps;
    expect(second).toEqual({ ...first, index: 2 });
    second.parts[1].content = "b";
    expect(first.parts[1].content).toBe("a");
  });

  it("fails the read when the project cannot be asked", async () => {
    const { lookup } = heldLookup([]);
    lookup.elementExists = async () => {
      throw new Error("no page folder");
    };
    await expect(parseTestCase(steps("--Click on-- {{A > x}}"), { testType: "web", lookup })).rejects.toThrow(
      "no page folder",
    );
  });
});

describe("saving and reading test-case files", () => {
  it("saves as new beside an existing file and keeps breakpoints across save and read", async () => {
    const { pfs, fs } = fixtureProject({ [`${PROJECT}/test/a.web.tc.vqmx`]: "x" });
    const prefs = new PreferenceStore(pfs);
    const entry = { name: "a.web.tc.vqmx", path: `${PROJECT}/test/a.web.tc.vqmx`, type: FileType.WEB_TEST_CASE };
    const tc = await parseTestCase(steps("--Reload page--", "--Go back--"), ctx());
    const asNew = await saveTestCase(pfs, tc, entry, true, true, prefs);
    expect(asNew).toEqual({ success: true, path: `${PROJECT}/test/a_1.web.tc.vqmx` });
    tc.steps[1].breakpoint = true;
    expect((await saveTestCase(pfs, tc, entry, false, true, prefs)).success).toBe(true);
    expect(fs.text(entry.path)).toBe(META9() + "\n\n" + steps("--Reload page-- ", "--Go back-- "));
    const read = await readTestCaseFile(pfs, entry, { lookup: new ProjectStepLookup(fs, PROJECT) }, prefs);
    expect(read.success && read.data.steps.map((s) => !!s.breakpoint)).toEqual([false, true]);
  });

  it("answers File not present for a missing file", async () => {
    const { pfs } = fixtureProject();
    expect(
      await readTestCaseFile(pfs, { name: "x", path: "/nope.web.tc.vqmx", type: FileType.WEB_TEST_CASE }, {}),
    ).toEqual({ success: false, error: "File not present" });
  });
});
