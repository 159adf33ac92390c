// Jira import of test cases: the configuration file, the REST calls (through an HTTP function the
// platform supplies), the mapping of issues to web test cases and the writes into the `test` folder.
import { joinPath, relativePath } from "./fileSystem";
import { ProjectStepLookup } from "./page";
import type { ProjectFs } from "./projectFs";
import type { Result } from "./result";
import { type DetailedStep, type TestCase, parseTestCase, serializeTestCase } from "./testCase";
import { isRecord, asString as str, errorMessageOrEmpty as messageOf } from "./guards";

export const JiraField = {
  SUMMARY: "summary",
  PRIORITY: "priority",
  PRECONDITION: "precondition",
  TESTSTEPS: "teststeps",
  EXPECTED: "expected",
  LABELS: "labels",
} as const;
export type JiraField = (typeof JiraField)[keyof typeof JiraField];

/** One element of the site's field list; an unmapped field has empty members. */
export interface JiraFieldRef {
  id: string;
  key: string;
  name: string;
  [member: string]: unknown;
}

export interface JiraImportConfig {
  api_token: string;
  email: string;
  endpoint: string;
  expected: JiraFieldRef;
  jql: string;
  labels: JiraFieldRef;
  precondition: JiraFieldRef;
  priority: JiraFieldRef;
  summary: JiraFieldRef;
  test_steps: JiraFieldRef;
}

export type JiraMappedMember = "summary" | "priority" | "precondition" | "test_steps" | "expected" | "labels";

/** The pickers, top to bottom, with the mapping entry each fills. */
export const JIRA_PICKERS: readonly { member: JiraMappedMember; field: JiraField; label: string }[] = [
  { member: "summary", field: JiraField.SUMMARY, label: "Summary" },
  { member: "priority", field: JiraField.PRIORITY, label: "Priority" },
  { member: "precondition", field: JiraField.PRECONDITION, label: "Pre-Requisites" },
  { member: "test_steps", field: JiraField.TESTSTEPS, label: "Test Steps / Actions" },
  { member: "expected", field: JiraField.EXPECTED, label: "Expected Result" },
  { member: "labels", field: JiraField.LABELS, label: "Tags/Labels" },
];

export const unmappedField = (): JiraFieldRef => ({ id: "", key: "", name: "" });

export const defaultJiraImportConfig = (): JiraImportConfig => ({
  api_token: "",
  email: "",
  endpoint: "",
  expected: unmappedField(),
  jql: "",
  labels: unmappedField(),
  precondition: unmappedField(),
  priority: unmappedField(),
  summary: unmappedField(),
  test_steps: unmappedField(),
});

function fieldOf(v: unknown): JiraFieldRef {
  if (!isRecord(v)) return unmappedField();
  return { ...v, id: str(v.id), key: str(v.key), name: str(v.name) };
}

/**
 * Reads a configuration file's text; the token is opened with `decrypt` (clear-text tokens of older
 * files come back unchanged). A missing or empty file opens as the default.
 */
export async function parseJiraImportConfig(
  text: string,
  decrypt: (secret: string) => Promise<string>,
): Promise<Result<JiraImportConfig>> {
  if (text.trim() === "") return { success: true, data: defaultJiraImportConfig() };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch (e) {
    return { success: false, error: e instanceof Error ? e.message : String(e) };
  }
  // Anything but an object would be replaced by the defaults on the first edit.
  if (!isRecord(raw)) return { success: false, error: "A Jira import configuration is a JSON object" };
  // A query typed before the site is kept: a member the file holds is read whatever else is empty.
  let token = str(raw.api_token);
  if (token !== "") {
    try {
      token = await decrypt(token);
    } catch (e) {
      return { success: false, error: `The API token cannot be read: ${e instanceof Error ? e.message : String(e)}` };
    }
  }
  return {
    success: true,
    data: {
      api_token: token,
      email: str(raw.email),
      endpoint: str(raw.endpoint),
      expected: fieldOf(raw.expected),
      jql: str(raw.jql),
      labels: fieldOf(raw.labels),
      precondition: fieldOf(raw.precondition),
      priority: fieldOf(raw.priority),
      summary: fieldOf(raw.summary),
      test_steps: fieldOf(raw.test_steps),
    },
  };
}

