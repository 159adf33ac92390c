// Mobile recording in Debian's Chromium against kestrion-host: the fake runner's picker session
// announces a command file beside its run profile and answers every command written there with
// a new device state. Taps, a swipe, typed text and a validation on the device view become
// steps and device commands; the saved page and test are read back; a dismissed session has
// its command file removed and its process stopped.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { DEFAULT_PROJECTS, startWorkbench } from "./lib/workbench.mjs";

const json4 = (v) => JSON.stringify(v, null, 4);
const png = execFileSync("convert", ["-size", "360x640", "xc:#2d4a6b", "png:-"]).toString("base64");
const SOURCE = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<hierarchy rotation="0">',
  '<android.widget.FrameLayout bounds="[0,0][360,640]">',
  '<android.widget.EditText resource-id="app:id/search" text="" bounds="[20,40][340,90]"/>',
  '<android.widget.ListView resource-id="app:id/list" bounds="[0,100][360,480]">',
  '<android.widget.TextView text="It&apos;s &quot;new&quot;" bounds="[0,100][360,160]"/>',
  "</android.widget.ListView>",
  '<android.widget.Button text="Buy" resource-id="app:id/buy" bounds="[20,500][340,560]"/>',
  "<android.view.View/>",
  "</android.widget.FrameLayout>",
  "</hierarchy>",
].join("");
const STATE = { pageSource: SOURCE, isWebView: false, screenshot: `data:image/png;base64,${png}`, landscape: false, currentPage: "Shop" };
const PICKER = {
  program: "qzp",
  contains: ["QZP_START_MOBILE_ELEMENT_PICKER_SESSION:shop"],
  script: [{ mobile_session: { state: STATE } }],
};

