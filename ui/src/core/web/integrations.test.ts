import { describe, expect, it } from "vitest";
import { commandsOver } from "../commands";
import { type HttpClient, type HttpRequest, WebClient } from "./client";
import { emptyServiceConfig } from "./serviceConfig";

type Route = (req: HttpRequest) => { status: number; data?: unknown } | "fail";

/** A web service and a Figma API on one scripted transport, routed by "METHOD path". */
function client(routes: Record<string, Route>, user: unknown = { id: 1, organization: { id: 5 } }) {
  const sent: HttpRequest[] = [];
  const http: HttpClient = async (req) => {
    sent.push(req);
    const u = new URL(req.url);
    const key = `${req.method.toUpperCase()} ${u.pathname}`;
    const route = key === "POST /oauth/ping" ? () => ({ status: 200, data: { user } }) : routes[key];
    const a = route ? route(req) : { status: 404, data: { message: "no" } };
    if (a === "fail") throw new TypeError("Failed to fetch");
    return { status: a.status, data: a.data, headers: {} };
  };
  const config = () => ({
    ...emptyServiceConfig(),
    webAppUrl: "http://web.test/api",
    figmaApiBaseUrl: "http://figma.test",
  });
  const web = new WebClient(
    http,
    commandsOver(async (cmd) => (cmd === "read_token" ? { access_token: "T" } : null)),
    config,
  );
  return { integrations: web.integrations, sent };
}

describe("integration connections", () => {
  it("the named integration's connections, with their tokens", async () => {
    const { integrations, sent } = client({
      "POST /oauth/integrations": () => ({
        status: 200,
        data: [
          { id: 3, name: "jira" },
          { id: 4, name: "figma" },
        ],
      }),
      "POST /oauth/connections/4": () => ({
        status: 200,
        data: [
          { id: 11, name: "Design", details: { token: "ft" } },
          { id: 12, name: "No token" },
        ],
      }),
    });
    expect(await integrations.fetchIntegrations("figma")).toEqual([
      { name: "Design", token: "ft", id: "11" },
      { name: "No token", token: "", id: "12" },
    ]);
    expect(sent.map((r) => r.body)).toEqual(["{}", "{}"]);
    expect(sent[0].headers.Authorization).toBe("Bearer T");
  });
  it.each([
    [
      "no integration of that name",
      { "POST /oauth/integrations": () => ({ status: 200, data: [{ id: 3, name: "jira" }] }) },
    ],
    ["a transport failure", { "POST /oauth/integrations": () => "fail" as const }],
    ["an answer that is no list", { "POST /oauth/integrations": () => ({ status: 500, data: { message: "x" } }) }],
  ])("%s gives no connection", async (_n, routes) => {
    expect(await client(routes as Record<string, Route>).integrations.fetchIntegrations("figma")).toEqual([]);
  });
});

describe("findJiraConnection", () => {
  const routes = {
    "GET /api/jira_ai_generation/fetch_configuration": () => ({
      status: 200,
      data: [{ id: 7, config_name: "Main", jira_url: "https://j.test", jira_email: "e@test" }],
    }),
  };
  it("the connection of that id for a user of an organisation", async () => {
    expect(await client(routes).integrations.findJiraConnection(7)).toMatchObject({ config_name: "Main" });
    expect(await client(routes).integrations.findJiraConnection(8)).toBeUndefined();
  });
  it("none for a user outside any organisation, without asking for the configuration", async () => {
    const c = client(routes, { id: 1 });
    expect(await c.integrations.findJiraConnection(7)).toBeUndefined();
    expect(c.sent.map((r) => new URL(r.url).pathname)).toEqual(["/oauth/ping"]);
  });
});

describe("Figma client", () => {
  const connection = { "GET /oauth/connection/c%201": () => ({ status: 200, data: { token: "figtok" } }) };
  const file = {
    document: {
      children: [
        {
          id: "0:1",
          name: "Page 1",
          type: "CANVAS",
          children: [
            {
              id: "1:2",
              name: "Login",
              type: "FRAME",
              children: [
                { id: "1:3", name: "Btn", type: "INSTANCE" },
                { id: "1:4", name: "t", type: "TEXT" },
              ],
            },
            { id: "1:5", name: "Note", type: "TEXT" },
            { id: "1:6", name: "Cards", type: "GROUP", children: [] },
          ],
        },
      ],
    },
  };
  it("pages as trees of the frame-like nodes, with their places among all children", async () => {
    const { integrations, sent } = client({
      ...connection,
      "GET /v1/files/a%2Fb": () => ({ status: 200, data: file }),
    });
    expect(await integrations.fetchFigmaTree("a/b", "c 1", "1:2,1:6")).toEqual([
      {
        name: "Page 1",
        id: "0:1",
        figmaFileConfigs: [
          {
            name: "Login",
            id: "1:2",
            index: 0,
            type: "FRAME",
            figmaFileConfigs: [{ name: "Btn", id: "1:3", index: 0, type: "INSTANCE", figmaFileConfigs: [] }],
          },
          { name: "Cards", id: "1:6", index: 2, type: "GROUP", figmaFileConfigs: [] },
        ],
      },
    ]);
    const figma = sent[sent.length - 1];
    expect(figma.url).toBe("http://figma.test/v1/files/a%2Fb?ids=1%3A2%2C1%3A6");
    expect(figma.headers.Authorization).toBe("Bearer figtok");
  });
  it.each([
    [
      "Figma's error text for another status",
      () => ({ status: 403, data: { status: 403, err: "Invalid token" } }),
      "Invalid token",
    ],
    ["nothing when Figma is unreachable", () => "fail" as const, []],
  ])("%s", async (_n, answer, expected) => {
    const { integrations } = client({ ...connection, "GET /v1/files/K": answer as Route });
    expect(await integrations.fetchFigmaTree("K", "c 1")).toEqual(expected);
  });
  it("the first rendered address of a node, or empty text", async () => {
    const ok = client({
      ...connection,
      "GET /v1/images/K": () => ({ status: 200, data: { images: { "1:2": "http://img/1.png" } } }),
    });
    expect(await ok.integrations.fetchFigmaImageUrl("K", "1:2", "c 1")).toBe("http://img/1.png");
    expect(ok.sent[ok.sent.length - 1].url).toBe("http://figma.test/v1/images/K?ids=1%3A2");
    const none = client({ ...connection, "GET /v1/images/K": () => ({ status: 200, data: { images: {} } }) });
    expect(await none.integrations.fetchFigmaImageUrl("K", "1:2", "c 1")).toBe("");
  });
});
