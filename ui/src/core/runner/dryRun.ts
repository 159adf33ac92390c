// One-answer runs of the runner: an API tried from its collection (a temporary test whose log
// lines carry the response), and the database connection test and query execution. The shell
// comes in through `RunnerExec`, so everything here is plain logic.
import { API_EXTENSION, type ApiFunction } from "../apiCollection";
import { ApiStepTemplates, CommonStepTemplates } from "../catalogue";
import type { DbConfig, DbQuery, RunnerOutput } from "../dbConfig";
import { DB_CONFIG_DIR, DatabaseKind } from "../dbConfig";
import { SEP, joinPath, lastComponent, pathTrail, relativePath } from "../fileSystem";
import { FileType, extensionOf } from "../fileTypes";
import type { ProjectFs } from "../projectFs";
import { defaultRunProfile } from "../runProfiles";
import { type Step, type StepPart, type StepTemplate, cloneStep } from "../steps";
import { serializeTestCase } from "../testCase";
import { type RunnerContext, runnerCommandLine } from "./commandLines";
import { errorMessageOrEmpty as messageOf } from "../guards";

export const ApiResponseMarkers = {
  URL: "[API_URL]",
  STATUS: "[API_STATUS]",
  HEADERS: "[API_HEADERS]",
  BODY: "[API_BODY]",
} as const;
export const NEW_LINE_TOKEN = "[QZP_NEW_LINE]";

export type DryRunStatus = "running" | "pass" | "fail";
export interface DryRunResult {
  status: DryRunStatus;
  /** Standard output. */
  data: string;
  error: string;
}

export type ApiBodyType = "json" | "html" | "plaintext";
export interface ApiResponse {
  url: string;
  status: string;
  headers: Record<string, unknown>;
  body: string;
  bodyType: ApiBodyType;
}

export const ERROR_RUNNING_API = "Error running API";
export const DRY_RUN_FOLDER = "dry_run";
export const DRY_RUN_TEST_NAME = "temp_dry_run";

// ---------------------------------------------------------------- steps

const template = (key: string): StepTemplate => {
  const t = [...ApiStepTemplates, ...CommonStepTemplates].find((s) => s.key === key);
  if (!t) throw new Error(`No step ${key} in the catalogue`);
  return t;
};

const RESPONSE_VAR = "apiResponse";

/** "Auth > users > getUser" for `<project>/api/Auth/users.api.vqmx` and API `getUser`. */
export function apiReference(apiFile: string, projectDir: string, apiName: string): string {
  const base = joinPath(projectDir, "api");
  const rel = relativePath(apiFile, base) ?? lastComponent(apiFile);
  const stem = rel.endsWith(API_EXTENSION) ? rel.slice(0, -API_EXTENSION.length) : rel;
  return `${pathTrail(stem)} > ${apiName}`;
}

function callStep(reference: string, params: readonly StepPart[]): Step {
  const step: Step = cloneStep(template("call_api"));
  const api = step.parts[1];
  api.content = reference;
  // Without parameters the call has no argument list at all.
  if (params.length > 0)
    api.customFunction = { key: reference, name: reference, parts: [{ type: "api", content: reference }, ...params] };
  step.returnData = { ...step.returnData!, varName: RESPONSE_VAR };
  return step;
}

function readStep(key: string, varName: string): Step {
  const step: Step = cloneStep(template(key));
  step.parts[1].content = `::${RESPONSE_VAR}`;
  step.returnData = { ...step.returnData!, varName };
  return step;
}

function printStep(text: string): Step {
  const step: Step = cloneStep(template("print_log"));
  step.parts[1].content = text;
  return step;
}

/**
 * The temporary test of an API: its call with one part per parameter, then each piece of the
 * response read into a variable and printed behind its marker.
 */
export function apiDryRunSteps(reference: string, params: readonly { type: string; value: string }[]): Step[] {
  const steps: Step[] = [
    callStep(
      reference,
      params.map((p) => ({ type: p.type, content: p.value })),
    ),
    readStep("get_http_response_url", "url"),
    printStep(`${ApiResponseMarkers.URL} \${url}`),
    readStep("get_http_response_staus", "status"),
    printStep(`${ApiResponseMarkers.STATUS} \${status}`),
    readStep("get_http_response_headers", "headers"),
    printStep(`${ApiResponseMarkers.HEADERS} \${JSON.stringify(headers || {})}`),
    readStep("get_http_response_text", "bodyText"),
    printStep(`${ApiResponseMarkers.BODY} \${(bodyText || "").split("\\n").join("${NEW_LINE_TOKEN}")}`),
  ];
  return steps.map((s, i) => ({ ...s, index: i + 1 }));
}