/** The file text, members in the file's order, the token protected with `encrypt`. */
export async function serializeJiraImportConfig(
  config: JiraImportConfig,
  encrypt: (secret: string) => Promise<string>,
): Promise<string> {
  const record: JiraImportConfig = {
    api_token: config.api_token === "" ? "" : await encrypt(config.api_token),
    email: config.email,
    endpoint: config.endpoint,
    expected: config.expected,
    jql: config.jql,
    labels: config.labels,
    precondition: config.precondition,
    priority: config.priority,
    summary: config.summary,
    test_steps: config.test_steps,
  };
  return JSON.stringify(record, null, 4);
}

function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => deepEqual(x, b[i]));
  if (isRecord(a) && isRecord(b)) {
    const ka = Object.keys(a);
    return ka.length === Object.keys(b).length && ka.every((k) => deepEqual(a[k], b[k]));
  }
  return false;
}
export const sameJiraConfig = (a: JiraImportConfig, b: JiraImportConfig) => deepEqual(a, b);

// ---------------------------------------------------------------- REST

/** A GET through the shell's HTTP service; rejects only when no answer came. */
export type JiraHttp = (url: string, headers: Record<string, string>) => Promise<{ status: number; data: unknown }>;

export interface JiraSite {
  endpoint: string;
  email: string;
  apiToken: string;
}

function base64Utf8(text: string): string {
  let binary = "";
  for (const b of new TextEncoder().encode(text)) binary += String.fromCharCode(b);
  return btoa(binary);
}

/** GET of the end point followed by the path (joined as typed), with Basic authentication. */
export async function jiraRequest(http: JiraHttp, site: JiraSite, path: string): Promise<unknown> {
  const answer = await http(site.endpoint + path, {
    Authorization: "Basic " + base64Utf8(`${site.email}:${site.apiToken}`),
    "Content-Type": "application/json",
  });
  if (answer.status !== 200) throw new Error(`HTTP error! Status: ${answer.status}`);
  return answer.data;
}

export async function fetchJiraFields(http: JiraHttp, site: JiraSite): Promise<Result<JiraFieldRef[]>> {
  try {
    const data = await jiraRequest(http, site, "/rest/api/3/field");
    if (!Array.isArray(data)) throw new Error("The field list is not a list");
    return { success: true, data: data.filter(isRecord).map(fieldOf) };
  } catch (e) {
    return { success: false, error: `Error fetching fields: ${messageOf(e) || "An unknown error occurred"}` };
  }
}

export const JIRA_PAGE_SIZE = 100;

export type JiraIssue = { key?: unknown; fields?: unknown; [member: string]: unknown };

/** Every issue the query finds, 100 per request; stops at `total` or at a page without issues. */
export async function searchJiraIssues(
  http: JiraHttp,
  site: JiraSite,
  jql: string,
  fieldKeys: readonly string[],
  onPage?: (fetched: number, total: number) => void,
): Promise<Result<JiraIssue[]>> {
  const issues: JiraIssue[] = [];
  const fields = fieldKeys.map(encodeURIComponent).join(",");
  try {
    for (let start = 0; ;) {
      const path = `/rest/api/3/search?jql=${encodeURIComponent(jql)}&fields=${fields}&fieldsByKeys=true&maxResults=${JIRA_PAGE_SIZE}&startAt=${start}`;
      const data = await jiraRequest(http, site, path);
      const page = isRecord(data) && Array.isArray(data.issues) ? (data.issues as unknown[]).filter(isRecord) : [];
      const total = isRecord(data) && typeof data.total === "number" ? data.total : 0;
      issues.push(...page);
      onPage?.(issues.length, total);
      start += JIRA_PAGE_SIZE;
      if (page.length === 0 || start >= total) break;
    }
    return { success: true, data: issues };
  } catch (e) {
    return { success: false, error: `Error fetching fields: ${messageOf(e) || "An unknown error occurred"}` };
  }
}

