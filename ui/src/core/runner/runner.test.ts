import { describe, expect, test } from "vitest";
import {
  AgentInput,
  RecorderCommand,
  type RunnerContext,
  agentRunArgs,
  mobileCloudAppVersions,
  recorderCommandLine,
  runnerBaseArgs,
  runnerCommandLine,
  vectorDbArgs,
} from "./commandLines";
import { MULTIPLE_BREAKPOINTS, type RunState, newRunState, parseRunnerLine } from "./parse";
import {
  agentReportUrl,
  autohealPayload,
  containedJson,
  firstMarkerPayload,
  isUnauthorizedLine,
  linkMarkerOf,
  logLevelOf,
  recorderLine,
  remoteExecutionCommand,
  vectorResults,
  webAddress,
} from "./readers";

const run = (lines: string[], options = { counts: true, breakpoints: true, executionData: true }) => {
  const state = newRunState();
  const effects = lines.flatMap((l) => parseRunnerLine(state, l, options));
  return { state, effects };
};
const names = (state: RunState) =>
  state.logs.map((n) => [n.name, n.status, n.links.map((c) => [c.name, c.status, c.startTime, c.endTime])]);

describe("parseRunnerLine", () => {
  test("begin and pass of one step, then a second run of it", () => {
    const { state } = run([
      "[[10:00:01]] Login test::Open page::[BEGIN]",
      "[[10:00:03]] Login test::Open page::[PASS]",
      "[[10:00:05]] Login test::Open page::[BEGIN]",
    ]);
    expect(names(state)).toEqual([
      [
        "Login test",
        "",
        [
          ["Open page", "[PASS]", "10:00:01", "10:00:03"],
          ["Open page", "[BEGIN]", "10:00:05", ""],
        ],
      ],
    ]);
  });

  test("nested steps find their running parents", () => {
    const { state } = run([
      "[[1]] Suite::[START]",
      "[[2]] Suite::Test A::[START]",
      "[[3]] Suite::Test A::Step 1::[PASS]",
      "[[4]] Suite::Test A::[PASS]",
      "[[5]] Suite::Test B::[START]",
      "[[6]] Suite::Test B::[FAIL]",
      "[[7]] Suite::[END]",
    ]);
    expect(state.logs).toHaveLength(1);
    expect(state.logs[0].status).toBe("[END]");
    expect(state.logs[0].links.map((c) => [c.name, c.status, c.links.length])).toEqual([
      ["Test A", "[PASS]", 1],
      ["Test B", "[FAIL]", 0],
    ]);
    // Every node with a final status counts (the suite's END counts nothing).
    expect(state.counts).toEqual({ total: 3, completed: 3, passed: 2 });
  });

  test.each<[string, string[], { total: number; completed: number; passed: number }]>([
    ["total from the runner", ["[[t]] [TOTAL-TESTS] 5", "[[t]] T1::[PASS]"], { total: 5, completed: 1, passed: 1 }],
    [
      "completed raises total",
      ["[[t]] [TOTAL-TESTS] 1", "[[t]] T1::[PASS]", "[[t]] T2::[FAIL]"],
      { total: 2, completed: 2, passed: 1 },
    ],
    [
      "a retried test that fails then passes",
      ["[[t]] [TOTAL-TESTS] 1", "[[t]] T1::[FAIL]", "[[t]] [RETRY-1] T1::[PASS]"],
      { total: 1, completed: 1, passed: 1 },
    ],
    [
      "a retried fail never completes twice",
      ["[[t]] [TOTAL-TESTS] 1", "[[t]] T1::[FAIL]", "[[t]] [RETRY-1] T1::[FAIL]"],
      { total: 1, completed: 1, passed: 0 },
    ],
    [
      "hooks are not tests",
      ["[[t]] BeforeAll::[PASS]", "[[t]] AfterAll::[FAIL]", "[[t]] T::[PASS]"],
      { total: 1, completed: 1, passed: 1 },
    ],
    ["error and start count nothing", ["[[t]] T::[START]", "[[t]] T::[ERROR]"], { total: 0, completed: 0, passed: 0 }],
  ])("%s", (_, lines, counts) => {
    expect(run(lines).state.counts).toEqual(counts);
  });

  test("counters stay when the caller keeps none", () => {
    expect(run(["[[t]] T::[PASS]"], { counts: false, breakpoints: false, executionData: false }).state.counts).toEqual({
      total: 0,
      completed: 0,
      passed: 0,
    });
  });

  test.each<[string, string, string[][]]>([
    ["a blank line", "   ", []],
    ["a line without ]]", "plain text T::[PASS]", []],
    ["a status before any node", "[[t]] [PASS]", []],
    ["mobile info segments are skipped", "[[t]] [MOBILE_INFO] x::T::[PASS]", [["T", "[PASS]"]]],
    ["the name is not trimmed", "[[t]] T ::[PASS]", [["T ", "[PASS]"]]],
    [
      "save-autoheal line",
      "  [SaveAutohealData] Autoheal data added successfully! ✅ ",
      [["Autoheal data added successfully! ✅", ""]],
    ],
    ["locator-fix line goes on", "[locator-fix] /tmp/fix.json", [["[locator-fix] /tmp/fix.json", ""]]],
  ])("%s", (_, line, nodes) => {
    expect(run([line]).state.logs.map((n) => [n.name, n.status])).toEqual(nodes);
  });

  test("locator markers: one per element, malformed payloads dropped alone", () => {
    const { state } = run([
      '[[t]] T::[backup-locator-used] {"element":"Home > Login","locator":"#a"}::[PASS]',
      '[[t]] T2::[backup-locator-used] {"element":"Home > Login","locator":"#b"}',
      "[[t]] T3::[autoheal-locator-used] {not json::[PASS]",
      '[[t]] T4::[autoheal-locator-used] {"element":"Home > Logo"}',
    ]);
    expect(state.backupLocatorsUsed).toEqual([{ element: "Home > Login", locator: "#a" }]);
    expect(state.fallbackLocatorsUsed).toEqual([{ element: "Home > Logo" }]);
    expect(state.logs.map((n) => [n.name, n.status])).toEqual([
      ["T", "[PASS]"],
      ["T2", ""],
      ["T3", "[PASS]"],
      ["T4", ""],
    ]);
  });

  test("breakpoints: a read effect, then a warning while one is pending", () => {
    const { state, effects } = run([
      "[[t]] T::[WAIT_FOR_BREAKPOINT] /data/bp-1.json",
      "[[t]] U::[WAIT_FOR_BREAKPOINT] /data/bp-2.json",
      "[[t]] V::[WAIT_FOR_BREAKPOINT]   ",
    ]);
    expect(effects).toEqual([{ kind: "readBreakpoint", path: "/data/bp-1.json" }]);
    expect(state.logs.map((n) => n.name)).toEqual([MULTIPLE_BREAKPOINTS]);
    expect(
      run(["[[t]] T::[WAIT_FOR_BREAKPOINT] /x"], { counts: true, breakpoints: false, executionData: false }).effects,
    ).toEqual([]);
  });

  test("agent session id and score", () => {
    const { state, effects } = run([
      "[agent-session-id] s-42 ",
      "[agent-session-id]",
      "[[t]] T::[PASS] [agent-score] 0.75",
    ]);
    expect(state.executionData).toEqual({ sessionId: "s-42", score: 0.75 });
    expect(effects).toEqual([
      { kind: "sessionId", sessionId: "s-42" },
      { kind: "score", score: 0.75 },
    ]);
  });

  test("a line's work does not grow with the tree", () => {
    const state = newRunState();
    const lines: string[] = [];
    for (let t = 0; t < 300; t++) {
      lines.push(`[[t]] Test ${t}::[START]`);
      for (let s = 0; s < 20; s++)
        lines.push(`[[t]] Test ${t}::Step ${s}::[BEGIN]`, `[[t]] Test ${t}::Step ${s}::[PASS]`);
      lines.push(`[[t]] Test ${t}::[PASS]`);
    }
    for (const l of lines) parseRunnerLine(state, l, { counts: true });
    expect(state.logs).toHaveLength(300);
    expect(state.logs[299].links).toHaveLength(20);
    expect(state.counts.passed).toBe(300 * 21);
  });
});

