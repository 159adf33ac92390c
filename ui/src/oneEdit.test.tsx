// @vitest-environment jsdom
// Every kind of file opened in its real editor and edited once through the interface: the file
// on disk is then exactly what the kind's own writer makes of the read model with that one edit.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  type ApiAuth,
  ApiAuthType,
  readApiAuthFile,
  readApiCollectionFile,
  writeApiAuthFile,
  writeApiCollection,
} from "./core/apiCollection";
import { type ConstantGroup, type EnvironmentFile, constantsFileText, parseEnvironmentFile } from "./core/constants";
import {
  type CsvImportConfig,
  defaultCsvImportConfig,
  readCsvImportConfig,
  writeCsvImportConfig,
} from "./core/csvImport";
import {
  type HooksFile,
  readCustomFunctionsFile,
  readHooksFile,
  writeCustomFunctionsFile,
  writeHooksFile,
} from "./core/customFunctions";
import {
  type DbConnectionGroup,
  type DbQuery,
  readDbConnections,
  readDbQuery,
  writeDbConnections,
  writeDbQuery,
} from "./core/dbConfig";
import { type FileEntry, FileType } from "./core/fileTypes";
import { type Page, ProjectStepLookup, parsePage, savePage } from "./core/page";
import { defaultUserPreferences } from "./core/preferences";
import { emptyProjectConfig } from "./core/project";
import type { ProjectFs, ReadResult, WriteResult } from "./core/projectFs";
import { type DeviceCloudConnection, readDeviceClouds } from "./core/mobile/deviceCloud";
import { type MobileAppsFile, readMobileApps, withDefaultRule } from "./core/mobile/apps";
import { type RunProfile, readRunProfile } from "./core/runProfiles";
import { type FeatureRecord, readFeatureFile, serializeFeature, writeFeatureFile } from "./core/feature/featureFile";
import { type JiraImportConfig, parseJiraImportConfig, serializeJiraImportConfig } from "./core/jira";
import { readSuiteFile, saveSuite } from "./core/suites";
import { setTransport } from "./platform/transport";
import {
  type CsvStore,
  type TableConfig,
  type TestDataOverrideRecord,
  type TestDataSet,
  readCsvStore,
  readDataSets,
  readOverrides,
  writeCsvStore,
} from "./core/testData";
import { type TestCase, parseTestCase, serializeTestCase } from "./core/testCase";
import { LOGIN_PAGE, PROJECT, UTILS_FN, fixtureProject } from "./core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "./kit";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "./workspace/contexts";
import { EditorHost } from "./workspace/editors/EditorHost";
import { readGroupsFile } from "./workspace/editors/env/ConstantsEditors";
import "./ai/register";
import "./devices/register";
import "./workspace/reports/register";
import "./workspace/editors/csvImport/register";
import "./workspace/editors/functions/register";
import "./workspace/editors/data/register";
import "./workspace/editors/db/register";
import "./workspace/editors/env/register";
import "./workspace/editors/page/register";
import "./workspace/editors/suites/register";
import "./workspace/editors/testCase/register";
import { codeInputIn, typeCode } from "./kit/codeEditorTesting";

vi.mock("./platform/fileWatch", () => ({ watch: async () => async () => {} }));
// The Jira editor reads and writes through the app's own stores: here the mounted project's.
const app = vi.hoisted(() => ({ pfs: undefined as unknown }));
vi.mock("./workspace/services", async (original) => ({
  ...(await original<typeof import("./workspace/services")>()),
  appStores: async () => ({ pfs: app.pfs }),
}));

