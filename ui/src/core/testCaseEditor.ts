// The test-case editor's rules: which tab shows, what the details fields store, what a detailed
// step cell may hold, the data-kind change and the default mobile app.
import { joinPath, lastComponent, parentDir } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import type { ProjectFs, WriteResult } from "./projectFs";
import { ProjectLayout } from "./project";
import type { DetailedStep, TestCase, TestCaseMetaData } from "./testCase";
import { DataSourceType, newDataConfig } from "./testData";

export const TestCaseTab = { DETAILED_STEPS: "detailed_steps", TEST_DATA: "test_data", STEPS: "steps" } as const;
export type TestCaseTab = (typeof TestCaseTab)[keyof typeof TestCaseTab];

export function tabsOf(agentMode: boolean): { key: TestCaseTab; label: string }[] {
  const tabs: { key: TestCaseTab; label: string }[] = [
    { key: TestCaseTab.DETAILED_STEPS, label: "Detailed steps" },
    { key: TestCaseTab.TEST_DATA, label: "Test Data" },
  ];
  if (!agentMode) tabs.push({ key: TestCaseTab.STEPS, label: "Automation" });
  return tabs;
}

/** The stored tab when the project still offers it, else the mode's default. */
export function initialTab(stored: unknown, agentMode: boolean): TestCaseTab {
  if (tabsOf(agentMode).some((t) => t.key === stored)) return stored as TestCaseTab;
  return agentMode ? TestCaseTab.DETAILED_STEPS : TestCaseTab.STEPS;
}

/** After loading: a test with detailed steps and no automation opens on its detailed steps. */
export function tabAfterLoad(tab: TestCaseTab, tc: TestCase | undefined): TestCaseTab {
  if (tab === TestCaseTab.STEPS && tc && tc.steps.length === 0 && tc.detailedSteps.length > 0)
    return TestCaseTab.DETAILED_STEPS;
  return tab;
}

export function nothingToRun(tc: TestCase | undefined, agentMode: boolean): boolean {
  if (!tc) return true;
  return agentMode ? tc.detailedSteps.length === 0 : tc.steps.length === 0;
}

export const runHint = (agentMode: boolean) => (agentMode ? "(Test Steps not present)" : "(Automation not present)");

export const priorityLabel = (priority: unknown): string | undefined =>
  priority === undefined || priority === null || String(priority) === "" ? undefined : `P${String(priority)}`;
export const priorityOfLabel = (label: string): string => label.replace(/^P/, "");

/** The last piece of a feature display name ("shop > Cart" shows "Cart"). */
export const featureLeaf = (name: string | undefined): string => {
  if (!name) return "";
  const at = name.lastIndexOf(">");
  return at < 0 ? name.trim() : name.slice(at + 1).trim();
};

/**
 * The address an "Imported from:" link opens: imports store it without a scheme, so https is
 * added only then; anything that is not http(s) is not opened.
 */
export function ticketHref(url: string | undefined): string | undefined {
  const text = (url ?? "").trim();
  if (text === "") return undefined;
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(text) && !/^[^/]+:\d+(\/|$)/.test(text) ? text : `https://${text}`;
  try {
    const u = new URL(withScheme);
    return u.protocol === "https:" || u.protocol === "http:" ? u.href : undefined;
  } catch {
    return undefined;
  }
}

const ISSUE_KEY = "{QZP_ISSUE_KEY}";

/** The test-management address of an id; split/join, so "$&" in an id stays as typed. */
export function testCaseIdUrl(template: string | undefined, id: string): string | undefined {
  if (!template) return undefined;
  return template.split(ISSUE_KEY).join(encodeURIComponent(id));
}

export type DetailedColumn = "action" | "expectedResult";

/**
 * What a detailed-step cell may hold: the format keeps one step per line, splits at "-->", and
 * reads lines beginning with ">>" as metadata and "^^" as the end of the block.
 */
