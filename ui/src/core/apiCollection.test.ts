import { describe, expect, it } from "vitest";
import {
  type ApiFunction,
  apiFileOfDisplayName,
  apiFromImport,
  apiFunctionsOf,
  listApiFunctions,
  newApiFunction,
  parseApiAuthText,
  parseApiCollectionText,
  readApiAuthFile,
  readApiCollectionFile,
  serializeApiCollection,
  writeApiCollection,
} from "./apiCollection";
import { FileType } from "./fileTypes";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const getUser: ApiFunction = {
  ...newApiFunction(),
  name: "getUser",
  comment: "Reads one user",
  params: [
    { name: "user", type: "text" },
    { name: "id", type: "number" },
  ],
  method: "POST",
  baseUrl: "::baseUrl",
  path: "/users/${id}",
  request: {
    queryParams: [{ name: "q", value: "::user", type: "text" }],
    headers: [],
    body: { type: "form", data: [{ name: "avatar", value: "/tmp/a.png", type: "file" }] },
    auth: { authType: "Basic Auth", userName: "::user", password: "secret" },
  },
};

describe("API collection text", () => {
  it("writes an empty collection as empty text", () => {
    expect(serializeApiCollection({ apis: [] })).toBe("");
    expect(serializeApiCollection({ summary: "", apis: [] })).toBe("");
  });

  it("leaves out a function that has no name yet", () => {
    const nameless = { ...getUser, name: "" };
    expect(serializeApiCollection({ apis: [nameless] })).toBe("");
    expect(serializeApiCollection({ apis: [getUser, nameless] })).toBe(serializeApiCollection({ apis: [getUser] }));
  });

  it("writes a comment, typed parameters, the JSON block and the closing line", () => {
    const text = serializeApiCollection({ apis: [getUser] });
    const lines = text.split("\n");
    expect(lines.slice(0, 4)).toEqual(["", "", "#Reads one user", "^^getUser(user:text, id:number)"]);
    expect(lines[4]).toBe("{");
    expect(lines[5]).toBe('    "method": "POST",');
    expect(text.endsWith("}\n^^\n")).toBe(true);
    const keys = Object.keys(JSON.parse(lines.slice(4, -2).join("\n")));
    expect(keys).toEqual(["method", "baseUrl", "path", "request", "responses", "argumnets", "api_docs", "valid_body"]);
  });

  const ROUND_TRIPS: [string, { summary?: string; apis: ApiFunction[] }][] = [
    ["summary only", { summary: "Users service", apis: [] }],
    ["one function with comment and typed params", { apis: [getUser] }],
    ["two functions, a new one last", { summary: "s", apis: [getUser, { ...newApiFunction(), name: "ping" }] }],
    [
      "graphql body",
      {
        apis: [
          {
            ...newApiFunction(),
            name: "q",
            request: { body: { type: "graphql", data: { query: "{ me { id } }", variables: '{\n  "a": 1\n}' } } },
          },
        ],
      },
    ],
  ];
  it.each(ROUND_TRIPS)("%s reads back to the same record and text", (_, collection) => {
    const text = serializeApiCollection(collection);
    const parsed = parseApiCollectionText(text);
    expect(parsed.success).toBe(true);
    if (!parsed.success) return;
    expect(parsed.data.apis).toEqual(collection.apis);
    expect(parsed.data.summary ?? "").toBe(collection.summary ?? "");
    expect(serializeApiCollection(parsed.data)).toBe(text);
  });

  it("takes header defaults under the JSON and reads the type line of a new file", () => {
    const parsed = parseApiCollectionText('>>type: apis\n\n^^ping()\n{ "path": "/p" }\n^^\n');
    expect(parsed).toEqual({ success: true, data: { apis: [{ ...newApiFunction(), name: "ping", path: "/p" }] } });
  });

  const BROKEN: [string, string][] = [
    ["a parameter without a type", "^^getUser(id)\n{}\n^^\n"],
    ["a block without its closing line", "^^getUser()\n{}\n"],
    ["invalid JSON", "^^getUser()\n{ method: GET }\n^^\n"],
    ["a JSON list", "^^getUser()\n[]\n^^\n"],
  ];
  it.each(BROKEN)("%s does not read", (_, text) => {
    const parsed = parseApiCollectionText(text);
    expect(parsed.success).toBe(false);
    if (!parsed.success) expect(parsed.message).not.toBe("");
  });
});