// jsdom lays nothing out: the data table's virtual list needs heights to place rows.
beforeEach(() => {
  // Protected text is the clear text behind a mark, so a token read and written again is the same.
  setTransport({
    call: async (cmd, args) => {
      if (cmd === "encrypt_secret") return `enc:${String(args.secret)}`;
      if (cmd === "decrypt_secret") return String(args.secret).replace(/^enc:/, "");
      throw new Error(`${cmd} is not served here`);
    },
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(600);
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.restoreAllMocks();
});
registerKitIcons();
configure({ asyncUtilTimeout: 15000 });

/** A kind: its file, a reader and writer as its editor uses them, the edit as a user makes it and as a model change. */
interface Kind<T> {
  kind: string;
  path: string;
  type: FileType;
  /** The sample; it is opened as its writer keeps it. */
  text: string;
  read: (pfs: ProjectFs, file: FileEntry) => Promise<ReadResult<T>>;
  write: (pfs: ProjectFs, file: FileEntry, model: T) => Promise<WriteResult>;
  edit: (model: T) => T;
  /** Other files the editor reads. */
  files?: Record<string, string>;
  /** Makes the same edit in the open editor. */
  userEdit: () => Promise<void>;
}
const kind = <T,>(k: Kind<T>) => k as unknown as Kind<unknown>;

const SUMMARY = "Edited once";
/** Types into a summary field and leaves it by a press elsewhere. */
async function typeSummary(field: () => HTMLElement) {
  // Typed only once the read summary is in the field, so the load cannot replace the typing.
  const input = await waitFor(() => {
    const el = field() as HTMLInputElement;
    expect(el.value).not.toBe("");
    return el;
  });
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: SUMMARY } });
  fireEvent.mouseDown(document.body);
  fireEvent.blur(input);
}
const summaryField = (optional: boolean) => () =>
  screen.getByPlaceholderText(optional ? "Enter summary (optional)" : "Enter summary");

const TEST_TEXT = [
  ">>testDataType: ",
  ">>summary: Signs in",
  ">>tags: smoke",
  ">>feature: ",
  ">>ticketUrl: ",
  ">>testCaseId: ",
  ">>importSource: ",
  ">>priority: ",
  ">>aiRequestId: ",
  "",
  "",
  "--Open URL-- [[https://shop.example]] ",
  "# a note",
  "--Reload page-- ",
  "",
  "",
].join("\n");

/** Types into a table cell and commits it by Enter. */
async function typeCell(label: string, text = SUMMARY) {
  const cell = await screen.findByRole("textbox", { name: label });
  fireEvent.focus(cell);
  fireEvent.change(cell, { target: { value: text } });
  fireEvent.keyDown(cell, { key: "Enter" });
}

/** Opens a data-table cell by a click and commits a new value by Enter. */
async function typeTableCell(label: string, text: string) {
  const cell = await screen.findByLabelText(label);
  fireEvent.mouseDown(cell, { button: 0 });
  fireEvent.mouseUp(document.body, { button: 0 });
  const live = await waitFor(() => {
    const input = screen.getByLabelText(label);
    expect(input.tagName).toBe("INPUT");
    return input;
  });
  fireEvent.change(live, { target: { value: text } });
  fireEvent.keyDown(live, { key: "Enter" });
}
const TABLE: TableConfig = {
  columns: [
    { name: "user", type: "text" },
    { name: "age", type: "number" },
  ],
  rows: [
    ["ann", "31"],
    ["bob", "40"],
  ],
};
const withCell = (config: unknown, row: number, col: number, value: string): TableConfig => {
  const t = config as TableConfig;
  return { ...t, rows: t.rows.map((r, i) => (i === row ? r.map((v, j) => (j === col ? value : v)) : r)) };
};
const readJsonList =
  <T,>(parse: (v: unknown) => T[]) =>
  async (pfs: ProjectFs, file: FileEntry): Promise<ReadResult<T[]>> => {
    const r = await pfs.readKindJson<unknown>(file.path, file.type, true);
    return r.success ? { success: true, data: parse(r.data) } : r;
  };
const writeJsonList = (pfs: ProjectFs, file: FileEntry, list: unknown) => pfs.writeJsonFile(list, file.path, true);

const group = (type: string, values: string[]): ConstantGroup => ({
  environments: ["default"],
  isDefault: true,
  constants: values.map((value, i) => ({ name: `c${i}`, type, value })),
});
const editConstant = (groups: ConstantGroup[], index: number, value: string) =>
  groups.map((g, i) =>
    i === 0 ? { ...g, constants: g.constants.map((c, j) => (j === index ? { ...c, value } : c)) } : g,
  );

const pageRead = async (pfs: ProjectFs, file: FileEntry): Promise<ReadResult<Page>> => {
  const text = await pfs.readKindText(file.path);
  if (!text.success) return text;
  const lookup = new ProjectStepLookup(pfs.fs, PROJECT);
  return { success: true, data: await parsePage(text.data, { testType: "web", filePath: file.path, lookup }) };
};

