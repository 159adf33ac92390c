// Values full of the formats' own markers, written and read back: each comes back as the editor
// shows it once committed, or the editor's check refuses it.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  codeLimit,
  commentLimit,
  keptCode,
  keptComment,
  keptLine,
  keptLocator,
  keptValue,
  lineLimit,
  locatorLimit,
  stepValueLimit,
  tagsFromInput,
  textBlockLimit,
} from "./formatLimits";
import { type ApiCollection, newApiFunction, parseApiCollectionText, serializeApiCollection } from "./apiCollection";
import { constantsFileText } from "./constants";
import { type Page, ProjectStepLookup, parsePage, serializePage } from "./page";
import { checkTypedEntry } from "./stepEntry";
import { checkDetailedCell } from "./testCaseEditor";
import type { Step } from "./steps";
import { type ParseContext, type TestCase, parseStepLine, parseTestCase, serializeTestCase } from "./testCase";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const MARKERS = [
  "[[",
  "]]",
  "]",
  "[",
  "{[",
  "]}",
  "{{",
  "}}",
  "::",
  ":",
  "--",
  "__",
  "-->",
  "-",
  "_",
  "#",
  "=",
  " = ",
  ">>",
  ">",
  "}<",
  ">{",
  "^^",
  "^^detailed_steps",
  "<<os:",
  "<<>>",
  "((",
  "))",
  ",",
  ";",
  "\\",
  "\\;",
  "${a}",
  "**",
  " ",
  "  ",
  "\t",
  "\n",
  "\r",
  "\r\n",
  "a",
  "b",
  "x y",
  "é",
  "日本",
  "😀",
  "\u00a0",
];
// Seeded and bounded: the same cases on every run, a second or two in all.
const RUNS = { seed: 4242, numRuns: 400 };
// What a line's reader looks at first: the start of a value.
const LEADS = ["", "::", ":: ", " ::", "#", "--", "__", "=", ">>", "^^", "\\", " "];
const marked = fc.oneof(
  {
    weight: 2,
    arbitrary: fc
      .tuple(fc.constantFrom(...LEADS), fc.array(fc.constantFrom(...MARKERS), { maxLength: 4 }))
      .map(([lead, rest]) => lead + rest.join("")),
  },
  { weight: 4, arbitrary: fc.array(fc.constantFrom(...MARKERS), { maxLength: 8 }).map((a) => a.join("")) },
  { weight: 1, arbitrary: fc.string({ unit: "grapheme", maxLength: 12 }) },
  { weight: 1, arbitrary: fc.constantFrom("a".repeat(5000), " lead", "trail ", "x".repeat(300) + "]]") },
);

function ctx(testType = "web"): ParseContext {
  const { fs } = fixtureProject();
  return { testType, filePath: `${PROJECT}/test/a.web.tc.vqmx`, lookup: new ProjectStepLookup(fs, PROJECT) };
}

const comment = (content: string): Step => ({ key: "comment", name: "comment", parts: [{ type: "comment", content }] });
const testOf = (steps: Step[], metaData: TestCase["metaData"] = {}, detailedSteps: TestCase["detailedSteps"] = []) =>
  ({ type: "web", metaData, detailedSteps, steps }) as TestCase;
const reread = async (tc: TestCase) => parseTestCase(serializeTestCase(tc), ctx());
const reload = (c: ParseContext) => parseStepLine("--Reload page--", c);

// A page with one function around the steps, read back as the function's steps.
async function rereadInFunction(steps: Step[]): Promise<Step[]> {
  const page: Page = {
    metaData: {},
    elements: [],
    functions: [{ name: "f", comment: "", params: [], steps, returnData: { type: "none" } }],
  } as unknown as Page;
  const back = await parsePage(serializePage(page), { filePath: `${PROJECT}/page/P.page.vqmx` });
  return back.functions[0].steps;
}

describe("step comments", () => {
  it.each([false, true])("come back as shown or are refused (in a function: %s)", async (inFunction) => {
    const c = ctx();
    const after = await reload(c);
    await fc.assert(
      fc.asyncProperty(marked, async (typed) => {
        const kept = keptComment(typed);
        if (checkTypedEntry(kept, { type: "comment" }, { testType: "web", inFunction })) return;
        const steps = [comment(kept), after];
        const back = inFunction ? await rereadInFunction(steps) : (await reread(testOf(steps))).steps;
        expect(back.map((s) => s.key)).toEqual(["comment", after.key]);
        expect(back[0].parts[0].content).toBe(kept);
      }),
      RUNS,
    );
  });

  it.each([
    ["a\n--Open URL-- [[https://a.example]]", "line break"],
    ["--> see KS-12", '"--"'],
    ["x = --y", '"="'],
    ["__draft", '"__"'],
    ["y = __z", '"="'],
  ])("%j is refused naming %s", (text, named) => {
    expect(commentLimit(text)).toContain(named);
  });
});

