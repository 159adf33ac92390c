// The page editor in Chromium against kestrion-host on a real project opened through the
// explorer: rename an element used by two tests and a page function, move an element with
// usages to another page, apply a pasted locator-fix report with "Fix All", and delete an
// element that has snapshots; split a mobile page's element into Android and iOS variants, swap
// and merge them; every changed file is checked byte for byte.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { DEFAULT_PROJECTS, startWorkbench } from "./lib/workbench.mjs";
import { codeInput } from "./lib/codeEditor.mjs";

// A 1x1 PNG, so the snapshot images are real image files.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

const HEADER =
  ">>testDataType: \n>>summary: SUMMARY\n>>tags: \n>>feature: \n>>ticketUrl: \n>>testCaseId: \n" +
  ">>importSource: \n>>priority: \n>>aiRequestId: \n\n\n";
const testText = (summary, steps) => HEADER.replace("SUMMARY", summary) + steps.map((s) => s + " \n").join("") + "\n";

const LOGIN = [
  ">>summary: Login page",
  "",
  "==user;CSS;#user;Input;[];[];[];;==",
  "==password;CSS;#pass;Input;[];[];[];;==",
  "==logo;CSS;img.logo;;[];[];[];;==",
  "==banner;CSS;#banner;Section;[XPATH://div[@id='b']^^CSS:.banner];[];[];;==",
  "",
  "",
  "^^signIn(name:text)",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "\t--Click on-- {{password}} ",
  "",
  "^^",
  "",
].join("\n");
const HOME = [">>summary: Home", "", "==hero;CSS;#hero;;[];[];[];;==", ""].join("\n");
// Another page whose function uses a Login element.
const CART = [">>summary: Cart", "", "", "", "^^checkout()", "\t--Click on-- {{Login > user}} ", "\t--Click on-- {{Login > username}} ", "", "^^", ""].join("\n");
// A mobile page: one element common to both systems.
const MOBILE = ">>summary: Basket\n>>mobileOs: android,ios\n\n==buy;id;buy_id;Button;[];[];[];;==\n";
const SNAPS = {
  user: [{ testLabel: "b", snapshot: "user.png" }],
  password: [{ testLabel: "a", snapshot: "pw.png" }],
  logo: [
    { testLabel: "a", snapshot: "logo1.png" },
    { testLabel: "b", snapshot: "logo2.png" },
  ],
};

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow", automationTypes: ["web", "mobile"] }),
  "page/Basket.mpage.vqmx": MOBILE,
  "page/Login.page.vqmx": LOGIN,
  "page/Home.page.vqmx": HOME,
  "page/Cart.page.vqmx": CART,
  "page/ke__autoheal/Login/ke__snaps.json": JSON.stringify(SNAPS, null, 4),
  "test/a.web.tc.vqmx": testText("A", [
    "--Open URL-- [[https://shop.test]]",
    "--Click on-- {{Login > user}}",
    "--Input value-- [[secret]] --in-- {{Login > password}}",
  ]),
  "test/b.web.tc.vqmx": testText("B", ["--Input value-- [[bob]] --in-- {{Login > user}}"]),
  "test/c.web.tc.vqmx": testText("C", ["--Click on-- {{Home > hero}}"]),
};

