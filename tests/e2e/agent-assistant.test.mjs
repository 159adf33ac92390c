// Agent runs and the AI assistant in Chromium against kestrion-host on a real project: a suite's
// three tests run by the agent two at a time (run view, the run database polled, a failed test,
// Stop All), and a recorded test's function-reuse offer answered "yes", the vector index's
// suggestions applied and saved.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { codeInput } from "./lib/codeEditor.mjs";
import { returningUser, startWorkbench } from "./lib/workbench.mjs";

// Skips each constants offer (three at most) as it comes, however late, until the recorder closes.
async function skipOffers(page) {
  let skipped = 0;
  await waitFor(
    async () => {
      if ((await page.locator("[data-testid=recorder-dialog]").count()) === 0) return true;
      if (skipped < 3 && (await page.locator("[data-testid=constants-skip]").count()) > 0)
        skipped += await page.click("[data-testid=constants-skip]", { timeout: 2000 }).then(
          () => 1,
          () => 0,
        );
      return false;
    },
    { timeoutMs: 60000, what: "the constants offers skipped and the recorder closed" },
  );
}

const detailed = (action, expected) =>
  `>>summary: ${action}\n\n\n^^detailed_steps\n${action} --> ${expected}\n^^\n\n`;
const RELOADS = "--Reload page-- \n".repeat(5);
const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "test/a.web.tc.vqmx": detailed("Open the shop", "Shop shown"),
  "test/b.web.tc.vqmx": detailed("Open the cart", "Cart shown"),
  "test/c.web.tc.vqmx": detailed("Pay\twith card", "Paid"),
  "test-suite/smoke.suite.vqmx": JSON.stringify({ testType: "web" }, null, 4),
  "page/Login.page.vqmx":
    ">>summary: Login\n\n\n^^login(name:text)\n--Reload page-- \n--Reload page-- \n\n^^\n",
  "test/Checkout.web.tc.vqmx": ">>summary: checkout\n\n" + RELOADS + "\n",
};

const SUGGESTIONS = [
  {
    function_name: "Login > login",
    matching_indices: [1, 2],
    extracted_arguments: { name: "ann" },
    similarity_score: 92,
    steps: "--Reload page--\n--Reload page--",
  },
  {
    function_name: "Login > login",
    matching_indices: [3, 4],
    extracted_arguments: [{ name: "name", value: "x]]y" }],
    similarity_score: 80,
    steps: "--Reload page--\n--Reload page--",
  },
];

const RECORDER = {
  program: "qzp-recorder",
  prefix: ["url=.*"],
  script: [
    { out: '[[QZP Browser Opened]] {"debugPort": 0}' },
    {
      out:
        "[[QZP Event]] " +
        JSON.stringify({
          action: "click",
          target: "button.buy",
          locatorType: "CSS",
          name: "Buy",
          elementType: "button",
          page: "Shop",
          windowId: 2,
        }),
    },
    // Four more clicks: a saved recording of more than three steps brings the reuse offer.
    ...["Cart", "Pay", "Receipt", "Home"].map((name) => ({
      out:
        "[[QZP Event]] " +
        JSON.stringify({
          action: "click",
          target: `button.${name.toLowerCase()}`,
          locatorType: "CSS",
          name,
          elementType: "button",
          page: "Shop",
          windowId: 2,
        }),
    })),
    { out: "[[QZP Video Path]] /tmp/agent-video.webm" },
    { sleep: 600 },
  ],
};
const SCENARIO = {
  rules: [
    RECORDER,
    // Two at once: the first answered ends, the second fails, the third runs until cancelled.
    {
      program: "kestrion-agent",
      prefix: ["run"],
      script: [
        {
          agent: {
            answers: [
              { delay: 3 },
              { delay: 5, error: "Element not found" },
              { delay: 600 },
            ],
          },
        },
      ],
    },
    {
      program: "qzp-vector-db",
      contains: ["search"],
      script: [
        {
          out:
            "[[RESULT]] " +
            JSON.stringify({ status: 0, data: JSON.stringify(SUGGESTIONS) }),
        },
      ],
    },
  ],
};

