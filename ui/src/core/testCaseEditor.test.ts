import { describe, expect, it, vi } from "vitest";
import type { WriteResult } from "./projectFs";
import type { TestCase } from "./testCase";
import {
  DataSourceType,
  TestCaseTab,
  changeDataKind,
  checkDetailedCell,
  dataFileActionOf,
  defaultMobileAppOf,
  featureLeaf,
  initialTab,
  nothingToRun,
  ownDataFileOf,
  priorityLabel,
  priorityOfLabel,
  snapshotFolderOf,
  tabAfterLoad,
  testCaseIdUrl,
  ticketHref,
  withDefaultMobileApp,
} from "./testCaseEditor";

const tc = (over: Partial<TestCase> = {}): TestCase => ({
  type: "web",
  metaData: {},
  detailedSteps: [],
  steps: [],
  ...over,
});
const aStep = { key: "reload_page", name: "Reload page", parts: [] };

describe("tabs", () => {
  it.each([
    [undefined, false, TestCaseTab.STEPS],
    [undefined, true, TestCaseTab.DETAILED_STEPS],
    ["test_data", false, TestCaseTab.TEST_DATA],
    ["steps", true, TestCaseTab.DETAILED_STEPS],
    ["nonsense", false, TestCaseTab.STEPS],
  ])("stored %j in agent mode %j opens %s", (stored, agent, tab) => {
    expect(initialTab(stored, agent)).toBe(tab);
  });

  it.each([
    ["detailed steps, no automation", tc({ detailedSteps: [{ action: "a" }] }), TestCaseTab.DETAILED_STEPS],
    ["both", tc({ detailedSteps: [{ action: "a" }], steps: [aStep] }), TestCaseTab.STEPS],
    ["neither", tc(), TestCaseTab.STEPS],
  ])("after loading a test with %s", (_n, test, tab) => {
    expect(tabAfterLoad(TestCaseTab.STEPS, test)).toBe(tab);
    expect(tabAfterLoad(TestCaseTab.TEST_DATA, test)).toBe(TestCaseTab.TEST_DATA);
  });

  it("has nothing to run without steps, or in agent mode without detailed steps", () => {
    expect(nothingToRun(undefined, false)).toBe(true);
    expect(nothingToRun(tc({ detailedSteps: [{ action: "a" }] }), false)).toBe(true);
    expect(nothingToRun(tc({ detailedSteps: [{ action: "a" }] }), true)).toBe(false);
    expect(nothingToRun(tc({ steps: [aStep] }), true)).toBe(true);
  });
});

describe("details", () => {
  it("shows and stores priorities", () => {
    expect(priorityLabel("0")).toBe("P0");
    expect(priorityLabel(3)).toBe("P3");
    expect(priorityLabel("")).toBeUndefined();
    expect(priorityOfLabel("P4")).toBe("4");
  });

  it("shows the last piece of a feature name", () => {
    expect(featureLeaf("shop > Cart")).toBe("Cart");
    expect(featureLeaf("Cart")).toBe("Cart");
    expect(featureLeaf(undefined)).toBe("");
  });

  it.each([
    ["jira.example.com/browse/X-1", "https://jira.example.com/browse/X-1"],
    ["jira.example.com:8443/browse/X-1", "https://jira.example.com:8443/browse/X-1"],
    ["https://jira.example.com/browse/X-1", "https://jira.example.com/browse/X-1"],
    ["http://127.0.0.1:9/x", "http://127.0.0.1:9/x"],
    ["javascript:alert(1)", undefined],
    ["file:///etc/passwd", undefined],
    ["", undefined],
  ])("the import link of %j opens %j", (url, href) => {
    expect(ticketHref(url)).toBe(href);
  });

  it.each([
    ["https://tm.example/case/{QZP_ISSUE_KEY}", "TC-1", "https://tm.example/case/TC-1"],
    ["https://tm.example/{QZP_ISSUE_KEY}?k={QZP_ISSUE_KEY}", "a b", "https://tm.example/a%20b?k=a%20b"],
    ["https://tm.example/{QZP_ISSUE_KEY}", "$&x$1", "https://tm.example/%24%26x%241"],
    [undefined, "TC-1", undefined],
  ])("test case id link %j with %j", (template, id, url) => {
    expect(testCaseIdUrl(template, id)).toBe(url);
  });
});