describe("step values", () => {
  it.each([
    ["--Verify text-- [[a]] contains [[b]]", 3, false],
    ["__Login > login__ [[a]] [[b]]", 1, false],
    ["#__Login > login__ [[a]] [[b]]", 2, false],
    ["--Print log-- [[a]]", 1, true],
  ])("of %j come back as shown or are refused", async (line, at, inFunction) => {
    const c = ctx();
    const model = await parseStepLine(line, c);
    const inCall = model.parts[0].type === "custom_function";
    await fc.assert(
      fc.asyncProperty(marked, async (typed) => {
        const kept = keptValue(typed);
        const part = model.parts[at];
        if (checkTypedEntry(kept, part, { testType: "web", inFunction, inCall })) return;
        const step = { ...model, parts: model.parts.map((p, i) => (i === at ? { ...p, content: kept } : p)) };
        const back = inFunction ? await rereadInFunction([step]) : (await reread(testOf([step]))).steps;
        expect(back).toHaveLength(1);
        expect(back[0].key).toBe(model.key);
        expect(!!back[0].disabled).toBe(!!model.disabled);
        expect(back[0].parts[at].content).toBe(kept);
        expect(back[0].parts.some((p) => p.type === "error")).toBe(false);
      }),
      RUNS,
    );
  });

  it.each([
    ["::note::", 'Variable name cannot contain "::"'],
    ["::a:", 'Variable name cannot end with ":"'],
    ["a]", 'Value cannot end with "]"'],
    ["a\nb", "line break"],
  ])("%j is refused: %s", (text, reason) => {
    expect(stepValueLimit(text, "]]")).toContain(reason);
  });

  it("items of a list cannot hold the list's end", () => {
    expect(stepValueLimit("a]}", "]]", { inArray: true })).toBe('Value cannot contain "]}"');
  });
});

describe("code blocks", () => {
  const code = (content: string): Step => ({
    key: "code",
    name: "code",
    type: "code",
    parts: [{ type: "code_block", content }],
  });
  const noCalls = (text: string) => !text.split(/\r\n|\r|\n/).some((l) => l.trim().startsWith("::"));
  it.each([false, true])("come back as shown or are refused (in a function: %s)", async (inFunction) => {
    const c = ctx();
    const after = await reload(c);
    const lines = fc.array(fc.oneof(marked, fc.constantFrom("}<", "  }<", "\tconst a = `x`;", "^^f()")), {
      maxLength: 5,
    });
    await fc.assert(
      fc.asyncProperty(lines, async (typedLines) => {
        const typed = typedLines.join("\n");
        if (!noCalls(typed) || codeLimit(typed, { inFunction })) return;
        const kept = keptCode(typed, { inFunction });
        const steps = [code(kept), after];
        const back = inFunction ? await rereadInFunction(steps) : (await reread(testOf(steps))).steps;
        expect(back.map((s) => s.key)).toEqual(["code", after.key]);
        expect(back[0].parts.map((p) => p.content)).toEqual([kept]);
      }),
      RUNS,
    );
  });
});