/** The agent's run database under the test's HOME, in the shape the snapshot reads. */
function writeRunDb(home, sessionId) {
  const file = path.join(home, ".local/share/kestrion/data/kestrion.db");
  mkdirSync(path.dirname(file), { recursive: true });
  const script = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE IF NOT EXISTS BrowserSession (id TEXT PRIMARY KEY, test_session_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS AgentStep (id TEXT PRIMARY KEY, browser_session_id TEXT NOT NULL, step_number INTEGER, type TEXT NOT NULL, thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS AgentStepAction (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, action TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS AgentStepValidation (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, status TEXT, actual_result TEXT, created_at TEXT);
""")
db.execute("INSERT INTO BrowserSession VALUES ('b1', ?)", (sys.argv[2],))
db.execute("INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', '<b>Looking</b> for the cart', NULL, '2026-01-01T10:00:01')")
db.execute("INSERT INTO AgentStep VALUES ('s2', 'b1', 2, 'act', 'Pressing pay', 'Paid', '2026-01-01T10:00:02')")
db.execute("INSERT INTO AgentStepAction (agent_step_id, action, created_at) VALUES ('s1', 'Opened the shop', '2026-01-01T10:00:01')")
db.execute("INSERT INTO AgentStepAction (agent_step_id, action, created_at) VALUES ('s2', 'Clicked Pay', '2026-01-01T10:00:02')")
db.execute("INSERT INTO AgentStepValidation (agent_step_id, status, actual_result, created_at) VALUES ('s2', 'success', 'Paid by card', '2026-01-01T10:00:03')")
db.commit()
`;
  execFileSync("/usr/bin/python3", ["-c", script, file, sessionId]);
}

describe("agent runs and the AI assistant", () => {
  let wb;
  let project;
  let page;
  let appData;

  before(async () => {
    wb = await startWorkbench({ name: "agent-assistant" });
    wb.kit.scenario(SCENARIO);
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1360, height: 880 } });
    await page.goto(wb.server.url);
    await page.waitForFunction(() => !!window.__kestrionTest);
    appData = await page.service("path.appDataDir");
    // A recorded test was saved: its function-reuse offer waits in the project's chat.
    const history = path.join(
      appData,
      ".ai-chat",
      "p-1",
      "ai-chat.history.json",
    );
    mkdirSync(path.dirname(history), { recursive: true });
    writeFileSync(
      history,
      JSON.stringify({
        data: [
          {
            id: 1,
            type: "function_reuse",
            status: "new",
            hasAction: true,
            read: false,
            filePath: path.join(project, "test/Checkout.web.tc.vqmx"),
            timeStamp: new Date().toISOString(),
          },
        ],
      }),
    );
    await wb.signInAndOpen(page, project, {
      userPreference: {
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: true,
          firstTimeRecording: false,
        },
      },
    });
  });

  after(async () => {
    await wb?.stop();
  });

  test("three tests two at a time: run view, run database, a failed test, Stop All", async () => {
    await page.shot("workspace");
    console.log("ERRORS", page.errors);
    await page.click("[data-testid=nav-item-test_profiles]");
    await page.click("[data-testid=explorer-row] >> text=smoke.suite");
    await page.click("[data-testid=ai-tests-list]", { timeout: 30000 });
    const chooser = page.locator("[data-testid=ai-tests-dialog]");
    await chooser.getByText("Select the files to test and automate:").waitFor();
    for (const name of ["a.web.tc.vqmx", "b.web.tc.vqmx", "c.web.tc.vqmx"])
      await chooser.getByText(name).click();
    await page.shot("tests-list");
    await chooser.locator("[data-testid=agent-generate]").click();
    const urlDialog = page.locator("[data-testid=agent-url-dialog]");
    await urlDialog
      .getByText("Enter URL for Tavik AI agent to automate:")
      .waitFor();
    await urlDialog.locator("input").first().fill("shop.test");
    await urlDialog.locator("[data-testid=agent-automate]").click();
    await urlDialog
      .getByText("Url should start with http:// or https://")
      .waitFor();
    await urlDialog.locator("input").first().fill("https://shop.test");
    await urlDialog.getByText("Number of Parallel automations").waitFor();
    await urlDialog.locator(".ms-Dropdown").click();
    await page.getByRole("option", { name: "2", exact: true }).click();
    await page.shot("url-dialog");
    await urlDialog.locator("[data-testid=agent-automate]").click();

    const view = page.locator("[data-testid=agent-run-view]");
    const items = view.locator("[data-testid=agent-test-item]");
    const statuses = async () =>
      (
        await items.evaluateAll((els) =>
          els.map((e) => e.getAttribute("data-status")),
        )
      ).sort();
    await waitFor(
      async () =>
        (await statuses()).join() === "in_progress,in_progress,pending",
      {
        timeoutMs: 30000,
        what: "two tests started, one waiting",
      },
    );
    await view.getByText("Test Steps:").waitFor();
    await view.getByText("Paid", { exact: true }).waitFor();
    await page.shot("run-view-started");
    // The run's view took the picker's place.
    assert.equal(await chooser.count(), 0);
    // The assistant (its panel or its button) stays beneath the dialog.
    const assistantIs = await page.evaluate(() => {
      const sel = "[data-testid=ai-assistant-panel], [data-testid=ai-chat-button]";
      const el = document.querySelector(sel);
      if (!el) return "missing";
      const r = el.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return top?.closest(".ms-Layer") ? "beneath" : top?.closest(sel) ? "on top" : "elsewhere";
    });
    assert.equal(assistantIs, "beneath");

    // The agent's session id is on its command line; the run database is written for it.
    let sessionId;
    await waitFor(
      () => {
        const run = wb.kit
          .fakeLog()
          .find(
            (e) =>
              e.event === "start" &&
              e.name === "kestrion-agent" &&
              e.argv[0] === "run",
          );
        const argv = run?.argv ?? [];
        sessionId = argv.includes("--test-session-id")
          ? argv[argv.indexOf("--test-session-id") + 1]
          : undefined;
        return !!sessionId;
      },
      { what: "the agent started" },
    );
    assert.match(sessionId, /^tavik-ai-\d+-[0-9a-f-]{36}$/);
    await view
      .getByText("No execution logs found yet.")
      .or(view.getByText(/Kestrion DB not found/))
      .first()
      .waitFor();
    writeRunDb(wb.iso.env.HOME, sessionId);
    await view.getByText("Opened the shop").waitFor({ timeout: 15000 });
    await view.getByText("<b>Looking</b> for the cart").waitFor();
    await view.getByText("Final Result: Success").waitFor();
    await view.getByText("Paid by card").first().waitFor();
    assert.equal(
      await view.locator("b").count(),
      0,
      "the agent's thinking is shown as text",
    );

    await waitFor(
      async () => (await statuses()).join() === "completed,failed,in_progress",
      {
        timeoutMs: 30000,
        what: "one ended, one failed, the third started",
      },
    ).catch(async (e) => {
      throw new Error(`${e.message}: ${await statuses()}`);
    });
    // Each test ran in its own browser on its own port.
    const ports = wb.kit
      .fakeLog()
      .filter((e) => e.event === "start" && e.name === "qzp-recorder")
      .map((e) => e.argv.find((a) => a.includes("port=")));
    assert.equal(new Set(ports).size, 3, `ports ${ports}`);
    await view
      .locator("[data-testid=agent-test-item][data-status=failed]")
      .click();
    await view
      .getByText(
        "The test failed to complete execution. Reason: Element not found",
      )
      .waitFor();
    await page.shot("run-view-failed");
    await view
      .locator("[data-testid=agent-test-item][data-status=completed]")
      .click();
    await view.getByText("Automated test case.").waitFor();
    await view.getByText("View Browser Recording").waitFor();
    await view.locator("[data-testid=agent-save]").waitFor();
    await page.shot("run-view-completed");

    await view.locator("[data-testid=agent-stop-all]").click();
    await view.waitFor({ state: "detached" });
    // The picker does not come back once the view closed.
    assert.equal(await chooser.count(), 0);
    await waitFor(
      () =>
        wb.kit
          .fakeLog()
          .some(
            (e) =>
              e.event === "stdin" &&
              e.name === "kestrion-agent" &&
              e.line === "stop",
          ),
      { what: "the agent asked to stop" },
    );
    const history = path.join(
      appData,
      ".ai-chat",
      "p-1",
      "ai-chat.history.json",
    );
    await waitFor(
      () => {
        const run = JSON.parse(readFileSync(history, "utf8")).data.find(
          (m) => m.type === "tavik_ai",
        );
        return run?.status === "cancelled";
      },
      { what: "the run message cancelled" },
    );
    const stored = JSON.parse(readFileSync(history, "utf8")).data.find(
      (m) => m.type === "tavik_ai",
    );
    assert.deepEqual(
      Object.values(stored.data.aiTests)
        .map((t) => t.status)
        .sort(),
      ["cancelled", "completed", "failed"],
    );
    assert.ok(
      readFileSync(history, "utf8").includes('\n    "data": ['),
      "four-space indentation",
    );

    // The chat shows the run; its results open the stored run.
    const panel = page.locator("[data-testid=ai-assistant-panel]");
    await panel
      .getByText(
        "Automation generation cancelled for the following suite file. smoke.suite.vqmx",
      )
      .waitFor();
    await page.shot("chat-agent-run");
    await panel.locator("[data-testid=agent-results]").click();
    const cancelled = Object.values(stored.data.aiTests).find(
      (t) => t.status === "cancelled",
    );
    await view
      .locator("[data-testid=agent-test-item]", {
        hasText: cancelled.file.name,
      })
      .click();
    await view
      .getByText("Test generation has been cancelled by the user.")
      .waitFor();
    await page.shot("run-view-stored");
    assert.equal(await view.locator("[data-testid=agent-stop-all]").count(), 0);
    await view.locator("[data-testid=agent-close]").click();
    assert.deepEqual(page.errors, []);
  });

  test("the assistant's yes: suggestions found, one not applicable, applied and saved", async () => {
    const panel = page.locator("[data-testid=ai-assistant-panel]");
    if (!(await panel.isVisible()))
      await page.click("[data-testid=ai-chat-button]");
    await panel
      .getByText(
        "You have successfully automated for Checkout.web. There could be re-usable functions that I can scan and add. Would you like to proceed?",
      )
      .waitFor();
    await page.shot("chat-offer");
    await panel.getByText("yes", { exact: true }).click();
    await panel
      .getByText("Found 2 reusable functions for test: Checkout.web")
      .waitFor({ timeout: 30000 });
    const copy = readFileSync(
      path.join(appData, ".vectordb", "p-1", "Checkout.web_rec_steps.txt"),
      "utf8",
    );
    assert.equal(
      copy,
      readFileSync(path.join(project, "test/Checkout.web.tc.vqmx"), "utf8"),
    );
    const search = wb.kit
      .fakeRuns()
      .find(
        ([name, argv]) => name === "qzp-vector-db" && argv.includes("search"),
      );
    assert.ok(
      search[1].includes("function") && search[1].includes("web"),
      search[1].join(" "),
    );
    await page.shot("chat-found");

    await panel.getByText("apply", { exact: true }).click();
    const dialog = page.locator("[data-testid=function-reuse-dialog]");
    await dialog
      .getByText("Function Reuse Suggestions : Checkout.web.tc.vqmx")
      .waitFor();
    await dialog.getByText("Similarity: 92%").waitFor();
    await dialog
      .getByText(/Cannot be applied: The value of "name" holds/)
      .waitFor();
    await dialog.getByText("Original Steps").waitFor();
    await dialog.getByText("Preview Function").first().click();
    await dialog.getByText("Preview with Login > login applied").waitFor();
    await page.shot("reuse-dialog");
    await dialog.locator("[data-testid=reuse-apply-all]").click();
    await dialog.waitFor({ state: "detached" });
    const file = path.join(project, "test/Checkout.web.tc.vqmx");
    await waitFor(
      () => readFileSync(file, "utf8").includes("__Login > login__ [[ann]]"),
      { what: "the call saved" },
    );
    assert.equal(
      readFileSync(file, "utf8")
        .split("\n")
        .filter((l) => l.startsWith("--Reload page--")).length,
      3,
      "two steps became one call, the rest kept",
    );
    await panel
      .getByText(
        "Found 2 reusable functions for test: Checkout.web and it was used in the test.",
      )
      .waitFor();
    await page.shot("chat-used");
    assert.deepEqual(page.errors, []);
  });

  test("a finished agent test saved from the chat's results: its steps written, the offer, an index error", async () => {
    const panel = page.locator("[data-testid=ai-assistant-panel]");
    if (!(await panel.isVisible())) await page.click("[data-testid=ai-chat-button]");
    const history = path.join(appData, ".ai-chat", "p-1", "ai-chat.history.json");
    const run = JSON.parse(readFileSync(history, "utf8")).data.find((m) => m.type === "tavik_ai");
    const done = Object.values(run.data.aiTests).find((t) => t.status === "completed");
    await panel.locator("[data-testid=agent-results]").click();
    const view = page.locator("[data-testid=agent-run-view]");
    await view.locator("[data-testid=agent-test-item]", { hasText: done.file.name }).click();
    await view.getByText("Automated test case.").waitFor();
    await view.locator("[data-testid=agent-save]").click();
    await page.waitForSelector("[data-testid=recorder-review]", { timeout: 30000 });
    await page.shot("agent-save-review");
    const assistant = "[data-testid=ai-assistant-panel], [data-testid=ai-chat-button]";
    assert.equal(await page.locator(assistant).count(), 0, "no assistant while the recorder is open");
    await page.click("[data-testid=recorder-save]");
    // The literals are offered as constants first: skip each offer.
    await page.click("[data-testid=environment-dialog] >> text=Skip", { timeout: 30000 });
    await skipOffers(page);
    const saved = readFileSync(done.file.path, "utf8");
    for (const name of ["Buy", "Cart", "Receipt", "Home"]) assert.match(saved, new RegExp(`Shop > ${name}`), saved);
    assert.match(saved, /\^\^detailed_steps\n.+ --> .+\n\^\^/, "the detailed steps kept");

    // The saved recording brings the reuse offer for that test; the index answers an error.
    const base = done.file.name.replace(/\.tc\.vqmx$/, "");
    const offer = panel.locator("[data-testid=ai-chat-message]", {
      hasText: `You have successfully automated for ${base}.`,
    });
    await offer.waitFor({ timeout: 30000 });
    await page.shot("agent-save-offer");
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-vector-db",
          contains: ["search"],
          script: [{ out: "[[RESULT]] " + JSON.stringify({ status: -1, message: "The function index is empty" }) }],
        },
      ],
    });
    await offer.getByText("yes", { exact: true }).click();
    await panel
      .getByText(`Function Suggestions Error for ${base} : The function index is empty`)
      .waitFor({ timeout: 30000 });
    await page.shot("agent-save-index-error");

    // Saved again: a fresh offer in its place; an analysis stopped keeps none of its late result.
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-vector-db",
          contains: ["search"],
          script: [{ sleep: 3 }, { out: "[[RESULT]] " + JSON.stringify({ status: 0, data: JSON.stringify(SUGGESTIONS) }) }],
        },
      ],
    });
    await panel.locator("[data-testid=agent-results]").click();
    await view.locator("[data-testid=agent-test-item]", { hasText: done.file.name }).click();
    await view.locator("[data-testid=agent-save]").click();
    await page.waitForSelector("[data-testid=recorder-review]", { timeout: 30000 });
    await page.click("[data-testid=recorder-save]");
    await page.click("[data-testid=environment-dialog] >> text=Skip", { timeout: 30000 });
    await skipOffers(page);
    if (!(await panel.isVisible())) await page.click("[data-testid=ai-chat-button]");
    await offer.waitFor({ timeout: 30000 });
    assert.equal(await panel.getByText(/Function Suggestions Error for/).count(), 0, "the offer took the error's place");
    const searches = () => wb.kit.fakeLog().filter((e) => e.name === "qzp-vector-db" && e.argv.includes("search"));
    const before = searches().filter((e) => e.event === "exit").length;
    await offer.getByText("yes", { exact: true }).click();
    await panel.getByText(`Analysing script for ${base}`).waitFor({ timeout: 30000 });
    await panel.getByText("This may take few minutes.").waitFor();
    await page.shot("agent-save-analysing");
    await panel.getByText("Stop Analysing").click();
    await panel.getByText(`Analysing stopped for script ${base}`).waitFor();
    await waitFor(() => searches().filter((e) => e.event === "exit").length > before, {
      timeoutMs: 30000,
      what: "the search to end",
    });
    await page.waitForTimeout(500);
    assert.equal(await panel.getByText(`Analysing stopped for script ${base}`).count(), 1);
    assert.equal(await panel.getByText(`Found 2 reusable functions for test: ${base}`).count(), 0);
    assert.deepEqual(page.errors, []);
  });
});

describe("an agent project's start panel", () => {
  let wb;
  let project;
  let page;

  before(async () => {
    wb = await startWorkbench({
      name: "agent-start",
      projects: [
        {
          name: "Checkout Flow",
          project_uniq_id: "p-1",
          automation_types: { web: true },
          setup_complete: true,
          mode: "agent",
        },
      ],
    });
    wb.kit.scenario(SCENARIO);
    project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "test/.keep": "",
    });
    page = await wb.openPage({ viewport: { width: 1360, height: 880 } });
    await wb.signInAndOpen(page, project, { userPreference: returningUser });
  });

  after(async () => {
    await wb?.stop();
  });

  test("Save And Execute writes the test with its steps and runs it with the agent", async () => {
    const panel = page.locator("[data-testid=new-file-panel]");
    await panel.getByText("Execute Test").waitFor({ timeout: 30000 });
    await panel.locator("input[placeholder='test name']").fill("Pay");
    await panel.locator("input[placeholder='https://www.example.com']").fill("https://shop.test");
    await page.fill(codeInput("[data-testid=new-file-panel]"), "Open the cart\nPay by card");
    await panel.getByText("Save And Execute").click();
    const file = path.join(project, "test/Pay.web.tc.vqmx");
    await waitFor(
      () => {
        try {
          return readFileSync(file, "utf8").includes("Pay by card");
        } catch {
          return false;
        }
      },
      { timeoutMs: 30000, what: "the new test" },
    );
    assert.match(readFileSync(file, "utf8"), /Navigate to https:\/\/shop\.test[\s\S]*Open the cart[\s\S]*Pay by card/);
    const view = page.locator("[data-testid=agent-run-view]");
    await view.locator("[data-testid=agent-test-item]").first().waitFor({ timeout: 30000 });
    await waitFor(
      () =>
        wb.kit
          .fakeLog()
          .some((e) => e.event === "start" && e.name === "kestrion-agent" && e.argv[0] === "run"),
      { timeoutMs: 30000, what: "the agent started" },
    );
    await view.getByText("Test Steps:").waitFor({ timeout: 30000 });
    await page.shot("agent-start-panel-run");
    assert.equal(
      await page.locator("[data-testid=ai-assistant-panel], [data-testid=ai-chat-button]").count(),
      0,
      "an agent project has no assistant",
    );
    await view.locator("[data-testid=agent-stop]").click();
    await waitFor(
      async () => (await view.locator("[data-testid=agent-test-item]").first().getAttribute("data-status")) !== "in_progress",
      { timeoutMs: 30000, what: "the test stopped" },
    );
    await view.locator("[data-testid=agent-close]").click();
    await view.waitFor({ state: "detached" });
    assert.deepEqual(page.errors, []);
  });
});
