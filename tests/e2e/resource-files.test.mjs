// The resource-files dialog reached from Test Data, files added through the (relay-answered) file
// dialog, and the project preferences that reach it: the browser-extension picker and the mobile
// page (OS choice, reset flag, capabilities), each checked in its file.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { DEFAULT_PROJECTS, startWorkbench } from "./lib/workbench.mjs";

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "resources/users.csv": "name\nann\n",
  "resources/images/logo.png": "png",
  "test/Login.web.tc.vqmx": ">>type: web_test\n",
  "test/snapshots/Login.web/step1.png": "png",
  "test/snapshots/Login.web/notes.txt": "not an image",
};

const readJson = (file) => {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return undefined;
  }
};

describe("resource files and the preferences that use them", () => {
  let wb;
  let project;
  let page;
  let outside;

  before(async () => {
    wb = await startWorkbench({
      name: "resources",
      projects: [{ ...DEFAULT_PROJECTS[0], automation_types: { web: true, mobile: true } }],
    });
    project = wb.project("shop", FILES);
    mkdirSync(path.join(project, "resources", "empty", "inner"), { recursive: true });
    outside = wb.project("downloads", { "users.csv": "other\n", "report.pdf": "%PDF", "ext.zip": "PK-zip" });
    page = await wb.openPage();
    await wb.signInAndOpen(page, project, {
      userPreference: { behaviourTracking: { firstTime: false, runTooltipShown: false, firstTimeRecording: true } },
    });
  });

  after(async () => {
    await wb?.stop();
  });

  const rows = (dialog) =>
    dialog
      .locator("[data-testid=file-tree-picker] [data-testid=explorer-row]")
      .allInnerTexts()
      .then((t) => t.map((x) => x.trim()));
  // The tree fills in as its folders are read: waited for whole.
  const rowsBecome = (dialog, expected, what) =>
    waitFor(
      async () => {
        assert.deepEqual(await rows(dialog), expected);
        return true;
      },
      { what },
    );

  test("the dialog lists the resources and the snapshots, and adds files under free names", async () => {
    await page.click("[data-testid=nav-item-test_data]");
    await page.click("[data-testid=nav-section-resources]");
    const dialog = page.locator("[data-testid=nav-dialog-resources]");
    await dialog.locator("text=Manage Resource Files").waitFor();
    // Every file, folders expanded, the empty folder hidden.
    await rowsBecome(dialog, ["Resource Files", "images", "logo.png", "users.csv"], "the resource files");
    await dialog.locator("text=Select a file / directory").waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Open" }).isDisabled());
    await page.shot("dialog");

    // Two files into the selected folder's parent (a file is selected): one name is taken.
    await dialog.locator("[data-testid=explorer-row]", { hasText: "users.csv" }).click();
    assert.ok(await dialog.getByRole("button", { name: "Open" }).isEnabled());
    wb.server.queueDialog([path.join(outside, "users.csv"), path.join(outside, "report.pdf")]);
    await dialog.getByRole("button", { name: "Add file" }).click();
    const messages = page.locator("[data-testid=resource-add-messages]");
    await messages.locator("text=users.csv already exists! saved as users_1.csv").waitFor({ timeout: 20000 });
    await messages.locator("text=Added 2 files").waitFor();
    assert.equal(wb.server.dialogRequests.at(-1).title, "Choose files");
    assert.equal(wb.server.dialogRequests.at(-1).multiple, true);
    await page.shot("added");
    await messages.getByRole("button", { name: "OK" }).click();
    assert.equal(readFileSync(path.join(project, "resources", "users.csv"), "utf8"), "name\nann\n");
    assert.equal(readFileSync(path.join(project, "resources", "users_1.csv"), "utf8"), "other\n");
    assert.equal(readFileSync(path.join(project, "resources", "report.pdf"), "utf8"), "%PDF");
    await waitFor(async () => (await rows(dialog)).includes("users_1.csv"), { what: "the tree with the copies" });

    // The snapshots: images only, from the folders the explorer hides; nothing to add there.
    await dialog.locator("[data-testid=resource-folder-snapshots]").click();
    await rowsBecome(dialog, ["Visual Testing Snapshots", "snapshots", "Login.web", "step1.png"], "the snapshots");
    assert.equal(await dialog.getByRole("button", { name: "Add file" }).count(), 0);
    await page.shot("snapshots");
    await dialog.locator("[aria-label=Close]").first().click();
    await dialog.waitFor({ state: "detached" });
  });

  test("the browser extension is copied into the resources and its path stored", async () => {
    const file = path.join(project, "project-preferences", "web-app.preference.vqmx");
    await page.click("[data-testid=nav-item-project-preferences]");
    const prefs = page.locator("[data-testid=project-preferences-screen]");
    await page.click("[data-testid=category-Web\\ App\\ Settings]");
    const toggle = prefs.locator("div", { hasText: /^Install Chrome Extension:/ }).locator("button[role=switch]");
    await toggle.last().click();
    await waitFor(() => readJson(file)?.chromeExtensionSetting?.enabled === true, { what: "the extension flag" });
    await prefs.locator("[data-testid=extension-path] >> text=choose extension .zip file").waitFor();

    // A file that is gone is reported and nothing is stored.
    wb.server.queueDialog(path.join(outside, "gone.zip"));
    await prefs.getByRole("button", { name: "Choose extension .zip file" }).click();
    await prefs.locator(`text=Error copying file ${path.join(outside, "gone.zip")}`).waitFor();
    assert.equal(readJson(file).chromeExtensionSetting.extensionPath, undefined);

    wb.server.queueDialog(path.join(outside, "ext.zip"));
    await prefs.getByRole("button", { name: "Choose extension .zip file" }).click();
    await waitFor(() => readJson(file)?.chromeExtensionSetting?.extensionPath === "resources/extensions/ext.zip", {
      what: "the stored extension path",
    });
    const req = wb.server.dialogRequests.at(-1);
    assert.equal(req.title, "Choose .zip file");
    assert.deepEqual(req.filters, [{ name: "Data files", extensions: ["zip"] }]);
    assert.equal(readFileSync(path.join(project, "resources", "extensions", "ext.zip"), "utf8"), "PK-zip");
    await page.shot("extension");

    // The stored path opens the resource files, which list the copy.
    await prefs.locator("[data-testid=extension-path] >> text=resources/extensions/ext.zip").click();
    const dialog = page.locator("[data-testid=nav-dialog-resources]");
    await waitFor(async () => (await rows(dialog)).includes("ext.zip"), { what: "the extension among the resources" });
    await dialog.locator("[aria-label=Close]").first().click();
    await dialog.waitFor({ state: "detached" });
  });

  test("the mobile page writes the OS choice, the reset flag and the capabilities", async () => {
    const file = path.join(project, "project-preferences", "mobile-app.preference.vqmx");
    assert.ok(!existsSync(file));
    const prefs = page.locator("[data-testid=project-preferences-screen]");
    await page.click("[data-testid=category-Mobile\\ App\\ Settings]");
    await prefs.locator("text=Minimum Supported Version:").waitFor();
    // Nothing stored yet: reset data is on and both systems are allowed.
    assert.equal(await prefs.locator("div", { hasText: /^Reset app data before each test:/ }).locator("button[role=switch]").last().getAttribute("aria-checked"), "true");
    await prefs.getByRole("tab", { name: "iOS" }).click();
    await prefs.locator("text=Default Simulator:").waitFor();
    await page.shot("mobile-ios");

    await prefs.locator("[data-testid=mobile-os-select]").getByText("iOS", { exact: true }).click();
    await waitFor(() => JSON.stringify(readJson(file)?.os) === JSON.stringify(["android"]), { what: "the OS list" });
    // The last system cannot be taken away.
    await prefs.locator("[data-testid=mobile-os-select]").getByText("Android", { exact: true }).click();
    await prefs.locator("text=At least one OS required!").waitFor();
    assert.deepEqual(readJson(file).os, ["android"]);

    await prefs.locator("div", { hasText: /^Reset app data before each test:/ }).locator("button[role=switch]").last().click();
    await waitFor(() => readJson(file)?.executionConfig?.resetData === false, { what: "the reset flag" });

    await prefs.locator("text=Advanced Settings").click();
    await prefs.getByRole("button", { name: "+ Add Capability" }).click();
    await waitFor(() => readJson(file)?.capabilities?.length === 1, { what: "the new capability row" });
    await page.shot("mobile-capabilities");
    const stored = readJson(file);
    assert.deepEqual(stored.capabilities, [{ name: "", type: "text", value: "" }]);
    assert.deepEqual(stored.os, ["android"], "earlier members are kept");
  });
});
