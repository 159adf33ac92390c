// Runs in Debian's Chromium against kestrion-host: a web test opened from the explorer is run
// with RUN; the fake runner (the companion kit's qzp) prints a suite with nested steps, a retry,
// locator and autoheal lines and link markers to files it wrote. Also: Stop on a long run, a
// breakpoint and Resume, and 100,000 lines (figures printed, never asserted).
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { deflateSync } from "node:zlib";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { DEFAULT_PROJECTS, clickRow, openNav, startWorkbench } from "./lib/workbench.mjs";

/** A solid-colour PNG of w×h pixels, base64. */
function png(w, h, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const x of buf) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.from(Array.from({ length: w }, () => [r, g, b]).flat()),
  ]);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]).toString("base64");
}

const out = (text) => ({ out: text });
const RUN_RULE = (script) => ({
  rules: [{ program: "qzp", contains: ["run"], script }],
});

function suiteScript() {
  const T1 = "login.web > Valid user logs in";
  const T2 = "login.web > Locked user sees an error";
  const shot = JSON.stringify({
    screenshotPath: "{cwd}/shots/login.png",
    label: "after login",
  });
  const heal = JSON.stringify({
    element: "Login > user name",
    testLabel: T1,
    screenshotPath: "{cwd}/shots/heal.png",
    attrs: { id: "user" },
  });
  return [
    { write: "shots/login.png", base64: png(320, 180, [40, 140, 220]) },
    { write: "shots/heal.png", base64: png(120, 40, [230, 160, 40]) },
    {
      write: "report/index.html",
      text: "<html><body><h1>Run report</h1><script>document.title='ran'</script></body></html>",
    },
    out("[[10:00:00]] [TOTAL-TESTS] 2"),
    out(`[[10:00:00.000]] ${T1}::[START]`),
    out(`[[10:00:00.100]] ${T1}::Open page {{Login}}::[BEGIN]`),
    out(`[[10:00:00.200]] ${T1}::Open page {{Login}}::Wait for load::[BEGIN]`),
    out(`[[10:00:01.450]] ${T1}::Open page {{Login}}::Wait for load::[END]`),
    out(`[[10:00:01.500]] ${T1}::Open page {{Login}}::[END]`),
    out(
      `[[10:00:01.600]] ${T1}::\u001b[33mType user\u001b[0m into {{Login > user name}}::[BEGIN]`,
    ),
    { sleep: 1.5 },
    out(
      `[[10:00:02.000]] ${T1}::[autoheal-locator-used] ${JSON.stringify({ element: "Login > user name" })}`,
    ),
    out(`[AUTOHEAL_DATA] ${heal}::`),
    out(
      `[[10:00:02.100]] ${T1}::\u001b[33mType user\u001b[0m into {{Login > user name}}::[END]`,
    ),
    out(`[[10:00:02.200]] [screenshot] ${shot}`),
    out(`[[10:00:02.300]] ${T1}::[PASS]`),
    out(`[[10:00:03.000]] ${T2}::[START]`),
    out(`[[10:00:03.100]] ${T2}::[WARN] slow page load`),
    out(`[[10:00:04.000]] ${T2}::[FAIL]`),
    out(`[[10:00:04.100]] ${T2} [RETRY-1]::[START]`),
    out(`[[10:00:05.000]] ${T2} [RETRY-1]::[PASS]`),
    out("[[10:00:05.100]] [html-report] {cwd}/report/index.html"),
    out(
      `[[10:00:05.200]] [external-link] ${JSON.stringify({ message: "Open run dashboard", url: "http://127.0.0.1:9/runs/1" })}`,
    ),
    { err: "[[10:00:05.300]] [ERROR] a line on standard error" },
    { exit: 0 },
  ];
}

// The system opener is the fake browser, which logs what it was given.
const OPENER_LOG = path.join(os.tmpdir(), `runs-opener-${process.pid}.log`);
const opened = () =>
  existsSync(OPENER_LOG)
    ? readFileSync(OPENER_LOG, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l).url)
    : [];

