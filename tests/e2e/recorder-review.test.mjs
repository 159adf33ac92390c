// The recorder dialog's review in Debian's Chromium against kestrion-host: a recording renames
// an element, moves the element met on two pages to a new component, names its literal values
// as constants and saves; every written file is read back byte for byte. Then an element is
// added to a page with the inline picker of the step list.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const T0 = 1_700_000_000_000;
const event = (e) => ({ out: `[[QZP Event]] ${JSON.stringify(e)}` });
const el = (target, name, page, time, extra = {}) => ({ target, locatorType: "CSS", name, page, time, ...extra });
const json4 = (v) => JSON.stringify(v, null, 4);
const group = (environments, constants) => ({ environments, isDefault: environments.includes("default"), constants });

const RECORDED = [
  event({ action: "open_url", value: "https://www.shop.test/login/", page: "Login", time: T0 }),
  event({ action: "input", value: "bob", elementType: "input", ...el("#user", "user", "Login", T0 + 1000) }),
  event({ action: "input", value: "admin@shop.test", elementType: "input", ...el("#email", "Email", "Login", T0 + 3000) }),
  event({ action: "click", elementType: "a", ...el("#menu", "Menu", "Home", T0 + 5000) }),
  event({ action: "click", elementType: "a", ...el("#menu", "Menu", "Search", T0 + 7000) }),
  event({ action: "click", elementType: "button", ...el("#buy", "Buy", "Cart", T0 + 9000) }),
];

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Shop" }),
  "test/checkout.web.tc.vqmx": ">>summary: Checkout\n\n",
  "test/login.web.tc.vqmx": ">>summary: Login\n\n--Click on-- {{Login > user}} \n",
  "page/Login.page.vqmx": ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n",
  "environment/environment.env.vqmx": json4({ environments: [{ name: "staging", isLocal: false, appScripts: false }], default: "staging" }),
  "global-data/constants/users.const.vqmx": json4([group(["default"], [{ name: "admin", type: "text", value: "admin@shop.test" }])]),
};

