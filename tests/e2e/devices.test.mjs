// Run profiles, the configure-and-run dialog, the Device Manager, mobile apps and device clouds
// in Chromium against kestrion-host on a real project: the fake runner plays the device side
// (its scenario per step), device_clouds.py --stateful plays BrowserStack and pCloudy.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench } from "./lib/workbench.mjs";

const PROJECTS = [
  {
    name: "Shop App",
    project_uniq_id: "p-1",
    automation_types: { web: true, mobile: true },
    setup_complete: true,
    mode: "native",
  },
];

const json4 = (v) => JSON.stringify(v, null, 4);
const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Shop App" }),
  "test/Login.web.tc.vqmx": ">>summary: Log in\n",
  "test/shop/Buy.mobile.tc.vqmx": ">>summary: Buy\n>>mobileApp: shop\n",
  "test/Browse.mobile.tc.vqmx": ">>summary: Browse\n>>mobileApp: shopper\n",
  "test-suite/smoke.suite.vqmx": json4({ testType: "web" }),
  "run-profile/nightly.profile.vqmx": json4({ testType: "web", runLocation: "LOCAL" }),
  "environment/environment.env.vqmx": json4({
    environments: [
      { name: "staging", isLocal: false, appScripts: false },
      { name: "qa", isLocal: false, appScripts: false },
    ],
    default: "staging",
  }),
  "environment/mobile-apps.apps.vqmx": json4({
    default: "shop",
    apps: [
      { name: "shop", platforms: ["android"], android: { apkFileName: "shop.apk", package: "com.shop" } },
      { name: "shopper", platforms: ["android"], android: { apkFileName: "shopper.apk" } },
    ],
  }),
  "project-preferences/mobile-app.preference.vqmx": json4({ os: ["android", "ios"] }),
};

const DEPS_MARK = "[[QZP-Mobile-Dependencies]] ";
const fullDeps = (emulators, devices = []) => ({
  appium: true,
  java: true,
  appium_drivers: { android: true, ios: false },
  android: { sdk: { sdkmanager: "ok", android: [34, 33] }, emulators, devices },
});
const check = (deps) => ({ program: "qzp", contains: ["setup-mobile", "check"], script: [{ out: DEPS_MARK + JSON.stringify(deps) }] });

