// The Jira import editor, opened from the workspace's "Import Test Cases" item, against the Jira fake
// through the shell's HTTP service: fields, mapping, paged search, written files and a second import.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench } from "./lib/workbench.mjs";
import { codeInput } from "./lib/codeEditor.mjs";

const EMAIL = "qa@acme.test";
const TOKEN = "jira-api-token-7f3a9c";

const doc = (...paras) => ({
  type: "doc",
  version: 1,
  content: paras.map((t) => ({ type: "paragraph", content: [{ type: "text", text: t }] })),
});
const FIELDS = [
  { id: "summary", key: "summary", name: "Summary" },
  { id: "priority", key: "priority", name: "Priority" },
  { id: "customfield_10070", key: "customfield_10070", name: "Steps" },
  { id: "customfield_10071", key: "customfield_10071", name: "Expected" },
  { id: "labels", key: "labels", name: "Labels" },
];
const ISSUES = [
  ...Array.from({ length: 149 }, (_, i) => ({
    key: `SHOP-${i + 1}`,
    fields: {
      summary: `Checkout case ${i + 1}`,
      priority: { id: "2", name: "High" },
      customfield_10070: doc("Open the cart", "Press <b>Pay</b>"),
      customfield_10071: "Receipt shown",
      labels: ["checkout"],
    },
  })),
  { key: "../../escape-1", fields: { summary: "Bad key" } },
];

