// Renames and deletes from the explorer on a real project in Chromium against kestrion-host: the
// usage check, "Update usages and rename" with every file's bytes compared, "Delete anyways!"
// after the usages are shown and after "Skip usage check".
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const META = [
  ">>testDataType: ",
  ">>summary: ",
  ">>tags: ",
  ">>feature: ",
  ">>ticketUrl: ",
  ">>testCaseId: ",
  ">>importSource: ",
  ">>priority: ",
  ">>aiRequestId: ",
].join("\n");
const tc = (...steps) =>
  META + "\n\n\n" + steps.map((s) => s + "\n").join("") + "\n";
const LOGIN_PAGE = [
  ">>summary: Login page",
  "",
  "==user;CSS;#user;Input;[];[];[];;==",
  "==password;CSS;#pass;Input;[];[];[];;==",
  "",
  "",
  "^^login(name:text)",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "",
  "^^",
  "",
].join("\n");
const ELEMENT_PAGE = (name) =>
  `>>summary: \n\n==${name};CSS;#${name};Button;[];[];[];;==\n`;
const USES_LOGIN = tc(
  "--Click on-- {{Login > user}} ",
  "__Login > login__ [[bob]] ",
  "--Click on-- {{Shop > Login > buy}} ",
);
const USES_LOGIN_TOO = tc("--Input value-- [[x]] --in-- {{Login > password}} ");
const HOME_PAGE =
  ">>summary: \n\n\n^^go()\n\t--Click on-- {{Login > user}} \n\n^^\n";
const USES_CART = tc("--Click on-- {{Cart > buy}} ");
const BIG_USERS = 400;

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "page/Login.page.vqmx": LOGIN_PAGE,
  "page/ke__autoheal/Login/ke__snaps.json": "{}",
  "page/Shop/Login.page.vqmx": ELEMENT_PAGE("buy"),
  "page/Home.page.vqmx": HOME_PAGE,
  "page/Cart.page.vqmx": ELEMENT_PAGE("buy"),
  "page/Big.page.vqmx": ELEMENT_PAGE("go"),
  "test/login.web.tc.vqmx": USES_LOGIN,
  "test/flows/again.web.tc.vqmx": USES_LOGIN_TOO,
  "test/cart.web.tc.vqmx": USES_CART,
  "test/plain.web.tc.vqmx": tc("--Reload page-- "),
};
for (let i = 0; i < BIG_USERS; i++)
  FILES[`test/big/uses${i}.web.tc.vqmx`] = tc("--Click on-- {{Big > go}} ");

/** Every file below the folder with its bytes. */
function snapshot(dir) {
  const out = new Map();
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else out.set(path.relative(dir, p), readFileSync(p, "utf8"));
    }
  };
  walk(dir);
  return out;
}