// ---------------------------------------------------------------- mapping

export interface JiraMapping {
  summary: JiraFieldRef;
  priority: JiraFieldRef;
  precondition: JiraFieldRef;
  teststeps: JiraFieldRef;
  expected: JiraFieldRef;
  labels: JiraFieldRef;
}

export const mappingOf = (c: JiraImportConfig): JiraMapping => ({
  summary: c.summary,
  priority: c.priority,
  precondition: c.precondition,
  teststeps: c.test_steps,
  expected: c.expected,
  labels: c.labels,
});

/** The field keys the search asks for, in the mapping's order (unmapped ones give ""). */
export const mappedFieldKeys = (m: JiraMapping): string[] =>
  [m.summary, m.priority, m.precondition, m.teststeps, m.expected, m.labels].map((f) => f.key);

function docTexts(node: unknown, out: string[]): string[] {
  if (Array.isArray(node)) {
    for (const n of node) docTexts(n, out);
  } else if (isRecord(node)) {
    if (typeof node.text === "string") out.push(node.text);
    if (node.content !== undefined) docTexts(node.content, out);
  }
  return out;
}

/** A mapped field's value: missing is "", a rich-text document its texts, a priority object its id. */
export function fieldValue(issue: JiraIssue, field: JiraFieldRef, isPriority = false): unknown {
  const fields = isRecord(issue.fields) ? issue.fields : {};
  if (field.key === "" || !(field.key in fields) || fields[field.key] === undefined || fields[field.key] === null)
    return "";
  const v = fields[field.key];
  if (isPriority && isRecord(v)) return v.id ?? "";
  if (isRecord(v) && v.type === "doc") return docTexts(v.content, []);
  return v;
}

/** Shown and stored as text: one line, objects by their value or name. */
function asText(v: unknown): string {
  let t: string;
  if (typeof v === "string") t = v;
  else if (typeof v === "number" || typeof v === "boolean") t = String(v);
  else if (isRecord(v) && (typeof v.value === "string" || typeof v.name === "string")) t = str(v.value) || str(v.name);
  else if (isRecord(v) && v.type === "doc") t = docTexts(v.content, []).join(" ");
  else if (v === undefined || v === null) t = "";
  else t = JSON.stringify(v);
  // A line break would split one row of the test-case file into several.
  return t.replace(/\r?\n/g, " ");
}

const asList = (v: unknown): string[] => (Array.isArray(v) ? v : [v]).map(asText);

export const JIRA_KEY_PATTERN = /^[A-Za-z][A-Za-z0-9_]*-\d+$/;

export interface JiraTestCase {
  ticketId: string;
  testCase: TestCase;
}

export function issuesToTestCases(
  issues: readonly JiraIssue[],
  mapping: JiraMapping,
  endpoint: string,
): JiraTestCase[] {
  const site = endpoint.replace("https://", "");
  return issues.map((issue) => {
    const key = asText(issue.key);
    const summaryValue = fieldValue(issue, mapping.summary);
    const priorityValue = fieldValue(issue, mapping.priority, true);
    const priority = priorityValue === "" ? undefined : Number(priorityValue);
    const labels = fieldValue(issue, mapping.labels);
    const detailedSteps: DetailedStep[] = [
      ...asList(fieldValue(issue, mapping.precondition)).map((p) => ({
        action: "",
        expectedResult: "",
        preCondition: p,
      })),
      ...asList(fieldValue(issue, mapping.teststeps)).map((action) => ({ action })),
      ...asList(fieldValue(issue, mapping.expected)).map((e) => ({ action: "", expectedResult: e })),
    ];
    return {
      ticketId: key,
      testCase: {
        type: "web",
        steps: [],
        detailedSteps,
        metaData: {
          importSource: "jira",
          ticketId: key,
          ticketUrl: `${site}/browse/${key}`,
          summary: Array.isArray(summaryValue) ? summaryValue.map(asText).join(" ") : asText(summaryValue),
          priority: priority !== undefined && Number.isFinite(priority) ? priority : undefined,
          tags: labels === "" ? [] : asList(labels),
        },
      },
    };
  });
}

