// The test-case editor opened from the explorer on a real project: details written to the file,
// detailed steps added, the test-data kind switched, automation steps shown.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench } from "./lib/workbench.mjs";

const META = (summary) =>
  [
    ">>testDataType: ",
    `>>summary: ${summary}`,
    ">>tags: ",
    ">>feature: ",
    ">>ticketUrl: ",
    ">>testCaseId: ",
    ">>importSource: ",
    ">>priority: ",
    ">>aiRequestId: ",
    "",
  ].join("\n");
const STEPS =
  "\n\n--Reload page-- \n>{\nconst a = 1;\n::--Go back-- \n\n}<\n\n";

describe("test-case editor", () => {
  let wb;
  before(async () => {
    wb = await startWorkbench({ name: "test-case-editor" });
  });
  after(async () => {
    await wb?.stop();
  });

  test("details, detailed steps, test data and automation of a web test", async () => {
    const project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "test/login.web.tc.vqmx": META("old") + STEPS,
      "test/snapshots/login.web/home.png": "png",
      "page/Login.page.vqmx": ">>summary: \n",
    });
    const file = path.join(project, "test", "login.web.tc.vqmx");
    const disk = () => readFileSync(file, "utf8");
    const page = await wb.openPage({ viewport: { width: 1280, height: 900 } });
    await wb.signInAndOpen(page, project, {
      userPreference: {
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: false,
          firstTimeRecording: true,
        },
      },
    });
    await page.click("[data-testid=explorer-row] >> text=login.web.tc", {
      timeout: 30000,
    });
    await page.waitForSelector(
      "[data-testid=test-case-editor] [data-testid=step-list]",
      { timeout: 30000 },
    );
    assert.equal(await page.locator("[data-testid=step-row]").count(), 2);
    await page.shot("automation");

    // The summary is written on Enter; nothing else in the file changes.
    const summary = page.locator("[data-testid=summary-input] input");
    await summary.fill("Log in with a valid account");
    await summary.press("Enter");
    await waitFor(
      () => disk() === META("Log in with a valid account") + STEPS,
      { what: "the summary in the file" },
    );

    // Tags through the tag input.
    const tags = page.locator("[data-testid=tags-input] input");
    await tags.fill("smoke");
    await tags.press("Enter");
    await waitFor(() => disk().includes(">>tags: smoke\n"), {
      what: "the tag in the file",
    });

    // Detailed steps: the empty table, a typed step, Tab adds a row.
    await page.click("[role=tab] >> text=Detailed steps");
    await page.waitForSelector("[data-testid=detailed-steps-editor]");
    await page
      .locator("[data-testid=detailed-action]")
      .first()
      .fill("Open the login page");
    await page
      .locator("[data-testid=detailed-expectedResult]")
      .first()
      .fill("The form shows");
    await page
      .locator("[data-testid=detailed-expectedResult]")
      .first()
      .press("Enter");
    await waitFor(
      () =>
        disk().includes(
          "^^detailed_steps\nOpen the login page --> The form shows\n",
        ),
      {
        what: "the detailed step in the file",
      },
    );
    await page.shot("detailed-steps");

    // Test data: TABLE writes the test first, then the default table beside it.
    await page.click("[role=tab] >> text=Test Data");
    await page.waitForSelector("[data-testid=test-data-section]");
    await page.waitForSelector(
      "[data-testid=visual-comparison-images] >> text=home.png",
    );
    await page.shot("test-data");

    // The data kind: the test names the kind first, then its own data file follows it.
    const dataFile = path.join(project, "test", "login.web.td.vqmx");
    const pickKind = async (label) => {
      await page.click("[data-testid=test-data-section] .ms-Dropdown");
      await page.click(`.ms-Dropdown-items [role=option] >> text="${label}"`);
    };
    const kindLine = () => disk().split("\n")[0];
    await pickKind("Table");
    await waitFor(() => kindLine() === ">>testDataType: TABLE" && existsSync(dataFile), {
      what: "the TABLE kind and its data file",
    });
    const table = JSON.parse(readFileSync(dataFile, "utf8"));
    assert.equal(typeof table, "object");
    assert.notDeepEqual(table, {});
    await page.shot("test-data-table");
    await pickKind("JSON");
    await page.waitForSelector("[data-testid=inline-confirm] >> text=The test data / configuration added will be lost!!");
    assert.equal(kindLine(), ">>testDataType: TABLE", "nothing changes before the confirm");
    await page.locator("[data-testid=inline-confirm] button").first().click();
    await waitFor(() => kindLine() === ">>testDataType: JSON" && readFileSync(dataFile, "utf8") === "[]", {
      what: "the JSON kind with an empty list",
    });
    await pickKind("None");
    await page.locator("[data-testid=inline-confirm] button").first().click();
    await waitFor(() => kindLine() === ">>testDataType: NONE" && !existsSync(dataFile), {
      what: "NONE and the data file removed",
    });
    assert.ok(disk().endsWith(STEPS), "the steps are kept through the kind changes");

    // A visual-comparison image, deleted after the confirm.
    const image = path.join(project, "test", "snapshots", "login.web", "home.png");
    await page.click('[aria-label="Delete home.png"]');
    await page.waitForSelector("text=Are you sure you want to delete the image file: home.png?");
    await page.shot("visual-image-delete");
    await page.click("[role=dialog] button >> text=Delete");
    await waitFor(() => !existsSync(image), { what: "the image file deleted" });
    await page.waitForSelector("[data-testid=visual-comparison-images]", { state: "detached" });
    assert.deepEqual(page.errors, []);
  });
});
