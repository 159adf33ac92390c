// One-answer runs in Chromium against kestrion-host on a real project: "Test" on APIs of a
// collection (with and without the parameter dialog, two at once) against the fake runner, the
// database editors' "Test Connection" and query execution read back from the fake's argv log,
// and agent sessions driven over standard input (one stopped, one force-stopped).
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench, returningUser } from "./lib/workbench.mjs";
import { codeInput, codeTextJs } from "./lib/codeEditor.mjs";

const api = (name, params) =>
  `\n^^${name}(${params})\n` +
  JSON.stringify(
    {
      method: "GET",
      baseUrl: "https://api.test",
      path: `/${name}`,
      responses: [],
      argumnets: [],
    },
    null,
    4,
  ) +
  "\n^^\n";

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "api/users.api.vqmx":
    ">>summary: users\n\n" +
    api("ping", "") +
    api("health", "") +
    api("getUser", "id:number"),
  "global-data/ids.const.vqmx": JSON.stringify([
    {
      environments: ["default"],
      isDefault: true,
      constants: [
        { name: "USER_ID", type: "number", value: "7" },
        { name: "GREETING", type: "text", value: "hi" },
      ],
    },
  ]),
  "db-config/shop/orders.db.vqmx": "",
  "data-store/orders.db.query.vqmx": JSON.stringify({
    query: "select * from orders where id = @id or id = @id2",
    db_config_group_id: "shop > orders",
    params: [
      { name: "id", type: "number", value: "5" },
      { name: "id2", type: "number", value: "9" },
    ],
  }),
};

const T = "[[10:00:00]] ";
const RESPONSE = [
  { out: `${T}Step 1::[BEGIN]` },
  { out: `${T}[API_URL] https://api.test/users/7` },
  { out: `${T}[API_STATUS] 200` },
  {
    out: `${T}[API_HEADERS] {"content-type":"application/json","x-request":"r-1"}`,
  },
  {
    out: `${T}[API_BODY] {"id":7,[QZP_NEW_LINE]"name":"Ann","tags":["a","b"]}`,
  },
];
const dryRunRule = (script) => ({
  rules: [{ program: "qzp", contains: ["dry-run"], script }],
});

