// Suites, database configurations and the CSV import in Chromium against kestrion-host on a real
// project opened through the welcome screen: groups made, moved, renamed and deleted, the CSV
// export, a connection and a query, and a CSV with quoted cells imported from the explorer.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const meta = (m) =>
  Object.entries(m)
    .map(([k, v]) => `>>${k}: ${v}\n`)
    .join("");

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "test/Login.web.tc.vqmx":
    meta({ summary: "Log in", priority: "1", tags: "smoke" }) +
    "\n^^detailed_steps\nOpen --> Shown\n^^\n",
  "test/checkout/Cart.web.tc.vqmx": meta({
    summary: "Cart, full",
    priority: "2",
  }),
  "test/checkout/Pay.web.tc.vqmx": meta({ priority: "2" }),
  "test/Api.api.tc.vqmx": meta({}),
  "test-suite/smoke.suite.vqmx": JSON.stringify({ testType: "web" }, null, 4),
  "db-config/shop/orders.db.vqmx": "",
  "data-store/orders.db.query.vqmx": JSON.stringify({
    query: "select * from orders",
    db_config_group_id: "shop > orders",
    params: [],
  }),
};

const CSV = [
  "Test File,Test Type,Summary,Priority,Tags,Action,Action",
  '"Log in, then out",web,"Says ""hi""",p2,smoke,Open the page,"Click ""Go"" -> Done, really"',
  "Search,api,Find,P1,,Send query,",
  "Broken,desktop,,P9,,x,",
].join("\n");