export const apiDryRunTestText = (steps: readonly Step[]): string =>
  serializeTestCase({ type: "api", metaData: {}, detailedSteps: [], steps: [...steps] });

// ---------------------------------------------------------------- results

const ERROR_LINE = /\[EXCEPTION\]|\[ERROR\]|\[FAIL\]/;

/** Standard error and the output's error lines; a failure on a non-zero exit or any error text. */
export function dryRunResultOf(run: { code: number | null; stdout: string; stderr: string }): DryRunResult {
  const lines = run.stdout.split("\n").filter((l) => ERROR_LINE.test(l));
  const error = [run.stderr.trim(), ...lines].filter((t) => t.trim() !== "").join("\n");
  return { status: run.code !== 0 || error !== "" ? "fail" : "pass", data: run.stdout, error };
}

const isHtml = (body: string) => /^\s*(<!doctype html>|<html[\s>])/i.test(body);

/** The marker lines of a dry run, the body's line feeds restored but the body not yet formatted. */
export function readApiResponse(stdout: string): Omit<ApiResponse, "bodyType"> {
  const out = { url: "", status: "", headers: {} as Record<string, unknown>, body: "" };
  for (const raw of stdout.split("\n")) {
    if (raw.trim() === "") continue;
    const stamp = raw.indexOf("]]");
    const rest = (stamp >= 0 ? raw.slice(stamp + 2) : raw).trim();
    const value = (marker: string) => rest.slice(marker.length).trim();
    if (rest.startsWith(ApiResponseMarkers.URL)) out.url = value(ApiResponseMarkers.URL);
    else if (rest.startsWith(ApiResponseMarkers.STATUS)) out.status = value(ApiResponseMarkers.STATUS);
    else if (rest.startsWith(ApiResponseMarkers.HEADERS)) {
      try {
        const h: unknown = JSON.parse(value(ApiResponseMarkers.HEADERS));
        out.headers = h && typeof h === "object" && !Array.isArray(h) ? (h as Record<string, unknown>) : {};
      } catch {
        out.headers = {};
      }
    } else if (rest.startsWith(ApiResponseMarkers.BODY))
      out.body = value(ApiResponseMarkers.BODY).split(NEW_LINE_TOKEN).join("\n");
  }
  return out;
}

/** A body as shown: JSON pretty-printed with 4-space indentation, else HTML or plain text. */
export function formatApiBody(body: string): { body: string; bodyType: ApiBodyType } {
  if (body.trim() !== "") {
    try {
      return { body: JSON.stringify(JSON.parse(body), null, 4), bodyType: "json" };
    } catch {
      // Not JSON: HTML or plain text below.
    }
  }
  return { body, bodyType: isHtml(body) ? "html" : "plaintext" };
}

/** The response the marker lines of a dry run describe. */
export function parseApiResponse(stdout: string): ApiResponse {
  const read = readApiResponse(stdout);
  return { ...read, ...formatApiBody(read.body) };
}

/** The header table's rows; values that are not text are shown as JSON. */
export const headerRows = (headers: Record<string, unknown>): { key: string; value: string }[] =>
  Object.entries(headers).map(([key, v]) => ({ key, value: typeof v === "string" ? v : JSON.stringify(v) }));

// ---------------------------------------------------------------- running

/** The shell's side: the runner run to the end in a working directory. */
export interface RunnerExec {
  execute(args: string[], cwd?: string): Promise<{ code: number | null; stdout: string; stderr: string }>;
}

export interface DryRunEnv {
  pfs: ProjectFs;
  projectId: string;
  appCacheDir: string;
  runner: RunnerExec;
  appendDebugLog?: (texts: readonly string[]) => unknown;
}

// Dry runs share one folder that each deletes when it ends, so they take turns.
let queue: Promise<unknown> = Promise.resolve();
function inTurn<T>(op: () => Promise<T>): Promise<T> {
  const next = queue.then(op, op);
  queue = next.catch(() => undefined);
  return next;
}

