import { describe, expect, it } from "vitest";
import { ProjectStepLookup } from "./page";
import {
  NESTED_VALUE_ERROR,
  NOT_A_LOCATOR,
  NOT_A_NUMBER,
  NOT_JSON,
  SRC_TAG_ERROR,
  checkTypedEntry,
  emptyPageData,
  endKeyError,
  isElementReferenceValid,
  loadPageData,
  parametrisedElementPart,
  templateSuggestions,
  valueSuggestions,
} from "./stepEntry";
import type { StepTemplate } from "./steps";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

// Stand-in selector engines: CSS is anything without "[[", XPath starts with "/".
const engines = {
  isCss: (s: string) => s.trim() !== "" && !s.includes("[[") && !s.startsWith("/"),
  isXPath: (s: string) => s.startsWith("/"),
};

describe("checkTypedEntry", () => {
  const cases: [string, string, { type: string; optional?: boolean }, Record<string, unknown>, string | undefined][] = [
    ["an img with src", '<img src="x">', { type: "text" }, {}, SRC_TAG_ERROR],
    ["src before everything, even a variable", '::a <img src="x">', { type: "text" }, {}, SRC_TAG_ERROR],
    ["empty optional", "", { type: "number", optional: true }, {}, undefined],
    ["a variable", "::count", { type: "number" }, {}, undefined],
    [
      "a variable name",
      "my var",
      { type: "text" },
      { noKeywords: true },
      "Variable name should not contain special characters / spaces",
    ],
    ["a good variable name", "total", { type: "text" }, { noKeywords: true }, undefined],
    ["a whole ${} expression", "${a + 1}", { type: "number" }, {}, undefined],
    ["a bad url", "ftp://x", { type: "url" }, {}, "Only htpp, https protocols supported"],
    ["a url without scheme", "x.y", { type: "url" }, {}, "Url should start with http:// or https://"],
    ["a good url", "https://x.y/a", { type: "url" }, {}, undefined],
    ["a bad locator", "a[[b", { type: "locator" }, { engines }, NOT_A_LOCATOR],
    ["an xpath", "//div[1]", { type: "locator" }, { engines }, undefined],
    ["a variable in a locator", "//tr[${n}]", { type: "locator" }, { engines }, undefined],
    [
      "an android id on mobile",
      "com.app:id/login",
      { type: "locator" },
      { engines: { isCss: () => false, isXPath: () => false }, testType: "mobile" },
      undefined,
    ],
    [
      "an android id on web",
      "com.app:id/login",
      { type: "locator" },
      { engines: { isCss: () => false, isXPath: () => false } },
      NOT_A_LOCATOR,
    ],
    ["not a number", "12a", { type: "number" }, {}, NOT_A_NUMBER],
    ["an empty number", "", { type: "number" }, {}, NOT_A_NUMBER],
    ["a number", "-1.5", { type: "number" }, {}, undefined],
    ["bad json", "{a:1}", { type: "json" }, {}, NOT_JSON],
    ["json", '{"a":1}', { type: "json" }, {}, undefined],
    ["a value with its end key", "a]]b", { type: "text" }, {}, endKeyError("]]")],
    ["an element with its end key", "P > a}}", { type: "element" }, {}, endKeyError("}}")],
    ["a call argument with a comma", "a, b", { type: "text" }, { paramNested: true }, NESTED_VALUE_ERROR],
    ["a comma outside a call", "a, b", { type: "text" }, {}, undefined],
    [
      "an editable element name",
      "1st",
      { type: "element" },
      { elementNameEditable: true },
      "Element name should start with alphabets OR _",
    ],
    ["a plain element reference", "Login > user", { type: "element" }, {}, undefined],
  ];
  it.each(cases)("%s", (_, text, part, ctx, reason) => {
    expect(checkTypedEntry(text, part, { testType: "web", ...ctx })).toBe(reason);
  });
});

