// The first-run setup in Debian's Chromium against kestrion-host: a new account's project folder,
// the runner's dump of the first page (the companion kit's qzp), the AI service fake's page and
// site analyses, a short recording with the fake recorder, and the summary; then the same wizard
// skipped, and a runner that ends without its dump.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { stopGroup, waitFor } from "./lib/procs.mjs";
import { startAiFake, startWorkbench } from "./lib/workbench.mjs";

const PROJECTS = [
  { name: "Shop App", project_uniq_id: "p-7", automation_types: { web: true }, setup_complete: false, mode: "native" },
  { name: "Blog", project_uniq_id: "p-8", automation_types: { web: true }, setup_complete: false, mode: "native" },
];
const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const PAGE_HTML =
  '<html><body><input id="user-481" name="user" class="css-abc field"><button class="btn12 btn-primary" data-qa="buy">Buy</button>' +
  '<img src="x" onerror="window.__ran=1"></body></html>';
const T0 = 1_700_000_000_000;
const event = (e) => ({ out: `[[QZP Event]] ${JSON.stringify(e)}` });

const DUMP = {
  program: "qzp",
  contains: ["dump-web-data", "http://shop.test/"],
  script: [
    { out: "[[10:00:00]] Checking system" },
    { out: "[[10:00:01]] Setting up libraries... done [END]" },
    { sleep: 1 },
    { out: "[WEB-DUMP-DATA-RESULT] " + JSON.stringify({ html: PAGE_HTML, title: "Shop" }) },
  ],
};
const DUMP_WITHOUT_RESULT = {
  program: "qzp",
  contains: ["dump-web-data", "http://fail.test/"],
  script: [{ out: "[[10:00:01]] Setting up libraries... done [END]" }, { exit: 1 }],
};
const SLOW_DUMP = {
  program: "qzp",
  contains: ["dump-web-data", "http://slow.test/"],
  script: [{ sleep: 2 }, { out: "[[10:00:01]] Opening the page failed" }, { exit: 1 }],
};
const RECORDER = {
  program: "qzp-recorder",
  contains: ["saveHtml"],
  script: [
    { write: "pages/login.html", text: PAGE_HTML.replace("Buy", "Sign in") + '<a role="link" title="Help"></a>' },
    { write: "../.target/p-7/autoheal_snaps/shot1.png", base64: PNG },
    { out: '[[QZP Browser Opened]] {"debugPort": 9222}' },
    event({ action: "open_url", value: "http://shop.test/login", page: "Login", time: T0 }),
    event({
      action: "input",
      value: "ann",
      target: "#user-481",
      locatorType: "CSS",
      backupLocators: [{ locatorType: "CSS", locator: "[name=user]" }],
      name: "user",
      elementType: "input",
      page: "Login",
      screenshot: "shot1",
      time: T0 + 1000,
    }),
    event({
      action: "click",
      target: "button.btn-primary",
      locatorType: "CSS",
      name: "Buy",
      elementType: "button",
      page: "Login",
      time: T0 + 2000,
    }),
    { out: '[[QZP PageData]] {"htmlFile": "{cwd}/pages/login.html", "url": "http://shop.test/login"}' },
    { stdin: [], until: "^stop_recording" },
  ],
};

const ANALYZE_PAGE = "/api/v1/ws/analyze_page";
const ANALYZE_SITE = "/api/v1/ws/analyze_site";
const SITE_ANSWERS = [
  { send: { success: true, type: "dom_analysis", data: { dynamicAttributes: ["id"], classNameRegex: ["^css-"] } } },
  { delay: 1000 },
  { send: { success: true, type: "summary_of_website", summary: "A small shop: sign in, browse and buy." } },
  {
    send: {
      success: true,
      type: "test_cases",
      test_cases: [
        {
          label: "Buy one item",
          summary: "A signed-in user buys one item",
          tags: ["smoke"],
          priority: 1,
          detailedSteps: [{ action: "Open the shop" }, { verify: "The list shows" }, { action: "Buy" }],
        },
        { label: "Sign out / in", summary: "Signing out and in again", tags: [], priority: 2, detailedSteps: [] },
      ],
    },
  },
  { send: { success: true, type: "test_case_name", test_case_name: "Sign in and buy", last_chunk: true } },
];

