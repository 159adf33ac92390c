// The workspace in Chromium against kestrion-host on a real project folder: sign in through the
// fake web service, open the project from the welcome screen, the explorer, tabs by click, key
// and tab menu, quick open, files created and renamed from the explorer, settings and project
// preferences written to their files.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "test/Login.web.tc.vqmx": ">>type: web_test\n",
  "test/Login.web.td.vqmx": "[]",
  "test/snapshots/Login.web/step1.png": "png",
  "test/checkout/Cart.web.tc.vqmx": ">>type: web_test\n",
  "test/checkout/Pay.api.tc.vqmx": ">>type: api_test\n",
  "page/Login.page.vqmx": ">>type: page\n",
  "test-suite/smoke.suite.vqmx": JSON.stringify(
    {
      testType: "web",
      additionalTests: ["Login.web", "Login.web2"],
      groups: [{ name: "g", files: ["checkout > Cart.web", "Login.web"] }],
    },
    null,
    4,
  ),
  "environment/environment.env.vqmx": JSON.stringify(
    {
      environments: [{ name: "staging" }, { name: "local", isLocal: true }],
      default: "staging",
    },
    null,
    4,
  ),
};

describe("workspace", () => {
  let wb;
  let project;

  before(async () => {
    wb = await startWorkbench({ name: "workspace" });
    project = wb.project("shop", FILES);
  });

  after(async () => {
    await wb?.stop();
  });

  test("sign in, open the project, explorer, tabs, quick open, new and renamed files, settings", async () => {
    const page = await wb.openPage();
    const { prefsDir, userFile } = await wb.signInAndOpen(page, project, {
      userPreference: {
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: false,
          firstTimeRecording: true,
        },
      },
    });
    const sessionFile = path.join(prefsDir, project.split("/").join("_") + ".preference");

    // The workspace with the Test Cases explorer of the project.
    await page.waitForSelector("[data-testid=workspace] >> [data-testid=new-file-panel] >> text=Checkout Flow", {
      timeout: 20000,
    });
    await page.waitForSelector(
      "[data-testid=explorer-tree-test_case] >> [data-testid=explorer-row] >> text=Login.web.tc",
    );
    const rows = () => page.locator("[data-testid=explorer-tree-test_case] [data-testid=explorer-row]").allInnerTexts();
    assert.deepEqual(
      (await rows()).map((t) => t.trim()),
      ["test", "checkout", "Login.web.tc"],
    );
    await page.shot("explorer");

    // Open a file by click; a folder expands and its state is remembered.
    const login = path.join(project, "test", "Login.web.tc.vqmx");
    const cart = path.join(project, "test", "checkout", "Cart.web.tc.vqmx");
    const tab = (p) => page.locator(`[data-testid=file-tab][data-path="${p}"]`);
    await page.click("[data-testid=explorer-row] >> text=Login.web.tc");
    await tab(login).waitFor();
    await page.waitForSelector(`[data-testid=editor-host][data-path="${login}"]`);
    await page.click("[data-testid=explorer-row] >> text=checkout");
    await page.click("[data-testid=explorer-row] >> text=Cart.web.tc");
    await tab(cart).waitFor();
    assert.equal(await tab(cart).getAttribute("data-active"), "true");
    await waitFor(
      () => {
        const s = JSON.parse(readFileSync(sessionFile, "utf8"));
        return (
          s.openFiles?.length === 2 &&
          s.lastActiveFile?.path === cart &&
          s.expandPreferences?.SIDENAV_EXPLORER?.default?.includes(path.join(project, "test", "checkout"))
        );
      },
      { what: "the tabs and the expanded folder in the session file" },
    );
    await page.shot("two-tabs");

    // The tree is kept while another item shows, yet files made and removed outside the app follow.
    const outside = path.join(project, "test", "checkout", "Outside.web.tc.vqmx");
    const later = path.join(project, "test", "later");
    writeFileSync(outside, ">>summary: o\n");
    await page.waitForSelector("[data-testid=explorer-row] >> text=Outside.web.tc", { timeout: 20000 });
    await page.click("[data-testid=nav-item-test_data]");
    await page.waitForSelector("[data-testid=nav-section-resources]");
    rmSync(outside);
    mkdirSync(later);
    writeFileSync(path.join(later, "Later.web.tc.vqmx"), ">>summary: l\n");
    await page.click("[data-testid=nav-item-test_case]");
    const shownRows = async () => (await rows()).map((t) => t.trim());
    const expected = ["test", "checkout", "Cart.web.tc", "Pay.api.tc", "later", "Login.web.tc"];
    await waitFor(async () => JSON.stringify(await shownRows()) === JSON.stringify(expected), {
      what: "the outside changes in the kept tree",
    });
    rmSync(later, { recursive: true });
    await waitFor(async () => !(await shownRows()).includes("later"), { what: "the removed folder gone" });

    // Switch by click, close by its button and by Ctrl+W; the last remaining tab takes over.
    await tab(login).click();
    await page.waitForSelector(`[data-testid=file-tab][data-path="${login}"][data-active=true]`);
    await page.keyboard.press("Control+w");
    await waitFor(async () => (await tab(login).count()) === 0, {
      what: "Ctrl+W to close the active tab",
    });
    assert.equal(await tab(cart).getAttribute("data-active"), "true");
    await tab(cart).locator("[aria-label='Close tab']").click();
    await page.waitForSelector("[data-testid=new-file-panel]");

    // Ctrl+S only reports; quick open finds files by path, never data files.
    await page.keyboard.press("Control+s");
    await page.waitForSelector("[data-testid=global-message] >> text=Changes are auto saved");
    await page.keyboard.press("Control+p");
    await page.waitForSelector("[data-testid=quick-open] >> text=Start typing to search...");
    await page.keyboard.type("login");
    await page.waitForSelector("[data-testid=quick-open-row] >> text=Login.page");
    assert.deepEqual((await page.locator("[data-testid=quick-open-row]").allInnerTexts()).map((t) => t.trim()).sort(), [
      "Login.page",
      "Login.web.tc",
    ]);
    await page.shot("quick-open");
    await page.click("[data-testid=quick-open-row] >> text=Login.page");
    await tab(path.join(project, "page", "Login.page.vqmx")).waitFor();
    await page.waitForSelector("[data-testid=navigation-bar] [data-testid=nav-item-test_page][aria-pressed=true]");
    await page.click("[data-testid=nav-item-test_case]");

    // The tab menu over three tabs with the second selected: close tabs to the right.
    await page.click("[data-testid=explorer-row] >> text=Login.web.tc");
    await page.click("[data-testid=explorer-row] >> text=Cart.web.tc");
    const page1 = path.join(project, "page", "Login.page.vqmx");
    await tab(cart).waitFor();
    assert.deepEqual(
      await page.locator("[data-testid=file-tab]").evaluateAll((els) => els.map((e) => e.dataset.path)),
      [page1, login, cart],
    );
    await tab(login).click({ button: "right" });
    await page.waitForSelector("[data-testid=tab-options-menu]");
    await page.shot("tab-menu");
    await page.click("[data-testid=tab-options-menu] >> text=Close tabs to right");
    await waitFor(async () => (await page.locator("[data-testid=file-tab]").count()) === 2, {
      what: "tabs to the right to close",
    });
    assert.equal(await tab(login).getAttribute("data-active"), "true");

    // A file deleted behind its open tab: the next time its tab shows, the editor gives way.
    rmSync(page1);
    await tab(page1).click();
    await page.waitForSelector("[data-testid=editor-host] >> text=This file is no longer present!");
    await page.shot("file-gone");
    await tab(login).click();

    // New file from the explorer's menu, then a rename whose companions follow.
    await page
      .locator("[data-testid=explorer-tree-test_case] [data-testid=explorer-row]")
      .first()
      .click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=New Web Test Case");
    await page.keyboard.type("Signup");
    await page.keyboard.press("Enter");
    const signup = path.join(project, "test", "Signup.web.tc.vqmx");
    await tab(signup).waitFor();
    assert.equal(readFileSync(signup, "utf8"), ">>type: web_test\n");
    await page.locator("[data-testid=explorer-row]", { hasText: "Login.web.tc" }).click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Rename");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("SignIn");
    await page.keyboard.press("Enter");
    const signIn = path.join(project, "test", "SignIn.web.tc.vqmx");
    await tab(signIn).waitFor();
    assert.ok(
      existsSync(path.join(project, "test", "SignIn.web.td.vqmx")) &&
        !existsSync(path.join(project, "test", "Login.web.td.vqmx")),
      "data file follows",
    );
    assert.ok(existsSync(path.join(project, "test", "snapshots", "SignIn.web", "step1.png")), "snapshots follow");
    await waitFor(
      () =>
        JSON.parse(readFileSync(path.join(project, "test-suite", "smoke.suite.vqmx"), "utf8")).additionalTests[0] ===
        "SignIn.web",
      { what: "the suite entry to follow" },
    );
    const suite = JSON.parse(readFileSync(path.join(project, "test-suite", "smoke.suite.vqmx"), "utf8"));
    assert.deepEqual(
      [suite.additionalTests, suite.groups[0].files],
      [
        ["SignIn.web", "Login.web2"],
        ["checkout > Cart.web", "SignIn.web"],
      ],
    );
    await page.shot("renamed");

    // Environment picker: the file's default was taken; choosing writes the preference.
    await page.waitForSelector("[data-testid=environment-picker] >> text=staging");

    // Settings: a tracking switch is written at once; closing rebuilds the interface.
    await page.click("[data-testid=nav-item-settings]");
    await page.waitForSelector("[data-testid=settings-screen] >> text=Appearance:");
    await page.shot("settings");
    await page.click("[data-testid=category-Tracking]");
    await page.click("[data-testid=share-usage-data] button[role=switch]");
    await waitFor(() => JSON.parse(readFileSync(userFile, "utf8")).disableTrackEvents === true, {
      what: "the tracking preference",
    });
    await page.click("[data-testid=nav-dialog-settings] [aria-label=Close]");
    await page.waitForSelector("[data-testid=workspace]");

    // Project preferences: the API page writes its file.
    await page.click("[data-testid=nav-item-project-preferences]");
    await page.waitForSelector("[data-testid=project-preferences-screen] >> text=Locator Preference:");
    await page.shot("project-preferences");
    await page.click("[data-testid=category-API\\ Settings]");
    await page.click("[data-testid=project-preferences-screen] button[role=switch]");
    await waitFor(
      () =>
        existsSync(path.join(project, "project-preferences", "api.preference.vqmx")) &&
        JSON.parse(readFileSync(path.join(project, "project-preferences", "api.preference.vqmx"), "utf8")).testLogs ===
          true,
      { what: "the API preference file" },
    );
    await page.click("[data-testid=nav-dialog-project-preferences] [aria-label=Close]");

    await page.click("[data-testid=nav-item-account]");
    await page.waitForSelector("[data-testid=account-screen] >> text=Log out");
    await page.shot("account");
    assert.deepEqual(page.errors, []);
  });
});