/** Every link kind, to files the fake wrote beside it. */
function linksScript() {
  const compare = JSON.stringify({
    expected: "{cwd}/cmp/expected.png",
    actual: "{cwd}/cmp/actual.png",
    diff: "{cwd}/cmp/diff.png",
    caller: "login.web.tc.vqmx",
    imageName: "Home page@1.png",
  });
  return [
    { write: "cmp/expected.png", base64: png(60, 40, [20, 180, 60]) },
    { write: "cmp/actual.png", base64: png(60, 40, [200, 40, 40]) },
    { write: "cmp/diff.png", base64: png(60, 40, [240, 240, 0]) },
    {
      write: "a11y/report.html",
      text: "<html><body><h1>Accessibility</h1></body></html>",
    },
    { write: "video/run.webm", text: "not really a video" },
    { write: "fix/locator-fix.json", text: "{}" },
    out("[[10:00:00]] [TOTAL-TESTS] 1"),
    out("[[10:00:00]] login.web > Looks right::[START]"),
    out(`[[10:00:01]] [visual-comparison-failure] ${compare}`),
    out(
      `[[10:00:01]] [a11y-report] ${JSON.stringify({ reportPath: "{cwd}/a11y/report.html", index: 2 })}`,
    ),
    out(
      `[[10:00:01]] [video] ${JSON.stringify({ videoPath: "{cwd}/video/run.webm", label: "checkout" })}`,
    ),
    out("[locator-fix] {cwd}/fix/locator-fix.json"),
    out(
      "[[10:00:01]] [Compilation Error] Unknown step in {arg:1}/test/login.web.tc.vqmx",
    ),
    out(
      `[[10:00:01]] [external-link] ${JSON.stringify({ message: "A local file", url: "file:///etc/passwd" })}`,
    ),
    out("[[10:00:02]] login.web > Looks right::[FAIL]"),
  ];
}