describe("first-run setup", () => {
  let wb;
  let ai;
  let page;
  let dataDir;
  let pick = "";
  const roots = {};

  const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
  const userPrefs = () => readJson(path.join(dataDir, ".preferences", "user.preference"));
  const waitText = (text) => page.waitForSelector(`[data-testid=onboarding] >> text=${text}`, { timeout: 30000 });
  const fakeRuns = (what) => wb.kit.fakeLog().filter((e) => e.argv?.includes(what));

  before(async () => {
    wb = await startWorkbench({ name: "onboarding", projects: PROJECTS });
    ai = await startAiFake(wb.web.base);
    await ai.control("/__script", {
      paths: {
        [ANALYZE_PAGE]: [
          {
            steps: [
              {
                send: {
                  success: true,
                  data: { dynamicAttributes: ["data-qa", "style"], classNameRegex: ["^css-"], flutterApp: false, gpuEnabled: true },
                  last_chunk: true,
                },
              },
            ],
          },
        ],
        [ANALYZE_SITE]: [{ steps: SITE_ANSWERS }],
      },
    });
    wb.kit.scenario({ rules: [DUMP, DUMP_WITHOUT_RESULT, SLOW_DUMP, RECORDER] });
    roots.taken = path.join(wb.iso.root, "taken");
    roots.free = path.join(wb.iso.root, "work");
    mkdirSync(path.join(roots.taken, "Shop App"), { recursive: true });
    mkdirSync(roots.free, { recursive: true });
    page = await wb.openPage({ config: { aiWebSockerUrl: ai.ws } });
    // The host has no folder dialog here: the test answers it.
    await page.routeWebSocket(/\/relay/, (ws) => {
      const server = ws.connectToServer();
      ws.onMessage((m) => {
        const msg = JSON.parse(String(m));
        if (msg.cmd === "shell|dialog.open") return ws.send(JSON.stringify({ id: msg.id, ok: true, value: pick }));
        server.send(m);
      });
    });
    await page.goto(wb.server.url);
    await page.click("text=Log In", { timeout: 30000 });
    await page.waitForSelector("[data-testid=wizard-project-step]", { timeout: 30000 });
    dataDir = await page.service("path.appDataDir");
  });

  after(async () => {
    await stopGroup(ai?.child);
    await wb?.stop();
  });

  test("all six steps: folder, address, page analysis, recording, site analysis, summary", async () => {
    assert.match(await page.innerText("[data-testid=wizard-step-count]"), /Step 1 of 6/);
    await page.waitForSelector("[data-testid=wizard-project-select]");
    await page.shot("1-project");

    pick = roots.taken;
    await page.click("[data-testid=wizard-choose-folder]");
    await page.waitForSelector(
      "[data-testid=wizard-error] >> text=Selected folder already contains Shop App folder inside. Choose a different root folder or rename the project. To reuse the existing project, cancel and choose 'Open Project'",
    );
    assert.equal(await page.locator("[data-testid=wizard-error] >> text=Go Back").count(), 0, "no link on the first step");
    assert.ok(await page.isDisabled("[data-testid=wizard-continue]"));
    await page.shot("1-refused");

    pick = roots.free;
    await page.click("[data-testid=wizard-choose-folder]");
    await page.waitForSelector(`[data-testid=wizard-folder] >> text="${roots.free}"`);
    await waitFor(async () => !(await page.isDisabled("[data-testid=wizard-continue]")), { what: "Continue to be enabled" });
    await page.shot("1-folder");
    await page.click("[data-testid=wizard-continue]");

    // The frame opens the new project; the wizard goes on there at the address.
    await page.waitForSelector("[data-testid=wizard-url-step]", { timeout: 30000 });
    const project = path.join(roots.free, "Shop App");
    assert.deepEqual(readJson(path.join(project, "qzp.json")), { id: "p-7" });
    assert.deepEqual(readJson(path.join(project, "project-preferences/web-app.preference.vqmx")), { autoheal: true });
    assert.equal(userPrefs().lastOpenProject, project);
    assert.ok(userPrefs().projects.includes(project));
    assert.match(await page.innerText("[data-testid=wizard-step-count]"), /Step 2 of 6/);

    const input = page.locator('input[placeholder="http://localhost:3000"]');
    await input.fill("shop.test");
    assert.ok(await page.isDisabled("[data-testid=wizard-continue]"));
    await input.fill("http://shop.test/");
    await page.shot("2-url");
    await page.click("[data-testid=wizard-continue]");

    await page.waitForSelector("[data-testid=wizard-page-analysis]");
    await page.waitForSelector("[data-testid=stage] >> text=Setting up libraries...");
    await page.shot("3-analysis");
    await page.waitForSelector("[data-testid=wizard-browser-step]", { timeout: 30000 });

    const dump = fakeRuns("dump-web-data").find((e) => e.event === "start");
    assert.deepEqual(dump.argv.slice(0, 2), ["--debug", "true"]);
    assert.deepEqual(dump.argv.slice(-3), ["dump-web-data", "--url", "http://shop.test/"]);
    assert.ok(dump.argv.includes("--source") && dump.argv.includes("--token-path"));
    const pageRequest = (await ai.control("/__log")).find((e) => e.path === ANALYZE_PAGE && e.message.data)?.message.data;
    assert.equal(pageRequest.url, "http://shop.test/");
    assert.equal(pageRequest.project_id, "p-7");
    assert.equal(pageRequest.cleaned_html, PAGE_HTML);
    assert.deepEqual(pageRequest.attributes, [{ "data-qa": ["buy"] }, { id: ["user-481"] }, { name: ["user"] }]);
    assert.deepEqual(pageRequest.classList, ["btn-primary", "css-abc", "field"]);
    assert.equal(await page.evaluate(() => window.__ran), undefined, "the page's handlers never run");
    const DEFAULTS = ["^\\.[a-zA-Z_-]+\\d+$", "^\\._.*[_-]\\d+$", "hover*"];
    assert.deepEqual(readJson(path.join(project, "project-preferences/locator.preference.vqmx")), {
      ignoreLocators: { attributes: ["data-qa"], cssRegex: ["^\\.css-", ...DEFAULTS] },
    });
    assert.deepEqual(readJson(path.join(project, "project-preferences/web-app.preference.vqmx")), {
      autoheal: true,
      flutterApp: false,
      browserOptions: { enableGpu: true },
    });

    await waitFor(async () => (await page.locator("[data-testid=wizard-recorded-step]").count()) === 3, {
      what: "three recorded steps",
    });
    const start = wb.kit.fakeLog().find((e) => e.name === "qzp-recorder" && e.event === "start" && e.argv.includes("saveHtml"));
    assert.ok(start.argv.includes("url=http://shop.test/") && start.argv.includes("projId=p-7"), start.argv.join(" "));
    await page.shot("4-recording");
    await page.click("[data-testid=wizard-done-recording]");
    await page.waitForSelector("[data-testid=wizard-site-analysis] [data-testid=stage] >> text=Understanding component hierarchy...", {
      timeout: 30000,
    });
    await page.shot("5-analysis");

    await page.waitForSelector("[data-testid=wizard-summary]", { timeout: 30000 });
    await page.waitForSelector("[data-testid=wizard-use-case] >> text=A signed-in user buys one item");
    await page.shot("6-summary");
    // The fake logs its stdin as the line arrives, which may be after the summary shows.
    await waitFor(
      () => wb.kit.fakeLog().some((e) => e.name === "qzp-recorder" && e.event === "stdin" && /^stop_recording/.test(e.line)),
      { what: "the recorder's stop_recording" },
    );

    const siteRequest = (await ai.control("/__log")).find((e) => e.path === ANALYZE_SITE && e.message.data)?.message.data;
    assert.equal(siteRequest.project_id, "p-7");
    assert.deepEqual(Object.keys(siteRequest.images), ["web > Login > user"]);
    assert.equal(siteRequest.images["web > Login > user"], `data:image/png;base64,${PNG}`);
    assert.deepEqual(siteRequest.attributes, { "data-qa": ["buy"], id: ["user-481"], name: ["user"], role: ["link"], title: ["Help"] });
    assert.deepEqual(siteRequest.classList, ["btn-primary", "css-abc", "field"]);

    assert.deepEqual(readJson(path.join(project, "summary.json")), { summary: "A small shop: sign in, browse and buy." });
    const webTests = readdirSync(path.join(project, "test/web")).sort();
    assert.deepEqual(webTests, ["Buy_one_item.web.tc.vqmx", "Sign_in_and_buy.web.tc.vqmx", "Sign_out_in.web.tc.vqmx"]);
    const recorded = readFileSync(path.join(project, "test/web/Sign_in_and_buy.web.tc.vqmx"), "utf8");
    assert.match(recorded, /http:\/\/shop.test\/login/);
    assert.match(recorded, /web > Login > user/);
    const generated = readFileSync(path.join(project, "test/web/Buy_one_item.web.tc.vqmx"), "utf8");
    assert.match(generated, /A signed-in user buys one item/);
    assert.match(generated, /The list shows/);
    assert.ok(existsSync(path.join(project, "page/web/Common.component.vqmx")));
    // "id" is now ignored: the input's main locator gave way to its backup.
    const login = readFileSync(path.join(project, "page/web/Login.page.vqmx"), "utf8");
    assert.match(login, /==user;CSS;\[name=user\];/);
    assert.doesNotMatch(login, /#user-481/);
    assert.ok(existsSync(path.join(project, "page/web/ke__autoheal/Login/shot1.png")), "autoheal image copied");
    const locator = readJson(path.join(project, "project-preferences/locator.preference.vqmx"));
    assert.deepEqual(locator.ignoreLocators.cssRegex.filter((p) => p.includes("css-")), ["^\\.css-"], "stored once, unchanged");
    const session = path.join(dataDir, ".preferences", project.replaceAll("/", "_") + ".preference");
    await waitFor(() => readJson(session).lastActiveFile?.path?.endsWith("Sign_in_and_buy.web.tc.vqmx"), {
      what: "the recorded test to become the active file",
    });

    assert.equal(readJson(session).openFiles.length, 1);

    await page.click("[data-testid=wizard-start]");
    // The workspace opens on the recorded test.
    await page.waitForSelector("[data-testid=workspace] >> text=Sign_in_and_buy", { timeout: 30000 });
    await page.waitForSelector("[data-testid=workspace] >> text=http://shop.test/login", { timeout: 30000 });
    const update = (await wb.web.control("/__log")).filter((e) => e.path === "/oauth/project/update");
    assert.ok(update.some((e) => JSON.parse(e.body).project.setup_complete === true), JSON.stringify(update));
    await page.shot("workspace");
    assert.deepEqual(page.errors, []);
  });

  test("a runner that ends without its dump fails the analysis; skip bypasses it", async () => {
    const project = wb.project("blog", { "qzp.json": JSON.stringify({ id: "p-8" }) });
    const prefsFile = path.join(dataDir, ".preferences", "user.preference");
    writeFileSync(prefsFile, JSON.stringify({ ...userPrefs(), lastOpenProject: project, projects: [project] }));
    await page.reload();
    await page.waitForSelector("[data-testid=wizard-url-step]", { timeout: 30000 });

    await page.locator('input[placeholder="http://localhost:3000"]').fill("http://fail.test/");
    await page.click("[data-testid=wizard-continue]");
    await page.waitForSelector(
      "[data-testid=wizard-error] >> text=Error during analysis. Please check the URL and try again.",
      { timeout: 30000 },
    );
    await page.waitForSelector("[data-testid=stage][data-state=failed]");
    await page.shot("3-failed");
    await page.click("[data-testid=wizard-error] >> text=Go Back");
    await page.waitForSelector("[data-testid=wizard-url-step]");
    assert.equal(await page.locator("[data-testid=wizard-error]").count(), 0);

    await page.locator('input[placeholder="http://localhost:3000"]').fill("http://slow.test/");
    await page.click("[data-testid=wizard-continue]");
    await page.waitForSelector("[data-testid=wizard-page-analysis]");
    await page.click("[data-testid=wizard-skip] >> text=skip");
    await waitText("You have skipped the analysis.");
    // The skipped run still ends, and says nothing.
    await waitFor(() => fakeRuns("http://slow.test/").some((e) => e.event === "exit"), { what: "the slow dump to end" });
    await page.waitForTimeout(300);
    assert.equal(await page.locator("[data-testid=wizard-error]").count(), 0);
    await page.shot("6-skipped");

    await page.click("[data-testid=wizard-go-back]");
    await page.waitForSelector("[data-testid=wizard-url-step]");
    await page.locator('input[placeholder="http://localhost:3000"]').fill("http://slow.test/");
    await page.click("[data-testid=wizard-continue]");
    await page.click("[data-testid=wizard-skip] >> text=skip");
    await page.click("[data-testid=wizard-start]");
    await page.waitForSelector("[data-testid=workspace]", { timeout: 30000 });
    const updates = (await wb.web.control("/__log")).filter((e) => e.path === "/oauth/project/update");
    assert.ok(
      updates.some((e) => JSON.parse(e.body).project.project_uniq_id === "p-8" && JSON.parse(e.body).project.setup_complete),
      JSON.stringify(updates),
    );
    assert.deepEqual(page.errors, []);
  });
});
