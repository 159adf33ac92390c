// Recording in Debian's Chromium against kestrion-host: the fake recorder (the companion kit's
// qzp-recorder) opens its "browser", waits for the replay of the test's steps by the fake
// runner, then reports key presses, inputs and clicks and answers storage-state and cookie
// commands; the review saves pages and steps into the project.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const event = (e) => ({ out: `[[QZP Event]] ${JSON.stringify(e)}` });
const T0 = 1_700_000_000_000;
const typed = [
  event({ action: "open_url", value: "https://shop.test/login", page: "Login", time: T0 }),
  event({ action: "keydown", key: "a", target: "#user", locatorType: "CSS", name: "user", page: "login", time: T0 + 1000 }),
  event({ action: "input", value: "a", target: "#user", locatorType: "CSS", name: "user", elementType: "input", page: "login", time: T0 + 1010 }),
  event({ action: "keydown", key: "b", target: "#user", locatorType: "CSS", name: "user", page: "login", time: T0 + 1100 }),
  event({ action: "input", value: "ab", target: "#user", locatorType: "CSS", name: "user", elementType: "input", page: "login", time: T0 + 1110 }),
  { out: "[[QZP Event]] {not json" },
  event({ action: "click", target: "button.go", locatorType: "CSS", name: "Sign in!", elementType: "button", page: "Login", time: T0 + 2000 }),
  event({ action: "click", target: "button.go", locatorType: "CSS", name: "Sign in!", elementType: "button", page: "Login", time: T0 + 2050 }),
];

const RECORDER = {
  program: "qzp-recorder",
  contains: ["browser=chromium"],
  script: [
    { out: '[[QZP Browser Opened]] {"debugPort": 9333}' },
    { out: "[[QZP Event]] " + JSON.stringify({ action: "click", target: "#ignored", page: "Login", time: T0 - 5 }) },
    {
      stdin: [
        { match: "^disable_screenshot::false", script: typed },
        {
          match: "^get_storage_state::",
          script: [event({ action: "get_storage_state", payload: { storageState: { cookies: [{ name: "sid" }] }, customData: { fileName: "admin" } }, time: T0 + 3000 })],
        },
        { match: "^set_storage_state::", script: [event({ action: "set_storage_state", payload: { success: true, customData: { fileName: "admin" } }, time: T0 + 4000 })] },
        { match: "^add_cookie::", script: [event({ action: "add_cookie", payload: { success: true, customData: { name: "theme", value: "dark", url: "https://shop.test" } }, time: T0 + 5000 })] },
      ],
      until: "^stop_recording",
    },
  ],
};
const REPLAY = {
  program: "qzp",
  contains: ["run-steps-in-browser"],
  script: [
    { out: "[[10:00:00]] login.web::[START]" },
    { out: "[[10:00:01]] login.web::Open page::[BEGIN]" },
    { out: '[[QZP Remote-Execution COMMAND add_cookie]] {"name":"seen","value":"1"}' },
    { sleep: 0.5 },
    { out: "[[10:00:02]] login.web::Open page::[END]" },
    { out: "[[10:00:03]] login.web::[PASS]" },
    { out: "[[QZP Remote-Execution Done]]" },
  ],
};