/** The runner's dry run of a test with the user's default profile of the test type. */
export async function dryRun(
  env: DryRunEnv,
  testFile: string,
  projectDir: string,
  testType: string,
  environment: string | undefined,
  debug: boolean,
): Promise<{ code: number | null; stdout: string; stderr: string }> {
  const profile = await defaultRunProfile(env.pfs, projectDir, env.projectId, testType);
  const ctx: RunnerContext = { projectDir, appDataDir: env.pfs.env.appDataDir, appCacheDir: env.appCacheDir, debug };
  const line = runnerCommandLine(ctx, "dry-run", {
    test: testFile,
    runProfile: profile.success ? profile.data.path : undefined,
    environment,
  });
  if (!line.success) return { code: null, stdout: "", stderr: line.error };
  return env.runner.execute(line.data.args);
}

export interface ApiRequest {
  testType: string;
  api: Pick<ApiFunction, "name" | "params">;
  /** Parameter values by name. */
  values: Record<string, string>;
  apiFile: string;
  projectDir: string;
  environment?: string;
  debug: boolean;
}

export const dryRunFolder = (appDataDir: string) => joinPath(appDataDir, ".target", DRY_RUN_FOLDER);

/** Tries an API through a temporary test; the test's folder never outlives the run. */
export function runApiRequest(env: DryRunEnv, req: ApiRequest): Promise<DryRunResult> {
  return inTurn(async () => {
    const folder = dryRunFolder(env.pfs.env.appDataDir);
    const ext = extensionOf(req.testType === "api" ? FileType.API_TEST_CASE : FileType.WEB_TEST_CASE);
    const testFile = joinPath(folder, DRY_RUN_TEST_NAME + ext);
    try {
      const reference = apiReference(req.apiFile, req.projectDir, req.api.name);
      const params = req.api.params.map((p) => ({ type: p.type, value: req.values[p.name] ?? p.defaultValue ?? "" }));
      await env.pfs.ensureDir(folder);
      const written = await env.pfs.writeText(testFile, apiDryRunTestText(apiDryRunSteps(reference, params)));
      if (!written.success) return { status: "fail", data: "", error: String(written.error || ERROR_RUNNING_API) };
      const run = await dryRun(env, testFile, req.projectDir, "api", req.environment, req.debug);
      if (req.debug) void env.appendDebugLog?.([run.stdout, run.stderr].filter((t) => t !== ""));
      const result = dryRunResultOf(run);
      // A run that ended without an exit code or a word says nothing the user could act on.
      return run.code === null && result.error === "" && run.stdout.trim() === ""
        ? { ...result, error: ERROR_RUNNING_API }
        : result;
    } catch (e) {
      return { status: "fail", data: "", error: messageOf(e) || ERROR_RUNNING_API };
    } finally {
      // Straight to the removal: the folder was made above, and a look first would cost a round trip.
      try {
        await env.pfs.fs.removeDir(folder);
      } catch {
        // Gone already, or nothing more to do; the next run replaces the file.
      }
    }
  });
}

// ---------------------------------------------------------------- database

export const ORACLE_SERVICE_REQUIRED = "Oracle DB connection requires service name.";
export const BAD_CONFIG_PATH = "The query's database configuration is not a valid name.";

export interface DbRunnerEnv {
  runner: RunnerExec;
  /** The runner's folder, with the trailing separator. */
  runnerDir: string;
}

async function execOutput(env: DbRunnerEnv, args: string[]): Promise<RunnerOutput> {
  try {
    const r = await env.runner.execute(args, env.runnerDir);
    return { stdout: r.stdout, stderr: r.stderr };
  } catch (e) {
    return { stdout: "", stderr: messageOf(e) || "The runner could not be started." };
  }
}

/** The runner's `test-connection` line; the password is the stored protected text. */
export function testConnectionArgs(
  config: DbConfig,
  projectDir: string,
  targetDir: string,
  dbFile: string,
): { success: true; data: string[] } | { success: false; error: string } {
  const oracle = config.connection_type === DatabaseKind.oracle;
  if (oracle && (config.service_name ?? "").trim() === "") return { success: false, error: ORACLE_SERVICE_REQUIRED };
  const args = [
    "test-connection",
    "--connection-type",
    config.connection_type,
    "--host",
    config.host,
    "--port",
    String(config.port),
    "--username",
    config.username,
    "--password",
    config.password,
    "--database",
    config.database,
  ];
  if (oracle) args.push("--service-name", config.service_name ?? "");
  args.push("--proj-path", projectDir, "--target", targetDir, "--db-file", dbFile);
  return { success: true, data: args };
}

