// Test generation from a feature file: opened from the explorer, sent from its chat input to the
// AI service fake; streamed answers become test files, conversation entries and feature updates;
// a test deleted and restored; a generation stopped; the preview's CSV download.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { stopGroup, waitFor } from "./lib/procs.mjs";
import { startAiFake, startWorkbench } from "./lib/workbench.mjs";

const GEN = "/api/v1/ws/generate_test_description_from_spec";

const test_ = (label, summary, priority = 1, type = "web") => ({
  label,
  summary,
  priority,
  type,
  tags: ["login flow"],
  steps: [{ action: "Open the login page" }, { verify: "The form shows" }, { action: "Submit valid credentials" }],
});

const FEATURE = [
  ">>summary: Sign-in with email",
  "",
  "^^^^attachments_start",
  "[",
  JSON.stringify({ type: "text", payload: { content: "<p>Users sign in with e-mail and password.</p>" } }),
  "]",
  "^^^^attachments_end",
  "",
].join("\n");

const EXISTING = [
  ">>summary: Existing check",
  ">>feature: auth > login",
  ">>priority: 2",
  "",
  "^^detailed_steps",
  "Open the page --> It opens",
  "^^",
  "",
].join("\n");

describe("feature test generation", () => {
  let wb;
  let ai;
  let page;
  let project;
  const testDir = () => path.join(project, "test", "auth", "login");
  const historyFile = () => JSON.parse(readFileSync(path.join(project, "feature", "auth", "login.history.json"), "utf8"));

  before(async () => {
    wb = await startWorkbench({ name: "feature-generation" });
    ai = await startAiFake(wb.web.base);
    project = wb.project("signin", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "feature/auth/login.feature.vqmx": FEATURE,
      "test/auth/login/Existing.web.tc.vqmx": EXISTING,
    });
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-vector-db",
          contains: ["search"],
          script: [{ out: '[[RESULT]]{"status":0,"data":"[{\\"id\\":\\"Existing.web\\"}]"}' }, { exit: 0 }],
        },
      ],
    });
    page = await wb.openPage({ config: { aiWebSockerUrl: ai.ws, vectorSearchTimeoutSeconds: "5" } });
    await wb.signInAndOpen(page, project);
  });
  after(async () => {
    await stopGroup(ai?.child);
    await wb?.stop();
  });

  const openFeature = async () => {
    if ((await page.locator("[data-testid=explorer-row]", { hasText: "login" }).count()) === 0) {
      await page.getByRole("button", { name: "Feature", exact: true }).click();
      if ((await page.locator("[data-testid=explorer-row]", { hasText: "login" }).count()) === 0)
        await page.locator("[data-testid=explorer-row]", { hasText: "auth" }).click();
    }
    await page.locator("[data-testid=explorer-row]", { hasText: "login" }).click();
    await page.waitForSelector("[data-testid=feature-editor]", { timeout: 30000 });
  };

  test("a message sent from the chat input streams tests into files, entries and the feature", async () => {
    await ai.control("/__script", {
      paths: {
        [GEN]: [
          {
            steps: [
              { stop_ready: true },
              {
                send: {
                  success: true,
                  last_chunk: false,
                  max_test_cases: 12,
                  priority_breakdown: { P0: 4 },
                  data: {
                    testcases: { a: test_("Valid login", "Signs in"), b: test_("Valid login", "Signs in again") },
                    questions: ["Is SSO required?"],
                  },
                },
              },
              { delay: 300 },
              {
                send: {
                  success: true,
                  last_chunk: true,
                  max_test_cases: 15,
                  data: { testcases: { c: test_("Token refresh", "Refreshes the token", 0, "api") }, questions: [] },
                },
              },
            ],
          },
        ],
      },
    });
    await openFeature();
    await page.waitForSelector("text=Generate use cases from the Figma, JIRA and requirements.");
    await page.shot("feature-empty");
    const box = page.getByLabel("Message");
    await box.fill("cover the sign-in form");
    await box.press("Enter");

    await waitFor(() => existsSync(path.join(testDir(), "Valid_login_1.web.tc.vqmx")), { what: "the second test file" });
    await waitFor(() => existsSync(path.join(testDir(), "Token_refresh.api.tc.vqmx")), { what: "the api test file" });
    await page.waitForSelector("[data-testid=you-saved-dialog]", { timeout: 30000 });
    await page.shot("you-saved");
    assert.ok(await page.locator("[data-testid=you-saved-dialog] >> text=created").isVisible());
    await page.locator("[data-testid=you-saved-dialog] button", { hasText: "Dismiss" }).click();

    const written = readFileSync(path.join(testDir(), "Valid_login.web.tc.vqmx"), "utf8");
    assert.match(written, />>feature: auth > login/);
    assert.match(written, />>aiRequestId: [0-9a-f-]{36}/);
    assert.match(written, /Open the login page --> The form shows/);

    // The request and its answers, the files named as written.
    const history = historyFile().history;
    assert.deepEqual(
      history.map((e) => e.action),
      ["REQUEST", "REQUEST", "RESPONSE", "RESPONSE"],
    );
    assert.equal(history[1].data.status, "generating");
    assert.deepEqual(history[0].data.attachments, [{ type: "message", payload: { message: "cover the sign-in form" } }]);
    const paths = history[2].data.aiResponse.testCases.map((t) => path.relative(project, t.filePath));
    assert.deepEqual(paths, ["test/auth/login/Valid_login.web.tc.vqmx", "test/auth/login/Valid_login_1.web.tc.vqmx"]);
    assert.deepEqual(history[2].data.aiResponse.testCases.map((t) => t.index), [0, 1]);
    assert.deepEqual(history[3].data.aiResponse.testCases.map((t) => t.index), [2]);
    assert.equal(history[3].data.status, "success");

    // The feature keeps its summary and takes questions and the first target.
    const feature = readFileSync(path.join(project, "feature", "auth", "login.feature.vqmx"), "utf8");
    assert.match(feature, />>summary: Sign-in with email/);
    assert.match(feature, /Is SSO required\?/);
    assert.match(feature, />>maxTestCases: 12/);

    // The request went out with the existing test, the related ones and the message.
    const log = await ai.control("/__log");
    const first = log.find((e) => e.path === GEN && e.message?.data?.spec_doc)?.message.data;
    assert.ok(first, JSON.stringify(log));
    assert.equal(first.message, "cover the sign-in form");
    assert.match(first.spec_doc, /Users sign in with e-mail and password/);
    assert.deepEqual(first.relavant_cases, [{ id: "Existing.web" }]);
    assert.match(first.history[0], /\[\[SUMMARY\]\]Existing check\[\[SUMMARY\]\]/);

    await page.waitForSelector("[data-testid=generated-test] >> text=Token refresh");
    assert.equal(await page.locator("[data-testid=entry-response]").count(), 2);
    await page.waitForSelector("[data-testid=ring-tests] >> text=3");
    await page.shot("conversation");
    assert.deepEqual(page.errors, []);
  });

  test("a deleted test loses its file and comes back on restore", async () => {
    const file = path.join(testDir(), "Valid_login.web.tc.vqmx");
    const row = page.locator("[data-testid=generated-test]").first();
    await row.getByRole("button", { name: "delete test case" }).click();
    await waitFor(() => !existsSync(file), { what: "the deleted test file" });
    await waitFor(() => historyFile().history[2].data.aiResponse.testCases[0].archived === true, {
      what: "the archived mark",
    });
    await page.shot("test-deleted");
    await row.getByRole("button", { name: "restore test case" }).click();
    await waitFor(() => existsSync(file), { what: "the restored test file" });
    await waitFor(() => historyFile().history[2].data.aiResponse.testCases[0].archived === undefined, {
      what: "the mark cleared",
    });
    assert.equal(historyFile().history[2].data.aiResponse.testCases[0].filePath, file);
  });

  test("the preview lists the tests by type and downloads them as CSV", async () => {
    await page.getByText("View Tests").click();
    await page.waitForSelector("[data-testid=tests-preview] >> text=Web (3)");
    await page.waitForSelector("[data-testid=tests-preview] >> text=API (1)");
    await page.shot("preview");
    const downloads = path.join(wb.iso.env.HOME, "Downloads");
    mkdirSync(downloads, { recursive: true });
    await page.click("[data-testid=download-csv]");
    await page.waitForSelector("text=Saved to Downloads folder");
    await waitFor(() => readdirSync(downloads).some((f) => f.endsWith(".csv")), { what: "the CSV" });
    const csv = readFileSync(path.join(downloads, readdirSync(downloads).find((f) => f.endsWith(".csv"))), "utf8");
    const lines = csv.split("\n");
    assert.equal(lines[0], "Test File,Test Type,Summary,Priority,Automated,Tags,Action,Action");
    assert.ok(lines.includes("auth > login > Existing.web,Web,Existing check,P2,false,,Open the page -> It opens"), csv);
    assert.ok(lines.some((l) => l.startsWith("auth > login > Token_refresh.api,API,Refreshes the token,P0")), csv);
    await page.locator("[data-testid=tests-preview] button", { hasText: "Cancel" }).click();
  });

  test("gaps answered in the questions dialog go out with the next request", async () => {
    await page.getByText("View Gaps").click();
    await page.waitForSelector("[data-testid=questions-dialog] >> text=1. Is SSO required?");
    await page.getByLabel("Answer 1").fill("Yes, through the company IdP");
    await page.shot("questions");
    await page.locator("[data-testid=questions-dialog] button", { hasText: "Add" }).click();
    await page.waitForSelector("[data-testid=chat-tiles]");
    await page.shot("pending-answers");

    await page.click("[data-testid=feature-header]");
    await page.waitForSelector("[data-testid=details-dialog] >> text=Test Scope");
    await page.waitForSelector("[data-testid=details-dialog] >> text=Generate 12 tests to get maximum feature coverage");
    await page.shot("details");
    await page.locator("[data-testid=details-dialog] button", { hasText: "Dismiss" }).click();
  });

  test("a generation stops once the service is ready to stop", async () => {
    await ai.control("/__reset", {});
    await ai.control("/__script", {
      paths: { [GEN]: [{ steps: [{ delay: 500 }, { stop_ready: true }, { wait_stop: 60000 }] }] },
    });
    const box = page.getByLabel("Message");
    await box.fill("more negative cases");
    await box.press("Enter");
    await page.waitForSelector("[data-testid=busy-line] >> text=Generating tests", { timeout: 30000 });
    await page.waitForSelector("[data-testid=chat-stop]", { timeout: 30000 });
    await page.shot("stop-ready");
    await page.click("[data-testid=chat-stop]");
    await page.waitForSelector("[data-testid=busy-line]", { state: "detached", timeout: 30000 });
    await waitFor(
      async () => (await ai.control("/__log")).some((e) => e.path === GEN && e.message?.action === "stop"),
      { what: "the stop message" },
    );
    assert.ok(await page.getByTestId("chat-send").isEnabled());
    // The answer went out with the stopped request and left the feature's questions.
    const sent = (await ai.control("/__log")).find((e) => e.path === GEN && e.message?.data?.spec_doc)?.message.data;
    assert.deepEqual(sent.answers, ["Is SSO required? : Yes, through the company IdP"]);
    assert.deepEqual(sent.questions_so_far, ["Is SSO required?"]);
    assert.equal(sent.re_run_priority, true);
    const feature = readFileSync(path.join(project, "feature", "auth", "login.feature.vqmx"), "utf8");
    assert.doesNotMatch(feature, /questions_start/);
    assert.match(feature, /Yes, through the company IdP/);
    assert.deepEqual(page.errors, []);
  });

  test("the start panel creates MyFeature, then MyFeature_1, and opens each", async () => {
    const tabs = page.locator("[data-testid=file-tab]");
    const closeTabs = async () => {
      for (let n = await tabs.count(); n > 0; n = await tabs.count()) {
        await tabs.first().click({ button: "middle" });
        await waitFor(async () => (await tabs.count()) < n, { what: "the tab to close" });
      }
    };
    await closeTabs();
    await page.waitForSelector("[data-testid=generate-tests-panel]", { timeout: 30000 });
    await page.shot("start-panel");
    for (const name of ["MyFeature", "MyFeature_1"]) {
      await page.click("[data-testid=generate-test-cases]");
      await waitFor(() => existsSync(path.join(project, "feature", `${name}.feature.vqmx`)), { what: name });
      await page.waitForSelector("[data-testid=feature-editor] >> text=" + name);
      if (name === "MyFeature") await page.shot("new-feature");
      await closeTabs();
      await page.waitForSelector("[data-testid=generate-tests-panel]");
    }
    assert.match(readFileSync(path.join(project, "feature", "MyFeature.feature.vqmx"), "utf8"), /unsaved_attachments_start/);
    assert.deepEqual(page.errors, []);
  });
});
