import { describe, expect, it, vi } from "vitest";
import type { DbQuery } from "../dbConfig";
import { ProjectStepLookup } from "../page";
import { RunProfiles } from "../runProfiles";
import { parseTestCase, serializeTestCase } from "../testCase";
import { APP_DATA, PROJECT, fixtureProject } from "../testing/fixtureProject";
import {
  BAD_CONFIG_PATH,
  ORACLE_SERVICE_REQUIRED,
  apiDryRunSteps,
  apiDryRunTestText,
  apiReference,
  dbQueryArgs,
  dryRunFolder,
  dryRunResultOf,
  parseApiResponse,
  runApiRequest,
  jsonLineTokens,
  substituteQueryParams,
  testConnectionArgs,
  testDbConnection,
  type RunnerExec,
} from "./dryRun";

const T = "[[2024-05-01 10:00:00]] ";

describe("parseApiResponse", () => {
  const out = (body: string, extra = "") =>
    [
      `${T}[API_URL] https://x.test/users/1`,
      `${T}[API_STATUS] 200`,
      `${T}[API_HEADERS] {"content-type":"application/json","x-n":3}`,
      `${T}[API_BODY] ${body}`,
      extra,
    ].join("\n");
  it.each([
    [
      "JSON with line feeds, pretty-printed",
      '{"a":[1,2],[QZP_NEW_LINE]"b":"c"}',
      '{\n    "a": [\n        1,\n        2\n    ],\n    "b": "c"\n}',
      "json",
    ],
    ["a doctype page", "<!DOCTYPE html>[QZP_NEW_LINE]<p>hi</p>", "<!DOCTYPE html>\n<p>hi</p>", "html"],
    ["an html root", "<html><body>x</body></html>", "<html><body>x</body></html>", "html"],
    ["plain text keeps its lines", "one[QZP_NEW_LINE]two", "one\ntwo", "plaintext"],
    ["an empty body", "", "", "plaintext"],
    ["a body holding the stamp mark", "a]]b", "a]]b", "plaintext"],
  ])("%s", (_n, body, shown, type) => {
    const r = parseApiResponse(out(body));
    expect(r).toEqual({
      url: "https://x.test/users/1",
      status: "200",
      headers: { "content-type": "application/json", "x-n": 3 },
      body: shown,
      bodyType: type,
    });
  });

  it("ignores other lines and survives unreadable headers", () => {
    const r = parseApiResponse(`${T}Step 1::[BEGIN]\n\n${T}[API_HEADERS] {oops\n${T}[API_STATUS] 404\n`);
    expect(r).toMatchObject({ status: "404", headers: {}, url: "", body: "" });
  });
});

describe("dry-run status and error text", () => {
  it.each([
    ["clean exit", 0, "a\nb", "", "pass", ""],
    ["non-zero exit", 1, "a", "", "fail", ""],
    ["error line despite exit 0", 0, `${T}[ERROR] boom\nok`, "", "fail", `${T}[ERROR] boom`],
    [
      "exception and fail lines after standard error",
      0,
      `[EXCEPTION] x\n[FAIL] y\nz`,
      "bad\n",
      "fail",
      "bad\n[EXCEPTION] x\n[FAIL] y",
    ],
    ["blank standard error", 0, "fine", "  \n", "pass", ""],
    ["no exit code", null, "", "", "fail", ""],
  ])("%s", (_n, code, stdout, stderr, status, error) => {
    expect(dryRunResultOf({ code, stdout, stderr })).toEqual({ status, data: stdout, error });
  });
});

// The steps after the call: each part of the response read, then logged with its marker.
const RESPONSE_LOGS = [
  "::url = --Get url of http response-- ::apiResponse:: ",
  "--Print log-- [[[API_URL] ${url}]] ",
  "::status = --Get status code of http response-- ::apiResponse:: ",
  "--Print log-- [[[API_STATUS] ${status}]] ",
  "::headers = --Get Headers of http response-- ::apiResponse:: ",
  "--Print log-- [[[API_HEADERS] ${JSON.stringify(headers || {})}]] ",
  "::bodyText = --Get body text of http response-- ::apiResponse:: ",
  '--Print log-- [[[API_BODY] ${(bodyText || "").split("\\n").join("[QZP_NEW_LINE]")}]] ',
];