export async function testDbConnection(
  env: DbRunnerEnv,
  config: DbConfig,
  projectDir: string,
  targetDir: string,
  dbFile: string,
): Promise<RunnerOutput> {
  const args = testConnectionArgs(config, projectDir, targetDir, dbFile);
  if (!args.success) return { stdout: "", stderr: args.error };
  return execOutput(env, args.data);
}

/** `db-config` plus the group id's " > " parts; none when a part is empty, "." or "..". */
export function dbConfigPathOf(projectDir: string, groupId: string): string | undefined {
  const parts = groupId.split(" > ").map((p) => p.trim());
  if (parts.some((p) => p === "" || p === "." || p === ".." || p.includes(SEP))) return undefined;
  return joinPath(projectDir, DB_CONFIG_DIR, ...parts);
}

// The database lines carry no base arguments.
const NO_BASE: RunnerContext = { projectDir: "", appDataDir: "", appCacheDir: "", debug: false };

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * Every "@name" of a parameter (not followed by a letter, digit or "_") replaced by its value in
 * one pass, longest names first so "@id" never takes the start of "@id2".
 */
export function substituteQueryParams(query: string, params: readonly { name: string; value?: string }[]): string {
  const named = params.filter((p) => p.name !== "");
  if (named.length === 0) return query;
  const values = new Map(named.map((p) => [p.name, p.value ?? ""]));
  const names = [...values.keys()].sort((a, b) => b.length - a.length).map(escapeRegExp);
  const re = new RegExp(`@(${names.join("|")})(?![A-Za-z0-9_])`, "g");
  return query.replace(re, (_m, name: string) => values.get(name) ?? "");
}

export function dbQueryArgs(
  query: DbQuery,
  projectDir: string,
  targetDir: string,
  queryFile: string,
): { success: true; data: string[] } | { success: false; error: string } {
  const configPath = dbConfigPathOf(projectDir, query.db_config_group_id);
  if (!configPath) return { success: false, error: BAD_CONFIG_PATH };
  const ext = extensionOf(FileType.DATABASE_QUERY);
  const line = runnerCommandLine(NO_BASE, "test-db-query", {
    query: substituteQueryParams(query.query, query.params),
    dbConfigFilePath: configPath,
    projPath: projectDir,
    target: targetDir,
    queryFile: queryFile.endsWith(ext) ? queryFile.slice(0, -ext.length) : queryFile,
  });
  return line.success ? { success: true, data: line.data.args } : line;
}

export async function runDbQuery(
  env: DbRunnerEnv,
  query: DbQuery,
  projectDir: string,
  targetDir: string,
  queryFile: string,
): Promise<RunnerOutput> {
  const args = dbQueryArgs(query, projectDir, targetDir, queryFile);
  if (!args.success) return { stdout: "", stderr: args.error };
  return execOutput(env, args.data);
}

// ---------------------------------------------------------------- large bodies

export type JsonTokenKind = "property" | "string" | "number" | "boolean" | "text";

const JSON_TOKEN = /("(?:[^"\\]|\\.)*")(\s*:)?|(-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|\b(true|false|null)\b/g;

/** One line of pretty-printed JSON cut into coloured pieces; the pieces join to the line. */
export function jsonLineTokens(line: string): { kind: JsonTokenKind; text: string }[] {
  const out: { kind: JsonTokenKind; text: string }[] = [];
  let at = 0;
  for (const m of line.matchAll(JSON_TOKEN)) {
    if (m.index > at) out.push({ kind: "text", text: line.slice(at, m.index) });
    if (m[1] !== undefined) {
      out.push({ kind: m[2] !== undefined ? "property" : "string", text: m[1] });
      if (m[2] !== undefined) out.push({ kind: "text", text: m[2] });
    } else out.push({ kind: m[3] !== undefined ? "number" : "boolean", text: m[0] });
    at = m.index + m[0].length;
  }
  if (at < line.length) out.push({ kind: "text", text: line.slice(at) });
  return out;
}
