import { describe, expect, test } from "vitest";
import {
  type JiraFieldRef,
  type JiraHttp,
  type JiraIssue,
  type JiraMapping,
  defaultJiraImportConfig,
  fetchJiraFields,
  importCountText,
  importJiraTestCases,
  importRow,
  issuesToTestCases,
  jiraTestPath,
  parseJiraImportConfig,
  searchJiraIssues,
  serializeJiraImportConfig,
  unmappedField,
} from "./jira";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const f = (key: string, name = key): JiraFieldRef => ({ id: key, key, name });
const site = { endpoint: "https://acme.atlassian.net", email: "qa@acme.test", apiToken: "tok" };
const doc = (...paras: string[]) => ({
  type: "doc",
  version: 1,
  content: paras.map((t) => ({ type: "paragraph", content: [{ type: "text", text: t }] })),
});

const mapping: JiraMapping = {
  summary: f("summary"),
  priority: f("priority"),
  precondition: f("customfield_pre"),
  teststeps: f("customfield_steps"),
  expected: f("customfield_exp"),
  labels: f("labels"),
};

describe("configuration file", () => {
  const enc = async (s: string) => `ENC(${s})`;
  const dec = async (s: string) => (s.startsWith("ENC(") ? s.slice(4, -1) : s);

  test("written in member order with the token protected, read back", async () => {
    const config = {
      ...defaultJiraImportConfig(),
      api_token: "tok",
      email: "a@b.c",
      endpoint: "https://x.atlassian.net",
      jql: "project = K",
      summary: f("summary", "Summary"),
    };
    const text = await serializeJiraImportConfig(config, enc);
    expect(Object.keys(JSON.parse(text))).toEqual([
      "api_token",
      "email",
      "endpoint",
      "expected",
      "jql",
      "labels",
      "precondition",
      "priority",
      "summary",
      "test_steps",
    ]);
    expect(text).toContain('    "api_token": "ENC(tok)"');
    expect(text).not.toContain('"tok"');
    expect(await parseJiraImportConfig(text, dec)).toEqual({ success: true, data: config });
  });

  test.each([
    ["", "missing or empty"],
    ["{}", "no members"],
  ])("%j opens as the default (%s)", async (text) => {
    expect(await parseJiraImportConfig(text, dec)).toEqual({ success: true, data: defaultJiraImportConfig() });
  });

  test("a query saved before the site, token and e-mail is read back", async () => {
    const text = JSON.stringify({ api_token: "", email: "", endpoint: "", jql: "project = SHOP" });
    expect(await parseJiraImportConfig(text, dec)).toEqual({
      success: true,
      data: { ...defaultJiraImportConfig(), jql: "project = SHOP" },
    });
  });

  test("a clear-text token of an older file is read as it is; a broken file is an error", async () => {
    const read = await parseJiraImportConfig(JSON.stringify({ api_token: "plain", email: "a@b.c" }), dec);
    expect(read).toMatchObject({
      success: true,
      data: { api_token: "plain", email: "a@b.c", summary: unmappedField() },
    });
    expect((await parseJiraImportConfig("{not json", dec)).success).toBe(false);
    // Not an object: refused, so the first edit does not replace it with the defaults.
    for (const text of ["[1]", '"x"', "3", "null"])
      expect(await parseJiraImportConfig(text, dec)).toMatchObject({ success: false });
  });
});

