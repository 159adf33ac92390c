// Issue reports, the debug log and telemetry in Chromium against kestrion-host: menu events reach the
// page, reports reach the fake tracker, a shared debug log decrypts, events reach the tracking fake.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench } from "./lib/workbench.mjs";

const PASSPHRASE = "0a1b2c3d4e5f";
const TRACKER_CREDENTIAL = Buffer.from("bot@kestrion.test:tracker-token").toString("base64");
const WRITE_KEY = "Wk0123456789abcdefABCDEF01234567";

function decrypt(lines) {
  const run = spawnSync(
    "/usr/bin/python3",
    [path.join(repoRoot, "tests/interop/openssl_enc.py"), "decrypt", PASSPHRASE],
    { input: JSON.stringify(lines), encoding: "utf-8" },
  );
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const service = (page, name, args = {}) =>
  page.evaluate(([n, a]) => window.__kestrionTest.invokeService(n, a), [name, args]);
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__kestrionTest.emit(e, p), [event, payload]);

describe("issue reports, debug log and telemetry", () => {
  let wb;
  let tracker;
  let sink;

  before(async () => {
    [tracker, sink] = await Promise.all([startFake("jira.py"), startFake("telemetry.py")]);
    wb = await startWorkbench({
      name: "reports",
      settings: { jiraSite: tracker.base + "/", jiraCredential: TRACKER_CREDENTIAL, debugLogPassphrase: PASSPHRASE },
    });
  });

  after(async () => {
    await wb?.stop();
    await Promise.all([tracker, sink].map((f) => stopGroup(f?.child)));
  });

  async function openPage(name, extraConfig = {}) {
    const config = { debugLogPassphrase: PASSPHRASE, jiraAssigneeAccountId: "acc-assignee-1", ...extraConfig };
    const page = await wb.openPage({ config, viewport: { width: 1100, height: 760 }, shotPrefix: name });
    await page.goto(wb.server.url);
    await page.waitForSelector("[data-testid=sign-in]");
    return page;
  }

  async function typeSteps(page, text) {
    await page.click("[data-testid=report-issue] .kit-rich-text");
    await page.keyboard.type(text);
  }

  test("Report Issue: the e-mail rule, then the issue reaches the tracker with the typed steps", async () => {
    await tracker.control("/__reset", {});
    const page = await openPage("report");
    const payload = JSON.stringify({ os: "Linux", version: "12", arch: "x86_64" }, null, 2);
    await emit(page, "report_issue", payload);
    await page.waitForSelector("[data-testid=report-issue] >> text=Report Issue");
    for (const label of ["Issue type:", "Title:", "Email:", "Steps to reproduce:", "Include my system information"])
      await page.waitForSelector(`[data-testid=report-issue] >> text=${label}`);
    await page.fill("input[placeholder='Please enter a title']", "Run button does nothing");
    await page.fill("input[placeholder='Please enter your email']", "ann@shop");
    await typeSteps(page, "Open a test case\nPress **Run** ");
    assert.equal(
      await page.isDisabled("[data-testid=report-submit]"),
      true,
      "an address without a dot after the @ keeps the button disabled",
    );
    await page.fill("input[placeholder='Please enter your email']", "ann@shop.test");
    await page.click("text=Include my system information");
    await page.waitForSelector("text=Your OS name and version will be shared with Kestrion support for debugging.");
    await page.shot("dialog");
    await page.click("[data-testid=report-submit]");
    await page.waitForSelector("[data-testid=report-success] >> text=Thank you for reporting the issue.", {
      timeout: 20000,
    });
    await page.shot("success");

    const requests = await tracker.control("/__log");
    assert.deepEqual(
      requests.map((r) => `${r.method} ${r.path}`),
      ["POST /rest/api/3/issue"],
    );
    assert.equal(requests[0].headers.authorization, "Basic " + TRACKER_CREDENTIAL);
    const { fields } = JSON.parse(requests[0].body);
    assert.equal(fields.summary, "[Bug Report] Run button does nothing");
    assert.deepEqual(fields.labels, ["Bug_Report", "From_Automation_Tool"]);
    assert.deepEqual(fields.assignee, { id: "acc-assignee-1" });
    const text = fields.description.content[0].content[0].text;
    assert.ok(text.includes("Open a test case\nPress Run"), text);
    assert.ok(text.includes(payload), "the included system information");
    assert.ok(text.includes('"email": "ann@shop.test"'), text);
    assert.ok(text.includes("Logs Attachment: N/A"), text);
    assert.deepEqual(page.errors, []);
  });

  test("debug mode on, lines appended, Share Debug Logs files an issue whose attachment decrypts", async () => {
    await tracker.control("/__reset", {});
    const page = await openPage("debug");
    const dataDir = await service(page, "path.appDataDir");
    const logFile = path.join(dataDir, ".debug-logs");
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(logFile, "stale line from an earlier session\n");

    await emit(page, "enable_debug_mode", null);
    await page.waitForSelector("[data-testid=debug-mode] >> text=Debug Mode enabled!");
    await page.waitForSelector("text=Perform the actions that are not working.");
    await page.shot("enabled");
    await page.click("[data-testid=debug-mode-ok]");
    await waitFor(async () => !(await service(page, "fs.exists", { path: logFile })), {
      what: "the old log to be cleared",
    });

    await page.evaluate(() =>
      Promise.all([
        window.__kestrionTest.appendDebugLog(["[qzp] run started", "", "GET /api Authorization: Bearer s3cr3t-token"]),
        window.__kestrionTest.appendDebugLog(["[qzp] --token=abc.def step 1 passed"]),
      ]),
    );
    const raw = await service(page, "fs.readTextFile", { path: logFile });
    assert.ok(!raw.includes("s3cr3t") && !raw.includes("run started"), "nothing in clear");
    const lines = raw.split("\n").slice(0, -1);
    assert.equal(lines[1], "", "a blank text is an empty line");
    assert.deepEqual(decrypt(lines.filter((l) => l !== "")), [
      "[qzp] run started",
      "GET /api Authorization: [redacted]",
      "[qzp] --token=[redacted] step 1 passed",
    ]);

    const payload = JSON.stringify({ os: "Linux", appVersion: "1.4.33" }, null, 2);
    await emit(page, "share_debug_logs", payload);
    await page.waitForSelector("[data-testid=report-issue] >> text=Share Debug Logs");
    assert.equal(await page.locator("text=Issue type:").count(), 0);
    await page.fill("input[placeholder='Please enter your email']", "ann@shop.test");
    await typeSteps(page, "The run hangs");
    await page.shot("share");
    await page.click("[data-testid=report-submit]");
    await page.waitForSelector("[data-testid=report-success]", { timeout: 20000 });

    const requests = await tracker.control("/__log");
    assert.deepEqual(
      requests.map((r) => `${r.method} ${r.path}`),
      ["POST /rest/api/3/issue", "POST /rest/api/3/issue/10001/attachments"],
    );
    const { fields } = JSON.parse(requests[0].body);
    assert.equal(fields.summary, "[DEBUG_LOGS] NO_TITLE");
    assert.match(
      fields.description.content[0].content[0].text,
      /Logs Attachment: .*\/\.target\/debug_logs\/\d+\.log\n/,
    );
    const [part] = requests[1].parts;
    assert.equal(part.filename, "debug_logs.txt");
    const [report] = decrypt([part.data.trim()]);
    for (const piece of [
      "SYSTEM INFO",
      payload,
      "FOLDER INFO",
      "LOGS",
      "[qzp] run started\n\nGET /api Authorization: [redacted]\n[qzp] --token=[redacted] step 1 passed",
    ])
      assert.ok(report.includes(piece), piece);
    assert.ok(!report.includes("s3cr3t"));

    await page.click("[data-testid=report-issue] button[aria-label=Close]");
    await page.waitForSelector("[data-testid=report-issue]", { state: "detached" });

    // The issue is created but the attachment is refused.
    await tracker.control("/__script", { "POST /rest/api/3/issue/*": { status: 500, body: "{}" } });
    await emit(page, "share_debug_logs", payload);
    await page.waitForSelector("[data-testid=report-issue] >> text=Share Debug Logs");
    await page.fill("input[placeholder='Please enter your email']", "ann@shop.test");
    await typeSteps(page, "Again");
    await page.click("[data-testid=report-submit]");
    await page.waitForSelector(
      "[data-testid=report-error] >> text=Issue reported but failed to upload log! Please reach out to support@kestrion.dev",
      { timeout: 20000 },
    );
    await page.shot("upload-failed");
    assert.deepEqual(page.errors, []);
  });

  test("events reach the tracking fake with the added properties; crashes reach the envelope endpoint", async () => {
    const port = new URL(sink.base).port;
    const page = await openPage("telemetry", {
      analyticsWriteKey: WRITE_KEY,
      analyticsUrl: sink.base,
      crashReportDsn: `http://0123456789abcdef0123456789abcdef@127.0.0.1:${port}/42`,
    });
    await page.click("text=Log In");
    await page.waitForSelector("[data-testid=welcome]", { timeout: 20000 });
    await waitFor(
      async () => {
        await page.evaluate(() =>
          window.__kestrionTest.analytics.trackEvent("run_test_clicked", { testType: "web", browser: "Chromium" }),
        );
        return (await sink.control("/__log")).some(
          (r) => r.path.startsWith("/v1/t") && r.body.includes("run_test_clicked"),
        );
      },
      { what: "the event to reach the tracking fake", timeoutMs: 20000 },
    );
    const track = (await sink.control("/__log")).find(
      (r) => r.path.startsWith("/v1/t") && r.body.includes("run_test_clicked"),
    );
    const body = JSON.parse(track.body);
    const appVersion = await service(page, "app.getVersion");
    assert.equal(body.event, "run_test_clicked");
    assert.equal(body.writeKey, WRITE_KEY);
    for (const [k, v] of Object.entries({
      testType: "web",
      browser: "Chromium",
      source: "ide",
      ide_version: appVersion,
      os: await service(page, "os.type"),
      os_version: await service(page, "os.version"),
    }))
      assert.equal(body.properties[k], v, k);
    assert.ok(body.properties.userId && body.properties.email, "the signed-in user");

    await page.evaluate(() =>
      setTimeout(() => {
        throw new Error("telemetry check crash");
      }),
    );
    await waitFor(
      async () =>
        (await sink.control("/__log")).some(
          (r) => r.path.startsWith("/api/42/envelope") && r.body.includes("telemetry check crash"),
        ),
      { what: "the crash envelope", timeoutMs: 20000 },
    );
    const envelope = (await sink.control("/__log")).find(
      (r) => r.path.startsWith("/api/42/envelope") && r.body.includes("telemetry check crash"),
    );
    assert.ok(envelope.body.includes(`"release":"Kestrion-@${appVersion}"`), "the release");
    const requests = (await sink.control("/__log")).map((r) => r.headers.origin);
    assert.ok(
      requests.every((o) => o === new URL(wb.server.url).origin),
      "only the page posts",
    );
    await page.shot("welcome");
  });
});