describe("explorer usages", () => {
  let wb;
  let project;

  before(async () => {
    wb = await startWorkbench({ name: "explorer-usages" });
    project = wb.project("shop", FILES);
  });

  after(async () => {
    await wb?.stop();
  });

  test("rename a page with its usages updated, delete pages after the usages and after skipping", async () => {
    const page = await wb.openPage();
    await wb.signInAndOpen(page, project, {
      userPreference: {
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: false,
          firstTimeRecording: true,
        },
      },
    });
    await page.waitForSelector("[data-testid=workspace]", { timeout: 20000 });
    await page.click("[data-testid=nav-item-test_page]");
    const tree = "[data-testid=explorer-tree-test_page]";
    const row = (label) =>
      page.locator(`${tree} [data-testid=explorer-row]`, {
        hasText: new RegExp(`^\\s*${label}\\s*$`),
      });
    await row("Login.page").waitFor({ timeout: 20000 });
    const dialog = "[data-testid=usage-check-dialog]";

    // Rename Login to SignIn: the usages are listed, then rewritten before the page moves.
    const before = snapshot(project);
    await row("Login.page").click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Rename");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("SignIn");
    await page.keyboard.press("Enter");
    await page.waitForSelector(
      `${dialog} >> text=Login.page file has 4 usages in 3 files`,
      { timeout: 20000 },
    );
    await page.waitForSelector(
      `${dialog} >> text=test/login.web.tc.vqmx (2 usages)`,
    );
    await page.shot("rename-usages");
    await page.click(`${dialog} >> text=Update usages and rename`);
    await waitFor(
      () => existsSync(path.join(project, "page", "SignIn.page.vqmx")),
      { what: "the page to be renamed" },
    );
    await page.waitForSelector(dialog, { state: "detached" });
    await row("SignIn.page").waitFor();

    const expected = new Map(before);
    expected.delete("page/Login.page.vqmx");
    expected.set("page/SignIn.page.vqmx", LOGIN_PAGE);
    expected.delete("page/ke__autoheal/Login/ke__snaps.json");
    expected.set("page/ke__autoheal/SignIn/ke__snaps.json", "{}");
    expected.set(
      "test/login.web.tc.vqmx",
      tc(
        "--Click on-- {{SignIn > user}} ",
        "__SignIn > login__ [[bob]] ",
        "--Click on-- {{Shop > Login > buy}} ",
      ),
    );
    expected.set(
      "test/flows/again.web.tc.vqmx",
      tc("--Input value-- [[x]] --in-- {{SignIn > password}} "),
    );
    expected.set(
      "page/Home.page.vqmx",
      HOME_PAGE.split("Login").join("SignIn"),
    );
    const now = snapshot(project);
    assert.deepEqual([...now.keys()].sort(), [...expected.keys()].sort());
    for (const [file, text] of expected)
      assert.equal(now.get(file), text, file);
    await page.shot("renamed");

    // Delete Cart: its usage is shown first; "Delete anyways!" deletes and rewrites nothing.
    await row("Cart.page").click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Delete");
    await page.locator("[data-testid=inline-confirm] button").first().click();
    await page.waitForSelector(
      `${dialog} >> text=Cart.page file has 1 usages in 1 files`,
      { timeout: 20000 },
    );
    await page.shot("delete-usages");
    await page.click(`${dialog} >> text=Delete anyways!`);
    await waitFor(
      () => !existsSync(path.join(project, "page", "Cart.page.vqmx")),
      { what: "Cart to be deleted" },
    );
    await page.waitForSelector(dialog, { state: "detached" });
    assert.equal(
      readFileSync(path.join(project, "test", "cart.web.tc.vqmx"), "utf8"),
      USES_CART,
    );

    // Delete Big, used by many tests, skipping the check while its search is still under way.
    await row("Big.page").click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Delete");
    wb.server.hold("search_text_in_files");
    await page.locator("[data-testid=inline-confirm] button").first().click();
    await page.click(`${dialog} >> text=Skip usage check`, { timeout: 20000 });
    wb.server.release("search_text_in_files");
    await page.waitForSelector(`${dialog} >> text=Checking usages is skipped!`);
    await page.shot("delete-skipped");
    await page.click(`${dialog} >> text=Delete anyways!`);
    await waitFor(
      () => !existsSync(path.join(project, "page", "Big.page.vqmx")),
      { what: "Big to be deleted" },
    );
    await row("Big.page").waitFor({ state: "detached" });
    assert.equal(
      readFileSync(
        path.join(project, "test", "big", "uses7.web.tc.vqmx"),
        "utf8",
      ),
      FILES["test/big/uses7.web.tc.vqmx"],
    );

    // A page nothing uses is deleted without a dialog.
    await row("Home.page").click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Delete");
    await page.locator("[data-testid=inline-confirm] button").first().click();
    await waitFor(
      () => !existsSync(path.join(project, "page", "Home.page.vqmx")),
      { what: "Home to be deleted" },
    );
  });
});