describe("dry runs, database checks and agent sessions", () => {
  let wb;
  let project;
  let page;
  let appData;

  before(async () => {
    wb = await startWorkbench({ name: "dry-runs" });
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1280, height: 860 } });
    await wb.signInAndOpen(page, project, { userPreference: returningUser });
    appData = await page.service("path.appDataDir");
  });

  after(async () => {
    await wb?.stop();
  });

  const dryRunDir = () => path.join(appData, ".target", "dry_run");
  const dryRuns = () =>
    wb.kit
      .fakeLog()
      .filter(
        (e) =>
          e.name === "qzp" && e.event === "start" && e.argv.includes("dry-run"),
      );
  const reads = () => wb.kit.fakeLog().filter((e) => e.event === "read");
  const apiRow = (name) =>
    page.locator("[data-testid=function-row]", { hasText: name }).first();
  const testButton = async (name) => {
    await apiRow(name).hover();
    return apiRow(name).locator("[data-testid=api-test-button]");
  };
  const dialog = () => page.locator("[data-testid=function-run-dialog]");
  const closeDialogs = async () => {
    while ((await dialog().count()) > 0)
      await dialog().last().locator("button[aria-label=Close]").click();
  };

  test("Test on an API runs at once and shows the response; the dry-run folder is gone", async () => {
    wb.kit.scenario(dryRunRule([{ read_arg: "--test" }, ...RESPONSE]));
    await page.evaluate(() => {
      const a = window.__kestrionTest.analytics;
      const track = a.trackEvent;
      window.__tracked = [];
      a.trackEvent = (name, props) => {
        window.__tracked.push([name, props]);
        return track.call(a, name, props);
      };
    });
    await page.click("[data-testid=nav-item-api]");
    await page.click("[data-testid=explorer-row] >> text=users.api");
    await page.waitForSelector("[data-testid=api-collection-editor]", {
      timeout: 30000,
    });
    await (await testButton("ping")).click({ timeout: 30000 });
    await dialog().locator("text=Test ping").waitFor();
    await dialog()
      .locator("text=Execution successful \u2705")
      .waitFor({ timeout: 30000 });
    await dialog().locator("text=Url = https://api.test/users/7").waitFor();
    await dialog().locator("text=Status = 200").waitFor();
    await dialog().locator(codeInput("[data-testid=api-response-body]")).waitFor();
    const body = await page.evaluate(codeTextJs(codeInput("[data-testid=api-response-body]")));
    assert.equal(
      body,
      JSON.stringify({ id: 7, name: "Ann", tags: ["a", "b"] }, null, 4),
    );
    await page.shot("api-response-body");
    await dialog().locator("[role=tab] >> text=Response Headers").click();
    await dialog()
      .locator("[data-testid=api-response-headers] td >> text=x-request")
      .waitFor();
    await page.shot("api-response-headers");

    const [read] = reads();
    assert.equal(read.path, path.join(dryRunDir(), "temp_dry_run.api.tc.vqmx"));
    assert.match(
      read.text,
      /^::apiResponse = --Call API-- \{\{users > ping\}\} $/m,
    );
    assert.match(read.text, /^--Print log-- \[\[\[API_BODY\] /m);
    const [run] = dryRuns();
    assert.equal(run.argv[run.argv.indexOf("--test") + 1], read.path);
    assert.ok(
      run.argv.includes("--run-profile"),
      "the user's default profile is named",
    );
    await waitFor(() => !existsSync(dryRunDir()), {
      what: "the dry-run folder removed",
    });
    assert.deepEqual(
      await page.evaluate(() => window.__tracked.filter(([n]) => n === "run_test_clicked")),
      [["run_test_clicked", { testType: "api" }]],
    );
    await closeDialogs();
    assert.deepEqual(page.errors, []);
  });

  test("an API with a parameter asks for it; an error line fails the run", async () => {
    wb.kit.scenario(
      dryRunRule([
        { read_arg: "--test" },
        { out: `${T}[ERROR] Connection refused` },
      ]),
    );
    const before = reads().length;
    await (await testButton("getUser")).click();
    await dialog()
      .locator("text=Provide parameter values for testing the function:")
      .waitFor();
    const field = dialog().locator("input").first();
    await waitFor(() => field.evaluate((el) => el === document.activeElement), {
      what: "the empty field focused",
    });
    await page.shot("api-parameters");
    // The project's number constants are offered for the number parameter, the text one is not.
    await dialog().locator(".ms-ComboBox button").first().click();
    await page.locator("[role=option] >> text=::ids.USER_ID").waitFor();
    assert.equal(await page.locator("[role=option] >> text=::ids.GREETING").count(), 0);
    await page.shot("api-parameter-constants");
    await page.keyboard.press("Escape");
    await field.fill("42");
    await dialog().locator("[data-testid=function-run-test]").click();
    await dialog()
      .locator("text=Execution failed \u274C")
      .waitFor({ timeout: 30000 });
    await dialog()
      .locator("[data-testid=function-run-error] >> text=Connection refused")
      .waitFor();
    await page.shot("api-failed");
    assert.match(
      reads()[before].text,
      /\{\{users > getUser\}\} \(\(\[\[42\]\]\)\)/,
    );
    await waitFor(() => !existsSync(dryRunDir()), {
      what: "the dry-run folder removed",
    });
    await closeDialogs();
    // Closing forgets the values: the next Test asks again with an empty field.
    await (await testButton("getUser")).click();
    assert.equal(await dialog().locator("input").first().inputValue(), "");
    await closeDialogs();
  });

  test("two dry runs started together both answer, one after the other", async () => {
    wb.kit.scenario(
      dryRunRule([{ read_arg: "--test" }, { sleep: 1 }, ...RESPONSE]),
    );
    const runsBefore = dryRuns().length;
    const readsBefore = reads().length;
    // Both buttons in one go, before the first dialog covers the list.
    await page.evaluate(() => {
      const rows = [...document.querySelectorAll("[data-testid=function-row]")];
      for (const name of ["ping", "health"])
        rows
          .find((r) => r.textContent.includes(name))
          .querySelector("[data-testid=api-test-button]")
          .click();
    });
    await waitFor(
      async () =>
        (await page.locator("text=Execution successful \u2705").count()) === 2,
      {
        timeoutMs: 30000,
        what: "both results",
      },
    );
    await page.shot("two-runs");
    const texts = reads()
      .slice(readsBefore)
      .map((r) => r.text);
    assert.equal(texts.length, 2);
    assert.ok(
      texts[0].includes("{{users > ping}}") &&
        texts[1].includes("{{users > health}}"),
      "each run read its own test",
    );
    const log = wb.kit
      .fakeLog()
      .filter((e) => e.name === "qzp" && e.argv?.includes("dry-run"));
    const [firstExit, secondStart] = [
      log.filter((e) => e.event === "exit")[runsBefore],
      log.filter((e) => e.event === "start")[runsBefore + 1],
    ];
    assert.ok(
      firstExit.time <= secondStart.time,
      "the second run starts after the first ended",
    );
    await waitFor(() => !existsSync(dryRunDir()), {
      what: "the dry-run folder removed",
    });
    await closeDialogs();
    assert.deepEqual(page.errors, []);
  });

  test("HTML, plain-text and empty bodies: the body tab comes first only when there is a body", async () => {
    const tabs = () => dialog().locator("[role=tab]").allInnerTexts();
    for (const [body, shown, first] of [
      ["<!DOCTYPE html>[QZP_NEW_LINE]<p>hi</p>", "<!DOCTYPE html>\n<p>hi</p>", "Response Body"],
      ["two[QZP_NEW_LINE]lines", "two\nlines", "Response Body"],
      ["", "", "Response Headers"],
    ]) {
      wb.kit.scenario(dryRunRule([{ out: `${T}[API_STATUS] 204` }, { out: `${T}[API_BODY] ${body}` }]));
      await (await testButton("ping")).click();
      await dialog().locator("text=Status = 204").waitFor({ timeout: 30000 });
      assert.equal((await tabs())[0].trim(), first);
      assert.equal(
        (await dialog().locator("[role=tab][aria-selected=true]").innerText()).trim(),
        first,
      );
      if (first === "Response Body") {
        await dialog().locator(codeInput("[data-testid=api-response-body]")).waitFor();
        assert.equal(await page.evaluate(codeTextJs(codeInput("[data-testid=api-response-body]"))), shown);
      } else await page.shot("api-empty-body");
      await closeDialogs();
    }
    assert.deepEqual(page.errors, []);
  });

  test("a run still going when its dialog is closed never shows its answer in the next one", async () => {
    const release = path.join(path.dirname(wb.kit.scenarioPath), "release-dry-run");
    wb.kit.scenario(
      dryRunRule([{ wait_file: release, timeout: 60 }, ...RESPONSE]),
    );
    const runsBefore = dryRuns().length;
    await (await testButton("ping")).click();
    await dialog().locator("text=Executing function...").waitFor({ timeout: 30000 });
    await waitFor(() => dryRuns().length > runsBefore, { what: "the first run started" });
    await closeDialogs();
    wb.kit.scenario(
      dryRunRule([
        { out: `${T}[API_URL] https://api.test/second` },
        { out: `${T}[API_STATUS] 201` },
      ]),
    );
    await page.evaluate(() => {
      window.__statuses = new Set();
      new MutationObserver(() => {
        for (const d of document.querySelectorAll("[data-testid=function-run-dialog]"))
          for (const m of d.textContent.matchAll(/Status = (\d+)/g)) window.__statuses.add(m[1]);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await (await testButton("ping")).click();
    await dialog().locator("text=Executing function...").waitFor();
    writeFileSync(release, "");
    await dialog().locator("text=Status = 201").waitFor({ timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => [...window.__statuses]), ["201"]);
    await closeDialogs();
    assert.deepEqual(page.errors, []);
  });

  test("a 1 MB JSON body is shown pretty-printed and scrolls (figure printed)", async () => {
    const rows = [];
    for (
      let size = 0;
      size < 1_000_000;
      size += JSON.stringify(rows.at(-1)).length + 1
    )
      rows.push({ id: rows.length, name: `Customer ${rows.length}` });
    wb.kit.scenario(
      dryRunRule([
        { out: `${T}[API_STATUS] 200` },
        { out: `${T}[API_BODY] ${JSON.stringify({ rows })}` },
      ]),
    );
    // The collection's editor is still open from the tests above.
    const t0 = Date.now();
    await (await testButton("ping")).click();
    const view = dialog().locator("[data-testid=api-response-large-body]");
    await view
      .locator(".token.property", { hasText: '"rows"' })
      .waitFor({ timeout: 60000 });
    console.log(
      `1 MB body shown ${Date.now() - t0} ms after Test (runner start included)`,
    );
    await view.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
    await view.locator("text=/Customer \\d+/").first().waitFor();
    await page.shot("api-large-body");
    await closeDialogs();
    assert.deepEqual(page.errors, []);
  });

  test("Test Connection and Execute Query pass every option to the runner", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp",
          contains: ["test-connection"],
          script: [{ out: "connected" }],
        },
        {
          program: "qzp",
          contains: ["test-db-query"],
          script: [{ out: "2 rows" }, { out: '["id","total"]' }],
        },
      ],
    });
    await page.click("[data-testid=nav-item-test_data]");
    await page.click("[data-testid=explorer-row] >> text=shop");
    await page.click("[data-testid=explorer-row] >> text=orders.db");
    await page.waitForSelector("[data-testid=db-connection-editor]", {
      timeout: 30000,
    });
    const file = path.join(project, "db-config/shop/orders.db.vqmx");
    for (const [label, value] of [
      ["Host", "db.local"],
      ["Database", "shop"],
      ["Username", "ann"],
      ["Password", "s3cret-pw"],
    ]) {
      await page.getByLabel(label).fill(value);
      await page.getByLabel(label).press("Enter");
    }
    await waitFor(
      () =>
        readFileSync(file, "utf8").includes('"username": "ann"') &&
        JSON.parse(readFileSync(file, "utf8"))[0].config.password !== "",
      {
        what: "the connection written",
      },
    );
    const stored = JSON.parse(readFileSync(file, "utf8"))[0].config;
    await page.click("text=Test Connection");
    await page.waitForSelector(
      "[data-testid=db-test-outcome] >> text=DB Connection configuration validated successfully!",
      {
        timeout: 30000,
      },
    );
    await page.shot("db-connection-tested");
    const conn = wb.kit
      .fakeRuns()
      .find(([name, argv]) => name === "qzp" && argv[0] === "test-connection");
    const deps = path.join(appData, ".dependencies");
    assert.deepEqual(conn[1], [
      "test-connection",
      "--connection-type",
      "mysql",
      "--host",
      "db.local",
      "--port",
      "3306",
      "--username",
      "ann",
      "--password",
      stored.password,
      "--database",
      "shop",
      "--proj-path",
      project,
      "--target",
      appData,
      "--db-file",
      "shop > orders",
    ]);
    assert.notEqual(stored.password, "s3cret-pw");
    assert.equal(path.resolve(conn[2]), path.resolve(deps));
    assert.ok(
      !JSON.stringify(wb.log).includes("s3cret-pw"),
      "the clear password never reaches the host's log",
    );

    await page.click("[data-testid=explorer-row] >> text=orders.db.query");
    await page.waitForSelector("[data-testid=db-query-editor]", {
      timeout: 30000,
    });
    await page.click("text=Execute Query to save columns");
    await waitFor(
      () =>
        wb.kit
          .fakeRuns()
          .some(
            ([name, argv]) => name === "qzp" && argv[0] === "test-db-query",
          ),
      {
        what: "the query run",
      },
    );
    await page.shot("db-query-executed");
    await page
      .getByText("id|total", { exact: true })
      .waitFor({ timeout: 30000 });
    const queryFile = path.join(project, "data-store/orders.db.query.vqmx");
    await waitFor(
      () =>
        JSON.parse(readFileSync(queryFile, "utf8")).columns?.join("|") ===
        "id|total",
      {
        what: "the columns saved",
      },
    );
    const q = wb.kit
      .fakeRuns()
      .find(([name, argv]) => name === "qzp" && argv[0] === "test-db-query");
    assert.deepEqual(q[1], [
      "test-db-query",
      "--query",
      "select * from orders where id = 5 or id = 9",
      "--db-config-file-path",
      path.join(project, "db-config", "shop", "orders"),
      "--proj-path",
      project,
      "--target",
      appData,
      "--query-file",
      "orders",
    ]);
    await page.shot("db-query-executed");

    wb.kit.scenario({
      rules: [
        {
          program: "qzp",
          contains: ["test-db-query"],
          script: [{ err: "syntax error near orders" }, { exit: 1 }],
        },
      ],
    });
    await page.click("text=Execute Query to save columns");
    await waitFor(
      async () =>
        (
          (await page.evaluate(codeTextJs(codeInput("[data-testid=db-query-output]")))) ?? ""
        ).includes("syntax error near orders"),
      {
        what: "the runner's error shown",
      },
    );
    assert.deepEqual(page.errors, []);
  });

  const agent = (op, ...args) =>
    page.evaluate(([o, a]) => window.__kestrionTest.agent(o, ...a), [op, args]);
  const agentSeen = () => agent("seen");
  const agentRuns = () =>
    wb.kit.fakeLog().filter((e) => e.name === "kestrion-agent");
  const alive = (pid) => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };

  test("an agent session runs two tests, sees one complete and one fail, and stops", async () => {
    await wb.web.control("/__log/clear", {});
    assert.deepEqual(
      await agent("start", "https://shop.test", 2, "s-1", "p-1"),
      { success: true },
    );
    await waitFor(
      async () =>
        (await agentSeen()).includes("info: Kestrion agent session started"),
      { what: "the session start" },
    );
    assert.deepEqual(
      await agent(
        "submit",
        "login-ok",
        [{ step: "open" }, { step: "click" }],
        9222,
      ),
      { success: true, data: undefined },
    );
    assert.deepEqual(
      await agent("submit", "checkout-fail", [{ step: "open" }], 9223),
      { success: true, data: undefined },
    );
    await waitFor(
      async () => {
        const seen = await agentSeen();
        return (
          seen.includes("complete login-ok completed") &&
          seen.includes("complete checkout-fail failed")
        );
      },
      { what: "both tests reported" },
    );
    const seen = await agentSeen();
    assert.ok(seen.includes("error checkout-fail Element not found"));
    assert.ok(
      seen.includes(
        "info: Submitted test 'login-ok' to Kestrion agent (CDP port: 9222)",
      ),
    );
    assert.ok(
      seen.some((l) =>
        l.startsWith(
          "error: Cannot determine testId from scenario_ended event.",
        ),
      ),
    );
    assert.ok(seen.some((l) => l.startsWith("error: Unreadable agent event:")));
    await waitFor(
      async () =>
        (await (await fetch(wb.web.base + "/__log")).json()).filter(
          (e) => e.path === "/create_ai_log",
        ).length === 6,
      { what: "the usage posts" },
    );
    const posts = (await (await fetch(wb.web.base + "/__log")).json())
      .filter((e) => e.path === "/create_ai_log")
      .map((e) => JSON.parse(e.body));
    assert.deepEqual(posts.map((p) => p.ai_action).sort(), [
      "tavikai_automate_test_completed",
      "tavikai_automate_test_completed",
      "tavikai_automate_test_completed",
      "tavikai_automate_test_failed",
      "tavikai_automate_test_started",
      "tavikai_automate_test_started",
    ]);
    assert.deepEqual(
      posts.find((p) => p.ai_action.endsWith("started") && p.credits === 2),
      {
        project_id: "p-1",
        ai_action: "tavikai_automate_test_started",
        user_action: "tavikai",
        user_input_tokens: 0,
        credits: 2,
        quantity: 0.5,
      },
    );
    await agent("stop");
    await waitFor(
      async () =>
        (await agentSeen()).includes("info: Kestrion agent session closed"),
      { what: "the session closed" },
    );
    const exit = agentRuns().find(
      (e) => e.event === "exit" && e.argv[0] === "run",
    );
    assert.equal(exit.code, 0);
    assert.deepEqual(exit.stdin, [
      'execute_test_scenario::{"test_id":"login-ok","cdp_port":9222,"test_steps":[{"step":"open"},{"step":"click"}]}',
      'execute_test_scenario::{"test_id":"checkout-fail","cdp_port":9223,"test_steps":[{"step":"open"}]}',
      "stop",
    ]);
    const token = exit.argv[exit.argv.indexOf("--auth-token") + 1];
    assert.match(token, /^Bearer .+/);
    assert.ok(
      !seen.join("\n").includes(token.slice(7)),
      "the token is never logged",
    );
  });

  test("a force-stopped agent session leaves no agent process behind", async () => {
    const startsBefore = agentRuns().filter((e) => e.event === "start").length;
    assert.deepEqual(
      await agent("start", "https://shop.test", 1, "s-2", "p-1"),
      { success: true },
    );
    await waitFor(
      () =>
        agentRuns().filter((e) => e.event === "start").length > startsBefore,
      { what: "the agent started" },
    );
    const { pid } = agentRuns().filter((e) => e.event === "start")[
      startsBefore
    ];
    await agent("submit", "long-ok", [], 9224);
    assert.deepEqual(await agent("stopTest", "long-ok"), {
      success: true,
      data: undefined,
    });
    await waitFor(
      () =>
        agentRuns().some(
          (e) => e.event === "stdin" && e.line === "force-stop-test::long-ok",
        ),
      { what: "the test stop" },
    );
    await agent("forceStop");
    await waitFor(() => !alive(pid), { what: "the agent process gone" });
    assert.ok(
      agentRuns().some(
        (e) => e.event === "stdin" && e.line === "force-stop" && e.pid === pid,
      ),
    );
    assert.deepEqual(await agent("submit", "late", [], 1), {
      success: false,
      error: "Kestrion agent session is not active",
    });
  });
});