describe("page editor", () => {
  let wb;
  let project;
  let page;
  const file = (rel) => path.join(project, rel);
  const text = (rel) => readFileSync(file(rel), "utf8");
  const json = (rel) => JSON.parse(text(rel));
  const row = (name) => page.locator(`[data-testid=element-row][data-name="${name}"]`);
  const until = (what, check) => waitFor(check, { what, timeoutMs: 30000 });

  before(async () => {
    // The account's project automates web and mobile, so the explorer lists mobile pages too.
    wb = await startWorkbench({
      name: "page-editor",
      projects: [{ ...DEFAULT_PROJECTS[0], automation_types: { web: true, api: true, mobile: true } }],
    });
    project = wb.project("shop", FILES);
    for (const img of ["user.png", "pw.png", "logo1.png", "logo2.png"]) {
      wb.project("shop", { [`page/ke__autoheal/Login/${img}`]: PNG });
    }
    page = await wb.openPage({ viewport: { width: 1440, height: 860 } });
    await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: true } },
    });
    await page.click("[data-testid=nav-item-test_page]");
    await page.click("[data-testid=explorer-row] >> text=Login.page");
    await page.waitForSelector("[data-testid=page-editor] [data-testid=element-row]", { timeout: 30000 });
  });

  after(async () => {
    if (page?.errors?.length) console.error(page.errors.join("\n"));
    await wb?.stop();
  });

  test("opens the page with its elements, summary and tabs", async () => {
    assert.deepEqual(
      await page.locator("[data-testid=element-row]").evaluateAll((rows) => rows.map((r) => r.dataset.name)),
      ["user", "password", "logo", "banner"],
    );
    await page.waitForSelector("[data-testid=page-editor] >> text=Elements");
    await page.waitForSelector("[data-testid=page-editor] >> text=Functions");
    assert.equal(await page.locator("[data-testid=page-summary] input").inputValue(), "Login page");
    await page.waitForSelector(`${'[data-testid=element-row][data-name="banner"]'} >> text=+2 locators`);
    await page.shot("elements");

    // The search keeps the names containing the text.
    await page.fill("[data-testid=element-table] input[placeholder='Enter keyword to search...']", "O");
    await until("the filtered rows", async () => (await page.locator("[data-testid=element-row]").count()) === 2);
    await page.shot("search");
    await page.fill("[data-testid=element-table] input[placeholder='Enter keyword to search...']", "");
    await until("every row back", async () => (await page.locator("[data-testid=element-row]").count()) === 4);

    // The backups dialog lists both backups.
    await row("banner").locator("text=+2 locators").click();
    await page.waitForSelector("[data-testid=backup-locators-dialog] >> text=Backup Locators");
    assert.equal(await page.locator("[data-testid=backup-row]").count(), 2);
    await page.shot("backups");
    await page.click("[data-testid=backup-locators-dialog] >> button:has-text('Cancel')");
  });

  test("renaming an element rewrites both tests, the page functions and the snapshots", async () => {
    const before = { a: text("test/a.web.tc.vqmx"), b: text("test/b.web.tc.vqmx"), c: text("test/c.web.tc.vqmx") };
    await row("user").locator("[data-testid^=cell-name]").click();
    const dialog = page.locator("[data-testid=rename-element-dialog]");
    await dialog.locator('text=Rename Element "user"').waitFor();
    await dialog.locator('text=Usages of the element "Login > user" is found in 4 files').waitFor({ timeout: 30000 });
    await dialog.locator("input[placeholder='Enter element name']").fill("email");
    await page.shot("rename");
    await dialog.locator("button:has-text('Update Usages and Rename Element')").click();
    await until("the page written with the new name", () => text("page/Login.page.vqmx").includes("==email;"));

    assert.equal(text("page/Login.page.vqmx"), LOGIN.split("==user;").join("==email;").split("{{user}}").join("{{email}}"));
    assert.equal(text("test/a.web.tc.vqmx"), before.a.split("{{Login > user}}").join("{{Login > email}}"));
    assert.equal(text("test/b.web.tc.vqmx"), before.b.split("{{Login > user}}").join("{{Login > email}}"));
    assert.equal(text("test/c.web.tc.vqmx"), before.c);
    assert.equal(text("page/Cart.page.vqmx"), CART.replace("{{Login > user}}", "{{Login > email}}"));
    const snaps = json("page/ke__autoheal/Login/ke__snaps.json");
    assert.deepEqual(snaps.email, SNAPS.user);
    assert.equal(snaps.user, undefined);
    await row("email").waitFor();
  });

  test("moving an element with usages to another page", async () => {
    const beforeA = text("test/a.web.tc.vqmx");
    await row("password").locator("[aria-label='Element options']").click();
    await page.click(".ms-ContextualMenu-item >> text=Move element");
    const panel = page.locator("[data-testid=move-element-panel]");
    await panel.locator('text=Move Element "password"').waitFor();
    await panel
      .locator('text=Usages of the element "Login > password" is found in 1 files and will be updated automatically on moving the element.')
      .waitFor({ timeout: 30000 });
    await panel.locator("text=in the functions in this page file need to be updated").waitFor();
    await panel.locator("input[placeholder='Choose a page / component']").click();
    await page.locator("[role=option] >> text=Home").click();
    await page.shot("move");
    await panel.locator("button:has-text('Update Usages and Move Element')").click();
    await until("the element gone from its page", async () => (await row("password").count()) === 0);
    await until("the source page written", () => !text("page/Login.page.vqmx").includes("==password;"));

    assert.equal(text("page/Home.page.vqmx"), HOME + "==password;CSS;#pass;Input;[];[];[];;==\n");
    assert.equal(text("test/a.web.tc.vqmx"), beforeA.split("{{Login > password}}").join("{{Home > password}}"));
    // The snapshot entry and its image went along.
    assert.deepEqual(json("page/ke__autoheal/Home/ke__snaps.json"), { password: SNAPS.password });
    assert.deepEqual(readFileSync(file("page/ke__autoheal/Home/pw.png")), PNG);
    assert.ok(!existsSync(file("page/ke__autoheal/Login/pw.png")));
    assert.equal(json("page/ke__autoheal/Login/ke__snaps.json").password, undefined);
  });

  test("a pasted locator-fix report fixed with Fix All", async () => {
    await page.click("button:has-text('Manage Locators')");
    await page.waitForSelector("[data-testid=manage-locators] >> text=Open Element Heal file");
    const report = {
      backupLocatorsUsed: [{ element: "Login > banner", locatorType: "XPATH", locator: "//div[@id='b']", status: "todo" }],
      fallbackLocatorsUsed: [
        {
          element: "Home > hero",
          fallback: { locatorType: "XPATH", locator: "//section[1]", backupLocators: [{ locatorType: "CSS", locator: ".hero" }] },
        },
      ],
    };
    await page.locator(codeInput("[data-testid=locator-fix-paste]")).fill("not json");
    await page.click("button:has-text('Done')");
    await page.waitForSelector("[data-testid=locator-fix-error] >> text=Not a json");
    await page.locator(codeInput("[data-testid=locator-fix-paste]")).fill(JSON.stringify(report, null, 2));
    await page.click("button:has-text('Done')");
    const dialog = page.locator("[data-testid=locator-fix-dialog]");
    await dialog.locator("text=Fix the failing main locators with backups and autohealed locators").waitFor();
    await dialog.locator("text=XPATH :: //div[@id='b']").waitFor();
    await page.shot("locator-fix");
    await dialog.locator("button:has-text('Fix All')").click();
    await until("both rows fixed", async () => (await dialog.locator("text=Fixed").count()) === 2);
    assert.ok(await dialog.locator("button:has-text('Fix All')").isDisabled());
    await page.shot("locator-fixed");

    assert.ok(text("page/Login.page.vqmx").includes("==banner;XPATH;//div[@id='b'];Section;[CSS:.banner];[];[];;=="));
    assert.equal(
      text("page/Home.page.vqmx"),
      HOME.replace("==hero;CSS;#hero;", "==hero;XPATH;//section[1];").replace(";[];[];[];;==", ";[CSS:.hero];[];[];;==") +
        "==password;CSS;#pass;Input;[];[];[];;==\n",
    );
    await dialog.locator("button:has-text('Close')").click();
    await page.waitForSelector("[data-testid=locator-fix-bar] >> text=Backup and auto-healed locators used for 2 elements No pending actions.");
    await page.shot("locator-bar");
  });

  test("deleting an element that has snapshots removes its entries and images", async () => {
    await page.click("[data-testid=explorer-row] >> text=Login.page");
    await row("logo").waitFor({ timeout: 30000 });
    const beforeLogin = text("page/Login.page.vqmx");
    await row("logo").locator("[aria-label='Element options']").click();
    await page.click(".ms-ContextualMenu-item >> text=Remove element");
    await page.waitForSelector("text=Delete can't be undone!!");
    await page.click("button:has-text('Remove Element')");
    await until("the element deleted", async () => (await row("logo").count()) === 0);
    // The file is rewritten in place, so a read can land between truncation and write: wait for the whole text.
    const wanted = beforeLogin.split("==logo;CSS;img.logo;;[];[];[];;==\n").join("");
    await until("the page written", () => text("page/Login.page.vqmx") === wanted);
    assert.deepEqual(json("page/ke__autoheal/Login/ke__snaps.json"), { email: SNAPS.user });
    assert.deepEqual(readFileSync(file("page/ke__autoheal/Login/user.png")), PNG);
    assert.ok(!existsSync(file("page/ke__autoheal/Login/logo1.png")));
    assert.ok(!existsSync(file("page/ke__autoheal/Login/logo2.png")));
    await page.shot("after-delete");
    assert.deepEqual(page.errors, []);
  });

  test("a mobile page's element split per system, swapped and merged back", async () => {
    await page.click("[data-testid=explorer-row] >> text=Basket");
    await row("buy").waitFor({ timeout: 30000 });
    await page.shot("mobile-page");
    await row("buy").locator("button[aria-label='Split Implementation']").click();
    await until("the split written", () => text("page/Basket.mpage.vqmx").includes("==ios::buy;"));
    assert.equal(
      text("page/Basket.mpage.vqmx"),
      MOBILE.replace("==buy;id;buy_id;Button;[];[];[];;==\n", "==android::buy;id;buy_id;Button;[];[];[];true;==\n==ios::buy;id;buy_id;Button;[];[];[];;==\n"),
    );

    await page.shot("mobile-split");

    await row("buy").locator("button[aria-label='Swap OS']").click();
    await until("the systems swapped", () => text("page/Basket.mpage.vqmx").includes("==ios::buy;id;buy_id;Button;[];[];[];true;=="));
    assert.ok(text("page/Basket.mpage.vqmx").includes("==android::buy;id;buy_id;Button;[];[];[];;=="));

    await row("buy").locator("button[aria-label='Rmove and Merge'] >> nth=0").click();
    // A read can land between the truncation and the write of the file: wait for the whole text.
    await until("the variants merged", () => text("page/Basket.mpage.vqmx") === MOBILE);
    await page.shot("mobile-merged");
    assert.deepEqual(page.errors, []);
  });
});