describe("recording", () => {
  let wb;
  let page;
  let project;
  const recorderRuns = () => wb.kit.fakeLog().filter((e) => e.name === "qzp-recorder" && e.argv?.includes("browser=chromium"));
  const stdinLines = () =>
    wb.kit
      .fakeLog()
      .filter((e) => e.name === "qzp-recorder" && e.event === "stdin")
      .map((e) => e.line);
  const steps = () => page.$$eval("[data-testid=recorded-step]", (rows) => rows.map((r) => r.textContent.trim()));

  before(async () => {
    wb = await startWorkbench({ name: "recording" });
    wb.kit.scenario({ rules: [RECORDER, REPLAY] });
    project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "test/login.web.tc.vqmx": ">>summary: Login\n\n--Open URL-- [[https://shop.test/]] \n",
      "page/web/Login.page.vqmx": ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n",
    });
    page = await wb.openPage({ viewport: { width: 1280, height: 800 } });
    page.on("pageerror", (err) => console.error("page error:", err.stack));
    await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: false } },
    });
  });

  after(async () => {
    await wb?.stop();
  });

  test("recording on a test with steps replays them first, then lists the recorded steps", async () => {
    await page.click("[data-testid=explorer-row] >> text=login.web.tc");
    await page.click("[data-testid=record-steps]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=recorder-dialog]", { timeout: 30000 });
    await waitFor(async () => (await steps()).length === 3, { what: "three recorded steps" });
    await page.shot("recording");
    const rows = await steps();
    assert.match(rows[0], /Open URL "https:\/\/shop.test\/login"/);
    assert.match(rows[1], /Input value "ab" in "web > Login > user"/);
    assert.match(rows[2], /Click on "web > Login > Sign_in"/);
    const start = recorderRuns().find((e) => e.event === "start" && e.argv.includes("browser=chromium"));
    assert.ok(!start.argv.some((a) => a.startsWith("url=")), "no URL is given");
    assert.ok(start.argv.includes("port=9222"), `the replay port is asked for: ${JSON.stringify(start.argv)}`);
    assert.ok(start.argv.includes("projId=p-1"));
    const replay = wb.kit.fakeLog().find((e) => e.event === "start" && e.argv.includes("run-steps-in-browser"));
    assert.deepEqual(replay.argv.slice(replay.argv.indexOf("run-steps-in-browser")), [
      "run-steps-in-browser",
      "--test",
      path.join(project, "test", "login.web.tc.vqmx"),
      "--debug-port",
      "9333",
      "--environment",
      "default",
    ]);
    await waitFor(() => stdinLines().length >= 3, { what: "the replay's commands" });
    assert.deepEqual(stdinLines().slice(0, 3), [
      "disable_screenshot::true::",
      'add_cookie::{"name":"seen","value":"1"}::',
      "disable_screenshot::false::",
    ]);
  });

  for (const [item, fill, status, stdin] of [
    ["Save storage state", { "Enter file name": "admin" }, "Saved storage state to file", /^get_storage_state::\{"returnData":\{"fileName":"admin"\}\}::1__1$/],
    ["Load storage state", { "Enter file name": "admin" }, "Storage state loaded", /^set_storage_state::\{"storageState":\{"cookies":\[\{"name":"sid"\}\]\},"returnData":\{"fileName":"admin"\}\}::1__1$/],
    ["Set cookie value", { "Enter cookie key": "theme", "Enter cookie value": "dark", "Enter URL": "https://shop.test" }, "Cookie added", /^add_cookie::\{"name":"theme","value":"dark","url":"https:\/\/shop.test"\}::1__1$/],
  ]) {
    test(`${item} answers "${status}"`, async () => {
      await page.click("[data-testid=recorder-storage]");
      await page.click(`.ms-ContextualMenu-item >> text="${item}"`);
      for (const [placeholder, value] of Object.entries(fill)) await page.fill(`[placeholder="${placeholder}"]`, value);
      await page.click("[data-testid=storage-state-send]");
      await page.waitForSelector(`[data-testid=storage-state-status] >> text=${status}`, { timeout: 30000 }).catch(async (e) => {
        await page.shot(`${item}-failed`);
        throw new Error(`${e.message} errors: ${page.errors.join(" | ")}`);
      });
      await page.shot(item.replace(/ /g, "-"));
      assert.ok(stdinLines().some((l) => stdin.test(l)), `stdin has ${stdin}: ${stdinLines().join(" | ")}`);
      if (item === "Save storage state") {
        const file = path.join(project, "global-data/storage-states/default/admin.json");
        assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { cookies: [{ name: "sid" }] });
      }
      await page.click("[data-testid=storage-state-dialog] >> text=Dismiss");
    });
  }

  test("Save Test stops the recorder; the review saves the new element and appends the steps", async () => {
    await waitFor(async () => (await steps()).length === 6, { what: "the storage steps" });
    await page.click("[data-testid=recorder-save-test]");
    await page.waitForSelector("[data-testid=recorder-review]", { timeout: 30000 });
    await page.shot("review");
    await waitFor(() => recorderRuns().some((e) => e.event === "exit"), { what: "the recorder to end" });
    assert.ok(stdinLines().includes("stop_recording::_::"));
    await page.click("[data-testid=recorder-save]");
    // The literals are offered as constants first (an environment, then URLs, then values): skip each.
    await page.click("[data-testid=environment-dialog] >> text=Skip", { timeout: 30000 });
    await page.click("[data-testid=constants-skip]", { timeout: 30000 });
    await page.click("[data-testid=constants-skip]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    assert.equal(
      readFileSync(path.join(project, "page/web/Login.page.vqmx"), "utf8"),
      ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n==Sign_in;CSS;button.go;Button;[];[Sign_in];[];;==\n",
    );
    const test = readFileSync(path.join(project, "test/login.web.tc.vqmx"), "utf8");
    const body = test.slice(test.indexOf("--Open URL--"));
    assert.deepEqual(body.trim().split("\n").map((l) => l.trimEnd()), [
      "--Open URL-- [[https://shop.test/]]",
      "--Open URL-- [[https://shop.test/login]]",
      "--Input value-- [[ab]] --in-- {{web > Login > user}}",
      "--Click on-- {{web > Login > Sign_in}}",
      "--Save storage state to file-- [[admin]]",
      "::isDataPresent_4 = --Load storage state from file if present-- [[admin]]",
      "--Set cookie value-- [[https://shop.test]] [[theme]] [[dark]]",
    ]);
  });

  test("the start panel records into a new test with its URL; Dismiss stops the recorder", async () => {
    wb.kit.scenario({
      rules: [{ program: "qzp-recorder", contains: ["browser=chromium"], script: [{ out: "[[QZP Browser Opened]] {}" }, { stdin: [], until: "^stop_recording" }] }],
    });
    const before = recorderRuns().filter((e) => e.event === "start").length;
    // A tab may be closing while we look, so close until none is left rather than counting once.
    const closeButtons = page.locator('[data-testid=file-tab] [aria-label="Close tab"]');
    await waitFor(
      async () => {
        if ((await closeButtons.count()) === 0) return true;
        await closeButtons.first().click({ timeout: 2000 }).catch(() => undefined);
        return false;
      },
      { what: "every tab closed" },
    );
    await page.waitForSelector("[data-testid=new-file-panel]", { timeout: 30000 });
    await page.fill("[placeholder='https://www.example.com']", "https://shop.test/");
    await page.fill("[placeholder='test name']", "Checkout");
    await page.click("text=Open Browser and Automate");
    await page.waitForSelector("[data-testid=recorder-dialog] >> text=In progress...", { timeout: 30000 });
    await page.shot("start-panel-recording");
    const start = await waitFor(() => recorderRuns().filter((e) => e.event === "start")[before], { what: "a second recorder" });
    assert.equal(start.argv[0], "url=https://shop.test/");
    assert.ok(!start.argv.includes("port=9222"), "a new test has no steps to replay");
    assert.ok(existsSync(path.join(project, "test/Checkout.web.tc.vqmx")));
    await page.click("[data-testid=recorder-dismiss]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    await waitFor(() => wb.kit.running("qzp-recorder").length === 0, { what: "the recorder to stop" });
  });

  test("Dismiss during the replay of the test's steps stops the replaying runner", async () => {
    wb.kit.scenario({
      rules: [
        { program: "qzp-recorder", contains: ["browser=chromium"], script: [{ out: '[[QZP Browser Opened]] {"debugPort": 9333}' }, { stdin: [], until: "^stop_recording" }] },
        { program: "qzp", contains: ["run-steps-in-browser"], script: [{ out: "[[10:00:00]] login.web::[START]" }, { sleep: 300 }] },
      ],
    });
    const replays = () => wb.kit.fakeLog().filter((e) => e.event === "start" && e.argv.includes("run-steps-in-browser"));
    const before = replays().length;
    await page.click("[data-testid=explorer-row] >> text=login.web.tc");
    await page.click("[data-testid=record-steps]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=recorder-spinner] >> text=Executing test...", { timeout: 30000 });
    const replay = await waitFor(() => replays()[before], { what: "the replay to start" });
    await page.shot("replaying");
    await page.click("[data-testid=recorder-dismiss]");
    await page.waitForSelector("[data-testid=recorder-dialog]", { state: "detached", timeout: 30000 });
    await waitFor(
      () => {
        try {
          process.kill(replay.pid, 0);
          return false;
        } catch {
          return true;
        }
      },
      { timeoutMs: 30000, what: "the replaying runner is gone" },
    );
  });
});