describe("apiDryRunSteps", () => {
  it("names the API by its file under api and its name", () => {
    expect(apiReference(`${PROJECT}/api/shop/Orders.api.vqmx`, PROJECT, "list")).toBe("shop > Orders > list");
  });

  it("writes the call, the response reads and the marker logs, and reads back unchanged", async () => {
    const text = apiDryRunTestText(apiDryRunSteps("Auth > getUser", [{ type: "number", value: "42" }]));
    const stepLines = text.split("\n").filter((l) => l.startsWith("::") || l.startsWith("--"));
    expect(stepLines).toEqual(["::apiResponse = --Call API-- {{Auth > getUser}} (([[42]])) ", ...RESPONSE_LOGS]);
    const { fs } = fixtureProject();
    const tc = await parseTestCase(text, {
      testType: "api",
      filePath: `${APP_DATA}/.target/dry_run/temp_dry_run.api.tc.vqmx`,
      lookup: new ProjectStepLookup(fs, PROJECT),
    });
    expect(tc.steps.map((s) => s.key)).toEqual([
      "call_api",
      "get_http_response_url",
      "print_log",
      "get_http_response_staus",
      "print_log",
      "get_http_response_headers",
      "print_log",
      "get_http_response_text",
      "print_log",
    ]);
    expect(tc.steps.flatMap((s) => s.parts.filter((p) => p.type === "error"))).toEqual([]);
    expect(serializeTestCase(tc)).toBe(text);
  });

  it("writes the whole test file: the writer's header, then the steps", () => {
    const text = apiDryRunTestText(
      apiDryRunSteps("Auth > getUser", [
        { type: "number", value: "42" },
        { type: "text", value: "::ids.USER_ID" },
      ]),
    );
    expect(text).toBe(
      [
        ">>testDataType: ",
        ">>summary: ",
        ">>tags: ",
        ">>feature: ",
        ">>ticketUrl: ",
        ">>testCaseId: ",
        ">>importSource: ",
        ">>priority: ",
        ">>aiRequestId: ",
        "",
        "",
        "::apiResponse = --Call API-- {{Auth > getUser}} (([[42]], ::ids.USER_ID::)) ",
        ...RESPONSE_LOGS,
        "",
        "",
      ].join("\n"),
    );
  });

  it("an API without parameters has no argument list", () => {
    const text = apiDryRunTestText(apiDryRunSteps("A > ping", []));
    expect(text).toContain("::apiResponse = --Call API-- {{A > ping}} \n");
  });
});