describe("run profiles, devices, mobile apps and device clouds", () => {
  let wb;
  let cloud;
  let project;
  let page;
  let prefsDir;
  const dialogAnswers = [];

  before(async () => {
    cloud = await startFake("device_clouds.py", ["--stateful"]);
    wb = await startWorkbench({
      name: "devices",
      projects: PROJECTS,
      settings: { browserstackBaseUrl: cloud.base, pcloudyIndiaUrl: cloud.base },
    });
    project = wb.project("shop", FILES);
    writeFileSync(path.join(wb.iso.root, "shop-release.apk"), "PK fake apk bytes");
    page = await wb.openPage();
    // The host has no file dialogs: answer them from the queue.
    await page.routeWebSocket(/\/relay/, (ws) => {
      const server = ws.connectToServer();
      ws.onMessage((m) => {
        const msg = JSON.parse(String(m));
        if (msg.cmd === "shell|dialog.open")
          return ws.send(JSON.stringify({ id: msg.id, ok: true, value: dialogAnswers.shift() ?? null }));
        server.send(m);
      });
    });
    ({ prefsDir } = await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: true, firstTimeRecording: true } },
    }));
  });

  after(async () => {
    await wb?.stop();
    await stopGroup(cloud?.child);
  });

  const appData = () => path.dirname(prefsDir);
  const openNav = async (id) => {
    const button = page.locator(`[data-testid=nav-item-${id}]`);
    const shown = async () =>
      (await button.getAttribute("aria-pressed")) === "true" &&
      (await page.locator("[data-testid=explorer-panel]").isVisible());
    if (!(await shown())) await button.click();
    await waitFor(shown, { what: `the ${id} explorer` });
  };
  // The explorer redraws its trees once they are read: a click may land on a row being replaced.
  const clickRow = (name) =>
    waitFor(
      () =>
        page
          .locator("[data-testid=explorer-row]", { hasText: name })
          .first()
          .click({ timeout: 3000 })
          .then(() => true, () => false),
      { what: `the row ${name}` },
    );
  const runnerStarts = (word) =>
    wb.kit.fakeLog().filter((e) => e.event === "start" && e.name === "qzp" && e.argv.includes(word));

  test("a shared profile edited in its editor: the file holds exactly the form's state", async () => {
    await openNav("test_profiles");
    await clickRow("nightly.profile");
    await page.waitForSelector("[data-testid=run-profile-editor] [data-testid=browser-matrix]", { timeout: 30000 });
    const file = path.join(project, "run-profile/nightly.profile.vqmx");
    await page.click("[data-testid=profile-headless] button[role=switch]");
    await waitFor(() => JSON.parse(readFileSync(file, "utf8")).headless === true, { what: "headless saved" });
    await page.click("[data-testid=profile-parallel] >> text=Override");
    await waitFor(() => JSON.parse(readFileSync(file, "utf8")).parallelism === 4, { what: "parallelism saved" });
    // A local profile offers a second browser, never a third.
    await page.click("[data-testid=add-browser]");
    await page.waitForSelector("[data-testid=browser-row] >> nth=1");
    assert.equal(await page.locator("[data-testid=add-browser]").count(), 0);
    await waitFor(() => (JSON.parse(readFileSync(file, "utf8")).desktopOsProfiles ?? []).length === 1, {
      what: "browser matrix saved",
    });
    await page.shot("profile-editor");
    assert.equal(
      readFileSync(file, "utf8"),
      json4({
        testType: "web",
        runLocation: "LOCAL",
        headless: true,
        parallelism: 4,
        desktopOsProfiles: [
          {
            os: "LOCAL",
            browserProfiles: [
              { browser: "CHROMIUM", viewProfiles: [{ resolution: { x: 1920, y: 1080 } }] },
              { browser: "CHROME", viewProfiles: [{ resolution: { x: 1920, y: 1080 } }] },
            ],
          },
        ],
      }),
    );
  });

  test("configure and run from a suite: the run gets the edited profile, which becomes my default", async () => {
    await clickRow("smoke.suite");
    await page.waitForSelector("[data-testid=suite-editor]", { timeout: 30000 });
    // Figures only: the time from the click to the form, first and warm.
    for (let i = 0; i < 3; i++) {
      const clicked = Date.now();
      await page.click("[data-testid=configure-and-run]");
      await page.waitForSelector("[data-testid=mobile-run-dialog]", { timeout: 30000 });
      const frame = Date.now() - clicked;
      await page.waitForSelector("[data-testid=mobile-run-dialog] [data-testid=run-profile-form]", { timeout: 30000 });
      console.log(`# configure-and-run: dialog ${frame} ms, form ${Date.now() - clicked} ms after the click`);
      if (i < 2) {
        await page.click("[data-testid=mobile-run-dialog] [aria-label=Close]");
        await page.waitForSelector("[data-testid=mobile-run-dialog]", { state: "detached" });
      }
    }
    await page.waitForSelector("[data-testid=run-dialog-profile] >> text=*unsaved");
    await page.click("[data-testid=mobile-run-dialog] [data-testid=profile-headless] button[role=switch]");
    const temp = path.join(appData(), "run-profile/p-1/temp-web.profile.vqmx");
    await waitFor(() => existsSync(temp) && JSON.parse(readFileSync(temp, "utf8")).headless === true, {
      what: "the temporary profile",
    });
    await page.click("[data-testid=mobile-run-dialog] >> text=Set as my default");
    await page.shot("run-dialog");
    await page.click("[data-testid=run-dialog-run]");
    // The project names no SITE_URL for "staging", so the environment check reports it down first.
    await page.waitForSelector("[data-testid=env-down-message]", { timeout: 30000 });
    await page.click("[data-testid=env-down-run]");
    await waitFor(() => runnerStarts("run").length > 0, { what: "the run" });
    const argv = runnerStarts("run")[0].argv;
    assert.equal(argv[argv.indexOf("--run-profile") + 1], temp);
    assert.equal(argv[argv.indexOf("--environment") + 1], "staging");
    const mine = path.join(appData(), "run-profile/p-1/default-web.profile.vqmx");
    assert.equal(readFileSync(mine, "utf8"), readFileSync(temp, "utf8"));
  });

  const managerDialog = "[data-testid=nav-dialog-device_manager]";
  const openDeviceManager = async () => {
    await openNav("environments");
    await page.click("[data-testid=nav-section-device_manager]");
    await page.waitForSelector(`${managerDialog} [data-testid=device-manager]`, { timeout: 30000 });
  };

  test("Device Manager: libraries installed from the dialog, an emulator added and started", async () => {
    const setup = (line) => ({ out: `[[QZP-Mobile-Setup]] ${line}`, delay: 0.3 });
    wb.kit.scenario({
      rules: [
        {
          program: "qzp",
          contains: ["setup-mobile", "setup"],
          script: [
            setup("[[10:00:00]] Java::[BEGIN]"),
            setup("[[10:00:01]] Java::[END]"),
            setup("[[10:00:02]] Appium::[BEGIN]"),
            { out: "unmarked noise" },
            setup("[[10:00:03]] Appium::[END]"),
            { out: DEPS_MARK + "{}" },
          ],
        },
        check({ appium: false, java: false }),
      ],
    });
    await openDeviceManager();
    await page.waitForSelector(`${managerDialog} >> text=Not Installed`);
    await page.waitForSelector(`${managerDialog} >> text=If mobile dependencies are already installed, please reload!`);
    assert.equal(runnerStarts("check").at(-1).argv.at(-1), "android");
    await page.shot("device-manager-missing");

    await page.click("[data-testid=install-mobile]");
    await page.waitForSelector("[data-testid=mobile-install-dialog] >> text=Install Mobile Automation Dependencies");
    // The next check reports everything installed, with one stopped emulator and an unauthorised phone.
    const emu = { name: "ci_pixel", sdk_version: "34", device_name: "pixel_7", running: false };
    const phone = { name: "Phone", id: "R58M", emulator: false, authorised: false, sdk_version: 33 };
    const scenario = (emulators, extra = []) =>
      wb.kit.scenario({
        rules: [
          ...extra,
          {
            program: "qzp",
            contains: ["setup-mobile", "setup"],
            script: [setup("[[10:00:00]] Java::[BEGIN]"), setup("[[10:00:01]] Java::[END]"), { out: DEPS_MARK + "{}" }],
          },
          check(fullDeps(emulators, [phone])),
        ],
      });
    scenario([emu]);
    await page.click("[data-testid=mobile-install-confirm]");
    await page.waitForSelector("[data-testid=setup-tree] >> text=Java");
    await page.shot("device-manager-installing");
    await page.waitForSelector(`${managerDialog} [data-testid=android-panel]`, { timeout: 30000 });
    const install = runnerStarts("setup").at(-1).argv;
    assert.deepEqual(install.slice(install.indexOf("--os")), ["--os", "none", "--dependencies", "all"]);
    await page.waitForSelector(`${managerDialog} [data-testid=device-table-row] >> text=Unauthorised`);
    await page.waitForSelector(`${managerDialog} [data-testid=emulator-table-row] >> text=Stopped`);
    assert.match(await page.locator(`${managerDialog} [data-testid=emulator-table-row]`).innerText(), /ci_pixel\s+Pixel 7\s+14/);
    await page.shot("device-manager");

    // Add an emulator: the setup line names it; the reload lists it.
    scenario([emu, { name: "new_emu", sdk_version: "33", device_name: "pixel_8", running: false }]);
    await page.click("[data-testid=add-emulator]");
    await page.fill("[data-testid=add-emulator-dialog] input >> nth=0", "ci_pixel");
    await page.click("[data-testid=add-emulator-confirm]");
    await page.waitForSelector("[data-testid=add-emulator-dialog] >> text=Emulator with name ci_pixel exists!");
    await page.fill("[data-testid=add-emulator-dialog] input >> nth=0", "new_emu");
    await page.shot("add-emulator");
    await page.click("[data-testid=add-emulator-confirm]");
    await page.waitForSelector("[data-testid=add-emulator-dialog]", { state: "detached", timeout: 30000 });
    const created = runnerStarts("setup").at(-1).argv;
    assert.equal(created.at(-1), "emulator:34:pixel_7:new_emu");
    await page.waitForSelector(`${managerDialog} [data-testid=emulator-table-row] >> text=new_emu`);

    // Start it: the runner is started with its name; the reload shows it running.
    scenario([emu, { name: "new_emu", sdk_version: "33", device_name: "pixel_8", running: true }]);
    await page
      .locator(`${managerDialog} [data-testid=emulator-table-row]`, { hasText: "new_emu" })
      .getByRole("button", { name: "Start", exact: true })
      .click();
    await waitFor(() => runnerStarts("start-emulator").length > 0, { what: "the emulator start" });
    const started = runnerStarts("start-emulator")[0].argv;
    assert.deepEqual(started.slice(started.indexOf("start-emulator")), ["start-emulator", "--os", "android", "--name", "new_emu"]);
    await page.waitForSelector(
      `${managerDialog} [data-testid=emulator-table-row]:has-text("new_emu") >> text=Running`,
      { timeout: 30000 },
    );
    await page.click(`${managerDialog} [aria-label=Close]`);
  });

  test("Check Mobile ports in the settings: two busy of ten, the processes killed", async () => {
    wb.kit.scenario({
      rules: [
        { program: "qzp", args: ["check-mobile-ports"], script: [{ out: "[[APPIUM_FREE_PORTS]] [4723, 4725]" }] },
        { program: "qzp", args: ["freeup-mobile-ports"], script: [] },
      ],
    });
    await page.click("[data-testid=nav-item-settings]");
    await page.click('[data-testid="category-Test Execution"]');
    await page.click("[data-testid=diagnose] >> text=Check Mobile ports");
    await page.waitForSelector("[data-testid=busy-ports] >> text=4723, 4725");
    const free = await page.locator("[data-testid=free-ports]").innerText();
    assert.equal(free.split(",").length, 8);
    await page.shot("mobile-ports");
    await page.click("text=Kill Processes using the Ports");
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Kill", exact: true }).click();
    await page.waitForSelector("[data-testid=mobile-ports-dialog] >> text=Killed the processes!");
    assert.equal(runnerStarts("freeup-mobile-ports").length, 1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.waitForSelector("[data-testid=nav-dialog-settings]", { state: "detached" }).catch(() => undefined);
  });

  test("mobile apps: renaming the default app keeps it the default and rewrites the tests naming it", async () => {
    await openNav("environments");
    await page.click("[data-testid=nav-section-mobile_apps]");
    await page.waitForSelector("[data-testid=mobile-apps-editor] [data-testid=mobile-app-card]", { timeout: 30000 });
    const card = page.locator("[data-testid=mobile-app-card]", { hasText: "(default)" });
    assert.equal(await card.getByRole("button", { name: "Remove", exact: true }).isDisabled(), true);
    await card.getByRole("button", { name: "Edit", exact: true }).click();
    await page.fill("[data-testid=mobile-app-dialog] [data-testid=app-name] input", "shopper");
    await page.click("[data-testid=save-mobile-app]");
    await page.waitForSelector("[data-testid=mobile-app-dialog] >> text=App with name shopper already exists!");
    await page.fill("[data-testid=mobile-app-dialog] [data-testid=app-name] input", "store");
    await page.click("[data-testid=save-mobile-app]");
    const appsFile = path.join(project, "environment/mobile-apps.apps.vqmx");
    await waitFor(() => JSON.parse(readFileSync(appsFile, "utf8")).default === "store", { what: "the default renamed" });
    await waitFor(() => readFileSync(path.join(project, "test/shop/Buy.mobile.tc.vqmx"), "utf8").includes(">>mobileApp: store\n"), {
      what: "the test's metadata",
    });
    assert.equal(readFileSync(path.join(project, "test/Browse.mobile.tc.vqmx"), "utf8"), ">>summary: Browse\n>>mobileApp: shopper\n");
    await page.shot("mobile-apps");
  });

  test("device clouds: BrowserStack and pCloudy connections list, upload and delete apps; credentials stay protected", async () => {
    await openNav("environments");
    await page.click("[data-testid=nav-section-device_cloud]");
    await page.waitForSelector("[data-testid=device-cloud-editor] >> text=No Device Cloud Settings added yet.", { timeout: 30000 });
    const file = path.join(project, "environment/device-cloud.dc.config.vqmx");
    const conn = (i) => page.locator("[data-testid=device-cloud-connection]").nth(i);
    const fillSecret = async (card, label, text) => {
      await card.locator(`input[aria-label="${label}"]`).fill(text);
      await card.locator(`input[aria-label="${label}"]`).press("Enter");
      await card.locator("[data-testid=secret-mask]").first().waitFor();
    };
    const addConnection = async (provider, i, name, user, key) => {
      await page.click(`[data-testid=add-${provider}]`);
      const card = conn(i);
      await card.waitFor();
      await card.locator("input").first().fill(name);
      await card.locator("input").first().press("Tab");
      await waitFor(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8"))[i]?.name === name, { what: `${name} saved` });
      await fillSecret(card, "user name", user);
      await waitFor(() => JSON.parse(readFileSync(file, "utf8"))[i].config.userName !== "", { what: "user name saved" });
      await fillSecret(card, "access key", key);
      await waitFor(() => JSON.parse(readFileSync(file, "utf8"))[i].config.accessKey !== "", { what: "key saved" });
      return card;
    };
    const bs = await addConnection("BrowserStack", 0, "bs", "alice", "bs-s3cret-key");
    await bs.locator("text=No apps uploaded yet.").waitFor({ timeout: 30000 });
    dialogAnswers.push(path.join(wb.iso.root, "shop-release.apk"));
    await bs.locator("[data-testid=upload-android]").click();
    await bs.locator("[data-testid=cloud-app-row] >> text=shop-release.apk").waitFor({ timeout: 30000 });
    assert.match(await bs.locator("[data-testid=cloud-app-row]").innerText(), /store\s+shop-release\.apk\s+1/);
    const upload = (await cloud.control("/__log")).find((e) => e.path === "/app-automate/upload");
    assert.equal(upload.parts.find((p) => p.name === "custom_id").data, "store__android");
    assert.match(upload.headers.authorization, /^Basic /);
    await page.shot("device-cloud");
    await bs.locator("[data-testid=cloud-app-row]").getByRole("button", { name: "Remove app" }).click();
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Remove", exact: true }).last().click();
    await bs.locator("text=No apps uploaded yet.").waitFor({ timeout: 30000 });
    assert.ok((await cloud.control("/__log")).some((e) => e.method === "DELETE" && e.path === "/app-automate/app/delete/bsapp1"));

    const pc = await addConnection("PCloudy", 1, "pc", "bob@shop.test", "pc-api-key-9");
    await pc.locator("text=No apps uploaded yet.").waitFor({ timeout: 30000 });
    await pc.locator("input[placeholder='App Version']").fill("2.1");
    dialogAnswers.push(path.join(wb.iso.root, "shop-release.apk"));
    await pc.locator("[data-testid=upload-android]").click();
    await pc.locator("[data-testid=cloud-app-row]").waitFor({ timeout: 30000 });
    assert.match(await pc.locator("[data-testid=cloud-app-row]").innerText(), /store[\s\S]*2\.1/);

    // Only protected text on disk.
    const text = readFileSync(file, "utf8");
    for (const clear of ["alice", "bs-s3cret-key", "bob@shop.test", "pc-api-key-9"]) assert.ok(!text.includes(clear), clear);
    const saved = JSON.parse(text);
    assert.deepEqual(saved.map((c) => [c.name, c.type, c.config.dataCenter]), [["bs", "BrowserStack", undefined], ["pc", "PCloudy", "India"]]);
  });
});

