// Extract function and the whiteboard in Chromium against kestrion-host on a real project opened
// from the welcome screen: steps that repeat an existing page function become its call, steps on
// a second page a function of their own (both page files and the test checked byte for byte);
// on the whiteboard a tree of picked functions is built, published, pruned (the database rows
// read with sqlite3) and follows a page renamed in the explorer.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench, returningUser } from "./lib/workbench.mjs";

const LOGIN = [
  ">>summary: Login",
  "",
  "==user;CSS;#user;Input;[];[];[];;==",
  "==submit;CSS;#go;Button;[];[];[];;==",
  "",
  "",
  "^^signIn(name:text)",
  "\t--Open URL-- [[https://shop.test/login]] ",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "\t--Click on-- {{submit}} ",
  "",
  "^^",
  "",
  "^^open()",
  "\t--Open URL-- [[https://shop.test]] ",
  "",
  "^^",
  "",
].join("\n");
const CART = [
  ">>summary: Cart",
  "",
  "==item;CSS;#item;Button;[];[];[];;==",
  "==qty;CSS;#qty;Input;[];[];[];;==",
  "",
  "",
  "^^addItem(count:text)",
  "\t--Input value-- ::count:: --in-- {{qty}} ",
  "",
  "^^",
  "",
].join("\n");
const PROFILE = [
  ">>summary: Profile",
  "",
  "==email;CSS;#email;Input;[];[];[];;==",
  "",
].join("\n");
const BUY = [
  ">>summary: buys",
  "",
  "--Open URL-- [[https://shop.test/login/]] ",
  "--Input value-- [[ann]] --in-- {{Login > user}} ",
  "--Click on-- {{Login > submit}} ",
  "--Click on-- {{Cart > item}} ",
  "--Input value-- [[ann@shop.test]] --in-- {{Profile > email}} ",
  "--Reload page-- ",
  "",
].join("\n");

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "page/Login.page.vqmx": LOGIN,
  "page/Cart.page.vqmx": CART,
  "page/Profile.page.vqmx": PROFILE,
  "test/Buy.web.tc.vqmx": BUY,
  "global-data/constants/shop.const.vqmx": JSON.stringify([
    { environments: ["default"], isDefault: true, constants: [{ name: "shopper", type: "text", value: "ann" }] },
  ]),
};

const T0 = 1_700_000_000_000;
const event = (e) => ({ out: `[[QZP Event]] ${JSON.stringify(e)}` });
// The recorder waits for the replay of the parents' calls, then reports two actions on a new page.
const NODE_RECORDER = {
  program: "qzp-recorder",
  contains: ["browser=chromium"],
  script: [
    { out: '[[QZP Browser Opened]] {"debugPort": 9444}' },
    {
      stdin: [
        {
          match: "^disable_screenshot::false",
          script: [
            event({ action: "click", target: "#add", locatorType: "CSS", name: "Add", elementType: "button", page: "Basket", time: T0 }),
            event({ action: "keydown", key: "2", target: "#count", locatorType: "CSS", name: "count", page: "Basket", time: T0 + 1000 }),
            event({ action: "input", value: "2", target: "#count", locatorType: "CSS", name: "count", elementType: "input", page: "Basket", time: T0 + 1010 }),
          ],
        },
      ],
      until: "^stop_recording",
    },
  ],
};
const NODE_REPLAY = {
  program: "qzp",
  contains: ["run-steps-in-browser"],
  script: [{ read_arg: "--test" }, { out: "[[10:00:00]] addTwo.web::[PASS]" }, { out: "[[QZP Remote-Execution Done]]" }],
};