const ctx: RunnerContext = { projectDir: "/p", appDataDir: "/d", appCacheDir: "/c", debug: true };
const BASE = ["--source", "/p", "--target", "/d", "--ide", "true", "--token-path", "/c"];
const DEBUG = ["--debug", "true"];

describe("runner command lines", () => {
  test("base arguments", () => {
    expect(runnerBaseArgs({ ...ctx, debug: false }, ["run"])).toEqual([...BASE, "run"]);
    expect(runnerBaseArgs(ctx, ["run"])).toEqual([...BASE, ...DEBUG, "run"]);
  });
  test.each<
    [
      Parameters<typeof runnerCommandLine>[1],
      Record<string, string | number | boolean | undefined>,
      string[] | string,
      string?,
    ]
  >([
    [
      "run",
      { test: "tests/a.tc", environment: "staging" },
      [...BASE, ...DEBUG, "run", "--test", "tests/a.tc", "--environment", "staging"],
      "spawn",
    ],
    [
      "run",
      { suite: "s.suite", runProfile: "p.json", mobileBuildFolder: "/apk", mobileCloudAppVersions: "a:1,b:2" },
      [
        ...BASE,
        ...DEBUG,
        "run",
        "--suite",
        "s.suite",
        "--run-profile",
        "p.json",
        "--mobile-build-folder",
        "/apk",
        "--mobile-cloud-app-versions",
        "a:1,b:2",
      ],
    ],
    ["agent-run", { test: "t" }, [...BASE, ...DEBUG, "agent-run", "--test", "t"]],
    [
      "open-agent-report",
      { testSessionId: "s1", silentMode: true },
      [...BASE, ...DEBUG, "open-agent-report", "--test-session-id", "s1", "--silent-mode", "true"],
    ],
    ["open-agent-report", { silentMode: false }, [...BASE, ...DEBUG, "open-agent-report"]],
    [
      "dry-run",
      { test: "t", runProfile: "p" },
      [...BASE, ...DEBUG, "dry-run", "--test", "t", "--run-profile", "p"],
      "execute",
    ],
    ["dry-run", {}, "dry-run needs --test"],
    [
      "run-steps-in-browser",
      { test: "t", debugPort: 9222, runHooks: true },
      [...BASE, "run-steps-in-browser", "--test", "t", "--debug-port", "9222", "--run-hooks", "true"],
    ],
    [
      "start-app",
      { environment: "local", appPath: "/app" },
      [...BASE, "start-app", "--environment", "local", "--app-path", "/app"],
    ],
    [
      "stop-app",
      { environment: "local", appPath: "/app" },
      [...BASE, "stop-app", "--environment", "local", "--app-path", "/app"],
    ],
    [
      "get-app-details",
      { filePath: "/a.apk", os: "android" },
      [...BASE, ...DEBUG, "get-app-details", "--file-path", "/a.apk", "--os", "android"],
    ],
    ["setup-mobile-check", { os: "all" }, [...BASE, ...DEBUG, "setup-mobile", "--action", "check", "--os", "all"]],
    [
      "setup-mobile-setup",
      { os: "none", dependencies: "all" },
      [...BASE, ...DEBUG, "setup-mobile", "--action", "setup", "--os", "none", "--dependencies", "all"],
    ],
    ["setup-mobile-clean", { os: "ios" }, [...BASE, ...DEBUG, "setup-mobile", "--action", "clean", "--os", "ios"]],
    [
      "start-emulator",
      { os: "android", name: "Pixel" },
      [...BASE, ...DEBUG, "start-emulator", "--os", "android", "--name", "Pixel"],
      "spawn",
    ],
    [
      "delete-emulator",
      { os: "android", name: "Pixel" },
      [...BASE, ...DEBUG, "delete-emulator", "--os", "android", "--name", "Pixel"],
    ],
    ["open-appium-wda-project", {}, [...BASE, ...DEBUG, "open-appium-wda-project"]],
    ["setup-web-check", {}, [...BASE, ...DEBUG, "setup-web", "--action", "check"]],
    ["check-mobile-ports", {}, ["check-mobile-ports"]],
    ["freeup-mobile-ports", {}, ["freeup-mobile-ports"]],
    [
      "test-connection",
      {
        connectionType: "postgres",
        host: "h",
        port: 5432,
        username: "u",
        password: "pw",
        database: "db",
        projPath: "/p",
        target: "/d",
        dbFile: "x.db",
      },
      [
        "test-connection",
        "--connection-type",
        "postgres",
        "--host",
        "h",
        "--port",
        "5432",
        "--username",
        "u",
        "--password",
        "pw",
        "--database",
        "db",
        "--proj-path",
        "/p",
        "--target",
        "/d",
        "--db-file",
        "x.db",
      ],
    ],
    [
      "test-connection",
      {
        connectionType: "oracle",
        host: "h",
        port: 1,
        username: "u",
        password: "pw",
        database: "db",
        serviceName: "ORCL",
        projPath: "/p",
        target: "/d",
      },
      "test-connection needs --db-file",
    ],
    [
      "test-db-query",
      { query: "select 1", dbConfigFilePath: "/c.db", projPath: "/p", target: "/d", queryFile: "q" },
      [
        "test-db-query",
        "--query",
        "select 1",
        "--db-config-file-path",
        "/c.db",
        "--proj-path",
        "/p",
        "--target",
        "/d",
        "--query-file",
        "q",
      ],
    ],
    [
      "dump-web-data",
      { url: "https://a.example" },
      ["--debug", "true", ...BASE, "dump-web-data", "--url", "https://a.example"],
    ],
    ["tavik-clean", {}, [...BASE, "tavik-clean"]],
  ])("%s %j", (name, options, expected, mode) => {
    const line = runnerCommandLine(ctx, name, options);
    if (typeof expected === "string") expect(line).toEqual({ success: false, error: expected });
    else {
      expect(line.success && line.data.args).toEqual(expected);
      if (mode) expect(line.success && line.data.run).toBe(mode);
    }
  });
  test("the other programs", () => {
    expect(
      mobileCloudAppVersions([
        { name: "Shop", version: "1.2" },
        { name: "Bank", version: "3" },
      ]),
    ).toBe("Shop:1.2,Bank:3");
    expect(agentRunArgs({ workers: 2, url: "http://127.0.0.1:9", testSessionId: "s", accessToken: "tok" })).toEqual([
      "run",
      "--workers",
      "2",
      "--url",
      "http://127.0.0.1:9",
      "--test-session-id",
      "s",
      "--auth-token",
      "Bearer tok",
      "--agent-llm-provider",
      "browser_use",
    ]);
    expect(AgentInput.executeTestScenario({ test_id: "t1", cdp_port: 9222, test_steps: ["a"] })).toBe(
      'execute_test_scenario::{"test_id":"t1","cdp_port":9222,"test_steps":["a"]}\n',
    );
    expect([AgentInput.stop(), AgentInput.forceStop(), AgentInput.forceStopTest("t1")]).toEqual([
      "stop\n",
      "force-stop\n",
      "force-stop-test::t1\n",
    ]);
    expect(
      vectorDbArgs({
        token: "k",
        reqid: "r",
        action: "query",
        index: "fns",
        projectPath: "/p",
        query: "login",
        reset: true,
      }),
    ).toEqual([
      "--token=k",
      "--reqid",
      "r",
      "--action",
      "query",
      "--index",
      "fns",
      "--project_path",
      "/p",
      "--query",
      "login",
      "--reset",
    ]);
    expect(recorderCommandLine(RecorderCommand.PICK_ELEMENT)).toBe("pick_element::_::\n");
    expect(recorderCommandLine(RecorderCommand.ADD_COOKIE, "a", "b")).toBe("add_cookie::a::b\n");
  });
});

