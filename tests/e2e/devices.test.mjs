// Run profiles, the configure-and-run dialog, the Device Manager, mobile apps and device clouds
// in Chromium against kestrion-host on a real project: the fake runner plays the device side
// (its scenario per step), device_clouds.py --stateful plays BrowserStack and pCloudy.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { stopGroup, waitFor } from "./lib/procs.mjs";
import { clickRow, openNav, startFake, startWorkbench } from "./lib/workbench.mjs";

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
  "test/Checkout.mobile.tc.vqmx": ">>summary: Checkout\n>>mobileApp: shop\n\n--Click-- {{Cart > Pay}}\n",
  "test-suite/smoke.suite.vqmx": json4({ testType: "web" }),
  "run-profile/nightly.profile.vqmx": json4({ testType: "web", runLocation: "LOCAL" }),
  "environment/environment.env.vqmx": json4({
    // The run dialog's figure is taken on 200 profiles and 50 environments.
    environments: [
      { name: "staging", isLocal: false, appScripts: false },
      { name: "qa", isLocal: false, appScripts: false },
      ...Array.from({ length: 48 }, (_, i) => ({ name: `env${i}`, isLocal: false, appScripts: false })),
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
for (let i = 0; i < 199; i++)
  FILES[`run-profile/team/p${i}.profile.vqmx`] = json4({ testType: i % 3 ? "web" : "mobile", parallelism: i % 10 });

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
  const runnerStarts = (word) =>
    wb.kit.fakeLog().filter((e) => e.event === "start" && e.name === "qzp" && e.argv.includes(word));

  test("a shared profile edited in its editor: the file holds exactly the form's state", async () => {
    await openNav(page, "test_profiles");
    await clickRow(page, "nightly.profile");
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
    await clickRow(page, "smoke.suite");
    await page.waitForSelector("[data-testid=suite-editor]", { timeout: 30000 });
    // Figures only (budget 200 ms): the time from the click to the form, first and warm, on 200
    // profiles and 50 environments.
    // Timed in the page, from the click event to the first frame that shows the dialog and the form.
    const timeOpen = () =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const button = document.querySelector("[data-testid=configure-and-run]");
            let clicked = 0;
            let frame = 0;
            const seen = () => {
              if (!frame && document.querySelector("[data-testid=mobile-run-dialog]")) frame = performance.now() - clicked;
              if (document.querySelector("[data-testid=mobile-run-dialog] [data-testid=run-profile-form]"))
                return resolve({ frame, form: performance.now() - clicked });
              requestAnimationFrame(seen);
            };
            button.addEventListener("click", () => ((clicked = performance.now()), requestAnimationFrame(seen)), {
              capture: true,
              once: true,
            });
            button.click();
          }),
      );
    await page.waitForSelector("[data-testid=configure-and-run]:not([disabled])", { timeout: 30000 });
    for (let i = 0; i < 5; i++) {
      const { frame, form } = await timeOpen();
      console.log(`# configure-and-run: dialog ${Math.round(frame)} ms, form ${Math.round(form)} ms after the click`);
      if (i < 4) {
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
    await openNav(page, "environments");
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
            script: [setup("[[10:00:00]] Java::[BEGIN]"), setup("[[10:00:01]] Java::[END]"), { sleep: 1.5 }, { out: DEPS_MARK + "{}" }],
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
    await openNav(page, "environments");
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
    await openNav(page, "environments");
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
      // Nothing typed into the credentials yet: no "is Empty!" message.
      assert.equal(await card.locator("text=/is Empty!/").count(), 0);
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
  test("Device Manager in each state the runner reports: missing tools, an update, no platforms, running devices", async () => {
    const refresh = async () => {
      await page.click(`${managerDialog} [data-testid=device-manager-refresh]`);
      await page.waitForSelector(`${managerDialog} [data-testid=device-manager-refresh]`, { timeout: 30000 });
    };
    const shows = (text) => page.waitForSelector(`${managerDialog} >> text=${text}`, { timeout: 30000 });
    const base = { appium: true, java: true, appium_drivers: { android: true, ios: false } };
    const only = (deps, extra = []) => wb.kit.scenario({ rules: [...extra, check(deps)] });

    // Appium is there but Java is not: the Android tools count as missing.
    only({ ...base, java: false, android: { sdk: { sdkmanager: "ok", android: [34] } } });
    await openDeviceManager();
    await shows("Not Installed");
    await shows("Install Android Libraries to access devices and emulators");
    assert.equal(await page.locator(`${managerDialog} >> text=Attached Devices:`).count(), 0);

    // The SDK manager wants an update: the update dialog has its own preset and button.
    only({ ...base, android: { sdk: { sdkmanager: "update", android: [34] }, emulators: [], devices: [] } });
    await refresh();
    await shows("Needs Update");
    await shows("Android Library update is required");
    await page
      .locator(`${managerDialog} [data-testid=android-panel]`)
      .getByRole("button", { name: "Update", exact: true })
      .click();
    const install = "[data-testid=mobile-install-dialog]";
    await page.waitForSelector(`${install} >> text=Update Android Dependencies`);
    await page.waitForSelector(`${install} >> text=Update Mobile Automation Libraries`);
    assert.equal(await page.locator("[data-testid=mobile-install-confirm]").innerText(), "Update");
    await page.locator(install).getByRole("button", { name: "Dimiss", exact: true }).click();
    await page.waitForSelector(install, { state: "detached" });

    // Tools without a platform: emulators cannot be managed yet; iOS needs macOS.
    only({ ...base, android: { sdk: { sdkmanager: "ok", android: [] }, emulators: [], devices: [] } });
    await refresh();
    await shows("Install at least one Android Platform version to manage emulators");
    await shows("No connected devices / running emulators");
    await shows("No Emulators available");
    await page.shot("device-manager-no-platforms");
    await page.locator(`${managerDialog} [role=tab]`, { hasText: "iOS" }).click();
    await shows("iOS devices and emulators are available in macOS only!");
    await page.locator(`${managerDialog} [role=tab]`, { hasText: "Android" }).click();

    // A running emulator attached and authorised; removing it warns that it is running.
    const running = { name: "run_emu", sdk_version: 34, device_name: "pixel_8", running: true };
    const attached = { name: "emulator-5554", id: "emulator-5554", emulator: true, authorised: true, sdk_version: 34 };
    only({ ...base, android: { sdk: { sdkmanager: "ok", android: [34] }, emulators: [running], devices: [attached] } });
    await refresh();
    const device = page.locator(`${managerDialog} [data-testid=device-table-row]`);
    await device.waitFor({ timeout: 30000 });
    assert.match(await device.innerText(), /emulator-5554[\s\S]*14\s+Emulator\s+Connected/);
    const row = page.locator(`${managerDialog} [data-testid=emulator-table-row]`, { hasText: "run_emu" });
    assert.match(await row.innerText(), /run_emu\s+Pixel 8\s+14\s+Running/);
    await page.shot("device-manager-running");
    only({ ...base, android: { sdk: { sdkmanager: "ok", android: [34] }, emulators: [], devices: [] } }, [
      { program: "qzp", contains: ["delete-emulator"], script: [] },
    ]);
    await row.getByRole("button", { name: "remove", exact: true }).click();
    await page.waitForSelector("text=The Emulator is running, any active tests using the emulator might be impacted!");
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Remove", exact: true }).last().click();
    await shows("No Emulators available");
    const deleted = runnerStarts("delete-emulator").at(-1).argv;
    assert.deepEqual(deleted.slice(deleted.indexOf("delete-emulator")), ["delete-emulator", "--os", "android", "--name", "run_emu"]);

    // Options > Reset Mobile Libraries cleans every system, then checks again.
    const checks = runnerStarts("check").length;
    await page.locator(managerDialog).getByRole("button", { name: "Options", exact: true }).click();
    await page.locator(managerDialog).getByRole("button", { name: "Reset Mobile Libraries", exact: true }).click();
    await page.waitForSelector("text=All downloaded dependencies will be reset. You will need to download all the dependencies again to use Mobile Automation");
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Reset", exact: true }).last().click();
    await waitFor(() => runnerStarts("clean").length === 1 && runnerStarts("check").length > checks, { what: "the reset and the check after it" });
    const clean = runnerStarts("clean")[0].argv;
    assert.deepEqual(clean.slice(clean.indexOf("setup-mobile")), ["setup-mobile", "--action", "clean", "--os", "all"]);
    await shows("No Emulators available");
    await page.click(`${managerDialog} [aria-label=Close]`);
  });

  test("Diagnose Web test libraries: the commands the system lacks, then all set", async () => {
    const webCheck = (out) => wb.kit.scenario({ rules: [{ program: "qzp", contains: ["setup-web", "check"], script: [{ out }] }] });
    webCheck("[[QZP-Web-Check]] sudo apt-get install -y libnss3 libgbm1");
    await page.click("[data-testid=nav-item-settings]");
    await page.click('[data-testid="category-Test Execution"]');
    const dialog = "[data-testid=web-libraries-dialog]";
    await page.click("[data-testid=diagnose] >> text=Diagnose Web test libraries");
    await page.waitForSelector(`${dialog} >> text=Run the below command(s) in your Terminal`, { timeout: 30000 });
    await page.waitForSelector(`${dialog} >> text=sudo apt-get install -y libnss3 libgbm1`);
    await page.shot("web-libraries");
    await page.click(`${dialog} [aria-label=Close]`);
    await page.waitForSelector(dialog, { state: "detached" });
    webCheck("[[QZP-Web-Check]]");
    await page.click("[data-testid=diagnose] >> text=Diagnose Web test libraries");
    await page.waitForSelector(`${dialog} >> text=All set! All necessary libraries are present.`, { timeout: 30000 });
    assert.equal(runnerStarts("setup-web").length, 2);
    await page.click(`${dialog} [aria-label=Close]`);
    await page.keyboard.press("Escape");
    await page.waitForSelector("[data-testid=nav-dialog-settings]", { state: "detached" }).catch(() => undefined);
  });

  test("mobile app details read from the builds: the manifest's package and launchers, the bundle id", async () => {
    const apkDir = path.join(wb.iso.root, "builds", "apk");
    const iosDir = path.join(wb.iso.root, "builds", "ipa");
    mkdirSync(apkDir, { recursive: true });
    mkdirSync(iosDir, { recursive: true });
    writeFileSync(path.join(apkDir, "shop.apk"), "PK apk");
    writeFileSync(path.join(iosDir, "Shop.app"), "app bundle");
    const manifest = [
      '<?xml version="1.0" encoding="utf-8"?>',
      '<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.shop.app">',
      '  <application android:label="Shop &amp; Go">',
      '    <!-- <activity android:name=".Hidden"> -->',
      '    <activity android:name=".SplashActivity">',
      "      <intent-filter>",
      '        <action android:name="android.intent.action.MAIN" />',
      '        <category android:name="android.intent.category.LAUNCHER" />',
      "      </intent-filter>",
      "    </activity>",
      '    <activity android:name=".SettingsActivity" />',
      '    <activity android:name="com.shop.app.HomeActivity"><intent-filter>',
      '      <category android:name="android.intent.category.LAUNCHER"/></intent-filter></activity>',
      "  </application>",
      "</manifest>",
    ].join("\n");
    wb.kit.scenario({
      rules: [
        { program: "qzp", contains: ["get-app-details", "android"], script: [{ out: "[[QZP-Mobile-App-Details]] " + manifest }] },
        { program: "qzp", contains: ["get-app-details", "ios"], script: [{ out: "[[QZP-Mobile-App-Details]]  com.shop.ios \n" }] },
      ],
    });
    await openNav(page, "environments");
    await page.click("[data-testid=nav-section-mobile_apps]");
    await page.waitForSelector("[data-testid=mobile-apps-editor] [data-testid=mobile-app-card]", { timeout: 30000 });
    const cacheFile = path.join(appData(), "app-cache/p-1/app-paths-cache.apps.vqmx");
    dialogAnswers.push(apkDir);
    await page.click("[data-testid=build-folder-android] >> text=Set Path");
    await page.waitForSelector(`[data-testid=build-folder-android] >> text="${apkDir}"`);
    dialogAnswers.push(iosDir);
    await page.click("[data-testid=build-folder-ios] >> text=Set Path");
    await page.waitForSelector(`[data-testid=build-folder-ios] >> text="${iosDir}"`);
    assert.deepEqual(JSON.parse(readFileSync(cacheFile, "utf8")), { apkPath: apkDir, iosAppPath: iosDir });

    const appDialog = "[data-testid=mobile-app-dialog]";
    await page
      .locator("[data-testid=mobile-app-card]", { hasText: "store" })
      .getByRole("button", { name: "Edit", exact: true })
      .click();
    await page.locator(appDialog).getByRole("button", { name: "fetch", exact: true }).click();
    await page.waitForSelector(`${appDialog} >> text=com.shop.app`, { timeout: 30000 });
    const fetchedAndroid = runnerStarts("get-app-details").at(-1).argv;
    assert.deepEqual(fetchedAndroid.slice(fetchedAndroid.indexOf("get-app-details")), [
      "get-app-details",
      "--file-path",
      path.join(apkDir, "shop.apk"),
      "--os",
      "android",
    ]);
    // The launchers are offered, the first chosen; the commented-out and plain activities are not.
    await page.locator(`${appDialog} [role=combobox]`).click();
    const offered = await page.locator("[role=option]").allInnerTexts();
    assert.deepEqual(offered.map((t) => t.trim()), [".SplashActivity", "com.shop.app.HomeActivity"]);
    await page.keyboard.press("Escape");

    await page.locator(`${appDialog} [data-testid=os-multi-select]`).getByText("iOS", { exact: true }).click();
    await page.locator(`${appDialog} [role=tab]`, { hasText: "iOS" }).click();
    await page.fill(`${appDialog} [data-testid=app-file] input`, "Shop.app");
    await page.locator(appDialog).getByRole("button", { name: "fetch", exact: true }).click();
    await page.waitForSelector(`${appDialog} >> text=com.shop.ios`, { timeout: 30000 });
    await page.shot("mobile-app-dialog");
    await page.click("[data-testid=save-mobile-app]");
    const appsFile = path.join(project, "environment/mobile-apps.apps.vqmx");
    await waitFor(() => JSON.parse(readFileSync(appsFile, "utf8")).apps[0].ios?.bundleId === "com.shop.ios", {
      what: "the fetched ids saved",
    });
    assert.deepEqual(JSON.parse(readFileSync(appsFile, "utf8")).apps[0], {
      name: "store",
      platforms: ["android", "ios"],
      android: { apkFileName: "shop.apk", package: "com.shop.app", activity: ".SplashActivity" },
      ios: { appFileName: "Shop.app", bundleId: "com.shop.ios" },
    });
  });

  test("a mobile test configured and run on a device cloud: the cloud device and the uploaded app version", async () => {
    await openNav(page, "test_case");
    await clickRow(page, "Checkout");
    await page.waitForSelector("[data-testid=configure-and-run]:not([disabled])", { timeout: 30000 });
    await page.click("[data-testid=configure-and-run]");
    const dialog = "[data-testid=mobile-run-dialog]";
    await page.waitForSelector(`${dialog} [data-testid=mobile-devices]`, { timeout: 30000 });
    await page.waitForSelector(`${dialog} [data-testid=run-dialog-profile] >> text=*unsaved`);
    // Without a device cloud the local build folder is enough.
    await waitFor(() => page.locator(`${dialog} [data-testid=run-dialog-run]`).isEnabled(), { what: "a local run allowed" });
    await page.locator(`${dialog} [data-testid=mobile-devices]`).getByText("Device Cloud", { exact: true }).click();
    await page.locator(`${dialog} [data-testid=device-cloud-slots] [role=combobox]`).click();
    await page.getByRole("option", { name: "pc", exact: true }).click();
    // pCloudy's Android models, filtered as the user types.
    await page.fill(`${dialog} [data-testid=cloud-device-picker] input`, "galaxy");
    await page.locator(`${dialog} [data-testid=cloud-device-picker] [role=option]`, { hasText: "Samsung Galaxy S21" }).click();
    const temp = path.join(appData(), "run-profile/p-1/temp-mobile.profile.vqmx");
    await waitFor(() => JSON.parse(readFileSync(temp, "utf8")).mobileDevices?.devices?.[0]?.id === "Samsung_GalaxyS21", {
      what: "the cloud device in the temporary profile",
    });
    // A cloud app version is still to be chosen: the test's app (renamed to store) lists pCloudy's.
    const picker = `${dialog} [data-testid=cloud-app-picker]`;
    await page.waitForSelector(`${picker} >> text=store:`, { timeout: 30000 });
    assert.equal(await page.locator(`${dialog} [data-testid=run-dialog-run]`).isDisabled(), true);
    await page.locator(`${picker} [role=combobox]`).click();
    await page.getByRole("option", { name: "2.1", exact: true }).click();
    const cacheFile = path.join(appData(), "app-cache/p-1/app-paths-cache.apps.vqmx");
    await waitFor(
      () => JSON.stringify(JSON.parse(readFileSync(cacheFile, "utf8")).androidAppVersions) === JSON.stringify([{ appName: "store", version: "2.1" }]),
      { what: "the version in the app path cache" },
    );
    await waitFor(() => page.locator(`${dialog} [data-testid=run-dialog-run]`).isEnabled(), { what: "the run enabled" });
    await page.shot("run-dialog-mobile-cloud");
    const runs = runnerStarts("run").length;
    await page.click(`${dialog} [data-testid=run-dialog-run]`);
    await page.waitForSelector("[data-testid=env-down-message]", { timeout: 30000 });
    await page.click("[data-testid=env-down-run]");
    await waitFor(() => runnerStarts("run").length > runs, { what: "the mobile run" });
    const argv = runnerStarts("run").at(-1).argv;
    assert.ok(argv[argv.indexOf("--test") + 1].endsWith("Checkout.mobile.tc.vqmx"));
    assert.equal(argv[argv.indexOf("--run-profile") + 1], temp);
    assert.equal(argv[argv.indexOf("--mobile-cloud-app-versions") + 1], "store:2.1");
    const saved = JSON.parse(readFileSync(temp, "utf8"));
    assert.equal(saved.testType, "mobile");
    assert.equal(saved.mobileOs, "android");
    assert.equal(saved.mobileDevices.type, "DEVICE_CLOUD");
    assert.equal(saved.mobileDevices.deviceCloud, "pc");
  });

  test("device clouds: a pCloudy app deleted, a failed BrowserStack upload shown in the card", async () => {
    await openNav(page, "environments");
    await page.click("[data-testid=nav-section-device_cloud]");
    const pc = page.locator("[data-testid=device-cloud-connection]").nth(1);
    await pc.locator("[data-testid=cloud-app-row]").waitFor({ timeout: 30000 });
    const file = (await pc.locator("[data-testid=cloud-app-row] td").nth(2).innerText()).trim();
    await pc.locator("[data-testid=cloud-app-row]").getByRole("button", { name: "Remove app" }).click();
    await page.waitForSelector(`text=Are you sure you want to remove the app ${file} from cloud? Changes can't be undone!`);
    await page.locator(".ms-Dialog-main, [role=dialog]").getByRole("button", { name: "Remove", exact: true }).last().click();
    await pc.locator("text=No apps uploaded yet.").waitFor({ timeout: 30000 });
    const removed = (await cloud.control("/__log")).filter((e) => e.path === "/api/delete_file").at(-1);
    assert.ok(removed, "pCloudy was asked to delete the file");
    assert.ok(JSON.stringify(removed).includes(file), "the delete names the file");

    await cloud.control("/__script", { "POST /app-automate/upload": { status: 500, body: "{}" } });
    const bs = page.locator("[data-testid=device-cloud-connection]").nth(0);
    dialogAnswers.push(path.join(wb.iso.root, "shop-release.apk"));
    await bs.locator("[data-testid=upload-android]").click();
    await bs.locator(".ms-MessageBar >> text=/500/").waitFor({ timeout: 30000 });
    assert.equal(await bs.locator("[data-testid=cloud-app-row]").count(), 0);
    await page.shot("device-cloud-failure");
  });
  test("open saved profile among 200 shared ones: a mobile profile is refused for a web suite, a web one is taken", async () => {
    await openNav(page, "test_profiles");
    await clickRow(page, "smoke.suite");
    await page.waitForSelector("[data-testid=suite-editor]", { timeout: 30000 });
    await page.click("[data-testid=configure-and-run]");
    const dialog = "[data-testid=mobile-run-dialog]";
    await page.waitForSelector(`${dialog} [data-testid=run-profile-form]`, { timeout: 30000 });
    const pick = async (...rows) => {
      await page.locator(dialog).getByText("open saved profile", { exact: true }).click();
      const picker = page.locator("[data-testid=file-select-dialog]");
      await picker.waitFor({ timeout: 30000 });
      await picker.getByText("Shared Profiles:").waitFor();
      for (const row of rows) {
        const shared = picker.locator("[data-testid=file-tree-picker]").last();
        await waitFor(
          () =>
            shared
              .getByText(row, { exact: true })
              .first()
              .click({ timeout: 3000 })
              .then(() => true, () => false),
          { what: `the picker row ${row}` },
        );
      }
      await picker.getByRole("button", { name: "Select", exact: true }).click();
      await picker.waitFor({ state: "detached" });
    };
    // The tree opens expanded: p0 is a mobile profile, p1 a web one (both in team/).
    await pick("p0.profile");
    await page.waitForSelector(`${dialog} >> text=Selected profile is not configured for web tests!`);
    await page.shot("saved-profile-refused");
    await pick("p1.profile");
    await page.waitForSelector(`${dialog} [data-testid=run-dialog-profile] >> text=p1`);
    assert.equal(await page.locator(`${dialog} >> text=Selected profile is not configured`).count(), 0);
    // The picked profile's parallel runs are in the form.
    assert.equal(await page.locator(`${dialog} [data-testid=profile-parallel-count] input`).inputValue(), "1");
    await page.click(`${dialog} [aria-label=Close]`);
    await page.waitForSelector(dialog, { state: "detached" });
  });
});

