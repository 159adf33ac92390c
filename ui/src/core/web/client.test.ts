import { type ChildProcess, spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { commandsOver } from "../commands";
import { type HttpClient, type HttpRequest, WebClient, fetchHttpClient, webProjectOf } from "./client";
import { emptyServiceConfig } from "./serviceConfig";

/** The token commands of the native side, over an in-memory token. */
function tokenStore(initial: Record<string, unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  let token = initial;
  const invoke = async (cmd: string, args: Record<string, unknown>) => {
    calls.push([cmd, args]);
    if (cmd === "read_token") return token;
    if (cmd === "save_token") token = args.token as Record<string, unknown>;
    return null;
  };
  return { calls, invoke: commandsOver(invoke), token: () => token };
}

const config = () => ({
  ...emptyServiceConfig(),
  webAppUrl: "http://service.test",
  webAppClientId: "cid",
  webAppClientSecret: "csecret",
});

function scripted(
  answers: ((
    req: HttpRequest,
  ) => { status: number; data?: unknown } | Promise<{ status: number; data?: unknown }> | "fail")[],
) {
  const sent: HttpRequest[] = [];
  const http: HttpClient = async (req) => {
    sent.push(req);
    const next = answers.shift();
    const a = next ? await next(req) : { status: 500 };
    if (a === "fail") throw new TypeError("Failed to fetch");
    return { status: a.status, data: a.data, headers: {} };
  };
  return { http, sent };
}

describe("webRequest against a scripted transport", () => {
  test("no token: nothing sent, unauthorized, and the session is logged out", async () => {
    const store = tokenStore({});
    const { http, sent } = scripted([]);
    const client = new WebClient(http, store.invoke, config);
    expect(await client.webRequest("post", "/oauth/projects")).toEqual({ exception: "unauthorized" });
    expect(sent).toHaveLength(0);
    expect(store.calls.map((c) => c[0])).toContain("log_out");
  });

  test("a request that cannot be sent is a connection error", async () => {
    const client = new WebClient(scripted([() => "fail"]).http, tokenStore({ access_token: "a" }).invoke, config);
    expect(await client.fetchSessionUser()).toEqual({ status: "connection_error" });
  });

  test("401, refresh, exactly one retry; a second 401 is the answer", async () => {
    const store = tokenStore({ access_token: "old", refresh_token: "r1" });
    const { http, sent } = scripted([
      () => ({ status: 401 }),
      () => ({ status: 200, data: { access_token: "new", refresh_token: "r2" } }),
      () => ({ status: 401, data: { message: "still no" } }),
    ]);
    const client = new WebClient(http, store.invoke, config);
    const answer = await client.webRequest("post", "/oauth/ping");
    expect(answer).toMatchObject({ status: 401 });
    expect(sent.map((r) => new URL(r.url).pathname)).toEqual(["/oauth/ping", "/oauth/token", "/oauth/ping"]);
    const refresh = new URL(sent[1].url);
    expect(Object.fromEntries(refresh.searchParams)).toEqual({
      grant_type: "refresh_token",
      refresh_token: "r1",
      client_id: "cid",
      client_secret: "csecret",
    });
    expect(sent[1].headers.Authorization).toBe("Bearer old");
    expect(sent[1].body).toBe("{}");
    expect(sent[2].headers.Authorization).toBe("Bearer new");
    expect(store.token()).toEqual({ access_token: "new", refresh_token: "r2" });
  });

  test("a 200 refresh without access_token clears the token and pings without retry", async () => {
    const store = tokenStore({ access_token: "old", refresh_token: "r1" });
    const client = new WebClient(
      scripted([() => ({ status: 401 }), () => ({ status: 200, data: { nope: 1 } })]).http,
      store.invoke,
      config,
    );
    expect(await client.fetchSessionUser()).toEqual({ status: "unauthorized", message: undefined });
    expect(store.token()).toEqual({});
    expect(store.calls).toContainEqual(["ping", { allowRetry: false }]);
  });

  test("concurrent 401s share one refresh", async () => {
    const store = tokenStore({ access_token: "old", refresh_token: "r1" });
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const http: HttpClient = async (req) => {
      const p = new URL(req.url).pathname;
      if (p === "/oauth/token") {
        await gate;
        return { status: 200, data: { access_token: "new", refresh_token: "r2" }, headers: {} };
      }
      return req.headers.Authorization === "Bearer new"
        ? { status: 200, data: [], headers: {} }
        : { status: 401, data: {}, headers: {} };
    };
    const sent: string[] = [];
    const counting: HttpClient = (req) => (sent.push(new URL(req.url).pathname), http(req));
    const client = new WebClient(counting, store.invoke, config);
    const both = Promise.all([
      client.webRequest("post", "/oauth/projects"),
      client.webRequest("post", "/oauth/projects"),
    ]);
    await new Promise((r) => setTimeout(r, 10));
    release();
    const answers = await both;
    expect(answers.map((a) => ("status" in a ? a.status : a))).toEqual([200, 200]);
    expect(sent.filter((p) => p === "/oauth/token")).toHaveLength(1);
  });

  test.each([
    [
      { status: 403, data: { message: "Suspended" } },
      { status: "forbidden", message: "Suspended" },
    ],
    [
      { status: 500, data: { message: "Down" } },
      { status: "unauthorized", message: "Down" },
    ],
    [
      { status: 200, data: { user: { id: 1 } } },
      { status: "success", user: { id: 1 } },
    ],
  ])("session check %o", async (answer, expected) => {
    const client = new WebClient(scripted([() => answer]).http, tokenStore({ access_token: "a" }).invoke, config);
    expect(await client.fetchSessionUser()).toEqual(expected);
  });

  test("GET sends no body; no_auth sends no authorisation", async () => {
    const { http, sent } = scripted([() => ({ status: 200, data: [] })]);
    const client = new WebClient(http, tokenStore({}).invoke, config);
    await client.webRequest("get", "/s3/dependency_version", { auth: "no_auth", params: { ide_version: "1.0" } });
    expect(sent[0].body).toBeUndefined();
    expect(sent[0].headers.Authorization).toBeUndefined();
    expect(sent[0].url).toBe("http://service.test/s3/dependency_version?ide_version=1.0");
  });
});

test("web project records", () => {
  expect(
    webProjectOf({
      name: "Shop",
      project_uniq_id: "p1",
      automation_types: { api: true, web: true, mobile: false },
      test_case_management_config: { a: 1 },
      setup_complete: true,
      mode: "agent",
    }),
  ).toEqual({
    name: "Shop",
    id: "p1",
    automationTypes: ["web", "api"],
    testCaseManagementConfig: { a: 1 },
    setupComplete: true,
    path: "",
    mode: "agent",
  });
});

describe("against the fake web service", () => {
  let fake: ChildProcess;
  let base = "";
  const control = (p: string, body?: unknown) =>
    fetch(base + p, {
      method: body === undefined ? "GET" : "POST",
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then((r) => r.json());

  beforeAll(async () => {
    const script = path.resolve(__dirname, "../../../../tests/fakes/web_service.py");
    fake = spawn("/usr/bin/python3", [script, "--port", "0", "--client-id", "cid", "--client-secret", "csecret"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const line = await new Promise<string>((resolve) =>
      readline.createInterface({ input: fake.stdout! }).once("line", resolve),
    );
    base = "http://" + line.replace("listening on ", "");
  });
  afterAll(() => {
    fake?.kill();
  });
  beforeEach(async () => {
    await control("/__reset", {});
  });

  test("an expired access token is refreshed once and the projects come back", async () => {
    await control("/__script", {
      refresh_tokens: ["r-start"],
      projects: [
        { name: "Shop", project_uniq_id: "p1", automation_types: { web: true }, setup_complete: true, mode: "native" },
      ],
    });
    const store = tokenStore({ access_token: "expired", refresh_token: "r-start" });
    const client = new WebClient(fetchHttpClient(), store.invoke, () => ({ ...config(), webAppUrl: base }));
    const projects = await client.fetchWebProjects();
    expect(projects.map((p) => [p.name, p.id, p.automationTypes])).toEqual([["Shop", "p1", ["web"]]]);
    const log = (await control("/__log")) as { path: string }[];
    expect(log.map((e) => e.path)).toEqual(["/oauth/projects", "/oauth/token", "/oauth/projects"]);
    expect(store.token().access_token).not.toBe("expired");
    expect(await client.fetchSessionUser()).toMatchObject({ status: "success", user: { id: 1 } });
  });

  test("create and update reach the service's project list", async () => {
    await control("/__script", { access_tokens: ["a"] });
    const client = new WebClient(fetchHttpClient(), tokenStore({ access_token: "a" }).invoke, () => ({
      ...config(),
      webAppUrl: base,
    }));
    const project = {
      id: "p9",
      name: "New",
      path: "",
      automationTypes: [],
      testCaseManagementConfig: {},
      mode: "native" as const,
      setupComplete: true,
    };
    expect(await client.createWebProject(project)).toMatchObject({ success: true });
    expect(await client.updateWebProject(project)).toMatchObject({ success: true });
    const [listed] = await client.fetchWebProjects();
    expect(listed).toMatchObject({ id: "p9", automationTypes: ["web"], setupComplete: true });
  });

  test("a refused session is forbidden with its message", async () => {
    await control("/__script", { ping: [{ status: 403, body: { message: "Your account is suspended" } }] });
    const client = new WebClient(fetchHttpClient(), tokenStore({ access_token: "a" }).invoke, () => ({
      ...config(),
      webAppUrl: base,
    }));
    expect(await client.fetchSessionUser()).toEqual({ status: "forbidden", message: "Your account is suspended" });
  });
});