describe("marker readers", () => {
  test.each([
    ["[[QZP-UnAuthorized]]", true],
    ["  [[QZP-UnAuthorized]] expired", true],
    ["x [[QZP-UnAuthorized]]", false],
  ])("unauthorised %j", (line, yes) => {
    expect(isUnauthorizedLine(line)).toBe(yes);
  });
  test("autoheal payload up to the next ::", () => {
    expect(autohealPayload('x [AUTOHEAL_DATA] {"element":"P > e","attrs":{}}::rest')).toEqual({
      element: "P > e",
      attrs: {},
    });
    expect(autohealPayload("[AUTOHEAL_DATA] {broken::x")).toBeUndefined();
    expect(autohealPayload("nothing")).toBeUndefined();
  });
  test.each([
    ["[agent-report] http://127.0.0.1:8123/report", "http://127.0.0.1:8123/report"],
    ["a [agent-report] x [agent-report] https://r.example/s/1 ", "https://r.example/s/1"],
    ["[agent-report] javascript:alert(1)", undefined],
    ["[agent-report] file:///etc/passwd", undefined],
    ["no marker", undefined],
  ])("agent report %j", (line, url) => {
    expect(agentReportUrl(line)).toBe(url);
  });
  test("web addresses only", () => {
    expect(webAddress(" https://a.example/x ")).toBe("https://a.example/x");
    expect(webAddress("data:text/html,<b>")).toBeUndefined();
  });
  test("first payload, contained JSON, results, replay commands", () => {
    expect(
      firstMarkerPayload(
        'x\n [[QZP-Mobile-Dependencies]] {"a":1}\n[[QZP-Mobile-Dependencies]] 2',
        "[[QZP-Mobile-Dependencies]]",
      ),
    ).toBe('{"a":1}');
    expect(containedJson('log [[kestrion-agent-event]] {"type":"step"}', "[[kestrion-agent-event]]")).toEqual({
      type: "step",
    });
    expect(vectorResults('[[RESULT]] {"a":1}\nnoise\n[[RESULT]] [2]\n[[RESULT]] {bad')).toEqual([{ a: 1 }, [2]]);
    expect(remoteExecutionCommand('[[QZP Remote-Execution COMMAND add_cookie]] {"n":1}')).toEqual({
      command: "add_cookie",
      payload: '{"n":1}',
    });
    expect(recorderLine('[[QZP Browser Opened]] {"port":1}')).toEqual({
      marker: "[[QZP Browser Opened]]",
      payload: { port: 1 },
      text: '{"port":1}',
    });
    expect(recorderLine("[[QZP Error]] it broke")).toMatchObject({ payload: "it broke" });
  });
  test.each([
    ["[EXCEPTION] boom", "[EXCEPTION]"],
    ["  [WARN] slow", "[WARN]"],
    ["x [ERROR]", undefined],
  ])("level of %j", (line, level) => {
    expect(logLevelOf(line)).toBe(level);
  });
  test.each([
    ["[screenshot] /tmp/a.png", "[screenshot]", "/tmp/a.png"],
    ["[locator-fix] /r.json", "[locator-fix]", "/r.json"],
    ["[external-link] https://x", "[external-link]", "https://x"],
    ["[a11y-report] r.html", "[a11y-report]", "r.html"],
    ["plain", undefined, undefined],
  ])("link marker of %j", (line, marker, rest) => {
    const found = linkMarkerOf(line);
    expect(found?.marker).toBe(marker);
    expect(found?.rest).toBe(rest);
  });
});