describe("recorder review", () => {
  let wb;
  let page;
  let project;
  const file = (p) => readFileSync(path.join(project, p), "utf8");
  const rows = () => page.$$eval("[data-testid=recorded-step-text]", (r) => r.map((x) => x.textContent.trim()));
  const recorderLog = () => wb.kit.fakeLog().filter((e) => e.name === "qzp-recorder");

  before(async () => {
    wb = await startWorkbench({ name: "recorder-review" });
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
    page.on("pageerror", (err) => console.error("page error:", err.stack));
    await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } },
    });
  });

  after(async () => {
    await wb?.stop();
  });

  test("record, rename, move the shared element to a new component, name constants and save", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-recorder",
          contains: ["browser=chromium"],
          script: [{ out: "[[QZP Browser Opened]] {}" }, ...RECORDED, { stdin: [], until: "^stop_recording" }],
        },
      ],
    });
    await page.click("[data-testid=explorer-row] >> text=checkout.web.tc");
    await page.click("[data-testid=record-steps]", { timeout: 30000 });
    await waitFor(async () => (await rows()).length === 6, { what: "six recorded steps" });
    await page.click('[data-testid=recorded-element] >> text="web > Cart > Buy"');
    await page.fill("[data-testid=recorded-element-input]", "AddToCart");
    await page.press("[data-testid=recorded-element-input]", "Enter");
    await waitFor(async () => (await rows())[5]?.includes("web > Cart > AddToCart"), { what: "the renamed element" });
    await page.click("[data-testid=recorder-validations]");
    await page.shot("validations-menu");
    await page.keyboard.press("Escape");
    await page.shot("recording");

    await page.click("[data-testid=recorder-save-test]");
    await page.waitForSelector("[data-testid=recorded-test] [data-testid=recorded-steps]", { timeout: 30000 });
    await waitFor(() => recorderLog().some((e) => e.event === "exit"), { what: "the recorder to end" });
    assert.deepEqual(await rows(), [
      'Open URL "https://www.shop.test/login/"',
      'Input value "bob" in "Login > user"',
      'Input value "::constants.users.admin" in "Login > Email"',
      'Click on "__unnamed__ > Menu"',
      'Click on "__unnamed__ > Menu"',
      'Click on "web > Cart > AddToCart"',
    ]);
    assert.ok(await page.isDisabled("[data-testid=recorder-save]"), "saving waits for the shared element");

    await page.click("[data-testid=unmapped-elements] >> text=Select all");
    await page.click("[data-testid=unmapped-save-selected]");
    await page.waitForSelector("[data-testid=recorded-move-dialog]");
    await page.fill("[data-testid=recorded-move-dialog] [placeholder='File name']", "Cart");
    await page.click("[data-testid=recorded-page-add]");
    await page.waitForSelector("[data-testid=recorded-move-dialog] >> text=File with name Cart exists! Try a different file name.");
    await page.fill("[data-testid=recorded-move-dialog] [placeholder='File name']", "Nav");
    await page.shot("move-dialog");
    await page.click("[data-testid=recorded-page-add]");
    await page.waitForSelector("[data-testid=recorded-move-dialog]", { state: "detached" });
    assert.equal(file("page/web/Nav.component.vqmx"), ">>summary: \n\n");
    await waitFor(async () => (await rows())[3]?.includes("web > Nav > Menu"), { what: "the moved element's steps" });
    await page.shot("review");

    await page.click("[data-testid=recorder-save]");
    await page.waitForSelector("[data-testid=recorded-constants-dialog] >> text=Configure URL Constants");
    await page.fill("[data-testid=recorded-constants-dialog] [placeholder='Enter name']", "LOGIN");
    await page.shot("url-constants");
    await page.click("[data-testid=constants-next]");
    await page.waitForSelector("[data-testid=recorded-constants-dialog] >> text=Save the Values as Constants for Reusing");
    const fileInput = page.locator("[data-testid=recorded-constants-dialog] [placeholder='Select existing or enter new name']");
    await fileInput.fill("login");
    await fileInput.press("Enter");
    await page.fill("[data-testid=recorded-constants-dialog] [placeholder='Enter name']", "user");
    await page.shot("constants");
    await page.click("[data-testid=constants-save]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });

    assert.equal(file("page/Login.page.vqmx"), ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n==Email;CSS;#email;Input;[];[Email];[];;==\n");
    assert.equal(file("page/web/Cart.page.vqmx"), ">>summary: \n>>recorderName: Cart\n\n==AddToCart;CSS;#buy;Button;[];[Buy];[Cart];;==\n");
    assert.equal(file("page/web/Nav.component.vqmx"), ">>summary: \n\n==Menu;CSS;#menu;Link;[];[Menu];[Home^^Search];;==\n");
    assert.equal(file("global-data/urls.const.vqmx"), json4([group(["default"], [{ name: "LOGIN", type: "url", value: "https://www.shop.test/login/" }])]));
    assert.equal(file("global-data/constants/login.const.vqmx"), json4([group(["default"], []), group(["staging"], [{ name: "user", type: "text", value: "bob" }])]));
    assert.equal(
      file("test/checkout.web.tc.vqmx"),
      [
        ">>testDataType: ",
        ">>summary: Checkout",
        ">>tags: ",
        ">>feature: ",
        ">>ticketUrl: ",
        ">>testCaseId: ",
        ">>importSource: ",
        ">>priority: ",
        ">>aiRequestId: ",
        "",
        "",
        "--Open URL-- ::urls.LOGIN:: ",
        "--Input value-- ::constants.login.user:: --in-- {{Login > user}} ",
        "--Input value-- ::constants.users.admin:: --in-- {{Login > Email}} ",
        "--Click on-- {{web > Nav > Menu}} ",
        "--Click on-- {{web > Nav > Menu}} ",
        "--Click on-- {{web > Cart > AddToCart}} ",
        "",
        "",
      ].join("\n"),
    );
  });

  test("an element added from the step list is picked in the browser and written to its page", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-recorder",
          contains: ["browser=chromium"],
          script: [
            { out: "[[QZP Browser Opened]] {}" },
            { sleep: 0.3 },
            event({ action: "click", elementType: "button", ...el("#remember", "Remember me", "Login", T0) }),
            { stdin: [], until: "^stop_recording" },
          ],
        },
      ],
    });
    await page.click("[data-testid=explorer-row] >> text=login.web.tc");
    const input = page.locator("[data-testid=step-part-input][data-part-type=element]");
    await waitFor(
      async () => {
        if ((await input.count()) > 0) return true;
        await page.locator("[data-testid=step-part][data-part-type=element]").first().click({ timeout: 2000 }).catch(() => undefined);
        return false;
      },
      { what: "the element part in edit mode" },
    );
    await input.click();
    await page.shot("step-list-element");
    await page.click("text=+ Add new element", { timeout: 30000 });
    await page.waitForSelector("[data-testid=add-recorded-element]");
    await page.click("[data-testid=add-recorded-element] [data-testid=page-picker] input");
    await page.click("[data-testid=suggestion-list] >> text=Login", { timeout: 30000 }).catch(async () => {
      await page.keyboard.type("Login");
      await page.keyboard.press("Enter");
    });
    await page.click("[data-testid=add-recorded-element] [data-testid=record-element]");
    await page.waitForSelector("[data-testid=add-recorded-element] >> text=Last clicked element will be selected. Save once the desired element is picked.", { timeout: 30000 });
    await page.waitForSelector("[data-testid=add-recorded-element] >> text=#remember");
    await page.shot("add-element");
    await page.click("[data-testid=add-element-save]");
    await page.waitForSelector("[data-testid=add-recorded-element]", { state: "detached", timeout: 30000 });
    assert.equal(
      file("page/Login.page.vqmx"),
      ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n==Email;CSS;#email;Input;[];[Email];[];;==\n==Remember_me;CSS;#remember;Button;[];[Remember_me];[];;==\n",
    );
    await waitFor(() => wb.kit.running("qzp-recorder").length === 0, { what: "the picker to stop" });
  });

  test("Pick and Update element re-picks an element of the page editor into its file", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-recorder",
          contains: ["browser=chromium"],
          script: [
            { out: "[[QZP Browser Opened]] {}" },
            { sleep: 0.5 },
            event({ action: "click", elementType: "input", ...el("input[name=user]", "User name", "Login", T0) }),
            { stdin: [], until: "^stop_recording" },
          ],
        },
      ],
    });
    await page.click("[data-testid=nav-item-test_page]");
    await page.click("[data-testid=explorer-row] >> text=Login.page", { timeout: 30000 });
    await page.click("[data-testid=element-row][data-name=user] [data-testid=element-options] button", { timeout: 30000 });
    await page.click(".ms-ContextualMenu-item >> text=Pick and Update element");
    await page.waitForSelector("[data-testid=picked-element] >> text=input[name=user]", { timeout: 30000 });
    await page.shot("picking");
    await page.click("[data-testid=recorder-pick-save]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    assert.match(file("page/Login.page.vqmx"), /^==user;CSS;input\[name=user\];Input;\[\];\[\];\[\];;==$/m);
    await waitFor(() => wb.kit.running("qzp-recorder").length === 0, { what: "the picker to stop" });
  });

  test("a recorder without its browser shows the loading spinner, then the error, until dismissed", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-recorder",
          contains: ["browser=chromium"],
          script: [
            { out: "[[QZP Dependencies Downloaded]]" },
            { sleep: 1.5 },
            { out: "[[QZP Missing Browser]] Google Chrome is not installed" },
            { stdin: [], until: "^stop_recording" },
          ],
        },
      ],
    });
    await page.click("[data-testid=nav-item-test_case]");
    await page.click("[data-testid=explorer-row] >> text=checkout.web.tc");
    await page.click("[data-testid=record-steps]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=recorder-spinner] >> text=Loading Pages and Components...", { timeout: 30000 });
    await page.shot("loading");
    await page.waitForSelector("[data-testid=recorder-error] >> text=Google Chrome is not installed", { timeout: 30000 });
    await page.shot("error");
    await page.click("[data-testid=recorder-dismiss]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
  });
});