describe("suites, database configurations and CSV import", () => {
  let wb;
  let project;
  let page;
  const clipboard = [];

  before(async () => {
    wb = await startWorkbench({ name: "suites" });
    project = wb.project("shop", FILES);
    writeFileSync(path.join(wb.iso.root, "cases.csv"), CSV);
    page = await wb.openPage();
    // The host has no file dialog or clipboard: answer those two services here.
    await page.routeWebSocket(/\/relay/, (ws) => {
      const server = ws.connectToServer();
      ws.onMessage((m) => {
        const msg = JSON.parse(String(m));
        if (msg.cmd === "shell|dialog.open")
          return ws.send(
            JSON.stringify({
              id: msg.id,
              ok: true,
              value: path.join(wb.iso.root, "cases.csv"),
            }),
          );
        if (msg.cmd === "shell|clipboard.writeText") {
          clipboard.push(msg.args.text);
          return ws.send(JSON.stringify({ id: msg.id, ok: true, value: null }));
        }
        server.send(m);
      });
    });
    await wb.signInAndOpen(page, project, {
      userPreference: {
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: false,
          firstTimeRecording: true,
        },
      },
    });
  });

  after(async () => {
    await wb?.stop();
  });

  const suiteFile = () =>
    JSON.parse(
      readFileSync(path.join(project, "test-suite/smoke.suite.vqmx"), "utf8"),
    );
  const rowNames = async () =>
    (await page.locator("[data-testid=suite-test-row] a").allInnerTexts()).map(
      (t) => t.trim(),
    );
  const check = async (name) => {
    const row = page.locator("[data-testid=suite-test-row]", { hasText: name });
    await row.hover();
    await row.locator("input[type=checkbox]").check({ force: true });
  };

  test("a suite's tests, groups and CSV export", async () => {
    await page.click("[data-testid=nav-item-test_profiles]");
    // The user's own profiles have a folder of their own from the start, to create files in.
    await page.waitForSelector(
      "[data-testid=explorer-tree-local_run_profile] [data-testid=explorer-row] >> text=My Profiles(visible only to you)",
      { timeout: 30000 },
    );
    await page.click("[data-testid=explorer-row] >> text=smoke.suite");
    await page.waitForSelector("[data-testid=suite-editor]", {
      timeout: 30000,
    });
    // The run button loads on first use, with its one-time tip: the tip shows without taking the
    // keyboard from a field the user is already typing into.
    const field = page.locator("[data-testid=suite-editor] input[type=text]").first();
    await field.focus();
    await page.waitForSelector("[data-testid=run-tip]");
    await page.evaluate(
      () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
    );
    assert.ok(
      await field.evaluate((el) => el === document.activeElement),
      "the field keeps the focus",
    );
    await waitFor(async () => (await rowNames()).length === 3, {
      what: "the three web tests",
    });
    assert.deepEqual((await rowNames()).sort(), [
      "Login.web",
      "checkout > Cart.web",
      "checkout > Pay.web",
    ]);

    // Create a group of two; a bad name is refused first.
    await check("Login.web");
    await check("checkout > Cart.web");
    await page.click("text=Create Ordered Group");
    const dialog = page.locator("[data-testid=create-group-dialog]");
    await dialog.locator("input").fill("1st");
    await dialog
      .locator("text=Name should start with alphabets OR _")
      .waitFor();
    await dialog.locator("input").fill("first");
    await dialog.locator("button", { hasText: "Create" }).click();
    await waitFor(() => suiteFile().groups?.[0]?.files?.length === 2, {
      what: "the group in the suite file",
    });
    assert.deepEqual(suiteFile().groups, [
      { name: "first", files: ["Login.web", "checkout > Cart.web"] },
    ]);
    await page.waitForSelector("[data-testid=suite-group] >> text=FIRST");

    // Move, rename, add to the group.
    await page
      .locator("[data-testid=suite-test-row]", { hasText: "Login.web" })
      .getByLabel("Move Down")
      .click();
    await waitFor(
      () => suiteFile().groups[0].files[0] === "checkout > Cart.web",
      { what: "the moved test" },
    );
    await page.click("[data-testid=suite-group] [aria-label='Rename group']");
    await page.locator("[data-testid=suite-group] input").fill("second");
    await page.locator("[data-testid=suite-group] input").press("Enter");
    await waitFor(() => suiteFile().groups[0].name === "second", {
      what: "the renamed group",
    });
    await check("checkout > Pay.web");
    await page.click("text=Add to Group");
    await page.locator("[data-testid=add-group-dialog] .ms-Dropdown").click();
    await page.locator(".ms-Dropdown-item", { hasText: "second" }).click();
    await page
      .locator("[data-testid=add-group-dialog] button", { hasText: "Add" })
      .click();
    await waitFor(() => suiteFile().groups[0].files.length === 3, {
      what: "the added test",
    });
    await page.shot("suite-groups");

    // Download CSV into the test's own downloads folder.
    const downloads = path.join(wb.iso.env.HOME, "Downloads");
    mkdirSync(downloads, { recursive: true });
    await page.click("[data-testid=suite-download]");
    await page.click("text=Download CSV");
    await page.waitForSelector("text=Saved to Downloads folder");
    await waitFor(
      () => existsSync(path.join(downloads, "Kestrion_testcases.csv")),
      { what: "the exported CSV" },
    );
    const csv = readFileSync(
      path.join(downloads, "Kestrion_testcases.csv"),
      "utf8",
    ).split("\n");
    assert.equal(
      csv[0],
      "Test File,Test Type,Summary,Priority,Automated,Tags,Action",
    );
    assert.ok(
      csv.includes("checkout > Cart.web,web,Cart full,P2,false,"),
      csv.join("\n"),
    );
    assert.ok(
      csv.includes("Login.web,web,Log in,P1,false,smoke,Open -> Shown"),
      csv.join("\n"),
    );

    // Deleting the group keeps its tests.
    await page.click("[data-testid=suite-group] [aria-label='Delete group']");
    await waitFor(() => suiteFile().groups.length === 0, {
      what: "the deleted group",
    });
    assert.equal((await rowNames()).length, 3);
    assert.deepEqual(page.errors, []);
  });

  test("a connection and a query", async () => {
    await page.click("[data-testid=nav-item-test_data]");
    await page.click("[data-testid=explorer-row] >> text=shop");
    await page.click("[data-testid=explorer-row] >> text=orders.db");
    await page.waitForSelector("[data-testid=db-connection-editor]", {
      timeout: 30000,
    });
    for (const h of [
      "Host",
      "Type",
      "Port",
      "Database",
      "Username",
      "Password",
    ])
      await page.waitForSelector(`[data-testid=db-table] .db-field >> text=${h}`);
    const file = path.join(project, "db-config/shop/orders.db.vqmx");
    await page.getByLabel("Host").fill("db.local");
    await page.getByLabel("Host").press("Enter");
    await waitFor(() => readFileSync(file, "utf8").includes("db.local"), {
      what: "the host written",
    });
    await page.getByLabel("Password").fill("s3cret-pw");
    await page.getByLabel("Password").press("Enter");
    await waitFor(
      () => JSON.parse(readFileSync(file, "utf8"))[0].config.password !== "",
      { what: "the password" },
    );
    assert.ok(
      !readFileSync(file, "utf8").includes("s3cret-pw"),
      "the clear password is never stored",
    );
    await page.click("text=Test Connection");
    await page.waitForSelector(
      "[data-testid=db-test-outcome] >> text=DB Connection configuration validated successfully!",
    );
    await page.shot("db-connection");

    await page.click("[data-testid=explorer-row] >> text=orders.db.query");
    await page.waitForSelector("[data-testid=db-query-editor]", {
      timeout: 30000,
    });
    await page.waitForSelector("text=Execute query and save columns.");
    await page.waitForSelector("text=/PersonID = @var1/");
    await page.click("text=+ Add new variable");
    await page.shot("db-query");
    assert.deepEqual(page.errors, []);
  });

  test("CSV import from the explorer, results, a saved configuration reopened", async () => {
    await page.click("[data-testid=nav-item-import_test_cases]");
    await page.click("text=Import from CSV");
    const dialog = page.locator("[data-testid=nav-dialog-import-test-case]");
    await dialog.locator("text=Choose a CSV File").click();
    await dialog.locator("text=3 data rows loaded").waitFor();
    assert.equal(
      await page.locator("#csv-map-testFile").inputValue(),
      "Test File",
    );
    assert.equal(await page.locator("#csv-map-action").inputValue(), "Action");
    await dialog.locator("text=Save CSV config").click();
    await dialog.getByPlaceholder("Enter file name").fill("mapping1");
    await page.shot("csv-import");
    await dialog.locator("button", { hasText: "Create Test Cases" }).click();
    const results = page.locator("[data-testid=csv-import-results]");
    await results
      .locator("text=2 testcases imported successfully! to test")
      .waitFor({ timeout: 30000 });
    await results.locator("text=Following Test cases failed!").waitFor();
    await results
      .locator("[data-testid=csv-failed-row]", { hasText: "Invalid priority, Invalid test type" })
      .waitFor();
    await results.locator("text=Copy Errors").click();
    await waitFor(() => clipboard.length === 1, { what: "the copied errors" });
    assert.equal(clipboard[0], "3 - Invalid priority, Invalid test type");
    await page.shot("csv-results");

    const imported = readFileSync(
      path.join(project, "test/Log_in__then_out.web.tc.vqmx"),
      "utf8",
    );
    assert.match(imported, />>summary: Says "hi"/);
    assert.match(imported, /Click "Go" --> Done, really/);
    assert.ok(existsSync(path.join(project, "test/Search.api.tc.vqmx")));
    const config = JSON.parse(
      readFileSync(
        path.join(project, "csv-config/mapping1.csv.import.vqmx"),
        "utf8",
      ),
    );
    assert.equal(config.testFile, "Test File");

    await results.getByLabel("Close").click();
    await waitFor(
      async () =>
        (await page
          .locator("[data-testid=nav-dialog-import-test-case]")
          .count()) === 0,
      {
        what: "the import dialog closed",
      },
    );
    await page.click("[data-testid=explorer-row] >> text=mapping1.csv.import");
    await page.waitForSelector("[data-testid=csv-import]", { timeout: 30000 });
    assert.equal(
      await page.locator("#csv-map-summary").inputValue(),
      "Summary",
    );
    await page.shot("csv-config");
    assert.ok(
      readdirSync(path.join(project, "test")).includes(
        "Log_in__then_out.web.tc.vqmx",
      ),
    );
    assert.deepEqual(page.errors, []);
  });
});