describe("runApiRequest", () => {
  const api = { name: "getUser", params: [{ name: "id", type: "number" }] };
  const setup = (execute: RunnerExec["execute"]) => {
    const { fs, pfs } = fixtureProject();
    const seen: { args: string[]; file: string }[] = [];
    const runner: RunnerExec = {
      execute: async (args, cwd) => {
        const test = args[args.indexOf("--test") + 1];
        seen.push({ args, file: await fs.readTextFile(test) });
        return execute(args, cwd);
      },
    };
    return { fs, seen, env: { pfs, projectId: "p1", appCacheDir: "/cache", runner } };
  };
  const req = {
    testType: "api",
    api,
    values: { id: "7" },
    apiFile: `${PROJECT}/api/Auth.api.vqmx`,
    projectDir: PROJECT,
    debug: false,
  };

  it.each([
    ["a passing run", async () => ({ code: 0, stdout: "[API_STATUS] 200", stderr: "" }), "pass", ""],
    ["an exit failure", async () => ({ code: 3, stdout: "", stderr: "no such api" }), "fail", "no such api"],
    [
      "a thrown start failure",
      async (): Promise<never> => {
        throw new Error("not found at /x");
      },
      "fail",
      "not found at /x",
    ],
    [
      "a run ended without a code or output",
      async () => ({ code: null, stdout: "", stderr: "" }),
      "fail",
      "Error running API",
    ],
    [
      "a failure without a message",
      async (): Promise<never> => {
        throw {};
      },
      "fail",
      "Error running API",
    ],
  ])("%s leaves no dry-run folder", async (_n, execute, status, error) => {
    const { fs, seen, env } = setup(execute);
    const r = await runApiRequest(env, req);
    expect(r).toMatchObject({ status, error });
    const at = seen[0].args.indexOf("dry-run");
    expect(seen[0].args.slice(at, at + 3)).toEqual([
      "dry-run",
      "--test",
      `${APP_DATA}/.target/dry_run/temp_dry_run.api.tc.vqmx`,
    ]);
    expect(seen[0].args).toContain("--run-profile");
    expect(seen[0].file).toContain("{{Auth > getUser}} (([[7]]))");
    expect(await fs.exists(dryRunFolder(APP_DATA))).toBe(false);
  });

  it("names the user's default profile of API tests when there is one", async () => {
    const { env, fs, seen } = setup(async () => ({ code: 0, stdout: "", stderr: "" }));
    const profile = RunProfiles.userDefault(APP_DATA, "p1", "api");
    await fs.mkdir(profile.slice(0, profile.lastIndexOf("/")));
    await fs.writeTextFile(profile, "{}");
    await runApiRequest(env, req);
    expect(seen[0].args[seen[0].args.indexOf("--run-profile") + 1]).toBe(profile);
  });

  it.each([
    [false, [], false],
    [true, [["out line", "err line"]], true],
  ])("debug %s: the runner's streams in the debug log", async (debug, logged, flag) => {
    const { env, seen } = setup(async () => ({ code: 0, stdout: "out line", stderr: "err line" }));
    const texts: (readonly string[])[] = [];
    await runApiRequest({ ...env, appendDebugLog: (t) => void texts.push(t) }, { ...req, debug });
    expect(texts).toEqual(logged);
    expect(seen[0].args.join(" ").includes("--debug true")).toBe(flag);
  });

  it("runs one at a time in order of request", async () => {
    const order: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { env, fs } = setup(async (args) => {
      const file = await fs.readTextFile(args[args.indexOf("--test") + 1]);
      const id = /\(\(\[\[(\w+)\]\]\)\)/.exec(file)![1];
      order.push(`start ${id}`);
      if (id === "1") await gate;
      order.push(`end ${id}`);
      return { code: 0, stdout: `[API_STATUS] ${id}`, stderr: "" };
    });
    const first = runApiRequest(env, { ...req, values: { id: "1" } });
    const second = runApiRequest(env, { ...req, values: { id: "2" } });
    await vi.waitFor(() => expect(order).toContain("start 1"), { timeout: 25000 });
    // The second, were it not queued, would start in the meantime.
    await new Promise((r) => setTimeout(r, 20));
    expect(order).toEqual(["start 1"]);
    release();
    const [a, b] = await Promise.all([first, second]);
    expect(order).toEqual(["start 1", "end 1", "start 2", "end 2"]);
    expect([parseApiResponse(a.data).status, parseApiResponse(b.data).status]).toEqual(["1", "2"]);
  });
});