const KINDS: Kind<unknown>[] = [
  kind<TestCase>({
    kind: "web test case: its summary",
    path: `${PROJECT}/test/login.web.tc.vqmx`,
    type: FileType.WEB_TEST_CASE,
    text: TEST_TEXT,
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path);
      if (!text.success) return text;
      const lookup = new ProjectStepLookup(pfs.fs, PROJECT);
      return { success: true, data: await parseTestCase(text.data, { testType: "web", lookup, filePath: file.path }) };
    },
    write: (pfs, file, tc) => pfs.writeText(file.path, serializeTestCase(tc)),
    edit: (tc) => ({ ...tc, metaData: { ...tc.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(() => within(screen.getByTestId("summary-input")).getByRole("textbox")),
  }),
  kind<TestCase>({
    kind: "API test case: its summary",
    path: `${PROJECT}/test/get.api.tc.vqmx`,
    type: FileType.API_TEST_CASE,
    text: TEST_TEXT.replace("--Open URL-- [[https://shop.example]] \n", ""),
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path);
      if (!text.success) return text;
      const lookup = new ProjectStepLookup(pfs.fs, PROJECT);
      return { success: true, data: await parseTestCase(text.data, { testType: "api", lookup, filePath: file.path }) };
    },
    write: (pfs, file, tc) => pfs.writeText(file.path, serializeTestCase(tc)),
    edit: (tc) => ({ ...tc, metaData: { ...tc.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(() => within(screen.getByTestId("summary-input")).getByRole("textbox")),
  }),
  kind<Page>({
    kind: "page: its summary",
    path: `${PROJECT}/page/Login.page.vqmx`,
    type: FileType.PAGE,
    text: LOGIN_PAGE,
    read: pageRead,
    write: (pfs, file, page) => savePage({ pfs, projectDir: PROJECT }, page, file),
    edit: (page) => ({ ...page, metaData: { ...page.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(summaryField(false)),
  }),
  kind<TestCase>({
    kind: "mobile test case: its summary",
    path: `${PROJECT}/test/phone.mobile.tc.vqmx`,
    type: FileType.MOBILE_TEST_CASE,
    text: TEST_TEXT.replace("--Open URL-- [[https://shop.example]] \n", "").replace(
      ">>aiRequestId: \n",
      ">>aiRequestId: \n>>mobileApp: Shop\n>>mobileOs: android\n",
    ),
    files: {
      [`${PROJECT}/environment/mobile-apps.apps.vqmx`]: JSON.stringify({ default: "Shop", apps: [{ name: "Shop" }] }),
    },
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path);
      if (!text.success) return text;
      const lookup = new ProjectStepLookup(pfs.fs, PROJECT);
      return {
        success: true,
        data: await parseTestCase(text.data, { testType: "mobile", lookup, filePath: file.path }),
      };
    },
    write: (pfs, file, tc) => pfs.writeText(file.path, serializeTestCase(tc)),
    edit: (tc) => ({ ...tc, metaData: { ...tc.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(() => within(screen.getByTestId("summary-input")).getByRole("textbox")),
  }),
  kind<Page>({
    kind: "component: its summary",
    path: `${PROJECT}/page/Header.component.vqmx`,
    type: FileType.COMPONENT,
    text: ">>summary: Header\n\n==logo;CSS;#logo;Image;[];[];[];;==\n",
    read: pageRead,
    write: (pfs, file, page) => savePage({ pfs, projectDir: PROJECT }, page, file),
    edit: (page) => ({ ...page, metaData: { ...page.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(summaryField(false)),
  }),
  kind<Page>({
    kind: "mobile page: its summary",
    path: `${PROJECT}/page/Shop/Cart.mpage.vqmx`,
    type: FileType.MOBILE_PAGE,
    text: ">>summary: Cart\n>>mobileOs: android\n\n==buy;id;buy;Button;[];[];[];;==\n",
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path);
      if (!text.success) return text;
      const lookup = new ProjectStepLookup(pfs.fs, PROJECT);
      return { success: true, data: await parsePage(text.data, { testType: "mobile", filePath: file.path, lookup }) };
    },
    write: (pfs, file, page) => savePage({ pfs, projectDir: PROJECT }, page, file),
    edit: (page) => ({ ...page, metaData: { ...page.metaData, summary: SUMMARY } }),
    userEdit: () => typeSummary(summaryField(false)),
  }),
  kind({
    kind: "custom functions: its summary",
    path: `${PROJECT}/custom-functions/functions/more.fn.vqmx`,
    type: FileType.FUNCTION,
    text: ">>summary: Sums\n" + UTILS_FN,
    read: (pfs, file) => readCustomFunctionsFile(pfs, file, PROJECT),
    write: (pfs, file, model) => writeCustomFunctionsFile(pfs, model, file),
    edit: (model) => ({ ...model, metadata: { ...model.metadata, summary: SUMMARY } }),
    userEdit: () => typeSummary(summaryField(true)),
  }),
  kind({
    kind: "API collection: its summary",
    path: `${PROJECT}/api/Orders.api.vqmx`,
    type: FileType.APIS,
    text: '>>summary: Orders\n\n^^ping()\n{ "path": "/a" }\n^^\n',
    read: readApiCollectionFile,
    write: (pfs, file, model) => writeApiCollection(pfs, model, file),
    edit: (model) => ({ ...model, summary: SUMMARY }),
    userEdit: () => typeSummary(summaryField(true)),
  }),
  kind({
    kind: "suite: its summary",
    path: `${PROJECT}/test-suite/smoke.suite.vqmx`,
    type: FileType.TEST_SUITE,
    text: JSON.stringify({ testType: "web", description: "Smoke", tags: [["smoke"]] }, null, 4),
    read: (pfs, file) => readSuiteFile(pfs, file.path),
    write: (pfs, file, suite) => saveSuite(pfs, suite, file.path),
    edit: (suite) => ({ ...suite, description: SUMMARY }),
    userEdit: () => typeSummary(summaryField(true)),
  }),
  kind<EnvironmentFile>({
    kind: "environments: another set as default",
    path: `${PROJECT}/environment/environments.env.vqmx`,
    type: FileType.ENVIRONMENT,
    text: JSON.stringify(
      {
        default: "default",
        environments: [
          { name: "default", isLocal: false, appScripts: false },
          { name: "qa", isLocal: true, appScripts: false, note: "kept" },
        ],
      },
      null,
      4,
    ),
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path, true);
      return text.success ? parseEnvironmentFile(text.data) : text;
    },
    write: (pfs, file, env) => pfs.writeJsonFile(env, file.path, true),
    edit: (env) => ({ ...env, default: "qa" }),
    userEdit: async () => {
      const text = await screen.findByText("set as default");
      fireEvent.click(text.closest("button") ?? text);
    },
  }),
  kind<CsvImportConfig>({
    kind: "CSV import configuration: a mapping",
    path: `${PROJECT}/import/cases.csv.import.vqmx`,
    type: FileType.CSV_IMPORT_CONFIG,
    text: JSON.stringify({ ...defaultCsvImportConfig(), summary: "Title", action: "Steps" }, null, 4),
    read: (pfs, file) => readCsvImportConfig(pfs, file.path),
    write: (pfs, file, config) => writeCsvImportConfig(pfs, config, file.path),
    edit: (config) => ({ ...config, summary: "Name" }),
    userEdit: async () => {
      const input = await waitFor(() => {
        const el = document.getElementById("csv-map-summary");
        expect(el).not.toBeNull();
        return el as HTMLInputElement;
      });
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: "Name" } });
      fireEvent.blur(input);
    },
  }),
  kind<MobileAppsFile>({
    kind: "mobile apps: another set as default",
    path: `${PROJECT}/environment/mobile-apps.apps.vqmx`,
    type: FileType.MOBILE_APPS,
    text: JSON.stringify(
      {
        default: "Shop",
        apps: [
          { name: "Shop", platforms: ["android"], android: { apkFileName: "shop.apk" } },
          { name: "Admin", platforms: ["android"], android: { apkFileName: "admin.apk", package: "a.b" } },
        ],
      },
      null,
      4,
    ),
    read: (pfs, file) => readMobileApps(pfs, file.path),
    write: (pfs, file, apps) => pfs.writeJsonFile(withDefaultRule(apps), file.path, true),
    edit: (apps) => ({ ...apps, default: "Admin" }),
    userEdit: async () => {
      const text = await screen.findByText("set as default");
      fireEvent.click(text.closest("button") ?? text);
    },
  }),
  kind<DeviceCloudConnection[]>({
    kind: "device cloud: a connection's name",
    path: `${PROJECT}/environment/clouds.dc.config.vqmx`,
    type: FileType.DEVICE_CLOUD,
    text: JSON.stringify(
      [
        { name: "bs", type: "BrowserStack", config: { userName: "", accessKey: "" } },
        { name: "pc", type: "PCloudy", config: { userName: "", accessKey: "", url: "https://p.example" } },
      ],
      null,
      4,
    ),
    read: (pfs, file) => readDeviceClouds(pfs, file.path),
    write: (pfs, file, list) => pfs.writeJsonFile(list, file.path, true),
    edit: (list) => list.map((c, i) => (i === 1 ? { ...c, name: "pcloudy" } : c)),
    userEdit: async () => {
      const input = await screen.findByDisplayValue("pc");
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: "pcloudy" } });
      fireEvent.blur(input);
    },
  }),
  kind<RunProfile>({
    kind: "run profile: retries turned on",
    path: `${PROJECT}/run-profile/nightly.profile.vqmx`,
    type: FileType.RUN_PROFILE,
    text: JSON.stringify({ testType: "web", parallelism: 2, headless: true }, null, 4),
    read: (pfs, file) => readRunProfile(pfs, file.path),
    write: (pfs, file, profile) => pfs.writeJsonFile(profile, file.path, true),
    edit: (profile) => ({ ...profile, retryCount: 1 }),
    userEdit: async () => {
      const toggle = await waitFor(() => within(screen.getByTestId("profile-retry")).getByRole("switch"));
      fireEvent.click(toggle);
    },
  }),
  kind<FeatureRecord>({
    kind: "feature: its summary, saved from the details",
    path: `${PROJECT}/feature/checkout.feature.vqmx`,
    type: FileType.FEATURE,
    text: serializeFeature({
      summary: "Checkout",
      scope: ["cart", "payment"],
      notes: "Guests too",
      attachments: [],
      unsavedAttachments: [],
      testType: "web",
    }),
    read: (pfs, file) => readFeatureFile(pfs, file.path),
    write: (pfs, file, feature) => writeFeatureFile(pfs, feature, file.path),
    edit: (feature) => ({ ...feature, summary: SUMMARY }),
    userEdit: async () => {
      fireEvent.click(await screen.findByTestId("feature-header"));
      await typeSummary(summaryField(true));
      fireEvent.click(await screen.findByRole("button", { name: "Save" }));
    },
  }),
  kind<JiraImportConfig>({
    kind: "Jira import configuration: the email",
    path: `${PROJECT}/import/shop.jira.import.vqmx`,
    type: FileType.IMPORT_CONFIG,
    text: JSON.stringify(
      {
        api_token: "enc:t0ken",
        email: "ann@shop.example",
        endpoint: "https://shop.example/jira",
        expected: { id: "", key: "", name: "" },
        jql: "project = SHOP",
        labels: { id: "labels", key: "labels", name: "Labels" },
        precondition: { id: "", key: "", name: "" },
        priority: { id: "", key: "", name: "" },
        summary: { id: "summary", key: "summary", name: "Summary" },
        test_steps: { id: "", key: "", name: "" },
      },
      null,
      4,
    ),
    read: async (pfs, file) => {
      const text = await pfs.readKindText(file.path, true);
      return text.success ? parseJiraImportConfig(text.data, async (s) => s.replace(/^enc:/, "")) : text;
    },
    write: async (pfs, file, config) =>
      pfs.writeText(file.path, await serializeJiraImportConfig(config, async (s) => `enc:${s}`)),
    edit: (config) => ({ ...config, email: "bob@shop.example" }),
    userEdit: async () => {
      const input = await screen.findByPlaceholderText("name@company.com");
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: "bob@shop.example" } });
      fireEvent.blur(input);
    },
  }),
  kind<HooksFile>({
    kind: "hooks: for all tests turned off",
    path: `${PROJECT}/custom-functions/hooks/web.hook.vqmx`,
    type: FileType.HOOKS,
    text: ">>testTypes: web\n>>forAllTests: true\n\n^^beforeEach()\n\t--Reload page-- \n\n^^\n",
    read: (pfs, file) => readHooksFile(pfs, file, PROJECT),
    write: (pfs, file, hooks) => writeHooksFile(pfs, hooks, file),
    edit: (hooks) => ({ ...hooks, forAllTests: false }),
    userEdit: async () => {
      const toggle = await waitFor(() => within(screen.getByTestId("hooks-for-all-tests")).getByRole("switch"));
      fireEvent.click(toggle);
    },
  }),
  kind<TestDataOverrideRecord[]>({
    kind: "test data: a table cell",
    path: `${PROJECT}/test-data/users.td.vqmx`,
    type: FileType.TEST_DATA,
    text: JSON.stringify([{ environments: [], isDefault: true, type: "TABLE", dataConfig: TABLE }], null, 4),
    read: readJsonList(readOverrides),
    write: writeJsonList,
    edit: (list) => list.map((e) => ({ ...e, dataConfig: withCell(e.dataConfig, 1, 0, "carol") })),
    userEdit: () => typeTableCell("Row 2 user", "carol"),
  }),
  kind<TestDataSet[]>({
    kind: "test-data group: a cell of its second set",
    path: `${PROJECT}/test-data/sets.tdg.vqmx`,
    type: FileType.TEST_DATA_GROUP,
    text: JSON.stringify(
      [
        { label: "data1", type: "NONE", dataConfig: {} },
        { label: "data2", type: "TABLE", dataConfig: TABLE },
      ],
      null,
      4,
    ),
    read: readJsonList(readDataSets),
    write: writeJsonList,
    edit: (sets) => sets.map((s, i) => (i === 1 ? { ...s, dataConfig: withCell(s.dataConfig, 0, 1, "32") } : s)),
    userEdit: () => typeTableCell("Row 1 age", "32"),
  }),
  kind<ConstantGroup[]>({
    kind: "constants: a value",
    path: `${PROJECT}/constants/site.const.vqmx`,
    type: FileType.CONSTANTS,
    text: constantsFileText([group("text", ["ann", "main"])]),
    read: (pfs, file) => readGroupsFile(pfs, file, "text"),
    write: (pfs, file, groups) => pfs.writeTextInDir(constantsFileText(groups), file.path, undefined, true),
    edit: (groups) => editConstant(groups, 1, SUMMARY),
    userEdit: () => typeCell("Value 2"),
  }),
  kind<ConstantGroup[]>({
    kind: "URL constants: a URL",
    path: `${PROJECT}/environment/urls.const.vqmx`,
    type: FileType.URL_CONSTANTS,
    text: constantsFileText([group("url", ["https://a.example", "https://b.example"])]),
    read: (pfs, file) => readGroupsFile(pfs, file, "url"),
    write: (pfs, file, groups) => pfs.writeTextInDir(constantsFileText(groups), file.path, undefined, true),
    edit: (groups) => editConstant(groups, 0, "https://c.example/x"),
    userEdit: () => typeCell("Value 1", "https://c.example/x"),
  }),
  kind<ConstantGroup[]>({
    kind: "secrets: a name",
    path: `${PROJECT}/global-data/secrets/keys.secrets.vqmx`,
    type: FileType.SECRETS,
    text: constantsFileText([group("text", ["enc:a:1", "enc:b:2"])]),
    read: (pfs, file) => readGroupsFile(pfs, file, "text"),
    write: (pfs, file, groups) => pfs.writeTextInDir(constantsFileText(groups), file.path, undefined, true),
    edit: (groups) =>
      groups.map((g) => ({ ...g, constants: g.constants.map((c, j) => (j === 1 ? { ...c, name: "apiKey" } : c)) })),
    userEdit: async () => {
      const name = await screen.findByLabelText("Name 2");
      fireEvent.focus(name);
      fireEvent.change(name, { target: { value: "apiKey" } });
      fireEvent.blur(name);
    },
  }),
  kind<ApiAuth>({
    kind: "API authorisation: the user name",
    path: `${PROJECT}/api/auth/admin.auth.vqmx`,
    type: FileType.API_AUTH,
    text: JSON.stringify({ authType: ApiAuthType.BASIC, userName: "ann", password: "p" }, null, 4),
    read: readApiAuthFile,
    write: (pfs, file, auth) => writeApiAuthFile(pfs, auth, file),
    edit: (auth) => ({ ...auth, userName: SUMMARY }),
    userEdit: async () => {
      const input = await waitFor(() => within(screen.getByTestId("auth-username")).getByRole("textbox"));
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: SUMMARY } });
      fireEvent.keyDown(input, { key: "Enter" });
    },
  }),
  kind<DbConnectionGroup[]>({
    kind: "database connection: the host",
    path: `${PROJECT}/data-store/orders.db.vqmx`,
    type: FileType.DATABASE,
    text: JSON.stringify(
      [
        {
          environments: ["default"],
          is_default: true,
          id: "orders",
          config: {
            host: "db.local",
            connection_type: "mysql",
            port: "3306",
            database: "shop",
            username: "u",
            password: "",
          },
        },
      ],
      null,
      4,
    ),
    read: (pfs, file) => readDbConnections(pfs, file.path, "orders"),
    write: (pfs, file, groups) => writeDbConnections(pfs, groups, file.path),
    edit: (groups) => groups.map((g) => ({ ...g, config: { ...g.config, host: "db2.local" } })),
    userEdit: () => typeCell("Host", "db2.local"),
  }),
  kind<DbQuery>({
    kind: "database query: its SQL",
    path: `${PROJECT}/data-store/users.db.query.vqmx`,
    type: FileType.DATABASE_QUERY,
    text: JSON.stringify(
      { query: "select 1", db_config_group_id: "", params: [{ name: "id", type: "number", value: "" }] },
      null,
      4,
    ),
    read: (pfs, file) => readDbQuery(pfs, file.path),
    write: (pfs, file, query) => writeDbQuery(pfs, query, file.path),
    edit: (query) => ({ ...query, query: "select * from users where id = ?" }),
    userEdit: async () => {
      const sql = await screen.findByTestId("db-sql");
      // The code editor loads on first use.
      const area = await waitFor(() => codeInputIn(sql) ?? expect.fail("no editor yet"));
      typeCode(area, "select * from users where id = ?");
      fireEvent.blur(area);
    },
  }),
  kind<CsvStore>({
    kind: "CSV data: the separator",
    path: `${PROJECT}/data-store/users.csv.vqmx`,
    type: FileType.CSV_DATA,
    text: JSON.stringify({ file: "users.csv", separator: ",", firstRowAsHeader: false }, null, 4),
    read: async (pfs, file) => {
      const r = await pfs.readKindJson(file.path, file.type, true);
      return r.success ? { success: true, data: readCsvStore(r.data) } : r;
    },
    write: (pfs, file, store) => pfs.writeJsonFile(writeCsvStore(store), file.path, true),
    edit: (store) => ({ ...store, separator: ";" }),
    userEdit: async () => {
      const label = await screen.findByText("Column separator:");
      const input = (label.parentElement as HTMLElement).querySelector("input") as HTMLInputElement;
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: ";" } });
      fireEvent.keyDown(input, { key: "Enter" });
    },
  }),
];