describe("test details", () => {
  it("summaries and ids come back trimmed or are refused", async () => {
    await fc.assert(
      fc.asyncProperty(marked, marked, async (summary, id) => {
        const [s, i] = [keptLine(summary), keptLine(id)];
        if (lineLimit(s) || lineLimit(i)) return;
        const back = await reread(testOf([], { summary: s, testCaseId: i }));
        expect([back.metaData.summary, back.metaData.testCaseId]).toEqual([s, i]);
      }),
      RUNS,
    );
  });

  it("tags typed or pasted come back each as its own tag", async () => {
    expect(tagsFromInput("smoke,login,p1", [])).toEqual(["smoke", "login", "p1"]);
    await fc.assert(
      fc.asyncProperty(marked, async (typed) => {
        const tags = tagsFromInput(typed, []);
        const back = await reread(testOf([], { tags }));
        expect(back.metaData.tags).toEqual(tags);
      }),
      RUNS,
    );
  });

  it("detailed steps come back as shown or are refused", async () => {
    const cell = (typed: string, column: "action" | "expectedResult") => {
      const check = checkDetailedCell(typed, column);
      return "error" in check ? undefined : check.value;
    };
    await fc.assert(
      fc.asyncProperty(fc.array(fc.tuple(marked, fc.option(marked)), { maxLength: 3 }), async (rows) => {
        const steps = rows.map(([a, e]) => ({
          action: cell(a, "action"),
          expectedResult: e === null ? e : cell(e, "expectedResult"),
        }));
        if (steps.some((d) => !d.action || d.expectedResult === undefined)) return;
        const kept = steps.map((d) => (d.expectedResult === null ? { action: d.action } : d));
        const back = await reread(testOf([], {}, kept as TestCase["detailedSteps"]));
        expect(back.detailedSteps).toEqual(kept);
        expect(back.metaData.summary ?? "").toBe("");
      }),
      RUNS,
    );
  });
});

describe("pages", () => {
  it("locators and backup locators come back as shown or are refused", async () => {
    await fc.assert(
      fc.asyncProperty(marked, marked, async (locator, backupTyped) => {
        const backup = keptLocator(backupTyped);
        if (locatorLimit(locator) || locatorLimit(backup, true) || backup === "") return;
        const element = {
          name: "e",
          locatorType: "CSS",
          locator,
          elementType: "Button",
          backupLocators: [{ locatorType: "XPATH", locator: backup }],
        };
        const back = await parsePage(serializePage({ metaData: {}, elements: [element], functions: [] } as Page));
        expect(back.elements).toHaveLength(1);
        expect(back.elements[0]).toMatchObject({
          locator,
          backupLocators: [{ locatorType: "XPATH", locator: backup }],
        });
      }),
      RUNS,
    );
  });

  it.each([
    ["#a\\;b", '"\\;"'],
    ["#a\\", "end with"],
    ["a\nb", "line break"],
  ])("locator %j is refused naming %s", (locator, named) => {
    expect(locatorLimit(locator)).toContain(named);
  });

  it("function comments and text blocks come back or are refused", async () => {
    await fc.assert(
      fc.asyncProperty(marked, marked, async (commentTyped, text) => {
        const fnComment = keptLine(commentTyped);
        if (lineLimit(fnComment) || textBlockLimit(text)) return;
        const page = {
          metaData: {},
          elements: [],
          functions: [
            { name: "f", comment: fnComment, params: [], steps: [], returnData: { type: "none" } },
            { name: "g", customType: "Wait", comment: "", params: [], steps: [], advancedData: text },
          ],
        } as unknown as Page;
        const back = await parsePage(serializePage(page));
        expect(back.functions.map((f) => f.name)).toEqual(["f", "g"]);
        expect(back.functions[0].comment ?? "").toBe(fnComment);
        expect(back.functions[1].advancedData).toBe(text);
      }),
      RUNS,
    );
  });
});

describe("API collections and constants", () => {
  it("an API's summary, comment and request come back as shown", async () => {
    await fc.assert(
      fc.property(marked, marked, marked, (summaryTyped, comment, text) => {
        const summary = keptLine(summaryTyped);
        if (lineLimit(summary) || lineLimit(comment)) return;
        const api = {
          ...newApiFunction(),
          name: "getUser",
          comment,
          baseUrl: text,
          path: text,
          api_docs: { [text]: text },
        };
        const collection: ApiCollection = { summary, apis: [api] };
        const back = parseApiCollectionText(serializeApiCollection(collection));
        expect(back).toMatchObject({
          success: true,
          data: { apis: [{ baseUrl: text, path: text, api_docs: { [text]: text } }] },
        });
        if (back.success) {
          expect(back.data.summary ?? "").toBe(summary);
          expect(back.data.apis[0].comment ?? "").toBe(comment);
        }
      }),
      RUNS,
    );
  });

  it("constants are written as their JSON", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(marked, marked), { maxLength: 4 }), (pairs) => {
        const groups = [{ name: "g", constants: pairs.map(([name, value]) => ({ name, type: "text", value })) }];
        const text = constantsFileText(groups as never);
        expect(text).toBe(JSON.stringify(groups, null, 4));
        expect(JSON.parse(text)).toEqual(groups);
      }),
      RUNS,
    );
  });
});