describe("API collection files", () => {
  const entry = (path: string) => ({ name: path.split("/").pop() ?? "", path, type: FileType.APIS });

  it("reads a file, fails on a missing or broken one", async () => {
    const { pfs } = fixtureProject({
      [`${PROJECT}/api/users.api.vqmx`]: serializeApiCollection({ apis: [getUser] }),
      [`${PROJECT}/api/broken.api.vqmx`]: "^^x(a)\n{}\n^^\n",
    });
    const ok = await readApiCollectionFile(pfs, entry(`${PROJECT}/api/users.api.vqmx`));
    expect(ok.success && ok.data.apis[0].name).toBe("getUser");
    expect(await readApiCollectionFile(pfs, entry(`${PROJECT}/api/none.api.vqmx`))).toEqual({
      success: false,
      error: "File not present",
    });
    expect((await readApiCollectionFile(pfs, entry(`${PROJECT}/api/broken.api.vqmx`))).success).toBe(false);
  });

  it("makes unique names _1, _2 when asked", async () => {
    const { pfs, fs } = fixtureProject({ [`${PROJECT}/api/users.api.vqmx`]: "" });
    const first = await writeApiCollection(pfs, { apis: [getUser] }, entry(`${PROJECT}/api/users.api.vqmx`), true);
    expect(first).toMatchObject({ success: true, path: `${PROJECT}/api/users_1.api.vqmx` });
    const second = await writeApiCollection(pfs, { apis: [] }, entry(`${PROJECT}/api/users.api.vqmx`), true);
    expect(second).toMatchObject({ success: true, path: `${PROJECT}/api/users_2.api.vqmx` });
    const plain = await writeApiCollection(pfs, { apis: [getUser] }, entry(`${PROJECT}/api/users.api.vqmx`));
    expect(plain).toMatchObject({ success: true, path: `${PROJECT}/api/users.api.vqmx` });
    const fresh = await writeApiCollection(pfs, { apis: [] }, entry(`${PROJECT}/api/new/orders.api.vqmx`), true);
    expect(fresh).toMatchObject({ success: true, path: `${PROJECT}/api/new/orders.api.vqmx` });
    expect(fs.text(`${PROJECT}/api/users_1.api.vqmx`)).toBe(serializeApiCollection({ apis: [getUser] }));
  });

  it("lists the functions as step templates and finds the file of a display name", async () => {
    const { fs } = fixtureProject({
      [`${PROJECT}/api/shop/orders.api.vqmx`]: serializeApiCollection({ apis: [getUser] }),
    });
    const of = await apiFunctionsOf(fs, entry(`${PROJECT}/api/shop/orders.api.vqmx`), [PROJECT, "api"]);
    expect(of.map((t) => t.key)).toEqual(["shop > orders > getUser"]);
    expect(of[0].parts.map((p) => p.type)).toEqual(["api", "text", "number"]);
    const all = await listApiFunctions(fs, [PROJECT, "api"]);
    expect(all.map((t) => t.key)).toEqual(["Auth > getUser", "shop > orders > getUser"]);
    expect(apiFileOfDisplayName("shop > orders > getUser", [PROJECT, "api"])).toEqual({
      entry: { name: "orders.api.vqmx", path: `${PROJECT}/api/shop/orders.api.vqmx`, type: FileType.APIS },
      functionName: "getUser",
    });
  });
});

describe("apiFromImport", () => {
  const imported = {
    api_name: "createUser",
    method: "POST",
    baseUrl: "https://api.example.test",
    path: "/users",
    arguments: [{ name: "email", type: "text", description: "mail", faker_code: "faker.internet.email()" }],
    request: {
      queryParams: [{ name: "v", value: "1", type: "text", extra: 1 }],
      headers: [{ name: "X-A", value: "b", type: "text" }],
      body: { type: "JSON", data: '{"email": "::email"}', valid_data: { email: "a@b.c" } },
      auth: { authType: "Basic Auth", userName: "admin", password: "leaked" },
    },
    responses: [{ status_code: 201, description: "created", response_schema: { type: "object" }, x: 1 }],
    api_docs: { summary: "Create" },
  };

  it("converts an imported description and never takes its credentials", () => {
    const { api, status } = apiFromImport(imported);
    expect(status).toBe("success");
    expect(api).toEqual({
      name: "createUser",
      params: [{ name: "email", type: "text", defaultValue: "" }],
      method: "POST",
      baseUrl: "https://api.example.test",
      path: "/users",
      request: {
        queryParams: [{ name: "v", value: "1", type: "text" }],
        headers: [{ name: "X-A", value: "b", type: "text" }],
        body: { type: "json", data: '{"email": "::email"}' },
        auth: { authType: "Basic Auth", userName: "", password: "" },
      },
      responses: [{ status_code: 201, description: "created", response_schema: { type: "object" } }],
      argumnets: [{ name: "email", type: "text", description: "mail", faker_code: "faker.internet.email()" }],
      api_docs: { summary: "Create" },
      valid_body: { email: "a@b.c" },
    });
  });

  const AUTH_AND_BODY: [string, unknown, unknown, unknown][] = [
    ["a none body is dropped", { type: "None" }, undefined, undefined],
    [
      "bearer gets the empty token",
      undefined,
      { authType: "Bearer Token", bearerToken: "t" },
      { authType: "Bearer Token", bearerToken: "" },
    ],
    ["another kind keeps only its type", undefined, { authType: "Saved Auth", file: "x" }, { authType: "Saved Auth" }],
  ];
  it.each(AUTH_AND_BODY)("%s", (_, body, auth, expectedAuth) => {
    const { api } = apiFromImport({ ...imported, request: { body, auth } });
    expect(api.request?.body).toBeUndefined();
    expect(api.request?.auth).toEqual(expectedAuth);
  });

  it.each([[null], ["text"], [{}]])("gives the empty function with status error for %j", (value) => {
    expect(apiFromImport(value)).toEqual({ api: newApiFunction(), status: "error" });
  });
});

describe("API authorisation file", () => {
  it.each([
    ["{}", { authType: "None" }],
    ["", { authType: "None" }],
    ['{"userName": "a"}', { authType: "None" }],
    ['{"authType": "Bearer Token", "bearerToken": "::t"}', { authType: "Bearer Token", bearerToken: "::t" }],
  ])("%s opens as %j", (text, auth) => {
    expect(parseApiAuthText(text)).toEqual({ success: true, data: auth });
  });

  it("does not open a file that is not JSON", async () => {
    const { pfs } = fixtureProject({ [`${PROJECT}/api-auth/a.auth.vqmx`]: "{oops" });
    const read = await readApiAuthFile(pfs, {
      name: "a.auth.vqmx",
      path: `${PROJECT}/api-auth/a.auth.vqmx`,
      type: FileType.API_AUTH,
    });
    expect(read.success).toBe(false);
  });
});