describe("REST calls", () => {
  function scripted(answers: ((url: string) => { status: number; data?: unknown } | "fail")[]) {
    const sent: { url: string; headers: Record<string, string> }[] = [];
    const http: JiraHttp = async (url, headers) => {
      sent.push({ url, headers });
      const a = (answers.shift() ?? ((): { status: number; data?: unknown } => ({ status: 500 })))(url);
      if (a === "fail") throw new Error("Connection refused");
      return { status: a.status, data: a.data };
    };
    return { http, sent };
  }

  test("fields: Basic authentication of e-mail and token, the path joined as typed", async () => {
    const { http, sent } = scripted([
      () => ({ status: 200, data: [{ id: "summary", key: "summary", name: "Summary", custom: false }] }),
    ]);
    expect(await fetchJiraFields(http, { ...site, endpoint: "https://acme.atlassian.net/" })).toEqual({
      success: true,
      data: [{ id: "summary", key: "summary", name: "Summary", custom: false }],
    });
    expect(sent[0].url).toBe("https://acme.atlassian.net//rest/api/3/field");
    expect(sent[0].headers).toEqual({
      Authorization: "Basic " + btoa("qa@acme.test:tok"),
      "Content-Type": "application/json",
    });
  });

  test.each([
    [() => ({ status: 401 }), "Error fetching fields: HTTP error! Status: 401"],
    [() => "fail" as const, "Error fetching fields: Connection refused"],
    [() => ({ status: 200, data: { not: "a list" } }), "Error fetching fields: The field list is not a list"],
  ])("field failures %#", async (answer, error) => {
    expect(await fetchJiraFields(scripted([answer]).http, site)).toEqual({ success: false, error });
  });

  const issues = (n: number) => Array.from({ length: n }, (_, i) => ({ key: `K-${i + 1}`, fields: {} }));
  const pages =
    (all: JiraIssue[], total = all.length) =>
    (url: string) => {
      const start = Number(new URL(url).searchParams.get("startAt"));
      return { status: 200, data: { startAt: start, total, issues: all.slice(start, start + 100) } };
    };

  test("250 issues take three requests; the JQL and field keys are URL-encoded", async () => {
    const all = issues(250);
    const { http, sent } = scripted([pages(all), pages(all), pages(all), pages(all)]);
    const found = await searchJiraIssues(http, site, 'project = "K&B" ORDER BY key', [
      "summary",
      "customfield_10&1",
      "",
    ]);
    expect(found.success && found.data.length).toBe(250);
    expect(sent.map((s) => new URL(s.url).searchParams.get("startAt"))).toEqual(["0", "100", "200"]);
    expect(sent[0].url).toBe(
      "https://acme.atlassian.net/rest/api/3/search?jql=project%20%3D%20%22K%26B%22%20ORDER%20BY%20key&fields=summary,customfield_10%261,&fieldsByKeys=true&maxResults=100&startAt=0",
    );
  });

  test("a total that overstates the issues stops at the first empty page", async () => {
    const all = issues(120);
    const { http, sent } = scripted(Array.from({ length: 10 }, () => pages(all, 100000)));
    const found = await searchJiraIssues(http, site, "x", []);
    expect(found.success && found.data.length).toBe(120);
    expect(sent).toHaveLength(3);
  });

  test("a failing page fails the search", async () => {
    const all = issues(150);
    expect(await searchJiraIssues(scripted([pages(all), () => ({ status: 503 })]).http, site, "x", [])).toEqual({
      success: false,
      error: "Error fetching fields: HTTP error! Status: 503",
    });
  });
});

describe("issuesToTestCases", () => {
  test.each([
    {
      name: "rich-text documents, priority object, labels",
      fields: {
        summary: "Login works",
        priority: { id: "2", name: "High" },
        customfield_pre: doc("User exists"),
        customfield_steps: doc("Open page", "Type name", "Press login"),
        customfield_exp: "Dashboard shows",
        labels: ["smoke", "auth"],
      },
      detailed: [
        { action: "", expectedResult: "", preCondition: "User exists" },
        { action: "Open page" },
        { action: "Type name" },
        { action: "Press login" },
        { action: "", expectedResult: "Dashboard shows" },
      ],
      meta: { summary: "Login works", priority: 2, tags: ["smoke", "auth"] },
    },
    {
      name: "missing fields: one empty row each",
      fields: {},
      detailed: [
        { action: "", expectedResult: "", preCondition: "" },
        { action: "" },
        { action: "", expectedResult: "" },
      ],
      meta: { summary: "", priority: undefined, tags: [] },
    },
    {
      name: "lists kept, line breaks flattened, objects by their value",
      fields: {
        summary: "S",
        priority: "3",
        customfield_steps: ["a\nb", { value: "c" }],
        customfield_exp: 7,
        labels: "one",
      },
      detailed: [
        { action: "", expectedResult: "", preCondition: "" },
        { action: "a b" },
        { action: "c" },
        { action: "", expectedResult: "7" },
      ],
      meta: { summary: "S", priority: 3, tags: ["one"] },
    },
  ])("$name", ({ fields, detailed, meta }) => {
    const [tc] = issuesToTestCases([{ key: "KES-12", fields }], mapping, "https://acme.atlassian.net");
    expect(tc.ticketId).toBe("KES-12");
    expect(tc.testCase).toEqual({
      type: "web",
      steps: [],
      detailedSteps: detailed,
      metaData: { importSource: "jira", ticketId: "KES-12", ticketUrl: "acme.atlassian.net/browse/KES-12", ...meta },
    });
  });

  test("an unmapped field reads nothing even when the issue has a member of that name", () => {
    const [tc] = issuesToTestCases(
      [{ key: "K-1", fields: { "": "x", summary: "S" } }],
      { ...mapping, summary: unmappedField() },
      "https://a",
    );
    expect(tc.testCase.metaData.summary).toBe("");
  });

  test("the dialog's rows and counts", () => {
    const [tc] = issuesToTestCases(
      [{ key: "K-1", fields: { priority: { id: "1" }, customfield_steps: doc("a", "b"), labels: ["x", "y"] } }],
      mapping,
      "https://a.net",
    );
    expect(importRow(tc)).toEqual({
      id: "K-1",
      url: "a.net/browse/K-1",
      summary: "",
      priority: "P1",
      precondition: "",
      teststeps: "a\nb",
      expected: "",
      labels: "x\ny",
    });
    expect([0, 1, 5].map(importCountText)).toEqual([
      "No Test Cases to import from Jira.",
      "1 Test Case will be imported from Jira.",
      "5 Test Cases will be imported from Jira.",
    ]);
  });
});