describe("mobile recording", () => {
  let wb;
  let page;
  let project;
  let appData;
  const pickers = () => wb.kit.fakeLog().filter((e) => e.name === "qzp" && (e.argv ?? []).some((a) => a.startsWith("QZP_START_MOBILE")) || e.event === "command" || e.event === "command-file-removed");
  const commands = () => wb.kit.fakeLog().filter((e) => e.event === "command").map((e) => e.line);
  const rows = () => page.$$eval("[data-testid=recorded-step-text]", (r) => r.map((x) => x.textContent.trim()));
  /** Presses at one point of the screenshot (device pixels) and lets go at another. */
  const gesture = async (from, to) => {
    const box = await page.locator("[data-testid=device-screenshot]").boundingBox();
    const at = (p) => [box.x + (p[0] * box.width) / 360, box.y + (p[1] * box.height) / 640];
    await page.mouse.move(...at(from));
    await page.mouse.down();
    await page.mouse.move(...at(to), { steps: 4 });
    await page.mouse.up();
  };
  const deviceReady = () => page.waitForSelector("[data-testid=device-loading]", { state: "detached", timeout: 30000 });

  before(async () => {
    wb = await startWorkbench({
      name: "recorder-mobile",
      projects: [{ ...DEFAULT_PROJECTS[0], automation_types: { web: true, mobile: true } }],
    });
    wb.kit.scenario({ rules: [PICKER] });
    project = wb.project("shop-app", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Shop App", automationTypes: ["web", "mobile"] }),
      "test/Buy.mobile.tc.vqmx": ">>summary: Buy\n>>mobileApp: shop\n",
      "environment/mobile-apps.apps.vqmx": json4({
        default: "shop",
        apps: [{ name: "shop", platforms: ["android"], android: { apkFileName: "shop.apk", package: "com.shop" } }],
      }),
      "project-preferences/mobile-app.preference.vqmx": json4({ os: ["android"] }),
    });
    page = await wb.openPage({ viewport: { width: 1400, height: 900 } });
    page.on("pageerror", (err) => console.error("page error:", err.stack));
    await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } },
    });
    appData = await page.service("path.appDataDir");
    const cache = path.join(appData, "app-cache/p-1/app-paths-cache.apps.vqmx");
    mkdirSync(path.dirname(cache), { recursive: true });
    writeFileSync(cache, json4({ apkPath: path.join(project, "builds") }));
  });

  after(async () => {
    await wb?.stop();
  });

  const start = async () => {
    await page.shot("start");
    await page.click("[data-testid=explorer-row] >> text=Buy.mobile.tc");
    await page.click("[data-testid=record-steps]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=mobile-run-dialog]", { timeout: 30000 });
    await page.click("[data-testid=run-dialog-run]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=device-screenshot]", { timeout: 30000 });
    await deviceReady();
  };

  test("taps, a swipe, typed text and a validation on the device view are recorded and sent", async () => {
    await start();
    await page.shot("device-view");
    await gesture([180, 530], [185, 535]);
    await waitFor(() => commands().some((c) => c.startsWith("tap_on_element ")), { what: "the tap command" });
    await deviceReady();
    await gesture([180, 420], [180, 150]);
    await waitFor(() => commands().some((c) => c.startsWith("swipe_up_on_element ")), { what: "the swipe command" });
    await deviceReady();
    await page.click("[data-testid=device-type]");
    await page.fill("[placeholder='Type text and send to device']", "shoes");
    await page.press("[placeholder='Type text and send to device']", "Enter");
    await waitFor(() => commands().some((c) => c.startsWith("type_text ")), { what: "the typed text" });
    await deviceReady();
    await page.click("[data-testid=recorder-validations]");
    await page.shot("device-validations");
    await page.click('.ms-ContextualMenu-item >> text="Verify if <Page element> is visible"');
    await page.waitForSelector("[data-testid=recorder-pending]");
    await gesture([180, 530], [180, 530]);
    await waitFor(async () => (await rows()).length === 4, { what: "four recorded steps" });
    await page.fill("[data-testid=device-source-search]", "app:id");
    await page.waitForSelector("[data-testid=device-source-count] >> text=0 of 3");
    await page.press("[data-testid=device-source-search]", "Enter");
    await page.waitForSelector("[data-testid=device-source-count] >> text=1 of 3");
    await page.waitForSelector("[data-testid=device-bounds]");
    await page.shot("device-recording");
    assert.deepEqual(await rows(), [
      'Tap on "mobile > Shop > Buy"',
      'Swipe up on "mobile > Shop > appidlist"',
      'Type text "shoes"',
      'Verify if "mobile > Shop > Buy" is visible',
    ]);
    const sent = commands();
    const [tap, swipe, typed] = ["tap_on_element ", "swipe_up_on_element ", "type_text "].map((c) =>
      JSON.parse(sent.find((l) => l.startsWith(c)).slice(c.length)),
    );
    assert.deepEqual(tap, { element: { locator: "//android.widget.Button", locatorType: "XPATH", label: "Buy" }, isWebView: false });
    assert.equal(swipe.element.locator, "//android.widget.ListView");
    assert.deepEqual(typed, { text: "shoes", isWebView: false });
    assert.equal(sent.filter((l) => l.startsWith("tap_on_element")).length, 1, "a validation pick sends nothing");

    await page.click("[data-testid=recorder-save-test]");
    await page.waitForSelector("[data-testid=recorded-test] [data-testid=recorded-steps]", { timeout: 30000 });
    await page.shot("mobile-review");
    await page.click("[data-testid=recorder-save]");
    await page.click("[data-testid=environment-dialog] >> text=Skip", { timeout: 30000 });
    await page.click("[data-testid=constants-skip]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    assert.equal(
      readFileSync(path.join(project, "page/mobile/Shop.mpage.vqmx"), "utf8"),
      '>>summary: \n>>recorderName: Shop\n\n==Buy;XPATH;//android.widget.Button;;[];[Buy];[Shop];;==\n==appidlist;XPATH;//android.widget.ListView;;[];[appidlist];[Shop];;==\n',
    );
    const body = readFileSync(path.join(project, "test/Buy.mobile.tc.vqmx"), "utf8");
    assert.deepEqual(
      body.split("\n").filter((l) => l.startsWith("--")),
      [
        "--Tap on-- {{mobile > Shop > Buy}} ",
        "--Swipe up on-- {{mobile > Shop > appidlist}} ",
        "--Type text-- [[shoes]] ",
        "--Verify if-- {{mobile > Shop > Buy}} --is visible-- ",
      ],
    );
  });

  test("a dismissed picker session removes its command file and stops", async () => {
    const before = pickers().filter((e) => e.event === "exit").length;
    await start();
    const argv = pickers().filter((e) => e.event === "start").at(-1).argv;
    const commandFile = path.join(path.dirname(argv[argv.indexOf("--run-profile") + 1]), "qzp-mobile-commands.txt");
    assert.ok(existsSync(commandFile));
    await page.shot("dismiss-hover");
    await page.click("[data-testid=recorder-dismiss]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    await waitFor(() => !existsSync(commandFile), { what: "the command file to go" });
    await waitFor(() => pickers().filter((e) => e.event === "exit").length > before, { what: "the session to end" });
  });
});