describe("detailed step cells", () => {
  it.each([
    ["plain", "action", "Open the page", "Open the page"],
    ["pasted line breaks become blanks", "action", "a\nb\r\nc", "a b c"],
    ["a result with a line break", "expectedResult", "ok\nfine", "ok fine"],
    ["a lone ^", "action", "^ up", "^ up"],
  ])("%s", (_n, column, text, value) => {
    expect(checkDetailedCell(text, column as "action")).toEqual({ value });
  });

  it.each([
    ["action", "go --> there"],
    ["expectedResult", "a --> b"],
    ["action", ">>summary: x"],
    ["expectedResult", "  >>x"],
    ["action", "^^"],
    ["action", " ^^ "],
    ["action", "^^detailed_steps"],
  ])("refuses in %s: %j", (column, text) => {
    expect(checkDetailedCell(text, column as "action")).toHaveProperty("error");
  });
});

describe("data kind change", () => {
  const T = "/p/test/login.web.tc.vqmx";
  it("names the test's own data file", () => {
    expect(ownDataFileOf(T)).toBe("/p/test/login.web.td.vqmx");
    expect(ownDataFileOf(T, "set1")).toBe("/p/test/login.web.set1.td.vqmx");
  });

  it.each([
    [DataSourceType.NONE, { kind: "delete", path: "/d" }],
    [
      DataSourceType.TABLE,
      {
        kind: "write",
        path: "/d",
        text: JSON.stringify(
          {
            columns: [
              { name: "Column1", type: "text" },
              { name: "Column2", type: "text" },
            ],
            rows: [["", ""]],
          },
          null,
          4,
        ),
      },
    ],
    [DataSourceType.JSON, { kind: "write", path: "/d", text: "{}" }],
    [DataSourceType.CSV, { kind: "write", path: "/d", text: "{}" }],
    [DataSourceType.ADVANCED, { kind: "write", path: "/d", text: "{}" }],
    [DataSourceType.GROUP, { kind: "write", path: "/d", text: "{}" }],
    [DataSourceType.DB_QUERY, { kind: "write", path: "/d", text: "{}" }],
  ])("%s", (kind, action) => {
    expect(dataFileActionOf("/d", kind)).toEqual(action);
  });

  const ok: WriteResult = { success: true, path: "" };
  const failed: WriteResult = { success: false, path: T, errorCode: "UNKNOWN", error: "disk full" };

  it("writes the metadata first and the data file after it", async () => {
    const order: string[] = [];
    const io = {
      saveMetaData: vi.fn(async (m: { testDataType?: string }) => (order.push(`meta ${m.testDataType}`), ok)),
      writeText: vi.fn(async (p: string) => (order.push(`write ${p}`), ok)),
      deleteFile: vi.fn(async (p: string) => (order.push(`delete ${p}`), ok)),
    };
    await changeDataKind({ summary: "s", testDataType: "JSON" }, "TABLE", "/d", io);
    await changeDataKind({ summary: "s", testDataType: "TABLE" }, "NONE", "/d", io);
    expect(order).toEqual(["meta TABLE", "write /d", "meta NONE", "delete /d"]);
    expect(io.saveMetaData.mock.calls[0][0]).toEqual({ summary: "s", testDataType: "TABLE" });
  });

  it("leaves the data file alone when the metadata write fails", async () => {
    const io = { saveMetaData: vi.fn(async () => failed), writeText: vi.fn(), deleteFile: vi.fn() };
    expect(await changeDataKind({ testDataType: "TABLE" }, "NONE", "/d", io)).toBe(failed);
    expect(io.deleteFile).not.toHaveBeenCalled();
    expect(io.writeText).not.toHaveBeenCalled();
  });
});

describe("default mobile app", () => {
  it.each([
    ["the default", { default: "Shop", apps: [{ name: "First" }, { name: "Shop" }] }, "Shop"],
    ["the first app", { apps: [{ name: "First" }, { name: "Shop" }] }, "First"],
    ["an empty default and apps", { default: "", apps: [{ name: "First" }] }, "First"],
    ["none", { apps: [] }, undefined],
    ["no file", undefined, undefined],
    ["a broken file", "x", undefined],
  ])("picks %s", async (_n, file, app) => {
    expect(defaultMobileAppOf(file)).toBe(app);
    const mobile = tc({ type: "mobile" });
    const out = await withDefaultMobileApp(mobile, async () => defaultMobileAppOf(file));
    expect(out.metaData.mobileApp).toBe(app);
  });

  it("keeps an app already set, and leaves other tests alone", async () => {
    const reader = vi.fn(async () => "Other");
    const set = tc({ type: "mobile", metaData: { mobileApp: "Mine" } });
    expect(await withDefaultMobileApp(set, reader)).toBe(set);
    const web = tc();
    expect(await withDefaultMobileApp(web, reader)).toBe(web);
    expect(reader).not.toHaveBeenCalled();
  });
});

it("puts snapshots beside the test", () => {
  expect(snapshotFolderOf("/p/test/a/login.web.tc.vqmx")).toBe("/p/test/a/snapshots/login.web");
});