function mount(file: FileEntry, text: string, files: Record<string, string> = {}) {
  const fx = fixtureProject({ ...files, [file.path]: text });
  render(
    <KitThemeProvider mode="dark">
      <ProjectContext.Provider
        value={{ ...emptyProjectConfig(), path: PROJECT, id: "p1", automationTypes: ["web", "api"] }}
      >
        <UserPreferenceContext.Provider
          value={{ userPreference: defaultUserPreferences(), updateUserPreference: async () => undefined }}
        >
          <ProjectFsContext.Provider value={fx.pfs}>
            <EditorHost file={file} />
          </ProjectFsContext.Provider>
        </UserPreferenceContext.Provider>
      </ProjectContext.Provider>
    </KitThemeProvider>,
  );
  app.pfs = fx.pfs;
  return fx;
}

/** What the kind's writer makes of a file's model, with the edit or without, in a project of its own. */
async function written(k: Kind<unknown>, file: FileEntry, text: string, edited: boolean): Promise<string> {
  const fx = fixtureProject({ ...k.files, [file.path]: text });
  const read = await k.read(fx.pfs, file);
  if (!read.success) throw new Error(read.error);
  const w = await k.write(fx.pfs, file, edited ? k.edit(read.data) : read.data);
  if (!w.success) throw new Error(`${k.kind}: not written`);
  return fx.fs.text(file.path) ?? "";
}

describe("one edit through the editor", { timeout: 60000 }, () => {
  test.each(KINDS)("$kind: the file is the writer's text of the edited model", async (k) => {
    const file: FileEntry = { name: k.path.slice(k.path.lastIndexOf("/") + 1), path: k.path, type: k.type };
    // The file as its writer keeps it, read and written again unchanged: the edit is then the only difference.
    const original = await written(k, file, k.text, false);
    expect(await written(k, file, original, false)).toBe(original);
    const expected = await written(k, file, original, true);
    expect(expected).not.toBe(original);
    const { fs } = mount(file, original, k.files);
    await k.userEdit();
    await waitFor(() => expect(fs.text(k.path)).not.toBe(original));
    expect(fs.text(k.path)).toBe(expected);
  });
});