export function checkDetailedCell(text: string, column: DetailedColumn): { value: string } | { error: string } {
  const value = text.replace(/\r\n|\r|\n/g, " ");
  if (value.includes("-->"))
    return {
      error: column === "action" ? 'An action cannot contain "-->".' : 'An expected result cannot contain "-->".',
    };
  const trimmed = value.trim();
  if (trimmed.startsWith(">>")) return { error: 'A step cannot begin with ">>".' };
  if (trimmed === "^^" || trimmed.startsWith("^^detailed_steps")) return { error: 'A step cannot be "^^".' };
  // The reader trims each piece.
  return { value: trimmed };
}

export const emptyDetailedStep = (): DetailedStep => ({ action: "", expectedResult: "" });
export const shownDetailedSteps = (steps: readonly DetailedStep[]): DetailedStep[] =>
  steps.length > 0 ? [...steps] : [emptyDetailedStep(), emptyDetailedStep()];

export const isBlankDetailedStep = (s: DetailedStep | undefined): boolean =>
  !s || (s.action.trim() === "" && (s.expectedResult ?? "").trim() === "");

// ---------------------------------------------------------------- test data

export type DataFileAction = { kind: "delete"; path: string } | { kind: "write"; path: string; text: string };

/** What a change of the data kind does to the data file (after the test's metadata is written). */
export function dataFileActionOf(dataFile: string, kind: string): DataFileAction {
  if (kind === DataSourceType.NONE) return { kind: "delete", path: dataFile };
  return { kind: "write", path: dataFile, text: JSON.stringify(newDataConfig(kind), null, 4) };
}

export interface DataKindIo {
  /** Writes the test with its new metadata. */
  saveMetaData: (metaData: TestCaseMetaData) => Promise<WriteResult>;
  writeText: (path: string, text: string) => Promise<WriteResult>;
  deleteFile: (path: string) => Promise<WriteResult>;
}

/**
 * Changes the data kind: the metadata first, the data file only once that write succeeded, so
 * a failed write never leaves the test naming one kind over the data of another.
 */
export async function changeDataKind(
  metaData: TestCaseMetaData,
  kind: string,
  dataFile: string,
  io: DataKindIo,
): Promise<WriteResult> {
  const saved = await io.saveMetaData({ ...metaData, testDataType: kind });
  if (!saved.success) return saved;
  const action = dataFileActionOf(dataFile, kind);
  return action.kind === "delete" ? io.deleteFile(action.path) : io.writeText(action.path, action.text);
}

// ---------------------------------------------------------------- mobile app

/** The app a new mobile test gets: the file's default, else its first app, else none. */
export function defaultMobileAppOf(appsFile: unknown): string | undefined {
  if (!appsFile || typeof appsFile !== "object") return undefined;
  const { default: byDefault, apps } = appsFile as { default?: unknown; apps?: unknown };
  if (typeof byDefault === "string" && byDefault !== "") return byDefault;
  if (Array.isArray(apps)) {
    const first = apps.find((a) => a && typeof a === "object" && typeof (a as { name?: unknown }).name === "string");
    if (first) return (first as { name: string }).name;
  }
  return undefined;
}

export async function readDefaultMobileApp(pfs: ProjectFs, projectPath: string): Promise<string | undefined> {
  const r = await pfs.readJsonFile(joinPath(projectPath, ProjectLayout.mobileAppsFile));
  return r.success ? defaultMobileAppOf(r.data) : undefined;
}

/** Before a mobile test without an app is written, it takes the project's default app. */
export async function withDefaultMobileApp(
  tc: TestCase,
  defaultApp: () => Promise<string | undefined>,
): Promise<TestCase> {
  if (tc.type !== "mobile" || tc.metaData.mobileApp) return tc;
  const app = await defaultApp();
  return app ? { ...tc, metaData: { ...tc.metaData, mobileApp: app } } : tc;
}

/** A visual-comparison snapshot folder: `snapshots/<test file without .tc.vqmx>` beside the test. */
export function snapshotFolderOf(testPath: string): string {
  const name = lastComponent(testPath);
  const tc = extensionOf(FileType.TEST_CASE);
  return joinPath(parentDir(testPath), "snapshots", name.endsWith(tc) ? name.slice(0, -tc.length) : name);
}

export const isPng = (name: string) => name.toLowerCase().endsWith(".png");
