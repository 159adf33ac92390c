import { describe, expect, test, vi } from "vitest";
import { commandsOver } from "./commands";
import {
  CONNECTION_OK,
  type DbConfig,
  type DbRunner,
  ORACLE_NEEDS_SERVICE,
  connectionPathOf,
  dbDisplayName,
  defaultConnectionGroup,
  executeQuery,
  overrideConnectionGroup,
  queryHint,
  queryWithOutput,
  readDbConnections,
  readDbQuery,
  testConnection,
} from "./dbConfig";
import { MemoryFileSystem } from "./memoryFileSystem";
import { ProjectFs } from "./projectFs";

const project = (files: Record<string, string> = {}) => {
  const fs = new MemoryFileSystem(files);
  return { fs, pfs: new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) }) };
};

test("a new connection is mysql on 3306, an override starts at port 0", () => {
  expect(defaultConnectionGroup("orders").config).toMatchObject({ connection_type: "mysql", port: "3306" });
  expect(defaultConnectionGroup("orders")).toMatchObject({ environments: ["default"], is_default: true, id: "orders" });
  expect(overrideConnectionGroup("orders")).toMatchObject({
    environments: [],
    is_default: false,
    config: { port: "0" },
  });
});

describe("reading", () => {
  test.each<[string, string, unknown]>([
    ["empty text", "", { success: true, data: [defaultConnectionGroup("c")] }],
    ["empty list", "[]", { success: true, data: [defaultConnectionGroup("c")] }],
    ["not JSON", "[{", { success: false }],
    ["an object", "{}", { success: false }],
  ])("connections: %s", async (_, text, shape) => {
    const { pfs } = project({ "/p/db-config/c.db.vqmx": text });
    expect(await readDbConnections(pfs, "/p/db-config/c.db.vqmx", "c")).toMatchObject(shape as object);
  });
  test.each<[string, string, unknown]>([
    ["empty", "{}", { success: true, data: { query: "", db_config_group_id: "", params: [] } }],
    [
      "no query and no config drops the params",
      '{"params":[{"name":"a","type":"text"}]}',
      { success: true, data: { query: "", db_config_group_id: "", params: [] } },
    ],
    [
      "a missing value reads as empty text",
      '{"query":"select 1","params":[{"name":"a","type":"text"}]}',
      {
        success: true,
        data: { query: "select 1", db_config_group_id: "", params: [{ name: "a", type: "text", value: "" }] },
      },
    ],
    ["not JSON", "{", { success: false }],
  ])("query: %s", async (_, text, result) => {
    const { pfs } = project({ "/q.db.query.vqmx": text });
    expect(await readDbQuery(pfs, "/q.db.query.vqmx")).toMatchObject(result as object);
  });
});

test("display names and paths", () => {
  expect(dbDisplayName("/p/db-config/shop/orders.db.vqmx", "/p/db-config", ".db.vqmx")).toBe("shop > orders");
  expect(dbDisplayName("/x/orders.db.vqmx", "/p/db-config", ".db.vqmx")).toBe("orders");
  expect(connectionPathOf("/p", "shop > orders")).toBe("/p/db-config/shop/orders.db.vqmx");
});

test.each<[string | undefined, string]>([
  ["oracle", ":var1"],
  ["mysql", "@var1"],
  [undefined, "@var1"],
])("query hint for %s", (kind, text) => expect(queryHint(kind)[0]).toContain(text));

test.each<[string, string, unknown]>([
  ["one line saves nothing", "ok\n", undefined],
  ["two lines save result and columns", '\n3 rows\n\n["id","name"]\n', { result: "3 rows", columns: ["id", "name"] }],
  ["a second line that is no list keeps the columns", "3 rows\nid,name", { result: "3 rows", columns: ["old"] }],
])("execution output: %s", (_, out, next) => {
  const q = { query: "q", db_config_group_id: "c", params: [], columns: ["old"] };
  const r = queryWithOutput(q, out);
  if (next === undefined) expect(r).toBeUndefined();
  else expect(r).toMatchObject(next as object);
});

const config: DbConfig = {
  connection_type: "postgresql",
  host: "db",
  port: "5432",
  database: "shop",
  username: "u",
  password: "ENC",
};
const runner = (answer: { stdout: string; stderr: string }) => {
  const r: DbRunner = { testDbConnection: vi.fn(async () => answer), runDbQuery: vi.fn(async () => answer) };
  return r;
};
const profilePath = "/p/run-profile/default-web.profile.vqmx";

describe("testConnection", () => {
  const input = (pfs: ProjectFs, r: DbRunner, c = config) => ({
    pfs,
    runner: r,
    projectDir: "/p",
    projectId: "id1",
    config: c,
    configId: "orders",
    connectionFiles: [{ name: "orders.db.vqmx", path: "/p/db-config/shop/orders.db.vqmx" }],
  });
  test("success, with the display name, and the profile left exactly as it was", async () => {
    const original = '{"headless":false,  "retryCount": 2}';
    const { fs, pfs } = project({ [profilePath]: original });
    const r = runner({ stdout: "connected", stderr: "" });
    let during: string | undefined;
    vi.mocked(r.testDbConnection).mockImplementation(async () => {
      during = fs.text(profilePath);
      return { stdout: "connected", stderr: "" };
    });
    expect(await testConnection(input(pfs, r))).toEqual({ success: true, data: CONNECTION_OK });
    expect(r.testDbConnection).toHaveBeenCalledWith(config, "/p", "/app", "shop > orders");
    expect(JSON.parse(during ?? "").headless).toBe(true);
    expect(fs.text(profilePath)).toBe(original);
  });
  test("standard error is the error, profile restored", async () => {
    const { fs, pfs } = project({ [profilePath]: "{}" });
    expect(await testConnection(input(pfs, runner({ stdout: "", stderr: "Access denied" })))).toEqual({
      success: false,
      error: "Access denied",
    });
    expect(fs.text(profilePath)).toBe("{}");
  });
  test("oracle without service name never starts the runner", async () => {
    const { fs, pfs } = project();
    const r = runner({ stdout: "", stderr: "" });
    const out = await testConnection(input(pfs, r, { ...config, connection_type: "oracle", service_name: " " }));
    expect(out).toEqual({ success: false, error: ORACLE_NEEDS_SERVICE });
    expect(r.testDbConnection).not.toHaveBeenCalled();
    expect(fs.files.size).toBe(0);
  });
  test("the not-available runner answers an error", async () => {
    const { pfs } = project();
    const { unavailableDbRunner, DB_RUNNER_NOT_AVAILABLE } = await import("./dbConfig");
    expect(await testConnection(input(pfs, unavailableDbRunner))).toEqual({
      success: false,
      error: DB_RUNNER_NOT_AVAILABLE,
    });
  });
});

test("executeQuery shows stderr or stdout and saves two-line output", async () => {
  const { pfs } = project();
  const q = { query: "select", db_config_group_id: "orders", params: [] };
  const ok = await executeQuery({
    pfs,
    runner: runner({ stdout: '2 rows\n["a"]', stderr: "" }),
    projectDir: "/p",
    query: q,
    queryPath: "/p/data-store/q/all.db.query.vqmx",
  });
  expect(ok).toEqual({ shown: '2 rows\n["a"]', isError: false, next: { ...q, result: "2 rows", columns: ["a"] } });
  const bad = await executeQuery({
    pfs,
    runner: runner({ stdout: "x\ny", stderr: "syntax error" }),
    projectDir: "/p",
    query: q,
    queryPath: "/p/data-store/all.db.query.vqmx",
  });
  expect(bad).toEqual({ shown: "syntax error", isError: true });
});
