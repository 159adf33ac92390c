// The app in the real window, one field of each other kind of file: text typed and left by a
// click elsewhere or by Ctrl+W reaches the file, which then holds what was typed and nothing else.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";
import { codeInput, codeTextJs } from "./lib/codeEditor.mjs";

const json = (v) => JSON.stringify(v, null, 4);
const PAGE = ">>summary: Login page\n\n==user;CSS;#user;Input;[];[];[];;==\n";
const FUNCTIONS = ">>summary: Sums\n\n\n\n^^Common::add(n:number) -> number\n\t--Print log-- ::n:: \n\n^^\n";
const APIS = `>>summary: Orders\n\n\n\n^^ping()\n${json({ method: "GET", baseUrl: "", path: "/a", responses: [], argumnets: [], api_docs: {}, valid_body: {} })}\n^^\n`;
const SUITE = json({ testType: "web", description: "Smoke", tags: [["smoke"]], priority: [], testFolders: [], additionalTests: [], groups: [] });
const CONSTANTS = json([
  {
    environments: ["default"],
    isDefault: true,
    constants: [
      { name: "c0", type: "text", value: "ann" },
      { name: "c1", type: "text", value: "main" },
    ],
  },
]);
const URLS = CONSTANTS.replace('"ann"', '"https://a.example"');
const TEST_DATA = json([
  {
    environments: [],
    isDefault: true,
    type: "TABLE",
    dataConfig: {
      columns: [
        { name: "user", type: "text" },
        { name: "age", type: "number" },
      ],
      rows: [
        ["ann", "31"],
        ["bob", "40"],
      ],
    },
  },
]);
const DB_QUERY = json({ query: "select 1", db_config_group_id: "", params: [] });

// Each row: the file as its writer keeps it, where the explorer shows it, the field (and what to
// click to show it), and the
// file with `typed` in place of the old text (typing replaces the field's whole text).
const KINDS = [
  {
    kind: "a page's summary",
    rel: "page/Login.page.vqmx",
    text: PAGE,
    nav: "test_page",
    name: "Login.page",
    field: "input[placeholder='Enter summary']",
    after: (t) => PAGE.replace("Login page", t),
  },
  {
    kind: "custom functions' summary",
    rel: "custom-functions/functions/more.fn.vqmx",
    text: FUNCTIONS,
    nav: "library_functions",
    name: "more.fn",
    field: "input[placeholder='Enter summary (optional)']",
    after: (t) => FUNCTIONS.replace("Sums", t),
  },
  {
    kind: "an API collection's summary",
    rel: "api/Orders.api.vqmx",
    text: APIS,
    nav: "api",
    name: "Orders.api",
    field: "input[placeholder='Enter summary (optional)']",
    after: (t) => APIS.replace("Orders", t),
  },
  {
    kind: "a suite's summary",
    rel: "test-suite/smoke.suite.vqmx",
    text: SUITE,
    nav: "test_profiles",
    name: "smoke.suite",
    field: "input[placeholder='Enter summary (optional)']",
    after: (t) => SUITE.replace('"Smoke"', JSON.stringify(t)),
  },
  {
    kind: "a constant's value",
    rel: "global-data/constants/site.const.vqmx",
    text: CONSTANTS,
    nav: "environments",
    name: "site.const",
    field: "[aria-label='Value 2']",
    after: (t) => CONSTANTS.replace('"main"', JSON.stringify(t)),
  },
  {
    kind: "a URL of the environments",
    rel: "global-data/urls.const.vqmx",
    text: URLS,
    nav: "environments",
    name: "URLs",
    row: "[data-testid=nav-section-urls]",
    field: "[aria-label='Value 1']",
    after: (t) => URLS.replace('"https://a.example"', JSON.stringify(t)),
  },
  {
    kind: "a test data cell",
    rel: "test-data/users.td.vqmx",
    text: TEST_DATA,
    nav: "test_data",
    name: "users.td",
    // The cell turns into its input on a click.
    open: "div[aria-label='Row 2 user']",
    field: "input[aria-label='Row 2 user']",
    after: (t) => TEST_DATA.replace('"bob"', JSON.stringify(t)),
  },
  {
    kind: "a database query's SQL",
    rel: "data-store/users.db.query.vqmx",
    text: DB_QUERY,
    nav: "test_data",
    name: "users.db.query",
    field: codeInput("[data-testid=db-sql]"),
    after: (t) => DB_QUERY.replace('"select 1"', JSON.stringify(t)),
  },
];

