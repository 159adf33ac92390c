// The two API-collection operations the import needs, until the collection module of the API
// editors provides them: the imported description as an API function, and the collection writer
// with its unique-name rule. Same record and text as the collection format.
import type { CollectionWrite, ImportedApi } from "../core/ai/apiImport";
import { type FileEntry } from "../core/fileTypes";
import type { ProjectFs } from "../core/projectFs";

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(isRecord) : []);
const pick = (r: Record<string, unknown>, keys: string[]) => Object.fromEntries(keys.map((k) => [k, r[k]]));

const emptyApi = () => ({
  name: "",
  params: [],
  method: "GET",
  baseUrl: "",
  path: "",
  request: { queryParams: [], headers: [] },
  responses: [],
  argumnets: [],
  api_docs: {},
  valid_body: {},
});

/** Credentials are never taken from the answer: each kind starts from its empty record. */
function authOf(auth: unknown): Record<string, unknown> | undefined {
  if (!isRecord(auth)) return undefined;
  const authType = auth.authType;
  if (authType === "Basic Auth") return { authType, userName: "", password: "" };
  if (authType === "Bearer Token") return { authType, bearerToken: "" };
  return { authType };
}

export function apiFromImport(data: unknown): ImportedApi {
  try {
    if (!isRecord(data) || typeof data.api_name !== "string") throw new Error("no api_name");
    const args = list(data.arguments);
    const req = isRecord(data.request) ? data.request : {};
    const body = isRecord(req.body) ? req.body : undefined;
    const bodyType = typeof body?.type === "string" ? body.type.toLowerCase() : undefined;
    const request: Record<string, unknown> = {
      queryParams: list(req.queryParams).map((p) => pick(p, ["name", "value", "type"])),
      headers: list(req.headers).map((p) => pick(p, ["name", "value", "type"])),
    };
    if (body && bodyType && bodyType !== "none") request.body = { type: bodyType, data: body.data };
    const auth = authOf(req.auth);
    if (auth) request.auth = auth;
    return {
      status: "success",
      api: {
        name: data.api_name,
        params: args.map((a) => ({ name: a.name, type: a.type, defaultValue: "" })),
        method: data.method,
        baseUrl: data.baseUrl,
        path: data.path,
        request,
        responses: list(data.responses).map((r) => pick(r, ["status_code", "description", "response_schema"])),
        argumnets: args.map((a) => pick(a, ["name", "type", "description", "faker_code"])),
        api_docs: isRecord(data.api_docs) ? data.api_docs : {},
        valid_body: isRecord(body?.valid_data) ? body.valid_data : {},
      },
    };
  } catch {
    return { status: "error", api: emptyApi() };
  }
}

export function serializeApiCollection(record: { summary?: string; apis: unknown[] }): string {
  let text = record.summary ? `>>summary: ${record.summary}\n\n` : "";
  if (record.apis.length === 0) return text;
  text += "\n";
  for (const raw of record.apis) {
    const api = isRecord(raw) ? raw : {};
    if (typeof api.comment === "string" && api.comment !== "") text += `\n#${api.comment}`;
    const params = list(api.params)
      .map((p) => `${String(p.name ?? "").trim()}:${String(p.type ?? "")}`)
      .join(", ");
    const body = pick(api, [
      "method",
      "baseUrl",
      "path",
      "request",
      "responses",
      "argumnets",
      "api_docs",
      "valid_body",
    ]);
    text += `\n^^${String(api.name ?? "")}(${params})\n${JSON.stringify(body, null, 4)}\n^^\n`;
  }
  return text;
}

const EXT = ".api.vqmx";

export function apiCollectionWriter(pfs: ProjectFs) {
  return async (record: { apis: unknown[] }, file: FileEntry, makeUnique: boolean): Promise<CollectionWrite> => {
    let path = file.path;
    if (makeUnique && path.endsWith(EXT)) {
      const stem = path.slice(0, -EXT.length);
      for (let n = 1; await pfs.exists(path); n++) path = `${stem}_${n}${EXT}`;
    }
    const written = await pfs.writeTextInDir(serializeApiCollection(record), path, undefined, true);
    return written.success ? { success: true, path } : { success: false, path };
  };
}
