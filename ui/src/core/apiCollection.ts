// API collection files (`.api.vqmx`): named HTTP requests that API steps call, their reader and
// writer, the catalogue entries they give, the conversion of an imported API description, and
// the API-authorisation file (`.auth.vqmx`).
import { type FileSystem, SEP, joinPath, lastComponent, parentDir } from "./fileSystem";
import { type FileEntry, FileType } from "./fileTypes";
import { functionTemplates, pageDisplayName, parseFunctionHead } from "./page";
import { FILE_NOT_PRESENT, type ProjectFs, type WriteResult } from "./projectFs";
import type { Result } from "./result";
import type { StepTemplate } from "./steps";
import { asText as text, errorMessage, asRecord as asObject } from "./guards";

export const HttpMethod = { GET: "GET", POST: "POST", PUT: "PUT", PATCH: "PATCH", DELETE: "DELETE" } as const;
export type HttpMethod = (typeof HttpMethod)[keyof typeof HttpMethod];
export const HTTP_METHODS: readonly HttpMethod[] = Object.values(HttpMethod);

export const HttpBodyType = { none: "none", json: "json", text: "text", form: "form", graphql: "graphql" } as const;
export type HttpBodyType = (typeof HttpBodyType)[keyof typeof HttpBodyType];

export const ApiAuthType = {
  NONE: "None",
  BASIC: "Basic Auth",
  BEARER: "Bearer Token",
  SAVED: "Saved Auth",
} as const;
export type ApiAuthType = (typeof ApiAuthType)[keyof typeof ApiAuthType];
export const API_AUTH_TYPES: readonly ApiAuthType[] = Object.values(ApiAuthType);

export interface ApiAuth {
  authType: ApiAuthType | string;
  userName?: string;
  password?: string;
  bearerToken?: string;
  file?: string;
}

/** The record each kind starts from when chosen. */
export function startingAuth(type: ApiAuthType | string): ApiAuth {
  switch (type) {
    case ApiAuthType.BASIC:
      return { authType: type, userName: "", password: "" };
    case ApiAuthType.BEARER:
      return { authType: type, bearerToken: "" };
    case ApiAuthType.SAVED:
      return { authType: type, file: "" };
    default:
      return { authType: type };
  }
}

export interface KeyValue {
  name: string;
  value: string;
  type: string;
}

export interface GraphQlData {
  query: string;
  variables: string;
}

export interface HttpBody {
  type: HttpBodyType | string;
  data?: string | KeyValue[] | GraphQlData;
}

export interface HttpRequest {
  queryParams?: KeyValue[];
  headers?: KeyValue[];
  body?: HttpBody;
  auth?: ApiAuth;
}

export interface ApiResponse {
  status_code: unknown;
  description: unknown;
  response_schema: unknown;
}

export interface ApiArgument {
  name: string;
  type: string;
  description?: unknown;
  faker_code?: unknown;
}

export interface ApiFunction {
  name: string;
  params: { name: string; type: string; defaultValue?: string }[];
  comment?: string;
  method: HttpMethod | string;
  baseUrl: string;
  path: string;
  request?: HttpRequest;
  responses: ApiResponse[];
  /** Spelled as the stored files and the runner spell it. */
  argumnets: ApiArgument[];
  api_docs: Record<string, unknown>;
  valid_body: Record<string, unknown>;
}

export interface ApiCollection {
  summary?: string;
  apis: ApiFunction[];
}

export const newApiFunction = (): ApiFunction => ({
  name: "",
  params: [],
  method: HttpMethod.GET,
  baseUrl: "",
  path: "",
  responses: [],
  argumnets: [],
  api_docs: {},
  valid_body: {},
});

export const API_EXTENSION = ".api.vqmx";
export const API_AUTH_EXTENSION = ".auth.vqmx";

// ---------------------------------------------------------------- text format

export function serializeApiCollection(collection: ApiCollection): string {
  let out = "";
  if (collection.summary) out += ">>summary: " + collection.summary + "\n\n";
  // A function without its name yet (one just added) is not written until it has one.
  const apis = (collection.apis ?? []).filter((api) => api.name.trim() !== "");
  if (apis.length === 0) return out;
  out += "\n";
  for (const api of apis) {
    if (api.comment) out += "\n#" + api.comment;
    out += "\n^^" + api.name + "(" + (api.params ?? []).map((p) => `${p.name.trim()}:${p.type}`).join(", ") + ")\n";
    const body = {
      method: api.method,
      baseUrl: api.baseUrl,
      path: api.path,
      request: api.request,
      responses: api.responses,
      argumnets: api.argumnets,
      api_docs: api.api_docs,
      valid_body: api.valid_body,
    };
    out += JSON.stringify(body, null, 4) + "\n^^\n";
  }
  return out;
}