describe("extract function and the whiteboard", () => {
  let wb;
  let project;
  let page;
  const file = (rel) => path.join(project, rel);
  const read = (rel) => readFileSync(file(rel), "utf8");
  const sql = (query) =>
    // The app may be writing: the read waits for its lock.
    execFileSync("sqlite3", ["-cmd", ".timeout 20000", "-separator", "|", file("database.db"), query], {
      encoding: "utf8",
    }).trim();

  before(async () => {
    wb = await startWorkbench({ name: "whiteboard" });
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1400, height: 900 } });
    await wb.signInAndOpen(page, project, { userPreference: returningUser });
  });

  after(async () => {
    await wb?.stop();
  });

  test("selected steps become a call of an existing function and a new function on another page", async () => {
    // The tests item is the one shown first.
    await page.click("[data-testid=explorer-row] >> text=Buy.web.tc", {
      timeout: 30000,
    });
    const rows = page.locator("[data-testid=step-row]");
    await rows.nth(5).waitFor({ timeout: 30000 });
    for (let i = 0; i < 5; i++)
      await rows.nth(i).locator("input[aria-label='Select step']").check();
    await page.click("text=Extract selected steps as Page Function");
    const dialog = page.locator("[data-testid=extract-function-dialog]");
    await dialog.waitFor({ timeout: 30000 });
    const panels = dialog.locator("[data-testid=extracted-function-panel]");
    assert.equal(await panels.count(), 2);
    const main = panels.nth(0);
    const other = panels.nth(1);
    await page.shot("extract-dialog");
    await main.locator("text=signIn").first().waitFor();
    await main.locator("text=__function_1__").first().waitFor();
    await main.locator("text=Page: Cart").waitFor();
    await other.locator("text=Page: Profile").waitFor();
    assert.equal(
      await other
        .locator("[data-testid=function-name-input] input")
        .inputValue(),
      "__function_1__",
    );
    await page.shot("extract-dialog");

    const rename = async (locator, value) => {
      await locator.fill(value);
      await locator.press("Enter");
    };
    await rename(
      main.locator("[data-testid=function-name-input] input"),
      "checkout",
    );
    await rename(
      other.locator("[data-testid=function-name-input] input"),
      "fillEmail",
    );
    const mainParams = main.locator("[data-testid=param-name-input] input");
    await rename(mainParams.nth(0), "who");
    await rename(mainParams.nth(1), "mail");
    await page.waitForSelector(
      "[data-testid=extract-caller-step] >> text=checkout",
    );
    await page.shot("extract-named");
    await page.click("[data-testid=save-functions]");
    await page.waitForSelector("[data-testid=save-functions-dialog]", {
      state: "detached",
      timeout: 30000,
    });

    await waitFor(
      () => read("test/Buy.web.tc.vqmx").includes("__Cart > checkout__"),
      {
        timeoutMs: 30000,
        what: "the test to call the new function",
      },
    );
    assert.equal(
      read("page/Cart.page.vqmx"),
      CART +
        "\n^^checkout(who:text, mail:text)\n" +
        "\t__Login > signIn__ ::who:: \n" +
        "\t--Click on-- {{item}} \n" +
        "\t__Profile > fillEmail__ ::mail:: \n\n^^\n",
    );
    assert.equal(
      read("page/Profile.page.vqmx"),
      PROFILE +
        "\n\n^^fillEmail(mail:text)\n\t--Input value-- ::mail:: --in-- {{email}} \n\n^^\n",
    );
    assert.equal(
      read("test/Buy.web.tc.vqmx"),
      ">>testDataType: \n>>summary: buys\n>>tags: \n>>feature: \n>>ticketUrl: \n>>testCaseId: \n>>importSource: \n" +
        ">>priority: \n>>aiRequestId: \n\n\n__Cart > checkout__ [[ann]] [[ann@shop.test]] \n--Reload page-- \n\n",
    );
  });

  const node = (id) => page.locator(`[data-testid=whiteboard-node-${id}]`);
  const pick = async (id, name, values = []) => {
    const input = node(id).locator("[data-testid=node-pick] input");
    const option = page.locator("[role=option]", { hasText: name }).first();
    await input.click();
    await input.fill(name);
    // A canvas that moves under the field can dismiss the list: typing again brings it back.
    for (let attempt = 0; ; attempt++) {
      try {
        await option.waitFor({ state: "attached", timeout: 10000 });
        break;
      } catch (e) {
        if (attempt === 2) {
          await page.shot(`pick-${id}-failed`);
          console.error("pick", id, await page.evaluate(() => ({ active: document.activeElement?.outerHTML?.slice(0, 200), lists: document.querySelectorAll("[data-testid=suggestion-list]").length })));
          throw e;
        }
        await input.click();
        await input.fill("");
        await input.pressSequentially(name, { delay: 20 });
      }
    }
    await option.dispatchEvent("mousedown");
    if (values.length === 0) return;
    const dialog = page.locator("[data-testid=node-argument-dialog]");
    await dialog.waitFor();
    for (let i = 0; i < values.length; i++) {
      const cell = dialog.locator(`input[aria-label='Value ${i + 1}']`);
      if (typeof values[i] === "string") {
        await cell.fill(values[i]);
        await cell.press("Enter");
        continue;
      }
      // A constant is picked from the values the cell suggests.
      await cell.click();
      const suggestion = page.locator("[role=option]", { hasText: values[i].suggest }).first();
      await suggestion.waitFor({ state: "attached", timeout: 30000 });
      await page.shot("argument-suggestions");
      await suggestion.dispatchEvent("mousedown");
    }
    await dialog.locator("[data-testid=node-arguments-save]").click();
    await dialog.waitFor({ state: "detached" });
  };
  // The board lays its cards out and then eases the view to fit them; a menu opened before the
  // view has come to rest is closed by the move.
  const resting = (id) =>
    Promise.all([
      node(id).waitFor({ timeout: 30000 }),
      page.waitForSelector('[data-testid=whiteboard][data-view-resting="true"]', { timeout: 30000 }),
    ]);
  const menu = async (id, item) => {
    await resting(id);
    await node(id).hover();
    await node(id).locator("[data-testid=node-menu]").click();
    await page
      .locator(".ms-ContextualMenu-item", { hasText: new RegExp(`^${item}$`) })
      .click();
  };
  const stepRows = () =>
    sql(
      "SELECT id, parent_id, function_node_id FROM test_step_nodes ORDER BY id",
    )
      .split("\n")
      .filter(Boolean);
  // The board shows a change before its rows are written.
  const rowsBecome = (expected, what) =>
    waitFor(
      () => {
        assert.deepEqual(
          stepRows().map((r) => r.split("|").slice(0, 2).join("|")),
          expected,
        );
        return true;
      },
      { timeoutMs: 30000, what },
    );
  const argumentsOf = (stepId) =>
    sql(
      `SELECT f.function_arguments FROM function_nodes f JOIN test_step_nodes s ON s.function_node_id = f.node_id WHERE s.id = ${stepId}`,
    );
  const functionOf = (stepId) =>
    sql(
      `SELECT f.label, f.status, f.file_path FROM function_nodes f JOIN test_step_nodes s ON s.function_node_id = f.node_id WHERE s.id = ${stepId}`,
    );

  const fresh = async () => {
    await page.reload();
    await page.waitForSelector("[data-testid=workspace]", { timeout: 30000 });
  };

  test("the whiteboard builds, publishes and prunes a tree of calls", async () => {
    await fresh();
    await page.click("[data-testid=nav-item-whiteboard]");
    await page.waitForSelector(
      "[data-testid=whiteboard-root] >> text=Checkout Flow",
      { timeout: 30000 },
    );
    await waitFor(
      () => existsSync(file("database.db")) && stepRows().length === 1,
      {
        timeoutMs: 30000,
        what: "the root row",
      },
    );

    // Root → A → B, then a middle node M between A and B.
    await page.click(
      "[data-testid=whiteboard-root] [title='Add New Child Node']",
    );
    await node(2).waitFor();
    await pick(2, "signIn", [{ suggest: "shopper" }]);
    await node(2).locator("text=Login > signIn").waitFor();
    await node(2).locator("[title='Add New Child Node']").click();
    await node(3).waitFor();
    await pick(3, "addItem", ["2"]);
    await node(3).locator("[title='Add Middle Node']").click();
    await node(4).waitFor();
    await pick(4, "open");
    await page.waitForFunction(
      () => document.querySelectorAll(".react-flow__edge").length === 3,
    );
    await rowsBecome(["1|0", "2|1", "3|4", "4|2"], "the middle node's rows");
    await waitFor(
      () => {
        assert.equal(functionOf(3), `addItem|1|Cart > addItem`);
        assert.equal(
          argumentsOf(2),
          '[{"name":"name","type":"text","value":"::constants.shop.shopper"}]',
        );
        assert.equal(argumentsOf(3), '[{"name":"count","type":"text","value":"2"}]');
        return true;
      },
      { timeoutMs: 30000, what: "the picked functions' rows" },
    );
    await node(3).locator("[data-testid=node-label]").click();
    await page.shot("whiteboard-tree");

    // Publish B: its path becomes a web test.
    await menu(3, "Publish");
    const create = page.locator("[data-testid=create-file-dialog]");
    await create.waitFor();
    // Create with no name says why nothing was made.
    await create.locator("button", { hasText: /^Create$/ }).click();
    await create.getByText(/ name is required$/).waitFor();
    await create.locator("input[placeholder$='name']").fill("FromBoard");
    await create.locator("button", { hasText: /^Create$/ }).click();
    await waitFor(
      () =>
        sql("SELECT test_case_path FROM test_step_nodes WHERE id = 3") ===
        "FromBoard.web",
      {
        timeoutMs: 30000,
        what: "the published test's path on the node",
      },
    );
    const published = read("test/FromBoard.web.tc.vqmx")
      .split("\n")
      .filter((l) => l.startsWith("__"));
    assert.deepEqual(published, [
      "__Login > signIn__ ::constants.shop.shopper:: ",
      "__Login > open__ ",
      "__Cart > addItem__ [[2]] ",
    ]);

    // Delete A: M hangs from the root; delete B: its published test goes with it.
    await page.click("[data-testid=nav-item-whiteboard]");
    await node(2).waitFor({ timeout: 30000 });
    await menu(2, "Delete");
    await rowsBecome(["1|0", "3|4", "4|1"], "A's rows deleted");
    await waitFor(
      () =>
        sql("SELECT COUNT(*) FROM function_nodes WHERE label = 'signIn'") ===
        "0",
      {
        timeoutMs: 30000,
        what: "A's function row deleted",
      },
    );
    await page.waitForFunction(
      () => document.querySelectorAll(".react-flow__edge").length === 2,
    );
    await menu(3, "Delete");
    await waitFor(() => !existsSync(file("test/FromBoard.web.tc.vqmx")), {
      timeoutMs: 30000,
      what: "the published test to be deleted",
    });
    await page.shot("whiteboard-pruned");
  });

  test("a node follows its function's page renamed in the explorer", async () => {
    await fresh();
    await page.click("[data-testid=nav-item-test_page]");
    const row = page.locator(
      "[data-testid=explorer-tree-test_page] [data-testid=explorer-row]",
      {
        hasText: /^\s*Login\.page\s*$/,
      },
    );
    await row.click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Rename");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("SignIn");
    await page.keyboard.press("Enter");
    // The Cart page calls into Login, so the usage check may ask first.
    const confirm = page
      .locator("[data-testid=usage-check-dialog] button", {
        hasText: /rename/i,
      })
      .first();
    await waitFor(
      async () =>
        existsSync(file("page/SignIn.page.vqmx")) ||
        (await confirm.isVisible()),
      {
        timeoutMs: 30000,
        what: "the rename or its usage check",
      },
    );
    if (await confirm.isVisible()) await confirm.click();
    await waitFor(() => existsSync(file("page/SignIn.page.vqmx")), {
      timeoutMs: 30000,
      what: "the rename",
    });
    await waitFor(() => functionOf(4) === "open|1|SignIn > open", {
      timeoutMs: 30000,
      what: "the node's row",
    });
    // Opened anew, the board reads the rows as the rename left them.
    await fresh();
    await page.click("[data-testid=nav-item-whiteboard]");
    await node(4).locator("text=SignIn > open").waitFor({ timeout: 30000 });
    await page.shot("whiteboard-renamed");
    assert.deepEqual(page.errors, []);
  });

  const nodeIds = () =>
    page.$$eval("[data-testid^=whiteboard-node-]", (cards) =>
      cards.map((c) => c.getAttribute("data-testid").slice("whiteboard-node-".length)),
    );

  test("a node recorded on top of its parents becomes a call of the function saved from it", async () => {
    wb.kit.scenario({ rules: [NODE_RECORDER, NODE_REPLAY] });
    await fresh();
    await page.click("[data-testid=nav-item-whiteboard]");
    await node(4).waitFor({ timeout: 30000 });
    const before = await nodeIds();
    await node(4).locator("[title='Add New Child Node']").click();
    const id = await waitFor(async () => (await nodeIds()).find((n) => !before.includes(n)), { what: "the new node" });
    const name = node(id).locator("[data-testid=node-name] input");
    await name.fill("addTwo");
    await name.press("Enter");
    await waitFor(() => sql(`SELECT f.label FROM function_nodes f JOIN test_step_nodes s ON s.function_node_id = f.node_id WHERE s.id = ${id}`) === "addTwo", {
      what: "the node's name stored",
    });
    // The node's menu offers the same recorder.
    await node(id).hover();
    await node(id).locator("[data-testid=node-menu]").click();
    await page.locator(".ms-ContextualMenu [data-testid=record-nodes]").waitFor({ timeout: 30000 });
    await page.shot("node-menu-record");
    await page.keyboard.press("Escape");
    await page.locator(".ms-ContextualMenu").waitFor({ state: "detached", timeout: 30000 });
    await node(id).locator("[data-testid=record-nodes]").click();
    await page.waitForSelector("[data-testid=recorder-dialog] >> text=In progress...", { timeout: 30000 });
    const steps = page.locator("[data-testid=recorded-step]");
    await waitFor(async () => (await steps.count()) === 2, { what: "the two recorded steps" });
    await page.shot("node-recording");
    // The parents' calls were written as the node's test and replayed first.
    const replayed = wb.kit.fakeLog().find((e) => e.event === "read" && e.path?.includes(".kestrion_node_execution"));
    assert.ok(replayed, "the runner read the node's test");
    assert.ok(replayed.path.endsWith("/test/.kestrion_node_execution/addTwo.web.tc.vqmx"), replayed.path);
    assert.deepEqual(
      replayed.text.split("\n").filter((l) => l.startsWith("__")),
      ["__SignIn > open__ "],
    );

    await page.click("[data-testid=recorder-save-test]");
    await page.waitForSelector("[data-testid=recorder-review]", { timeout: 30000 });
    await page.click("[data-testid=recorder-save]");
    const dialog = page.locator("[data-testid=extract-function-dialog]");
    await dialog.waitFor({ timeout: 30000 }).catch(async (e) => {
      await page.shot("node-recording-failed");
      throw new Error(`${e.message} errors: ${page.errors.join(" | ")}`);
    });
    const main = dialog.locator("[data-testid=extracted-function-panel]").first();
    assert.equal(await main.locator("[data-testid=function-name-input] input").inputValue(), "addTwo");
    const param = main.locator("[data-testid=param-name-input] input").first();
    await param.fill("count");
    await param.press("Enter");
    await page.shot("node-recording-functions");
    await page.click("[data-testid=save-functions]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });

    // The dialog closes as the page and the node's row are written.
    await waitFor(
      () => {
        assert.match(read("page/web/Basket.page.vqmx"), /\^\^addTwo\(count:text\)\n\t--Click on-- \{\{Add\}\} \n\t--Input value-- ::count:: --in-- \{\{count\}\} \n/);
        assert.equal(
          sql(
            `SELECT f.label, f.status, f.file_path, f.function_arguments FROM function_nodes f JOIN test_step_nodes s ON s.function_node_id = f.node_id WHERE s.id = ${id}`,
          ),
          'addTwo|1|web > Basket > addTwo|[{"name":"count","type":"text","value":"2"}]',
        );
        return true;
      },
      { timeoutMs: 30000, what: "the saved function's page and row" },
    );
    // Back on the board, the node shows the function it now calls.
    await node(id).locator("text=web > Basket > addTwo").waitFor({ timeout: 30000 });
    await page.shot("node-recorded");
  });

  test("Run on a node runs its path as a test; Show opens the function's page on its Functions tab", async () => {
    await resting(4);
    await node(4).hover();
    await node(4).locator("[data-testid=node-run]").click();
    await waitFor(() => existsSync(file("test/.kestrion_node_execution/open.web.tc.vqmx")), {
      what: "the node's test written",
    });
    assert.deepEqual(
      read("test/.kestrion_node_execution/open.web.tc.vqmx")
        .split("\n")
        .filter((l) => l.startsWith("__")),
      ["__SignIn > open__ "],
    );
    await page.shot("node-run");
    await menu(4, "Show");
    const tab = page.locator("[role=tab][aria-selected=true]", { hasText: "Functions" });
    await tab.waitFor({ timeout: 30000 });
    await page.locator("[data-testid=file-tab][data-active=true]", { hasText: "SignIn" }).waitFor({ timeout: 30000 });
    await page.locator("[data-testid=function-panel][data-function-name=open]").waitFor({ timeout: 30000 });
    await page.shot("show-function");
    assert.deepEqual(page.errors, []);
  });
});