describe("runs: RUN from a test case, the run panel, stop, breakpoints, long output", () => {
  let wb;
  let page;
  let project;

  const title = () => page.locator("[data-testid=run-panel-title]").innerText();
  const waitTitle = async (re, timeoutMs = 60000) =>
    waitFor(async () => re.test(await title()), {
      timeoutMs,
      what: `run panel title ${re}`,
    });
  const backToTest = async () => {
    await openNav(page, "test_case");
    await clickRow(page, "login.web.tc");
    await page.waitForSelector(
      "[data-testid=test-case-header] [data-testid=run-button]",
      { timeout: 30000 },
    );
  };
  const deps = async () =>
    path.join(await page.service("path.appDataDir"), ".dependencies");
  const runStarts = () =>
    wb.kit
      .fakeLog()
      .filter(
        (e) =>
          e.event === "start" && e.name === "qzp" && e.argv.includes("run"),
      );

  before(async () => {
    wb = await startWorkbench({
      name: "runs",
      hostEnv: { FAKE_BROWSER_LOG: OPENER_LOG },
    });
    project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "test/login.web.tc.vqmx": ">>summary: Login\n\n--Open page-- {{Login}}\n",
      "test-suite/smoke.suite.vqmx": JSON.stringify(
        { testType: "web" },
        null,
        4,
      ),
      "page/Login.page.vqmx":
        ">>summary: Login\n\n==user name;CSS;#user;Input;[];[];[];;==\n\n\n^^signIn()\n\t--Click on-- {{user name}} \n\n^^\n",
    });
    page = await wb.openPage({ viewport: { width: 1280, height: 800 } });
    await wb.signInAndOpen(page, project, {
      userPreference: {
        theme: "dark",
        behaviourTracking: {
          firstTime: false,
          runTooltipShown: true,
          firstTimeRecording: false,
        },
      },
    });
    await page.waitForSelector("[data-testid=run-panel]", { timeout: 30000 });
    await page.click("[data-testid=explorer-row] >> text=login.web.tc");
    await page.waitForSelector("[data-testid=run-button]", { timeout: 30000 });
  });

  after(async () => {
    await wb?.stop();
  });

  test("a run shows its tree, counters, durations and ends; the runner got the test and a profile", async () => {
    assert.match(await title(), /No test execution history available\./);
    wb.kit.scenario(RUN_RULE(suiteScript()));
    await page.click("[data-testid=run-button]");
    await waitTitle(/^Running tests \(0\/2\)/);
    await page.waitForSelector("[data-testid=run-node] >> text=Wait for load");
    assert.equal(
      await page.locator("[data-testid=run-button]").isDisabled(),
      true,
      "RUN waits for the run",
    );
    await page.shot("running");
    await waitTitle(/^Total tests run: 2 \(2 passed, 0 failed\)/);
    await page.waitForSelector(
      "[data-testid=run-node] >> text=Autoheal data added successfully!",
    );
    await page.waitForSelector(
      "[data-testid=locator-warning] >> text=Auto-healed locator used for 1 elements",
    );
    const durations = await page
      .locator("[data-testid=run-node-duration]")
      .allInnerTexts();
    assert.ok(durations.includes("1.25s"), `durations: ${durations}`);
    assert.equal(
      await page.locator("[data-testid=run-mark]").getAttribute("data-mark"),
      "passed",
    );
    const stderr = page.locator("[data-testid=run-node]", {
      hasText: "a line on standard error",
    });
    assert.equal(await stderr.count(), 1);
    await page.shot("finished");

    const [start] = runStarts();
    const argv = start.argv;
    const at = (flag) => argv[argv.indexOf(flag) + 1];
    assert.equal(at("--source"), project);
    assert.equal(at("--test"), path.join(project, "test/login.web.tc.vqmx"));
    assert.match(
      at("--run-profile"),
      /run-profile\/p-1\/temp-web\.profile\.vqmx$/,
    );
    assert.equal(argv[argv.indexOf("--token-path") + 2], "run");
    assert.ok(
      existsSync(at("--run-profile")),
      "the temporary profile was written",
    );
  });

  test("autoheal data lands in the page's snapshot store with its screenshot", async () => {
    const store = path.join(project, "page/ke__autoheal/Login/ke__snaps.json");
    await waitFor(() => existsSync(store), { what: "snapshot store" });
    const data = JSON.parse(readFileSync(store, "utf8"));
    assert.deepEqual(
      data["user name"].map((e) => [e.testLabel, e.snapshot, e.label]),
      [["login.web > Valid user logs in", "heal.png", "Login > user name"]],
    );
    assert.ok(
      existsSync(path.join(project, "page/ke__autoheal/Login/heal.png")),
    );
  });

  test("link lines open the image viewer and the sandboxed report; web links stay links", async () => {
    await page.click(
      "[data-testid=run-link] >> text=View Screenshot - after login",
    );
    await page.waitForSelector(
      "[data-testid=run-viewer][data-action=image] [data-testid=viewer-image]",
    );
    await waitFor(
      () =>
        page
          .locator("[data-testid=viewer-image]")
          .evaluate((img) => img.naturalWidth === 320),
      {
        what: "the screenshot loaded",
      },
    );
    await page.shot("viewer-image");
    await page.click("[data-testid=viewer-close]");
    const links = await page.locator("[data-testid=run-link]").allInnerTexts();
    assert.ok(links.includes("Show HTML report."), `links: ${links}`);
    assert.ok(links.includes("Open run dashboard"), `links: ${links}`);
    // The report's folder and the web address go to the system opener.
    await page.click("[data-testid=run-link] >> text=Show HTML report.");
    await page.click("[data-testid=run-link] >> text=Open run dashboard");
    await waitFor(() => opened().includes("http://127.0.0.1:9/runs/1"), {
      what: "the dashboard opened",
    });
    const reportDir = opened().find((u) => u.endsWith("/report"));
    assert.ok(
      reportDir && existsSync(path.join(reportDir, "index.html")),
      `opened: ${opened()}`,
    );
  });

  test("each link kind: visual comparison with accept, accessibility report, video, locator fix, compilation error", async () => {
    wb.kit.scenario(RUN_RULE(linksScript()));
    await page.click("[data-testid=run-button]");
    await waitTitle(/^Total tests run: 1 \(0 passed, 1 failed\)/);
    assert.equal(
      await page.locator("[data-testid=run-mark]").getAttribute("data-mark"),
      "failed",
    );
    const links = await page
      .locator("[data-testid=run-link]")
      .allTextContents();
    assert.deepEqual(links, [
      "View visual compare snapshots.",
      "View accessibility report  - accessibility-report-2",
      "View Video Recording - checkout",
      "Show locator fix file.",
    ]);
    // A non-web address stays plain text.
    await page.waitForSelector(
      "[data-testid=run-node] >> text=file:///etc/passwd",
    );
    const compile = await page
      .locator("[data-testid=compile-error-link]")
      .innerText();
    assert.equal(compile, path.join(project, "test/login.web.tc.vqmx"));
    await page.waitForSelector(
      "[data-testid=run-node] >> text=Compilation error!! Unknown step in",
    );

    await page.click(
      "[data-testid=run-link] >> text=View visual compare snapshots.",
    );
    await page.waitForSelector(
      "[data-testid=run-viewer][data-action=visualCompare] >> text=Expected snapshot",
    );
    await page.shot("viewer-visual-compare");
    await page.click("[data-testid=accept-base-image]");
    await page.waitForSelector(
      "[data-testid=visual-compare] >> text=Base image updated successfully.",
    );
    await page.waitForSelector(
      "[data-testid=visual-compare] >> text=New Base Image",
    );
    const base = path.join(project, "test/snapshots/login.web/Homepage1.png");
    await waitFor(() => existsSync(base), { what: "the accepted base image" });
    assert.deepEqual(
      readFileSync(base),
      readFileSync(path.join(await deps(), "cmp/actual.png")),
    );
    await page.click("[data-testid=viewer-close]");

    await page.click(
      "[data-testid=run-link] >> text=View accessibility report",
    );
    const frame = page.locator(
      "[data-testid=run-viewer][data-action=html] [data-testid=viewer-html]",
    );
    await frame.waitFor();
    assert.equal(await frame.getAttribute("sandbox"), "");
    await page.shot("viewer-accessibility");
    await page.click("[data-testid=viewer-close]");

    await page.click(
      "[data-testid=run-link] >> text=View Video Recording - checkout",
    );
    await page.waitForSelector(
      "[data-testid=run-viewer][data-action=video] [data-testid=viewer-video]",
    );
    await page.click("[data-testid=run-viewer] >> text=Open Video");
    await waitFor(() => opened().some((u) => u.endsWith("/video/run.webm")), {
      what: "the video opened",
    });
    await page.click("[data-testid=viewer-close]");

    await page.click("[data-testid=run-link] >> text=Show locator fix file.");
    await waitFor(() => opened().some((u) => u.endsWith("/fix")), {
      what: "the locator fix folder opened",
    });
  });

  test("RUN from a suite gives the runner the suite", async () => {
    wb.kit.scenario(RUN_RULE([out("[[10:00:00]] [TOTAL-TESTS] 0")]));
    await openNav(page, "test_profiles");
    await clickRow(page, "smoke.suite");
    await page.waitForSelector(
      "[data-testid=suite-editor] [data-testid=run-button]",
      { timeout: 30000 },
    );
    const before = runStarts().length;
    await page.click("[data-testid=suite-editor] [data-testid=run-button]");
    await waitFor(() => runStarts().length > before, { what: "the suite run" });
    const argv = runStarts().at(-1).argv;
    assert.equal(
      argv[argv.indexOf("--suite") + 1],
      path.join(project, "test-suite/smoke.suite.vqmx"),
    );
    assert.equal(argv.includes("--test"), false);
    await waitFor(
      async () =>
        !(await page
          .locator("[data-testid=suite-editor] [data-testid=run-button]")
          .isDisabled()),
      {
        what: "the suite run ended",
      },
    );
    await backToTest();
  });

  test("Stop ends a long run: the runner's tree is killed and the run shows it", async () => {
    wb.kit.scenario(
      RUN_RULE([
        out("[[10:00:00]] login.web > Waits forever::[START]"),
        { sleep: 300 },
      ]),
    );
    const before = runStarts().length;
    await page.click("[data-testid=run-button]");
    await page.waitForSelector(
      "[data-testid=run-node] >> text=login.web > Waits forever",
    );
    await waitFor(() => runStarts().length > before, {
      what: "the long run started",
    });
    const pid = runStarts().at(-1).pid;
    await page.click("[data-testid=run-stop]");
    await page.waitForSelector(
      "[data-testid=run-node][data-status='[ERROR]'] >> text=Terminated by user!",
    );
    await waitFor(
      () => {
        try {
          process.kill(pid, 0);
          return false;
        } catch {
          return true;
        }
      },
      { timeoutMs: 30000, what: "the runner process is gone" },
    );
    assert.equal(
      await page.locator("[data-testid=run-button]").isDisabled(),
      false,
    );
    await page.shot("stopped");
  });

  test("a breakpoint pauses the run until Resume deletes its file", async () => {
    const pageFile = path.join(project, "page/Login.page.vqmx");
    wb.kit.scenario(
      RUN_RULE([
        out("[[10:00:00]] [TOTAL-TESTS] 1"),
        out("[[10:00:00]] login.web > Pauses::[START]"),
        {
          write: "bp/bp-1.json",
          text: JSON.stringify({
            filePath: pageFile,
            fnKey: "signIn",
            index: 1,
          }),
        },
        out("[[10:00:01]] [WAIT_FOR_BREAKPOINT] {cwd}/bp/bp-1.json"),
        { wait_gone: "bp/bp-1.json", timeout: 120 },
        out("[[10:00:02]] login.web > Pauses::[PASS]"),
      ]),
    );
    await page.click("[data-testid=run-button]");
    await waitTitle(/^Execution paused at breakpoint\./);
    await page.waitForSelector("[data-testid=breakpoint-bar]");
    await page.shot("breakpoint");
    // A breakpoint in a page function opens the page on its functions.
    await page.click("[data-testid=breakpoint-open-file]");
    await page.waitForSelector("[data-testid=page-functions] >> text=signIn", {
      timeout: 30000,
    });
    assert.ok(
      existsSync(path.join(await deps(), "bp/bp-1.json")),
      "paused until Resume",
    );
    await page.click("[data-testid=breakpoint-resume]");
    await waitTitle(/^Total tests run: 1 \(1 passed, 0 failed\)/);
    await backToTest();
  });

  test("an agent run: its score, one silent report server, and the detailed analysis link", async () => {
    const agentProject = wb.project("agentshop", {
      "qzp.json": JSON.stringify({
        id: "p-2",
        name: "Agent Shop",
        mode: "agent",
      }),
      "test/buy.web.tc.vqmx":
        ">>summary: Buy\n\n^^detailed_steps\nOpen the shop --> The shop shows\nBuy a hat\n^^\n",
    });
    wb.kit.scenario({
      rules: [
        {
          program: "qzp",
          contains: ["open-agent-report", "--silent-mode"],
          script: [{ sleep: 60 }],
        },
        {
          program: "qzp",
          contains: ["open-agent-report"],
          script: [
            out("Serving the report"),
            { sleep: 0.5 },
            out("[agent-report] http://127.0.0.1:9/report"),
          ],
        },
        {
          program: "qzp",
          contains: ["agent-run"],
          script: [
            out("[agent-session-id] sess-42"),
            out("[[10:00:00]] [TOTAL-TESTS] 1"),
            out("[[10:00:00]] buy.web > Buys a hat::[START]"),
            out("[[10:00:03]] buy.web > Buys a hat::[PASS]"),
            out("[agent-score] 85"),
            out("[[10:00:03]] [open-report] sess-42"),
          ],
        },
      ],
    });
    // The account's record of a project says it is an agent project.
    await wb.web.control("/__script", {
      projects: [
        ...DEFAULT_PROJECTS,
        {
          name: "Agent Shop",
          project_uniq_id: "p-2",
          automation_types: { web: true },
          setup_complete: true,
          mode: "agent",
        },
      ],
    });
    const agentPage = await wb.openPage({ shotPrefix: "runs-agent" });
    try {
      // The account is signed in already: a new window opens the last project.
      const userFile = path.join(
        await page.service("path.appDataDir"),
        ".preferences/user.preference",
      );
      const row = agentPage.locator("[data-testid=explorer-row] >> text=buy.web.tc");
      // The first window saves its own preferences when its last tab change lands, which can be
      // after this write: only when that has put its project back is the write made again.
      for (let attempt = 1; ; attempt++) {
        const user = JSON.parse(readFileSync(userFile, "utf8"));
        writeFileSync(
          userFile,
          JSON.stringify({
            ...user,
            lastOpenProject: agentProject,
            projects: [agentProject, ...(user.projects ?? []).filter((p) => p !== agentProject)],
          }),
        );
        await agentPage.goto(wb.server.url);
        await agentPage.waitForSelector("[data-testid=workspace]", {
          timeout: 30000,
        });
        const opened = await row.waitFor({ timeout: 10000 }).then(
          () => true,
          () => false,
        );
        if (opened) break;
        const now = JSON.parse(readFileSync(userFile, "utf8"));
        assert.ok(attempt < 3 && now.lastOpenProject !== agentProject, "the agent project did not open");
      }
      await row.click();
      const button = agentPage.locator(
        "[data-testid=test-case-header] [data-testid=run-button]",
      );
      await button.waitFor({ timeout: 30000 });
      assert.equal(await button.innerText(), "Run with Agent");
      const started = (what) =>
        wb.kit
          .fakeLog()
          .filter(
            (e) =>
              e.event === "start" && e.name === "qzp" && e.argv.includes(what),
          );
      const silent = () =>
        started("open-agent-report").filter((e) =>
          e.argv.includes("--silent-mode"),
        );
      for (let run = 0; run < 2; run++) {
        const before = started("agent-run").length;
        await button.click();
        await waitFor(() => started("agent-run").length > before, {
          what: "the agent run",
        });
        await agentPage.waitForSelector(
          "[data-testid=run-panel-title] >> text=Total tests run: 1",
          { timeout: 60000 },
        );
      }
      // The report server started with the first run serves the second too.
      assert.equal(silent().length, 1);
      assert.equal(
        silent()[0].argv[silent()[0].argv.indexOf("--silent-mode") + 1],
        "true",
      );
      assert.equal(
        await agentPage.locator("[data-testid=run-panel-title]").innerText(),
        "Total tests run: 1",
      );
      const score = agentPage.locator("[data-testid=run-score]");
      assert.equal(await score.innerText(), "Score: 85/100");
      assert.equal(
        await score.evaluate((e) => getComputedStyle(e).color),
        "rgb(201, 164, 0)",
      );
      await agentPage.click(
        "[data-testid=run-link] >> text=Generate detailed analysis",
      );
      await agentPage.waitForSelector(
        "[data-testid=run-link] >> text=Open detailed analysis.",
        { timeout: 30000 },
      );
      const report = started("open-agent-report").find(
        (e) => !e.argv.includes("--silent-mode"),
      );
      assert.equal(
        report.argv[report.argv.indexOf("--test-session-id") + 1],
        "sess-42",
      );
      await agentPage.shot("report-link");
      await agentPage.click(
        "[data-testid=run-link] >> text=Open detailed analysis.",
      );
      await waitFor(
        () => opened().includes("http://127.0.0.1:9/report/sess-42"),
        { what: "the report opened" },
      );
    } finally {
      await agentPage.context().close();
    }
  });

  test("100,000 lines: the tree completes and the panel stays small (figures printed)", async () => {
    wb.kit.scenario(
      RUN_RULE([{ tree: { tests: 1000, steps: 49, name: "Checkout" } }]),
    );
    await page.evaluate(() => {
      window.__frames = { long: 0, max: 0 };
      let last = performance.now();
      const tick = (t) => {
        const d = t - last;
        last = t;
        if (d > 100) window.__frames.long += 1;
        window.__frames.max = Math.max(window.__frames.max, d);
        window.__frames.raf = requestAnimationFrame(tick);
      };
      window.__frames.raf = requestAnimationFrame(tick);
    });
    // What stays referenced, not what waits for the collector: collect before each reading.
    const cdp = await page.context().newCDPSession(page);
    const heap = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      const { usedSize } = await cdp.send("Runtime.getHeapUsage");
      return usedSize;
    };
    const heapBefore = await heap();
    const finished = () =>
      wb.kit.fakeRuns().filter((r) => r[1].includes("run")).length;
    const before = finished();
    const started = Date.now();
    await page.click("[data-testid=run-button]");
    await waitFor(() => finished() > before, {
      timeoutMs: 120000,
      what: "the fake runner finished",
    });
    const printed = Date.now();
    await waitTitle(/^Total tests run: 1000 \(1000 passed, 0 failed\)/, 120000);
    const done = Date.now();
    const dom = await page.locator("[data-testid=run-panel] *").count();
    const frames = await page.evaluate(() => {
      cancelAnimationFrame(window.__frames.raf);
      return window.__frames;
    });
    const heapAfter = await heap();
    await page.shot("long-run");
    await page.click("[data-testid=run-clear]");
    await page.waitForSelector("[data-testid=run-empty]");
    const heapCleared = await heap();
    await cdp.detach();
    const mb = (n) => (n / 1e6).toFixed(1);
    console.log(
      `# 100,000 lines: runner done ${printed - started} ms after RUN, tree complete ${done - printed} ms after that; ` +
        `panel DOM ${dom} nodes; frames over 100 ms: ${frames.long}, longest ${frames.max.toFixed(0)} ms; ` +
        `heap +${mb(heapAfter - heapBefore)} MB, after Clear +${mb(heapCleared - heapBefore)} MB`,
    );
    assert.ok(dom < 1000, `the panel holds ${dom} DOM nodes`);
  });
});
