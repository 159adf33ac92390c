// Database connection files (one connection per environment group) and saved queries, and the
// steps of testing a connection and executing a query. The runner does the real work; it is
// reached through `DbRunner`.
import { joinPath, lastComponent, pathTrail, relativePath } from "./fileSystem";
import { FileType, extensionOf } from "./fileTypes";
import { FILE_NOT_PRESENT, type ProjectFs, type WriteResult, errorText } from "./projectFs";
import type { Result } from "./result";
import { defaultRunProfile, readRunProfile, saveRunProfile } from "./runProfiles";

export const DatabaseKind = { mysql: "mysql", postgres: "postgresql", neo4j: "neo4j", oracle: "oracle" } as const;
export type DatabaseKind = (typeof DatabaseKind)[keyof typeof DatabaseKind];

export interface DbConfig {
  connection_type: string;
  host: string;
  port: string;
  database: string;
  username: string;
  /** The text `encrypt_secret` returned; never the clear password. */
  password: string;
  service_name?: string;
}

export interface DbConnectionGroup {
  environments: string[];
  is_default: boolean;
  id: string;
  config: DbConfig;
}

export interface DbQueryParam {
  name: string;
  type: string;
  value: string;
}

export interface DbQuery {
  query: string;
  db_config_group_id: string;
  params: DbQueryParam[];
  result?: string;
  columns?: string[];
  [member: string]: unknown;
}

export const DB_CONFIG_DIR = "db-config";
export const DB_QUERY_DIR = "data-store";

/** The file's name without the connection extension: the `id` of its groups. */
export const connectionFileId = (fileName: string) => {
  const ext = extensionOf(FileType.DATABASE);
  return fileName.endsWith(ext) ? fileName.slice(0, -ext.length) : fileName;
};

export const defaultConnectionGroup = (id: string): DbConnectionGroup => ({
  environments: ["default"],
  is_default: true,
  id,
  config: { connection_type: DatabaseKind.mysql, host: "", port: "3306", database: "", username: "", password: "" },
});

export const overrideConnectionGroup = (id: string): DbConnectionGroup => ({
  environments: [],
  is_default: false,
  id,
  config: { host: "", connection_type: DatabaseKind.mysql, port: "0", database: "", username: "", password: "" },
});

/** The groups of a connection file; a new or empty file shows the default group. */
export async function readDbConnections(
  pfs: ProjectFs,
  path: string,
  id: string,
): Promise<Result<DbConnectionGroup[]>> {
  const read = await pfs.readKindText(path);
  if (!read.success) return { success: false, error: read.error || FILE_NOT_PRESENT };
  let parsed: unknown;
  try {
    parsed = read.data.trim() === "" ? [] : JSON.parse(read.data);
  } catch (e) {
    return { success: false, error: errorText(e) };
  }
  if (!Array.isArray(parsed)) return { success: false, error: "A database connection file holds a JSON list" };
  return { success: true, data: parsed.length === 0 ? [defaultConnectionGroup(id)] : (parsed as DbConnectionGroup[]) };
}

export const writeDbConnections = (pfs: ProjectFs, groups: readonly DbConnectionGroup[], path: string) =>
  pfs.writeJsonFile(groups, path);

export const emptyDbQuery = (): DbQuery => ({ query: "", db_config_group_id: "", params: [] });

