// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { commandsOver } from "./commands";
import { MemoryFileSystem } from "./memoryFileSystem";
import {
  type HtmlParser,
  errorLinkOf,
  extractPageAttributes,
  filterElementLocators,
  mergeIgnoreLocators,
  mergePageAttributes,
  readDumpChunk,
  readPageAnswer,
  readSiteAnswer,
  recordedTestName,
  stagePercent,
  updateIgnoreLocators,
} from "./onboarding";
import { ProjectFs } from "./projectFs";

const parse: HtmlParser = (html) => new DOMParser().parseFromString(html, "text/html").getElementsByTagName("*");

describe("extractPageAttributes", () => {
  it.each([
    ["no page", undefined, {}, []],
    [
      "stable attributes sorted, blank values and other attributes left out",
      `<div id="b" data-qa="x" onclick="y" title=" "></div><input id="a" name="q" placeholder="Find" aria-label="Find">
       <span id="a" style="color:red" role="button"></span>`,
      {
        "aria-label": ["Find"],
        "data-qa": ["x"],
        id: ["a", "b"],
        name: ["q"],
        placeholder: ["Find"],
        role: ["button"],
      },
      [],
    ],
    [
      "dynamic-looking class names dropped",
      `<p class="btn12 btn-primary  _x_1 hoverable card"></p><p class="card zeta"></p>`,
      {},
      ["btn-primary", "card", "zeta"],
    ],
    [
      "scripts and handlers are not run while parsing",
      `<img src="x" onerror="window.__ran = true" alt="logo"><script>window.__ran = true</script>`,
      { alt: ["logo"] },
      [],
    ],
  ])("%s", (_name, html, attributes, classList) => {
    expect(extractPageAttributes(html, parse)).toEqual({ attributes, classList });
    expect((window as unknown as { __ran?: boolean }).__ran).toBeUndefined();
  });

  it("unites the pages of a recording", () => {
    const a = extractPageAttributes(`<a id="z" class="nav"></a>`, parse);
    const b = extractPageAttributes(`<a id="m" class="nav footer"></a><b id="z"></b>`, parse);
    expect(mergePageAttributes([a, b])).toEqual({ attributes: { id: ["m", "z"] }, classList: ["footer", "nav"] });
  });
});

const DEFAULTS = ["^\\.[a-zA-Z_-]+\\d+$", "^\\._.*[_-]\\d+$", "hover*"];

describe("mergeIgnoreLocators", () => {
  it.each([
    [
      "first analysis: class patterns made class selectors, defaults added",
      undefined,
      ["data-rand", "style", "id"],
      ["^css-", "[0-9a-f]{6}$"],
      { attributes: ["data-rand", "id"], cssRegex: ["^\\.css-", "[0-9a-f]{6}$", ...DEFAULTS] },
    ],
    [
      "a second analysis keeps stored patterns as they are",
      { attributes: ["id"], cssRegex: ["^\\.css-", ...DEFAULTS], tagName: true },
      ["id", "data-k"],
      ["^css-", "("],
      { attributes: ["id", "data-k"], cssRegex: ["^\\.css-", ...DEFAULTS], tagName: true },
    ],
    ["nothing given", {}, undefined, "not a list", { attributes: [], cssRegex: DEFAULTS }],
  ])("%s", (_name, current, attrs, regex, expected) => {
    expect(mergeIgnoreLocators(current, attrs, regex)).toEqual(expected);
  });
});

describe("updateIgnoreLocators", () => {
  const setup = (text?: string) => {
    const fs = new MemoryFileSystem();
    const pfs = new ProjectFs({ fs, appDataDir: "/data", commands: commandsOver(async () => null) });
    const file = "/p/project-preferences/locator.preference.vqmx";
    if (text !== undefined) fs.put(file, text);
    return { fs, pfs, file };
  };

  it("keeps the other members and is stable when run twice", async () => {
    const { fs, pfs, file } = setup(
      JSON.stringify({ useExactLocator: true, ignoreLocators: { attributes: ["name"] } }),
    );
    await updateIgnoreLocators(pfs, "/p", ["id"], ["^css-"]);
    const once = JSON.parse(fs.text(file)!);
    await updateIgnoreLocators(pfs, "/p", ["id"], ["^css-"]);
    expect(JSON.parse(fs.text(file)!)).toEqual(once);
    expect(once).toEqual({
      useExactLocator: true,
      ignoreLocators: { attributes: ["name", "id"], cssRegex: ["^\\.css-", ...DEFAULTS] },
    });
  });

  it("writes a new preference, and leaves one it cannot read untouched", async () => {
    const fresh = setup();
    expect((await updateIgnoreLocators(fresh.pfs, "/p", [], [])).success).toBe(true);
    expect(JSON.parse(fresh.fs.text(fresh.file)!).ignoreLocators.cssRegex).toEqual(DEFAULTS);
    const broken = setup("{ not json");
    expect((await updateIgnoreLocators(broken.pfs, "/p", ["id"], [])).success).toBe(false);
    expect(broken.fs.text(broken.file)).toBe("{ not json");
  });
});