export function parseApiCollectionText(text: string):
  | { success: true; data: ApiCollection }
  | {
      success: false;
      message: string;
    } {
  const lines = text.split("\n");
  const out: ApiCollection = { apis: [] };
  try {
    for (let i = 0; i < lines.length; i++) {
      const raw = lines[i];
      const t = raw.trim();
      if (raw.startsWith(">>")) {
        const body = raw.slice(2);
        const colon = body.indexOf(":");
        const key = (colon < 0 ? body : body.slice(0, colon)).trim();
        if (key === "summary") out.summary = colon < 0 ? "" : body.slice(colon + 1).trim();
        continue;
      }
      if (!t.startsWith("^^")) continue;
      const header = t.slice(2);
      const paren = header.indexOf("(");
      const name = (paren < 0 ? header : header.slice(0, paren)).trim();
      const paramText = paren < 0 ? "" : header.slice(paren + 1).replace(")", "");
      const params = paramText
        .split(",")
        .filter((item) => item.trim() !== "")
        .map((item) => {
          const colon = item.indexOf(":");
          if (colon < 0) throw new Error(`Parameter "${item.trim()}" of ${name} has no type`);
          return { name: item.slice(0, colon).trim(), type: item.slice(colon + 1).trim() };
        });
      const api: ApiFunction = { ...newApiFunction(), name, params };
      const prev = i > 0 ? lines[i - 1] : "";
      if (prev.startsWith("#")) api.comment = prev.slice(1);
      const body: string[] = [];
      let j = i + 1;
      while (j < lines.length && !lines[j].trim().startsWith("^^")) body.push(lines[j++].trim());
      if (j >= lines.length) throw new Error(`API ${name} has no closing line`);
      const json = JSON.parse(body.join("\n")) as Partial<ApiFunction>;
      if (json === null || typeof json !== "object" || Array.isArray(json))
        throw new Error(`API ${name} is not a JSON object`);
      Object.assign(api, json);
      out.apis.push(api);
      i = j;
    }
  } catch (e) {
    return { success: false, message: errorMessage(e) };
  }
  return { success: true, data: out };
}

export async function readApiCollectionFile(pfs: ProjectFs, entry: FileEntry): Promise<Result<ApiCollection>> {
  const read = await pfs.readKindText(entry.path);
  if (!read.success) return { success: false, error: read.error };
  const parsed = parseApiCollectionText(read.data);
  return parsed.success ? parsed : { success: false, error: parsed.message };
}

/** The path with "_1", "_2"… before its extension, the first that does not exist. */
export async function uniqueApiPath(fs: FileSystem, path: string): Promise<string> {
  if (!(await fs.exists(path))) return path;
  const stem = path.endsWith(API_EXTENSION) ? path.slice(0, -API_EXTENSION.length) : path;
  const ext = path.endsWith(API_EXTENSION) ? API_EXTENSION : "";
  for (let n = 1; ; n++) {
    const candidate = `${stem}_${n}${ext}`;
    if (!(await fs.exists(candidate))) return candidate;
  }
}

export async function writeApiCollection(
  pfs: ProjectFs,
  collection: ApiCollection,
  entry: FileEntry,
  makeUnique = false,
): Promise<WriteResult> {
  let path = entry.path;
  if (makeUnique) {
    try {
      path = await uniqueApiPath(pfs.fs, path);
    } catch {
      // The plain path; the write below reports what is wrong with it.
    }
  }
  return pfs.writeTextInDir(serializeApiCollection(collection), path, undefined, true);
}

// ---------------------------------------------------------------- catalogue

const apiDir = (baseParts: readonly string[]) => joinPath(...baseParts);

/** The collection's API functions as step templates, named "{file display name} > {function}". */
export async function apiFunctionsOf(
  fs: FileSystem,
  entry: FileEntry,
  baseParts: readonly string[],
): Promise<StepTemplate[]> {
  let text: string;
  try {
    text = await fs.readTextFile(entry.path);
  } catch {
    return [];
  }
  const heads = text
    .split("\n")
    .filter((l) => l.trim().startsWith("^^") && l.trim() !== "^^")
    .map((l) => parseFunctionHead(l));
  return functionTemplates(heads, pageDisplayName(entry.path, apiDir(baseParts)) + " > ", "API", true);
}