export async function readDbQuery(pfs: ProjectFs, path: string): Promise<Result<DbQuery>> {
  const read = await pfs.readKindText(path);
  if (!read.success) return { success: false, error: read.error || FILE_NOT_PRESENT };
  let parsed: unknown;
  try {
    parsed = read.data.trim() === "" ? {} : JSON.parse(read.data);
  } catch (e) {
    return { success: false, error: errorText(e) };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
    return { success: false, error: "A database query file holds a JSON object" };
  const q = parsed as Partial<DbQuery>;
  if (!q.query && !q.db_config_group_id) return { success: true, data: { ...q, ...emptyDbQuery() } };
  return {
    success: true,
    data: {
      ...q,
      query: q.query ?? "",
      db_config_group_id: q.db_config_group_id ?? "",
      params: (Array.isArray(q.params) ? q.params : []).map((p) => ({ ...p, value: p.value ?? "" })),
    },
  };
}

export const writeDbQuery = (pfs: ProjectFs, query: DbQuery, path: string): Promise<WriteResult> =>
  pfs.writeJsonFile({ ...query, params: query.params.map((p) => ({ ...p, value: p.value ?? "" })) }, path);

/** "shop > orders" for `<base>/shop/orders<extension>`; the name itself outside the base. */
export function dbDisplayName(path: string, base: string, extension: string): string {
  const rel = relativePath(path, base) ?? lastComponent(path);
  return pathTrail(rel.endsWith(extension) ? rel.slice(0, -extension.length) : rel);
}

/** The connection file a query names by its display name. */
export const connectionPathOf = (projectPath: string, displayName: string) =>
  joinPath(projectPath, DB_CONFIG_DIR, ...displayName.split(" > ")) + extensionOf(FileType.DATABASE);

export const variablePrefix = (kind: string | undefined) => (kind === DatabaseKind.oracle ? ":" : "@");

export function queryHint(kind: string | undefined): [string, string] {
  const p = variablePrefix(kind);
  return [
    `Sample query => select * from Persons where PersonID = ${p}var1 and LastName = '${p}var2'; `,
    " where var1 and var2 are variables defined in the previous table",
  ];
}

/**
 * The query after an execution: with two non-blank output lines, `result` is the first and
 * `columns` the JSON list on the second. Undefined when nothing is to be saved.
 */
export function queryWithOutput(query: DbQuery, output: string): DbQuery | undefined {
  const lines = output.split("\n").filter((l) => l.trim() !== "");
  if (lines.length < 2) return undefined;
  let columns = query.columns;
  try {
    const parsed: unknown = JSON.parse(lines[1]);
    if (Array.isArray(parsed)) columns = parsed.map(String);
  } catch {
    // A second line that is no list leaves the columns as they were.
  }
  return { ...query, result: lines[0], columns };
}

// ---------------------------------------------------------------- runner calls

export interface RunnerOutput {
  stdout: string;
  stderr: string;
}

/** The runner's two database calls. */
export interface DbRunner {
  testDbConnection(config: DbConfig, projectDir: string, targetDir: string, dbFile: string): Promise<RunnerOutput>;
  runDbQuery(query: DbQuery, projectDir: string, targetDir: string, queryFile: string): Promise<RunnerOutput>;
}

export const DB_RUNNER_NOT_AVAILABLE = "Database checks are not available in this version.";
export const unavailableDbRunner: DbRunner = {
  testDbConnection: async () => ({ stdout: "", stderr: DB_RUNNER_NOT_AVAILABLE }),
  runDbQuery: async () => ({ stdout: "", stderr: DB_RUNNER_NOT_AVAILABLE }),
};

export const CONNECTION_OK = "DB Connection configuration validated successfully!";
export const ORACLE_NEEDS_SERVICE = "Service name is required for Oracle connections.";

export interface ConnectionTestInput {
  pfs: ProjectFs;
  runner: DbRunner;
  projectDir: string;
  projectId: string;
  config: DbConfig;
  /** The connection file's name (`id` of its groups). */
  configId: string;
  /** Every connection file of the project, for its display name. */
  connectionFiles: readonly { name: string; path: string }[];
}

/**
 * Tests a connection through the runner with the default web run profile switched to headless
 * for the run, and put back byte for byte afterwards.
 */
export async function testConnection(input: ConnectionTestInput): Promise<Result<string>> {
  const { pfs, runner, projectDir, projectId, config, configId } = input;
  if (config.connection_type === DatabaseKind.oracle && (config.service_name ?? "").trim() === "")
    return { success: false, error: ORACLE_NEEDS_SERVICE };
  const profileFile = await defaultRunProfile(pfs, projectDir, projectId, "web");
  if (!profileFile.success) return { success: false, error: profileFile.error };
  const before = await pfs.readText(profileFile.data.path);
  const profile = await readRunProfile(pfs, profileFile.data.path);
  let switched = false;
  if (before.success && profile.success && profile.data.headless !== true) {
    const saved = await saveRunProfile(pfs, { ...profile.data, headless: true }, profileFile.data.path);
    if (!saved.success) return { success: false, error: saved.error };
    switched = true;
  }
  const base = joinPath(projectDir, DB_CONFIG_DIR);
  const file = input.connectionFiles.find((f) => f.name === configId || connectionFileId(f.name) === configId);
  const dbFile = file ? dbDisplayName(file.path, base, extensionOf(FileType.DATABASE)) : configId;
  let output: RunnerOutput;
  try {
    output = await runner.testDbConnection(config, projectDir, pfs.env.appDataDir, dbFile);
  } catch (e) {
    output = { stdout: "", stderr: errorText(e) };
  } finally {
    if (switched && before.success) await pfs.writeText(profileFile.data.path, before.data);
  }
  return output.stderr.trim() !== ""
    ? { success: false, error: output.stderr }
    : { success: true, data: CONNECTION_OK };
}

export interface QueryRunInput {
  pfs: ProjectFs;
  runner: DbRunner;
  projectDir: string;
  query: DbQuery;
  queryPath: string;
}

/** Executes the query; the text to show and, when the output says so, the query to save. */
export async function executeQuery(input: QueryRunInput): Promise<{ shown: string; isError: boolean; next?: DbQuery }> {
  const { pfs, runner, projectDir, query, queryPath } = input;
  const ext = extensionOf(FileType.DATABASE_QUERY);
  const name = dbDisplayName(queryPath, joinPath(projectDir, DB_QUERY_DIR), ext);
  let output: RunnerOutput;
  try {
    output = await runner.runDbQuery(query, projectDir, pfs.env.appDataDir, name);
  } catch (e) {
    output = { stdout: "", stderr: errorText(e) };
  }
  if (output.stderr.trim() !== "") return { shown: output.stderr, isError: true };
  return { shown: output.stdout, isError: false, next: queryWithOutput(query, output.stdout) };
}