test.each([
  ["KES-1", `${PROJECT}/test/KES-1.web.tc.vqmx`],
  ["ab_C2-99", `${PROJECT}/test/ab_C2-99.web.tc.vqmx`],
  ["../x-1", undefined],
  ["KES-1/../../y-2", undefined],
  ["1AB-2", undefined],
  ["KES-", undefined],
  ["", undefined],
])("key %j names %s", (key, path) => {
  expect(jiraTestPath(PROJECT, key)).toBe(path);
});

describe("importJiraTestCases", () => {
  const jiraCase = (key: string, steps: string[]) =>
    issuesToTestCases(
      [{ key, fields: { summary: `From Jira ${key}`, customfield_steps: steps } }],
      mapping,
      "https://a.net",
    )[0];

  test("new files, then a second import keeps the steps and test-data kind the user wrote", async () => {
    const { fs, pfs } = fixtureProject();
    const first = await importJiraTestCases(pfs, PROJECT, [jiraCase("K-1", ["one"]), jiraCase("bad/../K-2", ["x"])]);
    expect(first).toEqual({ imported: 1, total: 2, failedPaths: [], notImported: ["bad/../K-2"] });
    const path = `${PROJECT}/test/K-1.web.tc.vqmx`;
    const written = fs.text(path)!;
    expect(written).toContain(">>testDataType: NONE\n>>summary: From Jira K-1\n");
    expect(written).toContain(">>importSource: jira\n");
    // The unmapped precondition and expected result give empty rows, which are no steps.
    expect(written).toContain("^^detailed_steps\none\n^^");

    // The user adds a step and picks a test-data kind.
    fs.put(
      path,
      written.replace(">>testDataType: NONE", ">>testDataType: CSV") + "--Open URL-- [[https://shop.test]] \n",
    );
    const second = await importJiraTestCases(pfs, PROJECT, [jiraCase("K-1", ["one", "two"])]);
    expect(second).toMatchObject({ imported: 1, failedPaths: [] });
    const again = fs.text(path)!;
    expect(again).toContain(">>testDataType: CSV\n");
    expect(again).toContain("\none\ntwo\n");
    expect(again).toContain("--Open URL-- [[https://shop.test]]");
  });

  test("an existing file that cannot be read is left alone and listed", async () => {
    const { fs, pfs } = fixtureProject({ [`${PROJECT}/test/K-3.web.tc.vqmx`]: "keep me" });
    fs.readTextFile = async (p: string) => {
      if (p.endsWith("K-3.web.tc.vqmx")) throw new Error("Permission denied (os error 13)");
      return new TextDecoder().decode(fs.files.get(p));
    };
    fs.failWrites.set(`${PROJECT}/test/K-4.web.tc.vqmx`, "Read-only file system (os error 30)");
    const outcome = await importJiraTestCases(pfs, PROJECT, [
      jiraCase("K-3", ["s"]),
      jiraCase("K-4", ["s"]),
      jiraCase("K-5", ["s"]),
    ]);
    expect(outcome.imported).toBe(1);
    expect(outcome.failedPaths.sort()).toEqual([`${PROJECT}/test/K-3.web.tc.vqmx`, `${PROJECT}/test/K-4.web.tc.vqmx`]);
    expect(fs.text(`${PROJECT}/test/K-3.web.tc.vqmx`)).toBe("keep me");
  });
});