describe("each kind's field left by a click or Ctrl+W in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js, shoot } = desk;
  const file = (rel) => readFileSync(path.join(desk.project, rel), "utf8");
  const element = async (css) => Object.values(await desk.driver.findCss(css))[0];
  const keys = async (css, text) => desk.driver.cmd("POST", `/element/${await element(css)}/value`, { text });
  const clickCss = async (css) => desk.driver.cmd("POST", `/element/${await element(css)}/click`, {});
  const has = (css) => js(`return !!document.querySelector(${JSON.stringify(css)})`);
  const openFile = async ({ nav, name, row, open, field }) => {
    const ready = open ?? field;
    if (await has(ready)) return;
    await js(`const n = document.querySelector('[data-testid=nav-item-${nav}]'); if (n && n.getAttribute('aria-pressed') !== 'true') n.click(); return null;`);
    await waitFor(
      () =>
        js(
          row
            ? `const r = document.querySelector(${JSON.stringify(row)}); r?.click(); return !!r;`
            : `const r = [...document.querySelectorAll('[data-testid=explorer-row]')].find((x) => x.innerText.trim() === ${JSON.stringify(name)}); r?.click(); return !!r;`,
        ),
      { what: `${name} in the explorer` },
    );
    await waitFor(() => has(ready), { what: `the field of ${name}`, timeoutMs: 40000 });
  };

  before(async () => {
    await desk.start({
      automationTypes: { web: true, api: true },
      files: Object.fromEntries(KINDS.map((k) => [k.rel, k.text])),
    });
    await desk.signIn();
  });

  after(() => desk.stop());

  const WAYS = [
    ["a click on the explorer", () => clickCss("[data-testid=explorer-panel]")],
    [
      "Ctrl+W",
      async () => {
        // A real key press: WebDriver's keys never reach the window's accelerators.
        const r = desk.xdo(["windowfocus", "--sync", "key", "--clearmodifiers", "ctrl+w"]);
        assert.equal(r.status, 0, r.stderr);
        await waitFor(async () => (await js("return document.querySelectorAll('[data-testid=file-tab]').length")) === 0, { what: "the tab to close" });
      },
    ],
  ];
  for (const k of KINDS)
    for (const [way, leave] of WAYS)
      test(`${k.kind} left by ${way}`, async () => {
        await openFile(k);
        if (k.open) {
          await clickCss(k.open);
          await waitFor(() => has(k.field), { what: "the cell's input" });
        }
        const typed = `Typed, left by ${way}`;
        await keys(k.field, "\uE009a\uE000");
        await keys(k.field, typed);
        await waitFor(() => js(`const f = document.querySelector(${JSON.stringify(k.field)}); const v = f.cmTile ? ${codeTextJs(k.field)} : f.value; return document.activeElement === f && v === ${JSON.stringify(typed)};`), {
          what: "the typed text in the focused field",
        });
        try {
          await leave();
          await waitFor(() => file(k.rel) === k.after(typed), { what: `${k.rel} holding what was typed`, timeoutMs: 20000 });
        } catch (err) {
          assert.equal(file(k.rel), k.after(typed), err.message);
        } finally {
          shoot(`kinds-commit-${path.basename(k.rel, ".vqmx")}-${way.replace(/\W+/g, "-")}.png`);
        }
      });
});