describe("Jira import editor", () => {
  let jira;
  let wb;

  before(async () => {
    jira = await startFake("jira.py");
    wb = await startWorkbench({
      name: "jira-import",
      settings: { httpScopePattern: `^http://127\\.0\\.0\\.1:${new URL(jira.base).port}(/.*)?$` },
    });
  });

  after(async () => {
    await wb?.stop();
    await stopGroup(jira?.child);
  });

  test("from fields to written files, then a second import after the user edited steps", async () => {
    await jira.control("/__script", { __auth: `${EMAIL}:${TOKEN}`, __fields: FIELDS, __issues: ISSUES });
    const project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "jira-config/shop.jira.import.vqmx": "",
    });
    const configFile = path.join(project, "jira-config", "shop.jira.import.vqmx");
    const page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
    const shot = page.shot;
    await wb.signInAndOpen(page, project);
    await page.getByRole("button", { name: "Import Test Cases", exact: true }).click();
    await page
      .locator("[data-testid=explorer-tree-jira_config] [data-testid=explorer-row]", { hasText: "shop" })
      .click();
    await page.waitForSelector("[data-testid=jira-import-editor] >> text=Enter details to fetch data from Jira");
    assert.equal(
      await page.locator("[data-testid=jira-import-editor] [aria-disabled=true]").count(),
      6,
      "the pickers wait for the fields",
    );

    await page.fill("input[placeholder='https://your-site.atlassian.net']", jira.base);
    await page.fill("input[aria-label='API Token']", TOKEN);
    assert.equal(await page.getAttribute("input[aria-label='API Token']", "type"), "password");
    await page.fill("input[placeholder='name@company.com']", EMAIL);
    await waitFor(() => readFileSync(configFile, "utf-8").includes(EMAIL), { what: "the configuration to be written" });
    const written = JSON.parse(readFileSync(configFile, "utf-8"));
    assert.deepEqual(Object.keys(written), [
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
    assert.notEqual(written.api_token, TOKEN, "the token is stored protected");
    assert.ok(!readFileSync(configFile, "utf-8").includes(TOKEN));

    await page.click("[data-testid=jira-get-fields]");
    await waitFor(
      async () => (await page.locator("[data-testid=jira-import-editor] [aria-disabled=true]").count()) === 0,
      { what: "the fields to fill the pickers" },
    );
    for (const [member, name] of [
      ["summary", "Summary"],
      ["priority", "Priority"],
      ["test_steps", "Steps"],
      ["expected", "Expected"],
      ["labels", "Labels"],
    ]) {
      await page.click(`[data-testid=jira-pick-${member}] .ms-Dropdown`);
      await page.click(`.ms-Dropdown-items button:has-text("${name}")`);
    }
    await page.fill(codeInput("[data-testid=jira-jql]"), "project = SHOP ORDER BY key");
    await waitFor(
      () =>
        JSON.parse(readFileSync(configFile, "utf-8")).labels.key === "labels" &&
        readFileSync(configFile, "utf-8").includes("ORDER BY"),
      { what: "the mapping to be written" },
    );
    await shot("editor");

    await page.click("[data-testid=jira-execute]");
    await page.waitForSelector("[data-testid=jira-import-dialog] >> text=150 Test Cases will be imported from Jira.", {
      timeout: 20000,
    });
    await page.waitForSelector("[data-testid=jira-import-row] >> text=SHOP-1");
    assert.ok((await page.locator("[data-testid=jira-import-row]").count()) < 60, "the table is virtualised");
    await shot("dialog");
    const searches = (await jira.control("/__log")).filter((r) => r.path.startsWith("/rest/api/3/search"));
    assert.deepEqual(
      searches.map((r) => new URL(r.path, jira.base).searchParams.get("startAt")),
      ["0", "100"],
    );
    assert.equal(
      new URL(searches[0].path, jira.base).searchParams.get("fields"),
      "summary,priority,,customfield_10070,customfield_10071,labels",
    );
    assert.equal(searches[0].headers.authorization, "Basic " + Buffer.from(`${EMAIL}:${TOKEN}`).toString("base64"));

    await page.click("[data-testid=jira-import-run]");
    await page.waitForSelector(
      "[data-testid=jira-import-result] >> text=149 out of 150 Test Cases imported from Jira.",
      { timeout: 20000 },
    );
    await page.waitForSelector("text=Not imported (the key cannot name a file): ../../escape-1");
    await shot("imported");
    const file = path.join(project, "test", "SHOP-7.web.tc.vqmx");
    const text = readFileSync(file, "utf-8");
    for (const piece of [
      ">>testDataType: NONE\n",
      ">>summary: Checkout case 7\n",
      ">>tags: checkout\n",
      `>>ticketUrl: ${jira.base.replace("https://", "")}/browse/SHOP-7\n`,
      ">>importSource: jira\n",
      "\nOpen the cart\nPress <b>Pay</b>\n --> Receipt shown\n",
    ])
      assert.ok(text.includes(piece), piece);

    // The user writes steps and picks a test-data kind; Jira's summary changes; the second import keeps both edits.
    writeFileSync(
      file,
      text.replace(">>testDataType: NONE", ">>testDataType: CSV") + "--Open URL-- [[https://shop.test]] \n",
    );
    ISSUES[6].fields.summary = "Checkout case 7 (revised)";
    await jira.control("/__script", { __issues: ISSUES });
    await page.click("[data-testid=jira-import-dialog] button[aria-label=Close]");
    await page.click("[data-testid=jira-execute]");
    await page.click("[data-testid=jira-import-run]");
    await page.waitForSelector(
      "[data-testid=jira-import-result] >> text=149 out of 150 Test Cases imported from Jira.",
      { timeout: 20000 },
    );
    const again = readFileSync(file, "utf-8");
    assert.ok(again.includes(">>summary: Checkout case 7 (revised)\n"));
    assert.ok(again.includes(">>testDataType: CSV\n"));
    assert.ok(again.includes("--Open URL-- [[https://shop.test]]"));

    // Wrong credentials: the connection error, nothing written.
    await page.click("[data-testid=jira-import-dialog] button[aria-label=Close]");
    await page.fill("input[aria-label='API Token']", "wrong");
    await page.click("[data-testid=jira-get-fields]");
    await page.waitForSelector("[data-testid=jira-error] >> text=Error connecting to Jira");
    await shot("error");
    assert.deepEqual(page.errors, []);
  });
});