describe("database lines", () => {
  const config = {
    connection_type: "postgresql",
    host: "db.local",
    port: 5432 as unknown as string,
    username: "u",
    password: "ENC(abc)",
    database: "shop",
  };

  it.each([
    [
      "every option in order, port as text",
      config,
      [
        "test-connection",
        "--connection-type",
        "postgresql",
        "--host",
        "db.local",
        "--port",
        "5432",
        "--username",
        "u",
        "--password",
        "ENC(abc)",
        "--database",
        "shop",
        "--proj-path",
        "/p",
        "--target",
        "/t",
        "--db-file",
        "main",
      ],
    ],
    [
      "oracle adds its service name",
      { ...config, connection_type: "oracle", service_name: "ORCL" },
      [
        "test-connection",
        "--connection-type",
        "oracle",
        "--host",
        "db.local",
        "--port",
        "5432",
        "--username",
        "u",
        "--password",
        "ENC(abc)",
        "--database",
        "shop",
        "--service-name",
        "ORCL",
        "--proj-path",
        "/p",
        "--target",
        "/t",
        "--db-file",
        "main",
      ],
    ],
  ])("%s", (_n, c, args) => {
    expect(testConnectionArgs(c, "/p", "/t", "main")).toEqual({ success: true, data: args });
  });

  it("an oracle configuration without service name never starts the runner", async () => {
    let started = false;
    const runner: RunnerExec = { execute: async () => ((started = true), { code: 0, stdout: "", stderr: "" }) };
    const r = await testDbConnection(
      { runner, runnerDir: "/deps/" },
      { ...config, connection_type: "oracle" },
      "/p",
      "/t",
      "x",
    );
    expect(r).toEqual({ stdout: "", stderr: ORACLE_SERVICE_REQUIRED });
    expect(started).toBe(false);
  });

  it("hands both streams back whole and runs in the runner's folder", async () => {
    let cwd: string | undefined;
    const runner: RunnerExec = {
      execute: async (_a, c) => ((cwd = c), { code: 1, stdout: "a\nb\n", stderr: "e1\ne2\n" }),
    };
    expect(await testDbConnection({ runner, runnerDir: "/deps/" }, config, "/p", "/t", "x")).toEqual({
      stdout: "a\nb\n",
      stderr: "e1\ne2\n",
    });
    expect(cwd).toBe("/deps/");
  });

  it.each([
    ["repeats", "select @a, @a", [["a", "1"]], "select 1, 1"],
    [
      "a prefix of another name",
      "where id = @id and id2 = @id2",
      [
        ["id", "5"],
        ["id2", "9"],
      ],
      "where id = 5 and id2 = 9",
    ],
    ["a name at the end", "limit @n", [["n", "10"]], "limit 10"],
    ["a longer word is left alone", "@nx @n_ @n", [["n", "1"]], "@nx @n_ 1"],
    ["no parameters", "select '@a'", [], "select '@a'"],
    [
      "values are not substituted again",
      "@a @b",
      [
        ["a", "@b"],
        ["b", "2"],
      ],
      "@b 2",
    ],
    ["a missing value is empty", "x=@a", [["a", undefined]], "x="],
  ])("query substitution: %s", (_n, query, params, expected) => {
    expect(
      substituteQueryParams(
        query,
        params.map(([name, value]) => ({ name: name!, value })),
      ),
    ).toBe(expected);
  });

  const query = (group: string): DbQuery => ({
    query: "select @id",
    db_config_group_id: group,
    params: [{ name: "id", type: "number", value: "3" }],
  });
  it.each([
    [
      "shop > orders",
      {
        success: true,
        data: [
          "test-db-query",
          "--query",
          "select 3",
          "--db-config-file-path",
          "/p/db-config/shop/orders",
          "--proj-path",
          "/p",
          "--target",
          "/t",
          "--query-file",
          "reports > daily",
        ],
      },
    ],
    ["..", { success: false, error: BAD_CONFIG_PATH }],
    ["shop > .. > ..", { success: false, error: BAD_CONFIG_PATH }],
    ["", { success: false, error: BAD_CONFIG_PATH }],
    ["a/../../x", { success: false, error: BAD_CONFIG_PATH }],
  ])("query line for group %j", (group, expected) => {
    expect(dbQueryArgs(query(group), "/p", "/t", "reports > daily.db.query.vqmx")).toEqual(expected);
  });
});

describe("jsonLineTokens", () => {
  it.each([
    [
      '    "name": "Ann \\"A\\"",',
      [
        ["text", "    "],
        ["property", '"name"'],
        ["text", ":"],
        ["text", " "],
        ["string", '"Ann \\"A\\""'],
        ["text", ","],
      ],
    ],
    [
      "        -1.5e3,",
      [
        ["text", "        "],
        ["number", "-1.5e3"],
        ["text", ","],
      ],
    ],
    [
      '    "ok": true',
      [
        ["text", "    "],
        ["property", '"ok"'],
        ["text", ":"],
        ["text", " "],
        ["boolean", "true"],
      ],
    ],
    [
      '"a1": null}',
      [
        ["property", '"a1"'],
        ["text", ":"],
        ["text", " "],
        ["boolean", "null"],
        ["text", "}"],
      ],
    ],
    ["", []],
  ])("%j", (line, tokens) => {
    const got = jsonLineTokens(line);
    expect(got.map((t) => [t.kind, t.text])).toEqual(tokens);
    expect(got.map((t) => t.text).join("")).toBe(line);
  });
});