/** The import dialog's table row. */
export function importRow(tc: JiraTestCase) {
  const d = tc.testCase.detailedSteps;
  const m = tc.testCase.metaData;
  return {
    id: tc.ticketId,
    url: m.ticketUrl ?? "",
    summary: m.summary ?? "",
    priority: m.priority === undefined ? "" : `P${m.priority}`,
    precondition: d
      .filter((s) => s.preCondition !== undefined)
      .map((s) => s.preCondition)
      .join("\n"),
    teststeps: d
      .filter((s) => s.preCondition === undefined && s.action !== "")
      .map((s) => s.action)
      .join("\n"),
    expected: d
      .filter((s) => s.preCondition === undefined && s.action === "")
      .map((s) => s.expectedResult ?? "")
      .join("\n"),
    labels: (m.tags ?? []).join("\n"),
  };
}

export function importCountText(n: number): string {
  if (n === 0) return "No Test Cases to import from Jira.";
  return n === 1 ? "1 Test Case will be imported from Jira." : `${n} Test Cases will be imported from Jira.`;
}

// ---------------------------------------------------------------- writing

export interface JiraImportOutcome {
  imported: number;
  total: number;
  /** Paths whose read or write failed; their files are left as they were. */
  failedPaths: string[];
  /** Keys that cannot name a file. */
  notImported: string[];
}

/** The file of an issue key, or undefined when the key cannot name a file inside the `test` folder. */
export function jiraTestPath(projectDir: string, ticketId: string): string | undefined {
  if (!JIRA_KEY_PATTERN.test(ticketId)) return undefined;
  const testDir = joinPath(projectDir, "test");
  const path = joinPath(testDir, `${ticketId}.web.tc.vqmx`);
  const rel = relativePath(path, testDir);
  return rel !== null && !rel.includes("/") ? path : undefined;
}

/** Writes every test case at once; an existing file keeps its steps and its test-data kind. */
export async function importJiraTestCases(
  pfs: ProjectFs,
  projectDir: string,
  testCases: readonly JiraTestCase[],
): Promise<JiraImportOutcome> {
  const outcome: JiraImportOutcome = { imported: 0, total: testCases.length, failedPaths: [], notImported: [] };
  const lookup = new ProjectStepLookup(pfs.fs, projectDir);
  await Promise.all(
    testCases.map(async ({ ticketId, testCase }) => {
      const path = jiraTestPath(projectDir, ticketId);
      if (!path) {
        outcome.notImported.push(ticketId);
        return;
      }
      let merged: TestCase = { ...testCase, metaData: { ...testCase.metaData, testDataType: "NONE" } };
      if (await pfs.exists(path)) {
        const read = await pfs.readText(path);
        if (!read.success) {
          // Replacing it would lose the steps the user wrote.
          outcome.failedPaths.push(path);
          return;
        }
        const existing = await parseTestCase(read.data, { testType: "web", lookup, filePath: path });
        merged = {
          ...testCase,
          steps: existing.steps,
          metaData: { ...testCase.metaData, testDataType: existing.metaData.testDataType || "NONE" },
        };
      }
      const written = await pfs.writeTextInDir(serializeTestCase(merged), path, undefined, true);
      if (written.success) outcome.imported++;
      else outcome.failedPaths.push(path);
    }),
  );
  return outcome;
}