describe("filterElementLocators", () => {
  const el = (locator: string, ...backups: string[]) => ({
    name: "e",
    locatorType: "CSS",
    locator,
    backupLocators: backups.map((l) => ({ locatorType: l.startsWith("//") ? "XPATH" : "CSS", locator: l })),
  });
  const rule = { attributes: ["id", "class", "data-rand"], cssRegex: ["^\\.css-", "hover*"] };
  it.each([
    [
      "main kept, ignored backups dropped",
      el("[name=q]", "#q1", "//input[@name='q']"),
      "[name=q]",
      ["//input[@name='q']"],
    ],
    [
      "main dropped: the first remaining backup takes its place",
      el("#q1", ".css-abc", "//a", "[name=q]"),
      "//a",
      ["[name=q]"],
    ],
    ["attribute selector of an ignored attribute", el("div[data-rand='7']", "[role=main]"), "[role=main]", []],
    ["nothing would remain: all kept", el("#x", ".css-1"), "#x", [".css-1"]],
    ["pattern anywhere in the locator", el("a.hovered", "text=Go"), "text=Go", []],
  ])("%s", (_name, element, main, backups) => {
    const out = filterElementLocators(element, rule);
    expect(out.locator).toBe(main);
    expect(out.backupLocators?.map((b) => b.locator)).toEqual(backups);
  });
  it("a main locator taken from a backup keeps that backup's type", () => {
    expect(filterElementLocators(el("#a", "//b"), rule).locatorType).toBe("XPATH");
    expect(filterElementLocators(el("#a", "//b"), undefined).locator).toBe("#a");
  });
});

describe("names and answers", () => {
  it.each([
    [{ test_case_name: "Login and / check out" }, "Login_and_check_out"],
    [{ test_case_name: "a__b--c" }, "a_b--c"],
    [{}, "FirstTest"],
    [{ test_case_name: 3 }, "FirstTest"],
  ])("recorded test name of %j is %s", (answer, name) => {
    expect(recordedTestName(answer)).toBe(name);
  });
  it("an empty name gets a random one", () => {
    expect(recordedTestName({ test_case_name: "" })).toMatch(/^file_[A-Za-z0-9]{6}$/);
  });

  it.each([
    [
      { success: false, error: "quota" },
      { type: "failure", error: "quota" },
    ],
    [
      { sucess: false, message: "Could not connect to AI server." },
      { type: "failure", error: "Could not connect to AI server." },
    ],
    [{ success: false }, { type: "failure", error: "AI service error" }],
    [
      { success: true, type: "dom_analysis", data: { dynamicAttributes: ["id"], classNameRegex: ["^x"] } },
      { type: "dom_analysis", dynamicAttributes: ["id"], classNameRegex: ["^x"] },
    ],
    [
      { success: true, type: "summary_of_website", summary: "A shop" },
      { type: "summary_of_website", summary: "A shop" },
    ],
    [
      { success: true, type: "test_case_name", test_case_name: "Buy it" },
      { type: "test_case_name", name: "Buy_it" },
    ],
    [
      { success: true, type: "test_case_name" },
      { type: "test_case_name", name: "FirstTest" },
    ],
    [
      { success: true, type: "test_cases", test_cases: { a: { label: "x" } } },
      { type: "test_cases", testCases: [{ label: "x" }] },
    ],
    [{ success: true, type: "progress" }, { type: "other" }],
  ])("site answer %j", (answer, read) => {
    expect(readSiteAnswer(answer)).toEqual(read);
  });

  it.each([
    [{ success: true, data: { dynamicAttributes: ["id"], flutterApp: true } }, true, undefined],
    [{ success: false, data: { reason: "blocked" } }, false, "blocked"],
    [{ sucess: false, message: "Could not connect to AI server." }, false, "AI WebSocket call failed"],
  ])("page answer %j", (answer, success, error) => {
    const read = readPageAnswer(answer);
    expect(read.success).toBe(success);
    if (!read.success) expect(read.error).toBe(error);
    else expect([read.flutterApp, read.gpuEnabled]).toEqual([true, false]);
  });

  it.each([
    ["[[10:00]] Setting up libraries ... [END]", { stage: 2 }],
    ["Setting up libraries", undefined],
    ['x [WEB-DUMP-DATA-RESULT] {"html":"<p></p>"} ', { stage: 3, dump: { html: "<p></p>" } }],
    ["[WEB-DUMP-DATA-RESULT]   ", { stage: 3, dump: {} }],
    ["[WEB-DUMP-DATA-RESULT] {cut", { stage: 3, error: "Error during analysis. Please check the URL and try again." }],
  ])("dump chunk %j", (chunk, read) => {
    expect(readDumpChunk(chunk)).toEqual(read);
  });

  it.each([
    [1, "restart the app", undefined],
    [3, "Please restart the application.", "reload"],
    [5, "AI analysis failed", "back"],
  ])("error link on step %i for %j", (step, text, link) => {
    expect(errorLinkOf(step, text)).toBe(link);
  });

  it("percentages of the stages", () => {
    expect([0, 1, 6, 9].map((s) => stagePercent(s, 6))).toEqual([0, 17, 100, 100]);
    expect(stagePercent(3, 7)).toBe(43);
  });
});
