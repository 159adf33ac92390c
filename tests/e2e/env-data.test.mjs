// Environments, constants, secrets and test data, reached from the workspace's own navigation,
// against kestrion-host on a real project folder: environment and URL-constant bytes, site
// status through proxy_request, a secret through the real secret commands, test-data overrides
// and a CSV store over a file chosen in the (relay-answered) file dialog.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { openNav, startWorkbench } from "./lib/workbench.mjs";
import { codeInput } from "./lib/codeEditor.mjs";

const json4 = (v) => JSON.stringify(v, null, 4);
const table = (columns) => ({
  columns: columns.map(([name, type]) => ({ name, type })),
  rows: [columns.map(() => "")],
});
const read = (file) => readFileSync(file, "utf8");
/** The parsed file, or undefined while it is missing or half written. */
const readJson = (file) => {
  try {
    return JSON.parse(read(file));
  } catch {
    return undefined;
  }
};

/** A port nothing listens on: bound once, then closed. */
async function closedPort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, "127.0.0.1", r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

describe("environments, constants and test data", () => {
  let wb;
  let site;
  let sitePort;

  before(async () => {
    site = http.createServer((_, res) => res.writeHead(200, { "content-type": "text/plain" }).end("ok"));
    await new Promise((r) => site.listen(0, "127.0.0.1", r));
    sitePort = site.address().port;
    wb = await startWorkbench({ name: "env-data" });
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1280, height: 860 } });
    await wb.signInAndOpen(page, project);
  });

  after(async () => {
    await wb?.stop();
    await new Promise((r) => site?.close(r));
  });

  let project;
  let page;
  /** One project for the suite: the workbench signs in once per browser profile. */
  const FILES = {
    "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
    "global-data/secrets/keys.secrets.vqmx": "",
    "test-data/shared.td.vqmx": json4([
      {
        environments: ["default"],
        isDefault: true,
        type: "TABLE",
        dataConfig: table([
          ["user", "text"],
          ["pass", "text"],
        ]),
      },
      {
        environments: ["staging"],
        isDefault: false,
        type: "TABLE",
        dataConfig: table([
          ["user", "text"],
          ["pass", "number"],
        ]),
      },
    ]),
    "data-store/users.csv.vqmx": "{}",
    "test-data/sets.tdg.vqmx": json4([
      {
        label: "data1",
        type: "CSV",
        dataConfig: { isLocalStore: false, savedConfigFile: "users", excludedColumns: [] },
      },
    ]),
  };
  async function openProject() {
    return { project, page };
  }

  /** Shows the item's explorer; its button toggles, so it is pressed only when the panel is not showing it. */
  const openRow = async (page, tree, name) => {
    await page
      .locator(`[data-testid=explorer-tree-${tree}] [data-testid=explorer-row]`, { hasText: name })
      .first()
      .click();
  };

  test("two environments with site URLs, default set, one removed; UP and DOWN", async () => {
    const { project, page } = await openProject();
    const envFile = path.join(project, "environment", "environment.env.vqmx");
    const urlsFile = path.join(project, "global-data", "urls.const.vqmx");
    const down = await closedPort();
    const upUrl = `http://127.0.0.1:${sitePort}/`;
    const downUrl = `http://127.0.0.1:${down}/`;

    await openNav(page, "environments");
    await page.click("[data-testid=nav-section-environments]");
    await page.waitForSelector("[data-testid=environments-editor] >> text=No environment added yet.", {
      timeout: 30000,
    });

    const add = async (name, url, local) => {
      await page.click("text=+ Add Environment");
      const dialog = page.locator("[data-testid=environment-dialog]");
      await dialog.locator("input[placeholder='Enter name']").fill(name);
      await dialog.locator("input[placeholder='Enter the site url for this environment']").fill(url);
      if (local) await dialog.locator("text=This is a local/dev environment").click();
      await dialog.getByRole("button", { name: "Save", exact: true }).click();
      await page.waitForSelector("[data-testid=environment-dialog]", {
        state: "detached",
      });
    };

    // The checks come before anything is written: a bad name and a name differing only in case.
    await page.click("text=+ Add Environment");
    await page.fill("input[placeholder='Enter name']", "1st");
    await page.fill("input[placeholder='Enter the site url for this environment']", upUrl);
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForSelector(
      "[data-testid=environment-dialog] >> text=Environment name should start with alphabets OR _",
    );
    await page.getByRole("button", { name: "Close", exact: true }).click();

    await add("staging", upUrl, false);
    await add("local", downUrl, true);
    await page.click("text=+ Add Environment");
    await page.fill("input[placeholder='Enter name']", "STAGING");
    await page.fill("input[placeholder='Enter the site url for this environment']", upUrl);
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForSelector("text=Environment with name STAGING already exists!");
    await page.getByRole("button", { name: "Close", exact: true }).click();

    await waitFor(() => readJson(envFile)?.environments?.length === 2 && readJson(urlsFile)?.length === 3, {
      what: "the environment file",
    });
    assert.equal(
      read(envFile),
      json4({
        environments: [
          { name: "staging", isLocal: false, appScripts: false },
          { name: "local", isLocal: true, appScripts: false },
        ],
      }),
    );
    assert.equal(
      read(urlsFile),
      json4([
        { environments: ["default"], isDefault: true, constants: [] },
        {
          environments: ["staging"],
          isDefault: false,
          constants: [{ name: "SITE_URL", type: "url", value: upUrl }],
        },
        {
          environments: ["local"],
          isDefault: false,
          constants: [{ name: "SITE_URL", type: "url", value: downUrl }],
        },
      ]),
    );

    const row = (name) => page.locator("[data-testid=environment-row]", { hasText: name });
    const status = (name) => row(name).locator("[data-testid=environment-status]");
    await waitFor(async () => (await status("staging").textContent()) === "UP", { what: "staging UP", timeoutMs: 60000 });
    await waitFor(async () => (await status("local").textContent()) === "DOWN", { what: "local DOWN", timeoutMs: 60000 });
    assert.ok(await row("staging").locator("text=(default)").isVisible(), "the first is the default");
    await row("staging").hover();
    await page.shot("environments");

    await row("local").hover();
    await row("local").getByRole("button", { name: "set as default", exact: true }).click();
    await waitFor(() => readJson(envFile)?.default === "local", {
      what: "the default to be stored",
    });
    // The row draws itself again as the default moves; its buttons show while it is hovered. A
    // row drawn anew under a mouse that stays still has not been entered, so each try enters it.
    const removeLocal = row("local").getByRole("button", { name: "Remove", exact: true });
    await waitFor(
      async () => {
        await page.mouse.move(0, 0);
        await row("local").hover();
        return (await removeLocal.count()) > 0;
      },
      { what: "local's Remove button" },
    );
    assert.ok(await removeLocal.isDisabled(), "the default cannot be removed");

    await row("staging").hover();
    await row("staging").getByRole("button", { name: "Remove", exact: true }).click();
    await page.waitForSelector("text=Are you sure you want to remove the environment? Changes can't be undone.");
    await page.shot("remove-confirm");
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Remove", exact: true }).click();
    await waitFor(() => readJson(envFile)?.environments?.length === 1, {
      what: "staging to be removed",
    });
    assert.equal(
      read(envFile),
      json4({
        environments: [{ name: "local", isLocal: true, appScripts: false }],
        default: "local",
      }),
    );
    await waitFor(async () => (await page.locator("[data-testid=environment-row]").count()) === 1, {
      what: "one row left",
    });

    // The URL constants editor, from the same item, shows both groups with their addresses.
    await openNav(page, "environments");
    await page.click("[data-testid=nav-section-urls]");
    await page.waitForSelector("[data-testid=constants-editor-URL_CONSTANTS]");
    assert.equal(await page.locator("[data-testid=constant-group]").count(), 3);
    await page.shot("url-constants");
    assert.deepEqual(page.errors, []);
  });

  test("a long constants table in a narrow window keeps its header over its columns", async () => {
    const constants = Array.from({ length: 80 }, (_, i) => ({ name: `c${i}`, type: "text", value: `v${i}` }));
    const file = path.join(project, "global-data", "constants", "long.const.vqmx");
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, json4([{ environments: ["default"], isDefault: true, constants }]));
    await page.setViewportSize({ width: 800, height: 600 });
    try {
      await openNav(page, "environments");
      await page.click("[data-testid=explorer-row][data-path$='long.const.vqmx']", { timeout: 30000 });
      const value = page.locator("[data-testid=constants-editor-CONSTANTS] input[aria-label='Value 1']");
      const left = (selector) => page.locator(selector).first().evaluate((el) => Math.round(el.getBoundingClientRect().left));
      await value.click({ timeout: 30000 });
      await value.press("End");
      const header = await left("[data-testid=constants-editor-CONSTANTS] [role=columnheader]");
      const row = await left("[data-testid=constants-editor-CONSTANTS] input[aria-label='Name 1']");
      await value.press("Escape");
      await page.shot("constants-narrow");
      assert.ok(Math.abs(header - row) < 12, `the first row starts at ${row}, its header at ${header}`);
      const right = (selector) => page.locator(selector).first().evaluate((el) => Math.round(el.getBoundingClientRect().right));
      const table = await right("[data-testid=constants-editor-CONSTANTS] [data-testid=constants-table]");
      const card = await right("[data-testid=constants-editor-CONSTANTS] [data-testid=constant-group]");
      assert.ok(table <= card, `the table ends at ${table}, past its card at ${card}`);
      // Scrolled down, the header stays on top of the rows.
      const list = page.locator("[data-testid=constants-editor-CONSTANTS] [data-testid=constants-virtual-list]");
      await list.evaluate((el) => el.scrollBy(0, 600));
      await waitFor(() => page.locator("input[aria-label='Name 30']").count(), { what: "the rows further down" });
      const tops = await list.evaluate((el) => [el.getBoundingClientRect().top, el.querySelector("[role=columnheader]").getBoundingClientRect().top]);
      assert.ok(Math.abs(tops[0] - tops[1]) < 2, `the header sits at ${tops[1]}, the list at ${tops[0]}`);
      await page.shot("constants-narrow-scrolled");
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
  });

  test("a secret typed, reloaded and revealed", async () => {
    const { project, page } = await openProject();
    writeFileSync(
      path.join(project, "environment", "environment.env.vqmx"),
      json4({
        environments: [
          { name: "staging", isLocal: false, appScripts: false },
          { name: "qa", isLocal: false, appScripts: false },
        ],
      }),
    );
    const file = path.join(project, "global-data", "secrets", "keys.secrets.vqmx");
    const openKeys = async () => {
      await openNav(page, "environments");
      await openRow(page, "secrets", "keys");
      await page.waitForSelector("[data-testid=constants-editor-SECRETS]", {
        timeout: 30000,
      });
    };
    await openKeys();
    await page.fill("input[aria-label='Name 1']", "apiKey");
    await page.press("input[aria-label='Name 1']", "Enter");
    await page.fill("input[aria-label='Value 1']", "hunter2-secret");
    await page.press("input[aria-label='Value 1']", "Enter");
    await waitFor(() => readJson(file)?.[0]?.constants?.[0]?.value?.length > 0, {
      what: "the protected value to be written",
    });
    assert.ok(!read(file).includes("hunter2"), "never written in the clear");
    const stored = readJson(file)[0].constants[0].value;
    const clear = await page.command("decrypt_secret", { secret: stored });
    assert.equal(clear, "hunter2-secret");
    await page.waitForSelector("[data-testid=secret-mask] >> text=************");

    // An override group for the one environment, picked by typing.
    await page.click("text=Overide defaults");
    await page.fill("input[placeholder='Input text to search environment']", "q");
    await page.click("[role=option] >> text=qa");
    await waitFor(() => readJson(file)?.length === 2 && read(file).includes('"qa"'), { what: "the group" });
    await page.shot("secrets");

    await page.reload();
    const recent = page.locator("[data-testid=recent-project]").first();
    await Promise.race([
      page.waitForSelector("[data-testid=workspace]", { timeout: 30000 }),
      recent.waitFor({ timeout: 30000 }),
    ]);
    if (await recent.isVisible()) await recent.click();
    await page.waitForSelector("[data-testid=workspace]", { timeout: 30000 });
    await openKeys();
    const before = read(file);
    const mask = page.locator("[data-testid=secret-mask]").first();
    await mask.waitFor({ timeout: 30000 });
    await mask.click();
    const input = page.locator("input[aria-label='Value 1']").first();
    await waitFor(async () => (await input.inputValue()) === "hunter2-secret", {
      what: "the revealed value",
    });
    await page.shot("secret-revealed");
    await input.press("Tab");
    await page.locator("[data-testid=secret-mask]").first().waitFor();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(read(file), before, "an unchanged reveal writes nothing");
    assert.deepEqual(page.errors, []);
  });

  test("test-data overrides with common columns; a CSV store over a chosen file, a binding excluding a column", async () => {
    const { project, page } = await openProject();

    const inputs = path.join(wb.iso.root, "inputs");
    mkdirSync(inputs, { recursive: true });
    const csv = path.join(inputs, "people.csv");
    writeFileSync(csv, '\uFEFF"last, first",e-mail,age\r\n"Doe, Jane",jane@a.test,31\r\n');

    // Overrides: the common columns, then a new override for qa.
    const shared = path.join(project, "test-data", "shared.td.vqmx");
    await openNav(page, "test_data");
    await openRow(page, "test_data", "shared");
    await page.waitForSelector("[data-testid=test-data-editor]", {
      timeout: 30000,
    });
    const available = page.locator("[data-testid=override-columns] > div").first();
    await waitFor(async () => (await available.textContent())?.includes("Columns available:"), {
      what: "the common columns",
    });
    await waitFor(async () => (await available.locator("[data-testid=data-column]").count()) === 1, {
      what: "one common column",
    });
    assert.deepEqual(await available.locator("[data-testid=data-column]").allTextContents(), ["user"]);
    // The default table's cells, as a user fills them: a click, typing, Tab to the next, Enter.
    await page.getByLabel("Row 1 user", { exact: true }).first().click();
    await page.keyboard.type("ann");
    await page.keyboard.press("Tab");
    await page.keyboard.type("pw1");
    await page.keyboard.press("Enter");
    await waitFor(() => JSON.stringify(readJson(shared)?.[0].dataConfig.rows) === '[["ann","pw1"]]', {
      what: "both cells of the default table",
    });
    await page.click("text=Overide defaults");
    const third = page
      .locator("[data-testid=test-data-editor] input[placeholder='Input text to search for an environment']")
      .last();
    await third.fill("q");
    await page.click("[role=option] >> text=qa");
    // The new group is written first, its environment after.
    await waitFor(() => readJson(shared)?.length === 3 && readJson(shared)[2].environments.length > 0, {
      what: "the override",
    });
    assert.deepEqual(readJson(shared)[2], {
      environments: ["qa"],
      isDefault: false,
      type: "NONE",
      dataConfig: {},
    });
    await page.shot("test-data");

    // The CSV store: the dialog answers with a file outside the project; it is copied into resources.
    const store = path.join(project, "data-store", "users.csv.vqmx");
    await openNav(page, "test_data");
    await openRow(page, "data_store", "users");
    await page.waitForSelector("[data-testid=csv-data-editor]", {
      timeout: 30000,
    });
    wb.server.queueDialog(csv);
    await page.click("text=Choose a CSV File");
    await waitFor(() => read(store).includes("people.csv"), {
      what: "the store to name the file",
    });
    assert.equal(read(path.join(project, "resources", "people.csv")), read(csv), "copied byte for byte");
    assert.equal(wb.server.dialogRequests.at(-1).title, "Choose csv file");
    await page.click("text=Use first row as header");
    await waitFor(() => readJson(store)?.columnMapping?.columns?.[0]?.mappingName === "lastfirst", {
      what: "the mapping with header names",
    });
    assert.deepEqual(
      readJson(store).columnMapping.columns.map((c) => c.mappingName),
      ["lastfirst", "email", "age"],
      "a quoted header holding the separator stays one column",
    );
    await page.fill("input[aria-label='Mapping name 2']", "mail");
    await page.press("input[aria-label='Mapping name 2']", "Enter");
    await waitFor(() => readJson(store)?.columnMapping?.columns?.[1]?.mappingName === "mail", {
      what: "the renamed mapping",
    });
    await page.shot("csv-store");

    // A second choice of the same file asks for another name, which stays inside resources.
    await page.click("text=Remove file");
    wb.server.queueDialog(csv);
    await page.click("text=Choose a CSV File");
    await page.waitForSelector("text=File name already exists. Enter a file name:");
    await page.fill("[data-testid=resource-rename-dialog] input", "../people2");
    await page.click("[data-testid=resource-rename-dialog] >> text=Save");
    await page.waitForSelector("text=File name must start with an alphabet");
    await page.fill("[data-testid=resource-rename-dialog] input", "people2");
    await page.click("[data-testid=resource-rename-dialog] >> text=Save");
    await waitFor(() => read(store).includes("people2.csv"), {
      what: "the renamed copy",
    });
    assert.equal(read(path.join(project, "resources", "people2.csv")), read(csv));

    // A binding over the saved store leaves out one column.
    const sets = path.join(project, "test-data", "sets.tdg.vqmx");
    // The store as a user would have left it, so the binding shows three typed columns.
    writeFileSync(
      store,
      json4({
        file: "people.csv",
        separator: ",",
        firstRowAsHeader: true,
        columnMapping: {
          mappingType: "CUSTOM",
          columns: [
            { index: 0, mappingName: "lastfirst", type: "text" },
            { index: 1, mappingName: "mail", type: "text" },
            { index: 2, mappingName: "age", type: "number" },
          ],
        },
      }),
    );
    await openNav(page, "test_data");
    await openRow(page, "test_data", "sets");
    await page.waitForSelector("[data-testid=test-data-group-editor] [data-testid=csv-mapping-row]", {
      timeout: 30000,
    });
    await page.locator("[data-testid=csv-mapping-row]", { hasText: "Column 3" }).locator(".ms-Checkbox").click();
    await waitFor(() => readJson(sets)?.[0]?.dataConfig?.excludedColumns?.[0] === "age", {
      what: "the excluded column",
    });
    await page.shot("csv-binding");
    assert.deepEqual(page.errors, []);
  });
  test("a local environment's scripts: the app folder from the dialog, each script written to its file", async () => {
    const { project, page } = await openProject();
    const envFile = path.join(project, "environment", "environment.env.vqmx");
    // Close the environments tab of an earlier test, so the editor reads the file written here.
    const tab = page.locator("[data-testid=file-tab]", { hasText: "environment" });
    if (await tab.count()) await tab.first().locator('[aria-label="Close tab"]').click();
    writeFileSync(envFile, json4({ environments: [{ name: "dev", isLocal: true, appScripts: true }] }));
    await openNav(page, "environments");
    await page.click("[data-testid=nav-section-environments]");
    const row = page.locator("[data-testid=environment-row]", { hasText: "dev" });
    await waitFor(async () => (await row.locator("[data-testid=environment-status]").textContent()) === "DOWN", {
      what: "dev DOWN",
      timeoutMs: 60000,
    });
    assert.ok(await row.getByRole("button", { name: "Start App", exact: true }).isVisible());
    await row.hover();
    await row.getByRole("button", { name: "Scripts", exact: true }).click();
    await page.waitForSelector("[data-testid=env-script-editor] >> text=Set the path of your app", { timeout: 30000 });

    const appDir = path.join(project, "..", "dev-app");
    mkdirSync(appDir, { recursive: true });
    wb.server.queueDialog(appDir);
    await page.click("text=Set the path of your app");
    await page.waitForSelector(`[data-testid=app-path] >> text="${appDir}"`);
    assert.equal(wb.server.dialogRequests.at(-1).title, "Choose the app directory");

    const editor = page.locator(codeInput("[data-testid=env-script-editor]"));
    await editor.click();
    await page.keyboard.type("npm run serve &");
    await page.click("[data-testid=env-script-editor] >> text=App Path:");
    const start = path.join(project, "environment", "dev", "start.sh");
    await waitFor(() => readFileSync(start, "utf8") === "npm run serve &", { what: "the start script on disk" });
    await page.shot("env-scripts");

    await page.click("[data-testid=script-tab-stop]");
    await page.waitForSelector("[data-testid=env-script-editor] >> text=Run Stop Script");
    await editor.click();
    await page.keyboard.type("pkill -f serve");
    await page.click("[data-testid=env-script-editor] >> text=App Path:");
    const stop = path.join(project, "environment", "dev", "stop.sh");
    await waitFor(() => readFileSync(stop, "utf8") === "pkill -f serve", { what: "the stop script on disk" });
    assert.equal(readFileSync(start, "utf8"), "npm run serve &");
    assert.deepEqual(page.errors, []);
  });
});