describe("run state helpers", () => {
  test("a stop and a failed start end in error nodes", async () => {
    const { markStartFailure, markTerminated, AUTOHEAL_SAVED_LINE } = await import("./parse");
    const { state } = run(["[[t]] T::[START]"]);
    markTerminated(state);
    markStartFailure(state, "program cli not found at /d/.dependencies/qzp");
    parseRunnerLine(state, AUTOHEAL_SAVED_LINE);
    expect(state.logs.map((n) => [n.name, n.status])).toEqual([
      ["T", "[START]"],
      ["Terminated by user!", "[ERROR]"],
      ["program cli not found at /d/.dependencies/qzp", "[ERROR]"],
      ["Autoheal data added successfully! \u2705", ""],
    ]);
  });
});

describe("agent report lines", () => {
  test("the building node ends and a link to the session's report follows", async () => {
    const { applyAgentReportLine, startReportBuild } = await import("./parse");
    const { runLinkOf } = await import("./panel");
    const state = newRunState();
    startReportBuild(state);
    expect(applyAgentReportLine(state, "serving [agent-report] javascript:alert(1)", "s 1")).toBeUndefined();
    expect(applyAgentReportLine(state, "serving [agent-report] http://127.0.0.1:8123/", "s 1")).toBe(
      "http://127.0.0.1:8123/s%201",
    );
    expect(state.logs.map((n) => [n.name.slice(0, 15), n.status])).toEqual([
      ["Building report", "[END]"],
      ["[external-link]", ""],
    ]);
    expect(runLinkOf(state.logs[1].name)).toMatchObject({
      action: "openUrl",
      message: "Open detailed analysis.",
      target: "http://127.0.0.1:8123/s%201",
    });
  });
});