export async function listApiFunctions(fs: FileSystem, baseParts: readonly string[]): Promise<StepTemplate[]> {
  const dir = apiDir(baseParts);
  if (!(await fs.exists(dir))) return [];
  const entries = await fs.readDir(dir, true);
  const out: StepTemplate[] = [];
  for (const e of entries
    .filter((e) => !e.isDir && e.name.endsWith(API_EXTENSION))
    .sort((a, b) => (a.path < b.path ? -1 : 1)))
    out.push(...(await apiFunctionsOf(fs, { name: e.name, path: e.path, type: FileType.APIS }, baseParts)));
  return out;
}

export function apiFileOfDisplayName(
  display: string,
  baseParts: readonly string[],
): { entry: FileEntry; functionName: string } {
  const at = display.lastIndexOf(">");
  const owner = at < 0 ? "" : display.slice(0, at).trim();
  const functionName = display.slice(at + 1).trim();
  const path = joinPath(...baseParts, owner.split(" > ").join(SEP)) + API_EXTENSION;
  return { entry: { name: lastComponent(path), path, type: FileType.APIS }, functionName };
}

export const apiCollectionFolder = (path: string) => parentDir(path);

// ---------------------------------------------------------------- import

type Loose = Record<string, unknown>;
const asList = (v: unknown): Loose[] => (Array.isArray(v) ? (v as Loose[]) : []);

/** An API function from one imported API description; credentials are never taken over. */
export function apiFromImport(imported: unknown): { api: ApiFunction; status: "success" | "error" } {
  try {
    const src = asObject(imported);
    if (Object.keys(src).length === 0) throw new Error("empty");
    const args = asList(src.arguments);
    const req = asObject(src.request);
    const request: HttpRequest = {
      queryParams: asList(req.queryParams).map((q) => ({
        name: text(q.name),
        value: text(q.value),
        type: text(q.type),
      })),
      headers: asList(req.headers).map((h) => ({ name: text(h.name), value: text(h.value), type: text(h.type) })),
    };
    const body = req.body === undefined || req.body === null ? undefined : asObject(req.body);
    if (body && text(body.type).toLowerCase() !== "none" && body.type !== undefined)
      request.body = { type: text(body.type).toLowerCase(), data: body.data as HttpBody["data"] };
    if (req.auth !== undefined && req.auth !== null) {
      const kind = text(asObject(req.auth).authType);
      request.auth =
        kind === ApiAuthType.BASIC || kind === ApiAuthType.BEARER ? startingAuth(kind) : { authType: kind };
    }
    const api: ApiFunction = {
      name: text(src.api_name),
      params: args.map((a) => ({ name: text(a.name), type: text(a.type), defaultValue: "" })),
      method: text(src.method) || HttpMethod.GET,
      baseUrl: text(src.baseUrl),
      path: text(src.path),
      request,
      responses: asList(src.responses).map((r) => ({
        status_code: r.status_code,
        description: r.description,
        response_schema: r.response_schema,
      })),
      argumnets: args.map((a) => ({
        name: text(a.name),
        type: text(a.type),
        description: a.description,
        faker_code: a.faker_code,
      })),
      api_docs: asObject(src.api_docs),
      valid_body: body ? asObject(body.valid_data) : {},
    };
    return { api, status: "success" };
  } catch {
    return { api: newApiFunction(), status: "error" };
  }
}

// ---------------------------------------------------------------- authorisation file

export function parseApiAuthText(textValue: string): Result<ApiAuth> {
  try {
    const value: unknown = JSON.parse(textValue.trim() === "" ? "{}" : textValue);
    // Anything but an object would open as no authorisation, and the first edit would replace it.
    if (value === null || typeof value !== "object" || Array.isArray(value))
      return { success: false, error: "An API authorisation file holds a JSON object" };
    const json = asObject(value);
    if (typeof json.authType !== "string" || json.authType === "")
      return { success: true, data: { authType: ApiAuthType.NONE } };
    return { success: true, data: json as unknown as ApiAuth };
  } catch (e) {
    return { success: false, error: errorMessage(e) };
  }
}

export async function readApiAuthFile(pfs: ProjectFs, entry: FileEntry): Promise<Result<ApiAuth>> {
  const read = await pfs.readKindText(entry.path);
  if (!read.success) return { success: false, error: read.error === FILE_NOT_PRESENT ? FILE_NOT_PRESENT : read.error };
  return parseApiAuthText(read.data);
}

export const writeApiAuthFile = (pfs: ProjectFs, auth: ApiAuth, entry: FileEntry): Promise<WriteResult> =>
  pfs.writeJsonFile(auth, entry.path, true);