describe("suggestion sources", () => {
  const fn = (key: string, customFnType?: string): StepTemplate => ({
    key,
    name: key,
    parts: [{ type: "custom_function", content: key, customFnType }],
  });
  const data = {
    ...emptyPageData(),
    functions: [fn("Login > login")],
    customFunctions: [fn("utils > add", "Common"), fn("utils > open", "Web")],
  };
  const has = (list: StepTemplate[], key: string) => list.some((t) => t.key === key);

  it.each([
    ["web", ["open_url", "Login > login", "utils > add", "utils > open"], ["mobile.open_app"]],
    ["api", ["utils > add"], ["open_url", "Login > login", "utils > open", "mobile.open_app"]],
    ["mobile", ["mobile.open_app", "Login > login", "utils > add"], ["open_url", "utils > open"]],
  ])("%s offers %j and not %j", (testType, yes, no) => {
    const list = templateSuggestions(testType, data);
    for (const k of yes) expect(has(list, k), k).toBe(true);
    for (const k of no) expect(has(list, k), k).toBe(false);
  });

  const vars = [
    { name: "t", type: "text" },
    { name: "n", type: "number" },
    { name: "b", type: "boolean" },
    { name: "e", type: "element" },
    { name: "j", type: "json" },
  ];
  const pd = {
    ...emptyPageData(),
    elements: ["Login > user", "Login > row (n)"],
    apis: ["Auth > getUser"],
    queries: ["users"],
  };
  it.each([
    [{ type: "text" }, undefined, ["::t", "::n"]],
    [{ type: "text", definedValues: ["GET", "POST"] }, undefined, ["GET", "POST"]],
    [{ type: "boolean" }, undefined, ["::b", "true", "false"]],
    [{ type: "json" }, undefined, ["::j"]],
    [{ type: "comparator", definedValues: ["equals"] }, undefined, ["equals"]],
    [{ type: "element" }, undefined, ["::e", "Login > user", "Login > row (n)"]],
    [{ type: "element" }, ["user"], ["::e", "user"]],
    [{ type: "api" }, undefined, ["Auth > getUser"]],
    [{ type: "db_query_function" }, undefined, ["users"]],
    [{ type: "keyboard_keys" }, undefined, []],
  ])("%j offers %j", (part, elements, want) => {
    expect(valueSuggestions(part, vars, pd, elements)).toEqual(want);
  });

  it("makes a parametrised element from its suggestion", () => {
    const part = parametrisedElementPart({ type: "element", error: "stale" }, "Login > row (n, m)");
    expect(part.content).toBe("Login > row");
    expect(part.error).toBeUndefined();
    expect(part.customFunction?.parts.map((p) => [p.type, p.placeholder ?? p.content])).toEqual([
      ["element", "Login > row"],
      ["text", "n"],
      ["text", "m"],
    ]);
    expect(parametrisedElementPart(part, "Login > user").customFunction).toBeUndefined();
  });
});

describe("isElementReferenceValid", () => {
  const { fs } = fixtureProject();
  const lookup = new ProjectStepLookup(fs, PROJECT);
  it.each([
    [undefined, undefined, true],
    ["::el", undefined, true],
    ["Login > user", undefined, true],
    ["Login > ghost", undefined, false],
    ["Shop > Cart > buy", undefined, true],
    ["user", `${PROJECT}/page/Login.page.vqmx`, true],
    ["Other > user", `${PROJECT}/page/Login.page.vqmx`, true],
    ["Nowhere > user", undefined, false],
  ])("%j in %j", async (ref, pageFile, valid) => {
    expect(await isElementReferenceValid(ref, lookup, pageFile)).toBe(valid);
  });
});

describe("loadPageData", () => {
  it("reads functions, custom functions, elements, APIs and queries of the test type", async () => {
    const { fs } = fixtureProject();
    const web = await loadPageData(fs, PROJECT, "web", `${PROJECT}/page/Login.page.vqmx`);
    expect(web.functions.map((t) => t.key)).toEqual(["login", "getToken", "Login > login", "Login > getToken"]);
    expect(web.customFunctions.map((t) => [t.key, t.parts[0].customFnType])).toEqual([["utils > add", "Common"]]);
    expect(web.elements).toEqual(["Login > user", "Login > password", "Login > row (n)"]);
    expect(web.apis).toEqual(["Auth > getUser"]);
    expect(web.queries).toEqual(["users"]);
    expect((await loadPageData(fs, PROJECT, "mobile")).elements).toEqual(["Shop > Cart > buy"]);
  });
});
